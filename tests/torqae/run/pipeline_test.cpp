// The pipeline on the bundled examples: torqac prepares the data, the true or the found substructure phases them, and torqae's phases and sites are judged against the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/point_atoms.hpp"
#include "support/site_matching.hpp"
#include "support/temp_folder.hpp"
#include "support/truth_phases.hpp"
#include "torqae/torqae_run_helpers.hpp"

namespace {

namespace fs = std::filesystem;
using torqa_test::Site;

const fs::path kExamples = fs::path(TORQA_SOURCE_DIR) / "examples";
const fs::path kBinaries = fs::path(TORQA_BINARY_DIR);

torqa::UnitCell p61_cell() {
  torqa::UnitCell cell;
  cell.a = cell.b = 63.4f;
  cell.c = 83.8f;
  cell.gamma = 120.0f;
  torqa::complete_unit_cell(cell);
  return cell;
}

std::vector<torqa::SymmetryOperator> p61_operators() {
  std::vector<torqa::SymmetryOperator> ops;
  for (const char* t : {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}) {
    ops.push_back(torqa::testing::parse_operator(t));
  }
  return ops;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// torqac run on an example as a user runs it, in the folder; true when its files are there.
bool prepare_with_torqac(const std::string& example, const std::string& instructions, const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(kExamples / example)) {
    if (entry.path().extension() == ".sca") fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  std::ofstream(folder / "torqac.inp") << instructions;
  std::string command = "cd '" + folder.string() + "' && '" + (kBinaries / "torqac" / "torqac").string() +
                        "' xx < torqac.inp > torqac.out 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(folder / "xx.hkl") && fs::exists(folder / "xx_fa.hkl");
}

// xx_fa.res: the header of torqac's xx_fa.ins with the given sites.
void write_substructure(const fs::path& folder, const std::vector<Site>& sites) {
  std::string ins = read_text(folder / "xx_fa.ins");
  std::ofstream res(folder / "xx_fa.res");
  std::istringstream lines(ins);
  std::string line;
  while (std::getline(lines, line)) {
    res << line << "\n";
    if (line.rfind("UNIT", 0) == 0) break;
  }
  for (size_t i = 0; i < sites.size(); ++i) {
    char text[96];
    std::snprintf(text, sizeof text, "SE%zu   1 %10.6f %10.6f %10.6f  1.0  0.2\n", i + 1, sites[i][0], sites[i][1],
                  sites[i][2]);
    res << text;
  }
  res << "HKLF 3\nEND\n";
}

torqae_test::RunResult run_torqae_in(const fs::path& folder, const std::vector<std::string>& args) {
  auto old = fs::current_path();
  fs::current_path(folder);
  torqae_test::RunResult r = torqae_test::run_torqae(args);
  fs::current_path(old);
  return r;
}

// The values of one statistic from the phase-error lines, in the order printed, and the
// line after each of them.
struct ErrorLine {
  double mpe, wmpe;
  std::string next;
};

std::vector<ErrorLine> phase_error_lines(const std::string& console) {
  std::vector<ErrorLine> out;
  std::istringstream in(console);
  std::string line;
  bool pending = false;
  while (std::getline(in, line)) {
    if (pending) out.back().next = line;
    pending = false;
    size_t mpe = line.find("  MPE"), wmpe = line.find("  wMPE");
    if (line.rfind(" <cos>", 0) == 0 && mpe != std::string::npos && wmpe != std::string::npos) {
      out.push_back({std::stod(line.substr(mpe + 5, 6)), std::stod(line.substr(wmpe + 6, 5)), ""});
      pending = true;
    }
  }
  return out;
}

double last_pseudo_free_cc(const std::string& console) {
  size_t at = console.rfind(" Pseudo-free CC =");
  return at == std::string::npos ? -100.0 : std::stod(console.substr(at + 17, 6));
}

std::vector<Site> strongest_sites(const fs::path& hat, size_t n) {
  std::vector<Site> sites = torqa_test::read_res_sites(hat.string());
  if (sites.size() > n) sites.resize(n);
  return sites;
}

// The SAD example prepared once for the tests of this file.
class SadPipeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new torqa_test::TempFolder();
    ready_ = prepare_with_torqac("sad-semet", read_text(kExamples / "sad-semet" / "torqac-input.txt"), folder_->path());
    if (!ready_) return;
    truth_sites_ = torqa_test::read_pdb_sites((kExamples / "sad-semet" / "truth_sites.pdb").string(), p61_cell());
    unique_truth_ = torqa_test::in_unique_setting(
        torqa_test::read_truth_phases((kExamples / "sad-semet" / "truth_phases.txt").string()), p61_operators());
    torqa_test::write_reference_cif(folder_->file("xx.fcf"), unique_truth_);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "torqac could not prepare the SAD example";
  }
  static fs::path folder() { return folder_->path(); }

  static torqa_test::TempFolder* folder_;
  static bool ready_;
  static std::vector<Site> truth_sites_;
  static std::vector<torqa_test::TrueReflection> unique_truth_;
};
torqa_test::TempFolder* SadPipeline::folder_ = nullptr;
bool SadPipeline::ready_ = false;
std::vector<Site> SadPipeline::truth_sites_;
std::vector<torqa_test::TrueReflection> SadPipeline::unique_truth_;

TEST_F(SadPipeline, TrueSitesPhaseTheRightHandAndReviseTheSites) {
  write_substructure(folder(), truth_sites_);
  auto right = run_torqae_in(folder(), {"xx", "xx_fa", "-m5", "-b", "-x"});
  ASSERT_EQ(right.status, 0) << right.console;
  EXPECT_NE(right.console.find(" Overall CC between Eobs (from delF) and Ecalc (from heavy atoms) ="),
            std::string::npos);
  EXPECT_EQ(right.console.find("almost certainly wrong"), std::string::npos);
  EXPECT_NE(right.console.find(" 12955 phases assigned"), std::string::npos);

  // The phase errors before each report: starting phases, the ambiguity step (the chosen
  // directions, then the combined phases) and the five cycles.
  std::vector<ErrorLine> errors = phase_error_lines(right.console);
  ASSERT_EQ(errors.size(), 8u) << right.console;
  EXPECT_NE(errors[0].next.find("for initial phases"), std::string::npos);
  EXPECT_NE(errors[2].next.find("after resolving 2-fold ambiguity"), std::string::npos);
  EXPECT_NE(errors[7].next.find("for dens.mod. cycle 5"), std::string::npos);
  // The ambiguity step phases many reflections that had no starting phase, so its mean
  // error over the larger set lies above the starting one (measured 52.8 and 59.5); the
  // cycles bring both down (measured 50.2, weighted 47.3 to 41.8).
  EXPECT_LT(errors[7].mpe, errors[2].mpe - 5.0);
  EXPECT_LT(errors[7].mpe, errors[0].mpe);
  EXPECT_LT(errors[7].wmpe, errors[0].wmpe - 3.0);

  // The phase file judged by the test itself (measured 48.1 degrees over 12955 reflections).
  int compared = 0;
  double right_error = torqa_test::f_weighted_phase_error(folder_->file("xx.phs"), unique_truth_, &compared);
  EXPECT_GT(compared, 12000);
  EXPECT_LT(right_error, 52.0);

  // The strongest revised sites are the Se atoms.
  auto group = torqa::testing::expand_space_group(p61_operators(), -1);
  auto sites = strongest_sites(folder() / "xx.hat", truth_sites_.size());
  ASSERT_EQ(sites.size(), truth_sites_.size());
  EXPECT_LT(torqa_test::worst_site_distance(truth_sites_, sites, p61_cell(), group, {torqa_test::Site{}}, false), 0.5);

  // The inverted substructure phases the map clearly worse (measured 85.8 degrees, pseudo-free
  // CC 13.0 % against 44.7 %).
  auto wrong = run_torqae_in(folder(), {"xx", "xx_fa", "-m5", "-b", "-i"});
  ASSERT_EQ(wrong.status, 0) << wrong.console;
  EXPECT_NE(wrong.console.find(" ** Space group converted to enantiomorph **"), std::string::npos);
  ASSERT_TRUE(fs::exists(folder() / "xx_i.phs"));
  EXPECT_TRUE(fs::exists(folder() / "xx_i.hat"));
  double wrong_error = torqa_test::f_weighted_phase_error(folder_->file("xx_i.phs"), unique_truth_);
  EXPECT_GT(wrong_error, right_error + 25.0);
  EXPECT_GT(last_pseudo_free_cc(right.console), last_pseudo_free_cc(wrong.console) + 15.0);
}

TEST_F(SadPipeline, SubstructureFromTorqadGivesTheSitesOfOneHand) {
  torqa_test::TempFolder own;
  for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) fs::copy_file(folder() / name, fs::path(own.path()) / name);
  std::istringstream ins(read_text(fs::path(own.path()) / "xx_fa.ins"));
  std::string text, line;
  while (std::getline(ins, line)) text += (line.rfind("NTRY", 0) == 0 ? std::string("NTRY 4") : line) + "\n";
  std::ofstream(own.file("xx_fa.ins")) << text;
  std::string command = "cd '" + own.path() + "' && '" + (kBinaries / "torqad" / "torqad").string() +
                        "' xx_fa > torqad.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(fs::exists(fs::path(own.path()) / "xx_fa.res"));

  auto first = run_torqae_in(own.path(), {"xx", "xx_fa", "-m5", "-b"});
  auto inverted = run_torqae_in(own.path(), {"xx", "xx_fa", "-m5", "-b", "-i"});
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(inverted.status, 0);
  double cc_first = last_pseudo_free_cc(first.console), cc_inverted = last_pseudo_free_cc(inverted.console);
  // The pseudo-free CC tells the hands apart; the better one's sites are the true ones up to
  // the origin shift along c and the hand.
  EXPECT_GT(std::fabs(cc_first - cc_inverted), 15.0);
  fs::path hat = fs::path(own.path()) / (cc_first > cc_inverted ? "xx.hat" : "xx_i.hat");
  auto group = torqa::testing::expand_space_group(p61_operators(), -1);
  auto sites = strongest_sites(hat, truth_sites_.size());
  ASSERT_EQ(sites.size(), truth_sites_.size());
  EXPECT_LT(
      torqa_test::worst_site_distance(truth_sites_, sites, p61_cell(), group, torqa_test::origin_free_along_c(), true),
      0.5);
}

TEST(MadAndSirasPipeline, GeneralPhaseShiftsNeedNoAmbiguityStepAndCyclesImproveThePhases) {
  struct Case {
    const char* example;
    const char* instructions;
  };
  for (const Case& c :
       {Case{"mad-semet", "CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nPEAK peak.sca\nINFL infl.sca\n"
                          "HREM hrem.sca\nFIND 4\nSFAC SE\n"},
        Case{"siras-hg", "CELL 1.5418 63.4 63.4 83.8 90 90 120\nSPAG P61\nNAT native.sca\nSIRA deriv.sca\n"
                         "FIND 4\nSFAC HG\n"}}) {
    SCOPED_TRACE(c.example);
    torqa_test::TempFolder folder;
    ASSERT_TRUE(prepare_with_torqac(c.example, c.instructions, folder.path()));
    auto truth = torqa_test::read_pdb_sites((kExamples / c.example / "truth_sites.pdb").string(), p61_cell());
    write_substructure(folder.path(), truth);
    auto unique = torqa_test::in_unique_setting(
        torqa_test::read_truth_phases((kExamples / c.example / "truth_phases.txt").string()), p61_operators());
    torqa_test::write_reference_cif(folder.file("xx.fcf"), unique);

    // Without cycles the phase file holds the starting phases (unphased reflections count
    // as random): measured 35.3 (MAD) and 30.0 (SIRAS) degrees, after five cycles 22.6 and 22.7.
    auto start = run_torqae_in(folder.path(), {"xx", "xx_fa"});
    ASSERT_EQ(start.status, 0) << start.console;
    double start_error = torqa_test::f_weighted_phase_error(folder.file("xx.phs"), unique, nullptr, true);
    auto r = run_torqae_in(folder.path(), {"xx", "xx_fa", "-m5", "-x"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("after resolving 2-fold ambiguity"), std::string::npos);
    std::vector<ErrorLine> errors = phase_error_lines(r.console);
    ASSERT_EQ(errors.size(), 6u) << r.console;
    EXPECT_NE(errors[0].next.find("for initial phases"), std::string::npos);
    double cycled_error = torqa_test::f_weighted_phase_error(folder.file("xx.phs"), unique, nullptr, true);
    EXPECT_LT(cycled_error, start_error - 5.0);
    EXPECT_LT(cycled_error, 26.0);
  }
}

// The README's S-SAD recipe on measured data: hen egg-white lysozyme in P43212, ten S (four
// disulfides, two Met) measured at 1.8929 A to 1.70 A, judged by the refined model's S sites
// and structure factors.
torqa::UnitCell p43212_cell() {
  torqa::UnitCell cell;
  cell.a = cell.b = 79.344f;
  cell.c = 37.810f;
  torqa::complete_unit_cell(cell);
  return cell;
}

std::vector<torqa::SymmetryOperator> p43212_operators() {
  std::vector<torqa::SymmetryOperator> ops;
  for (const char* t : {"x,y,z", "-y+1/2,x+1/2,z+3/4", "-x,-y,z+1/2", "y+1/2,-x+1/2,z+1/4", "-x+1/2,y+1/2,-z+3/4",
                        "y,x,-z", "x+1/2,-y+1/2,-z+1/4", "-y,-x,-z+1/2"}) {
    ops.push_back(torqa::testing::parse_operator(t));
  }
  return ops;
}

// A program of the build run in the folder with its console output in the file `console`;
// true when it ends with status 0.
bool run_program(const fs::path& folder, const std::string& program, const std::string& arguments,
                 const std::string& console) {
  const std::string command = "cd '" + folder.string() + "' && '" + (kBinaries / program / program).string() + "' " +
                              arguments + " > " + console + " 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(LysozymeSsadPipeline, RecipeFindsTheSulfurSitesAndTheRightHandPhasesTheMap) {
  torqa_test::TempFolder folder;
  std::string instructions = read_text(kExamples / "ssad-lysozyme" / "torqac-input.txt");
#ifdef TORQA_SANITIZED
  // Under the sanitizers the 100 tries take minutes. The search is seeded (SEED 1), so its
  // first ten tries are those of the full run, and the tenth finds all ten S (CC 53.46, against
  // 53.58 for the full run's best, try 59).
  instructions += "NTRY 10\n";
#endif
  ASSERT_TRUE(prepare_with_torqac("ssad-lysozyme", instructions, folder.path()))
      << torqa_test::file_text(folder.file("torqac.out"));
  ASSERT_TRUE(run_program(folder.path(), "torqad", "xx_fa", "torqad.out"))
      << torqa_test::file_text(folder.file("torqad.out"));
  ASSERT_TRUE(run_program(folder.path(), "torqae", "xx xx_fa -s0.38 -m20 -h -b", "torqae.out"))
      << torqa_test::file_text(folder.file("torqae.out"));
  ASSERT_TRUE(run_program(folder.path(), "torqae", "xx xx_fa -s0.38 -m20 -h -b -i", "torqae_i.out"))
      << torqa_test::file_text(folder.file("torqae_i.out"));

  // The ten strongest sites of xx_fa.res (FIND 10) against the ten S, with the origin shifts of
  // P43212 and the enantiomorph allowed: at least nine within 0.5 A (measured: all ten, 0.34 A
  // at most, with 100 tries and with 10).
  const torqa::UnitCell cell = p43212_cell();
  const auto group = torqa::testing::expand_space_group(p43212_operators(), -1);
  const auto truth = torqa_test::read_pdb_sites((kExamples / "ssad-lysozyme" / "truth_sites.pdb").string(), cell);
  ASSERT_EQ(truth.size(), 10u);
  auto found = torqa_test::read_res_sites(folder.file("xx_fa.res"));
  ASSERT_GE(found.size(), 10u);
  found.resize(10);
  const std::vector<Site> p43212_origins = {{0, 0, 0}, {0, 0, 0.5}, {0.5, 0.5, 0}, {0.5, 0.5, 0.5}};
  const torqa_test::SiteMatch match = torqa_test::best_site_match(truth, found, cell, group, p43212_origins, true, 0.5);
  std::string distances;
  for (double d : match.distances) distances += " " + std::to_string(d);
  EXPECT_GE(match.within(0.5), 9) << "distances of the true sites in A:" << distances;

  // The inverse of an arrangement in P43212 is one in P41212, so a search in P43212 returns the
  // true hand's sites or fails: the right hand is xx, and its final pseudo-free CC stands ahead
  // (measured 65.58 against 40.75; 65.93 against 41.31 with 10 tries).
  EXPECT_FALSE(match.inverted);
  const double cc = last_pseudo_free_cc(torqa_test::file_text(folder.file("torqae.out")));
  const double cc_inverted = last_pseudo_free_cc(torqa_test::file_text(folder.file("torqae_i.out")));
  EXPECT_GT(cc, cc_inverted);

  // The map of xx.phs against the model's map, the model's phases brought to torqae's unique
  // reflections and the match's origin shift applied to xx.phs: at least 0.70 (measured 0.787;
  // 0.796 with 10 tries).
  const auto unique_truth = torqa_test::in_unique_setting(
      torqa_test::read_truth_phases((kExamples / "ssad-lysozyme" / "truth_phases.txt").string()), p43212_operators());
  int compared = 0;
  const double map_cc =
      torqa_test::map_correlation(folder.file("xx.phs"), unique_truth, p43212_operators(), match.shift, &compared);
  EXPECT_GT(compared, 12000);
  EXPECT_GE(map_cc, 0.70);
  RecordProperty("sites_within_half_angstrom", match.within(0.5));
  RecordProperty("map_correlation", std::to_string(map_cc));
}

}  // namespace
