// Whole run: torqad solves the bundled SeMet SAD example from Patterson-seeded starts.
#include "support/point_atoms.hpp"
#include "support/site_matching.hpp"
#include "support/temp_folder.hpp"
#include "support/torqad/solver_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using torqa_test::TempFolder;

bool readable(const std::string& path) { return std::ifstream(path).good(); }

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream t;
  t << in.rdbuf();
  return t.str();
}

// Prepares name_fa.ins and name_fa.hkl in the folder as a user would: torqac on the bundled
// SAD data when it writes the FA reflections, otherwise the bundled FA example. Returns the
// stem, empty when neither is available.
std::string prepare_fa_files(const TempFolder& dir) {
  const std::string source = TORQA_SOURCE_DIR;
  const std::string torqac = std::string(TORQA_BINARY_DIR) + "/torqac/torqac";
  const std::string sca = source + "/examples/sad-semet/peak.sca";
  if (readable(sca) && readable(torqac)) {
    dir.write("peak.sca", file_text(sca));
    dir.write("torqac.inp",
              "CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nSAD peak.sca\nFIND 4\nSFAC SE\n");
    const std::string command = "cd '" + dir.path() + "' && '" + torqac +
                                "' xx < torqac.inp > torqac.out 2>&1";
    if (std::system(command.c_str()) == 0 && dir.exists("xx_fa.hkl") && dir.exists("xx_fa.ins"))
      return "xx_fa";
  }
  const std::string ins = source + "/examples/torqad/semet_fa.ins";
  std::string hkl = source + "/examples/torqad/semet_fa.hkl";
  if (!readable(hkl)) hkl = std::string(TORQA_FIXTURE_DIR) + "/semet_anomalous_fa.hkl";
  if (!readable(ins) || !readable(hkl)) return "";
  dir.write("semet_fa.ins", file_text(ins));
  dir.write("semet_fa.hkl", file_text(hkl));
  return "semet_fa";
}

// The instructions without their NTRY and SEED lines, and "NTRY 3" and "SEED 1" before HKLF.
std::string with_three_seeded_tries(const std::string& ins) {
  std::istringstream lines(ins);
  std::string out, line;
  while (std::getline(lines, line)) {
    if (line.starts_with("NTRY") || line.starts_with("SEED")) continue;
    if (line.starts_with("HKLF")) out += "NTRY 3\nSEED 1\n";
    out += line + "\n";
  }
  return out;
}

TEST(PattersonSolvesExample, FourStrongestSitesMatchTheSeleniumSites) {
  TempFolder dir;
  const std::string stem = prepare_fa_files(dir);
  if (stem.empty()) GTEST_SKIP() << "no FA reflections of the example";
  // A short run: PATS and a fixed SEED as written, three tries at most.
  std::string ins = file_text(dir.file(stem + ".ins"));
  ASSERT_NE(ins.find("\nPATS"), std::string::npos) << ins;
  dir.write(stem + ".ins", with_three_seeded_tries(ins));

  testing::SolverRun run;
  testing::run_solver(run, dir.file(stem));
  ASSERT_EQ(run.fatal, "") << run.console.str();
  EXPECT_EQ(run.solver->run.try_number, 3);
  EXPECT_NE(run.console.str().find(" PSUM "), std::string::npos);
  EXPECT_NE(run.listing.str().find("Patterson (* indicates vector selected for search)"),
            std::string::npos);

  torqa::UnitCell cell;
  cell.a = 63.4; cell.b = 63.4; cell.c = 83.8;
  cell.alpha = 90; cell.beta = 90; cell.gamma = 120;
  torqa::complete_unit_cell(cell);
  std::vector<torqa::SymmetryOperator> ops = {torqa::identity_operator()};
  for (const char* t : {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"})
    ops.push_back(torqa::testing::parse_operator(t));
  const auto group = torqa::testing::expand_space_group(ops, -1);
  const auto truth = torqa_test::read_pdb_sites(
      std::string(TORQA_FIXTURE_DIR) + "/sad-semet_truth_sites.pdb", cell);
  auto found = torqa_test::read_res_sites(dir.file(stem + ".res"));
  ASSERT_EQ(truth.size(), 4u);
  ASSERT_GE(found.size(), 4u);
  found.resize(4);
  EXPECT_LT(torqa_test::worst_site_distance(truth, found, cell, group, torqa_test::origin_free_along_c(), true), 1.0);
}

}  // namespace
}  // namespace torqad
