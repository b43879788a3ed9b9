// Whole torqac runs on the bundled SAD, MAD and SIRAS examples and on awkward small data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/unit_cell.hpp"
#include "support/point_atoms.hpp"
#include "torqac_test_helpers.hpp"

namespace torqac {
namespace {

using testing::read_text;
using testing::run_torqac;
using testing::ScratchFolder;

// TORQA_SOURCE_DIR is a macro that must be defined when the tests are compiled; the examples are
// read from the source tree, not the build tree.
const std::filesystem::path kExamples = std::filesystem::path(TORQA_SOURCE_DIR) / "examples";

// The six operators of P61, written out independently of the program's table.
std::vector<torqa::SymmetryOperator> p61_group() {
  // Used only to compute true structure factors, so the FA check does not depend on the program's
  // own space-group table.
  std::vector<torqa::SymmetryOperator> group;
  for (const char* text : {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}) {
    group.push_back(torqa::testing::parse_operator(text));
  }
  return group;
}

// The sites of truth_sites.pdb as unit point atoms (Cartesian coordinates in columns 31-54).
std::vector<torqa::testing::PointAtom> true_sites(const std::filesystem::path& pdb) {
  // The cell matches the CELL line the example runs use, so fractional coordinates agree with the
  // data.
  torqa::UnitCell cell;
  cell.a = cell.b = 63.4f;
  cell.c = 83.8f;
  cell.gamma = 120.0f;
  torqa::complete_unit_cell(cell);
  std::ifstream in(pdb);
  std::string line;
  std::vector<torqa::testing::PointAtom> sites;
  while (std::getline(in, line)) {
    // rfind with position 0 is a prefix test: only ATOM and HETATM records carry sites.
    if (line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
    // Zero-based offsets 30, 38 and 46, each 8 wide, are the x, y and z fields in columns 31-54.
    const std::array<double, 3> xyz{std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                    std::stod(line.substr(46, 8))};
    // Each site is a point atom with weight 1, so only the substructure geometry shapes the
    // reference amplitudes.
    sites.push_back({torqa::testing::fractional(cell, xyz), 1.0});
  }
  return sites;
}

struct FaFileSummary {
  std::size_t records = 0;
  std::set<int> alphas;
  double correlation = 0;  // of FA with the true point-atom amplitudes
};

// Each record must be exactly 32 characters: h, k and l in 4 columns each, FA in 8 from offset 12,
// and alpha in 4 from offset 28; columns 20-27 are not read. Asterisks and the letters n or N are
// rejected, so no nan or NaN can slip through.
FaFileSummary read_fa_file(const std::string& name, const std::vector<torqa::testing::PointAtom>& sites) {
  const auto group = p61_group();
  FaFileSummary summary;
  std::istringstream in(read_text(name));
  std::string line;
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.size(), 32u) << line;
    EXPECT_EQ(line.find_first_of("*nN"), std::string::npos) << line;
    const int h = std::stoi(line.substr(0, 4)), k = std::stoi(line.substr(4, 4)), l = std::stoi(line.substr(8, 4));
    const double fa = std::stod(line.substr(12, 8));
    const int alpha = std::stoi(line.substr(28, 4));
    EXPECT_GE(alpha, 0);
    EXPECT_LE(alpha, 359);
    summary.alphas.insert(alpha);
    ++summary.records;
    // An empty site list skips the correlation and only counts records and alphas, as the
    // awkward-data test needs.
    if (sites.empty()) continue;
    const auto sf = torqa::testing::structure_factor({h, k, l}, sites, group);
    // The reference amplitude is |F| = sqrt(A² + B²) of the point-atom structure factor.
    const double f = std::hypot(sf.a, sf.b);
    n += 1, sx += fa, sy += f, sxx += fa * fa, syy += f * f, sxy += fa * f;
  }
  // Pearson correlation from running sums; with one record or none it stays 0.
  if (n > 1) summary.correlation = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  return summary;
}

struct ExperimentCase {
  const char* folder;
  const char* data_lines;
  std::vector<const char*> files;
  const char* table_line;   // a line the statistics must show
  double least_correlation;  // measured 0.357 (SAD), 0.672 (MAD), 0.763 (SIRAS)
};

// Each example runs in a fresh scratch folder with the example's cell, P61 and FIND 4. The test
// then checks that a statistics line appears, that all three outputs exist and exceed 100 bytes,
// that FA correlates with the true sites, and the alpha set. SAD alphas may only be 90 or 270; the
// other experiments must spread over more than 300 values.
TEST(Experiments, BundledExamplesGiveFaThatFollowsTheTrueSubstructure) {
  const ExperimentCase cases[] = {
      {"sad-semet", "SAD peak.sca\n", {"peak.sca"}, " Friedel pairs used on average for local scaling", 0.30},
      {"mad-semet", "PEAK peak.sca\nINFL infl.sca\nHREM hrem.sca\n", {"peak.sca", "infl.sca", "hrem.sca"},
       " Correlation coefficients (%) between signed anomalous differences", 0.60},
      {"siras-hg", "NAT native.sca\nSIRA deriv.sca\n", {"native.sca", "deriv.sca"}, " R(isom) ", 0.70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ScratchFolder folder;
    // Files are copied under their bare names, matching the names used in data_lines.
    for (const char* file : c.files) std::filesystem::copy_file(kExamples / c.folder / file, file);
    const std::string instructions =
        std::string("CELL 63.4 63.4 83.8 90 90 120\nSPAG P61\nFIND 4\n") + c.data_lines;
    // "xx" is the job name; the outputs checked below are xx.hkl, xx_fa.hkl and xx_fa.ins.
    const auto result = run_torqac({"xx"}, instructions);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(c.table_line), std::string::npos);
    EXPECT_NE(result.output.find(" N(data)  "), std::string::npos);
    EXPECT_NE(result.output.find(" For zero signal <d'/sig> and <d\"/sig> should be about 0.80"), std::string::npos);
    for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) {
      EXPECT_TRUE(std::filesystem::exists(name)) << name;
      EXPECT_GT(std::filesystem::file_size(name), 100u) << name;
    }
    const auto summary = read_fa_file("xx_fa.hkl", true_sites(kExamples / c.folder / "truth_sites.pdb"));
    EXPECT_GT(summary.records, 9000u);
    EXPECT_GT(summary.correlation, c.least_correlation);
    if (std::string(c.folder) == "sad-semet") {
      EXPECT_EQ(summary.alphas, (std::set<int>{90, 270}));
    } else {
      EXPECT_GT(summary.alphas.size(), 300u);
    }
    // The printed record count must equal the number of lines actually read back from the FA file.
    const std::string counted = std::to_string(summary.records) + " Reflections written to file xx_fa.hkl";
    EXPECT_NE(result.output.find(counted), std::string::npos);
  }
}

// The SAD example with the wavelength typed as 9.792 in place of 0.9792: 12,053 of its records
// are finer than half of it. Ten of them are warned, one line counts them all and asks after
// the wavelength, and the run goes on with the data to 4.9 A as before.
TEST(BundledExamples, SadDataWithAWavelengthTenTimesTooLong) {
  ScratchFolder folder;
  std::filesystem::copy_file(kExamples / "sad-semet" / "peak.sca", "peak.sca");
  // The CELL line has seven numbers; the first, 9.792, is read as the wavelength.
  const auto result =
      run_torqac({"xx"}, "CELL 9.792 63.4 63.4 83.8 90 90 120\nSPAG P61\nSAD peak.sca\nFIND 4\nSFAC SE\n");
  ASSERT_EQ(result.status, 0) << result.output;
  std::istringstream lines(result.output);
  std::string line, summary;
  int finer = 0, unreadable = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with(" ** Warning: reflection at line ") &&
        line.ends_with(" of peak.sca is finer than half the wavelength 9.7920 A: skipped **")) {
      ++finer;
    }
    if (line.starts_with(" ** Warning: unreadable record")) ++unreadable;
    if (line.starts_with(" ** 12053 ")) summary = line;
  }
  // Only the first ten skipped reflections get their own warning; the single summary line counts
  // all 12053.
  EXPECT_EQ(finer, 10);
  EXPECT_EQ(unreadable, 0);
  EXPECT_EQ(summary,
            " ** 12053 reflections of peak.sca finer than half the wavelength 9.7920 A were skipped: is 9.7920 the "
            "wavelength in A? **");
  // The summary is followed by a blank line and then the count of reflections kept, so the run
  // reads on after the warnings.
  EXPECT_NE(result.output.find(summary + "\n\n     1729 Reflections read from SAD file peak.sca\n"), std::string::npos);
  EXPECT_NE(result.output.find(" Unique reflections, highest resolution  4.897 Angstroms"), std::string::npos);
}

// A small P212121 data set (cell 50 60 70) to 3 A as merged SCALEPACK lines; the intensity
// and the anomalous difference come from smooth functions of the indices.
std::string small_scalepack(int h_offset, bool anomalous, float sigma, bool only_centric) {
  // s2 is 1/d² for the orthogonal 50×60×70 cell, and the 1/9 cutoff keeps d ≥ 3 Å. For example, h
  // = 16 alone gives 256/2500 = 0.1024, which is kept.
  std::vector<std::string> lines;
  char buffer[64];
  for (int l = 0; l <= 23; ++l) {
    for (int k = 0; k <= 20; ++k) {
      for (int h = 0; h <= 16; ++h) {
        if (h + k + l == 0) continue;
        const double s2 = h * h / 2500.0 + k * k / 3600.0 + l * l / 4900.0;
        if (s2 > 1.0 / 9.0) continue;
        // In P212121 any zero index makes a reflection centric. Such lines carry one intensity and
        // sigma; acentric lines carry I+ and I- with their sigmas.
        const bool centric = h == 0 || k == 0 || l == 0;
        if (only_centric && !centric) continue;
        // 1.5 + sin is at least 0.5, so every intensity is positive; it falls off with resolution
        // through exp(-10·s2).
        const double i = 2000.0 * (1.5 + std::sin(0.7 * h + 1.3 * k + 0.4 * l)) * std::exp(-10.0 * s2);
        // The anomalous difference is at most 4% of the intensity.
        const double d = anomalous ? 0.04 * i * std::cos(0.9 * h - 0.5 * k + 1.1 * l) : 0.0;
        if (centric) {
          // Since h never exceeds 16, an offset of 40 gives a set that shares no index triple with
          // the unshifted one.
          std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8.1f%8.1f", h + h_offset, k, l, i, sigma);
        } else {
          std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8.1f%8.1f%8.1f%8.1f", h + h_offset, k, l, i + d, sigma,
                        i - d, sigma);
        }
        lines.push_back(buffer);
      }
    }
  }
  return testing::merged_scalepack(lines);
}

// Checks for the lowercase, capitalised and infinity spellings a printed non-finite value could
// take.
void expect_no_nan_in(const std::string& name) {
  const std::string text = read_text(name);
  EXPECT_EQ(text.find("nan"), std::string::npos) << name;
  EXPECT_EQ(text.find("NaN"), std::string::npos) << name;
  EXPECT_EQ(text.find("inf"), std::string::npos) << name;
}

const char* const kNoDifferenceMessage =
    "\n ** No anomalous or isomorphous difference could be formed for xx_fa.hkl **\n\n";

// Data from which no difference can be formed end the run with a message instead of an empty
// FA file, and leave no result file behind; the others give files without NaN.
TEST(Experiments, AwkwardDataGiveWellDefinedFilesOrEndTheRun) {
  struct AwkwardCase {
    const char* name;
    std::string native, derivative;  // derivative empty: SAD on the native text
    const char* derivative_key;
    bool difference_formed;
  };
  // Expected outcomes: a SIR derivative with no shared reflection forms nothing; with SIRA the
  // anomalous signal alone still gives FA; sigmas of 90000 leave no strong common reflection;
  // all-centric SAD data have no anomalous difference; tiny sigmas must still give finite files.
  const AwkwardCase cases[] = {
      {"derivative sharing no reflection with the native data", small_scalepack(0, false, 20.0f, false),
       small_scalepack(40, true, 20.0f, false), "SIR", false},
      {"SIRAS derivative sharing no reflection: anomalous signal only", small_scalepack(0, false, 20.0f, false),
       small_scalepack(40, true, 20.0f, false), "SIRA", true},
      {"derivative without strong common reflections", small_scalepack(0, false, 20.0f, false),
       small_scalepack(0, true, 90000.0f, false), "SIR", false},
      {"all reflections centric", small_scalepack(0, true, 20.0f, true), "", "", false},
      {"sigmas of 0.1 for intensities in the thousands", small_scalepack(0, true, 0.1f, false), "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    testing::write_text("a.sca", c.native);
    std::string instructions = "CELL 50 60 70 90 90 90\nSPAG P212121\n";
    if (c.derivative.empty()) {
      instructions += "SAD a.sca\n";
    } else {
      testing::write_text("b.sca", c.derivative);
      instructions += std::string("NAT a.sca\n") + c.derivative_key + " b.sca\n";
    }
    const auto result = run_torqac({"xx"}, instructions);
    const std::string tables = testing::after_help(result.output);
    EXPECT_EQ(tables.find("nan"), std::string::npos) << tables;
    if (!c.difference_formed) {
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.output.ends_with(kNoDifferenceMessage)) << tables;
      // A run that forms no difference must not leave partial output files behind.
      for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) EXPECT_FALSE(std::filesystem::exists(name)) << name;
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) {
      EXPECT_TRUE(std::filesystem::exists(name)) << name;
      expect_no_nan_in(name);
    }
    // The empty site list makes read_fa_file only count records and check their format.
    EXPECT_GT(read_fa_file("xx_fa.hkl", {}).records, 0u);
  }
}

// With SMAD a SIR run has no FA to write (every FA is 0): the statistics are printed, then
// the run ends with the message.
TEST(Experiments, SmadWithSirEndsWithoutAnFaFile) {
  ScratchFolder folder;
  testing::write_text("a.sca", small_scalepack(0, false, 20.0f, false));
  testing::write_text("b.sca", small_scalepack(0, false, 20.0f, false));
  // A stale FA file is planted beforehand; the check at the end shows the run leaves it untouched.
  testing::write_text("xx_fa.hkl", "old FA file\n");
  const auto result = run_torqac({"xx"}, "CELL 50 60 70 90 90 90\nSPAG P212121\nNAT a.sca\nSIR b.sca\nSMAD\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with(std::string("\n For zero signal <d'/sig> and <d\"/sig> should be about 0.80\n") +
                                      kNoDifferenceMessage))
      << result.output;
  EXPECT_EQ(read_text("xx_fa.hkl"), "old FA file\n");
  EXPECT_NE(result.output.find(" <d'/sig> "), std::string::npos);
  // The anomalous difference table is printed, but no anomalous correlation line appears, because
  // no anomalous data are given.
  EXPECT_EQ(result.output.find(" CC(anom) "), std::string::npos);
}

}  // namespace
}  // namespace torqac
