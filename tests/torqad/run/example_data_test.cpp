// The bundled torqad example: the FA reflection file is the one made from the SeMet SAD data.
#include "support/fa_reflections.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Set TORQA_WRITE_EXAMPLES=1 to write the example file anew from the SCALEPACK data.
TEST(ExampleData, FaReflectionsAreTheAnomalousDifferencesOfTheSadData) {
  std::ifstream sca(TORQA_SOURCE_DIR "/examples/sad-semet/peak.sca");
  ASSERT_TRUE(sca.is_open());
  const std::string made = torqa_test::fa_reflections_from_scalepack(sca);
  const std::string path = TORQA_SOURCE_DIR "/examples/torqad/semet_fa.hkl";
  if (std::getenv("TORQA_WRITE_EXAMPLES") != nullptr) std::ofstream(path, std::ios::binary) << made;
  EXPECT_EQ(read_file(path), made);
  // Centric reflections (no I-) carry no anomalous signal and are left out.
  EXPECT_EQ(made.find("\n   0   2   0"), std::string::npos);
  EXPECT_NE(made.find("   0   1   1"), std::string::npos);
}

TEST(ExampleData, FaRecordOfOneFriedelPair) {
  std::istringstream sca(
      "    1\n -987\n    63.400    63.400    83.800    90.000    90.000   120.000 p61\n"
      "   1   2   3   400.0    40.0   324.0    36.0\n"
      "   0   0   6   100.0    10.0\n"
      "   2   2   3   100.0    10.0   144.0    12.0\n");
  // F+ = 20 +- 1, F- = 18 +- 1: FA 2 +- sqrt(2); then F- the larger: phase shift 270.
  EXPECT_EQ(torqa_test::fa_reflections_from_scalepack(sca),
            "   1   2   3    2.00    1.41  90\n"
            "   2   2   3    2.00    0.71 270\n");
}

}  // namespace
