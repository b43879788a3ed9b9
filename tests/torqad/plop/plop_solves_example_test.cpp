// Whole run: the peak-list optimisation refines the SeMet SAD example into its four selenium sites.
#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "support/point_atoms.hpp"
#include "support/site_matching.hpp"
#include "support/temp_folder.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/run/run_loop.hpp"
#include "support/torqad/solver_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using torqa_test::TempFolder;

// Returns the whole contents of a file; a file that cannot be opened yields an empty string.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream t;
  t << in.rdbuf();
  return t.str();
}

// This instruction header is shared by every run: P61 with the same five operators as Example,
// selenium as the only element and SHEL 999 2.5.
const std::string kHead =
    "TITL semet_fa.ins SAD in P61\n"
    "CELL  0.97920   63.40   63.40   83.80   90.00   90.00  120.00\n"
    "LATT  -1\n"
    "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, 1/2+Z\n"
    "SYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n"
    "SFAC SE\nUNIT    48\nSHEL 999 2.5\n";

// Runs the program's loop of searches and optimisations on stem.ins and stem.hkl.
void run_program_loop(testing::SolverRun& r, const std::string& stem) {
  Solver& s = testing::start_solver_run(r, stem);
  InputFiles files;
  // Program errors are caught into r.fatal instead of escaping, so each test asserts it is empty
  // before reading any output.
  try {
    if (!s.refl.allocate(2000000)) torqa::fail("CANNOT ALLOCATE ENOUGH MEMORY");
    read_input_data(s, files);
    run_loop(s);
  } catch (const torqa::ProgramError& e) {
    r.fatal = e.what();
  }
}

// Holds the true four sites and the expanded P61 group, against which found sites are measured.
struct Example {
  torqa::UnitCell cell;
  std::vector<torqa::SymmetryOperator> group;
  std::vector<torqa_test::Site> truth;
  Example() {
    cell.a = 63.4;
    cell.b = 63.4;
    cell.c = 83.8;
    cell.alpha = 90;
    cell.beta = 90;
    cell.gamma = 120;
    torqa::complete_unit_cell(cell);
    std::vector<torqa::SymmetryOperator> ops = {torqa::identity_operator()};
    for (const char* t : {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"})
      ops.push_back(torqa::testing::parse_operator(t));
    group = torqa::testing::expand_space_group(ops, -1);
    truth = torqa_test::read_pdb_sites(std::string(TORQA_FIXTURE_DIR) + "/sad-semet_truth_sites.pdb", cell);
  }
  // Only the first four found sites count; distances are taken modulo the group with the origin
  // left free along c.
  double worst(std::vector<torqa_test::Site> found) const {
    found.resize(4);
    return torqa_test::worst_site_distance(truth, found, cell, group, torqa_test::origin_free_along_c(), true);
  }
};

// The final CC of the header of a result file, and the try it names.
struct ResultHeader {
  int try_number = -1;
  double final_cc = -1;
};
// Accepts only a first line of exactly 51 characters with its labels in place, the try number in
// columns 7 to 13 and the final CC in 25 to 30. Any other line leaves both at -1.
ResultHeader header_of(const std::string& res) {
  ResultHeader h;
  const std::string first = res.substr(0, res.find('\n'));
  if (first.size() == 51 && first.rfind("REM TRY", 0) == 0 && first.substr(14, 11) == "   FINAL CC" &&
      first.substr(31, 7) == "   TIME" && first.substr(46) == " SECS") {
    h.try_number = std::stoi(first.substr(7, 7));
    h.final_cc = std::stod(first.substr(25, 6));
  }
  return h;
}

// Line number `index` (0-based) of a text.
std::string line_of(const std::string& text, int index) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i <= index && std::getline(in, line);) ++i;
  return line;
}

// CC(all) of try n from its Try line.
double try_cc(const std::string& console, int n) {
  // The try number fills six columns; the six characters after the head are read as CC(all), and
  // the result is -1 when the line is absent.
  const std::string head = " Try" + torqa::format_int(n, 6) + ", CC All/Weak";
  const size_t at = console.find(head);
  return at == std::string::npos ? -1.0 : std::stod(console.substr(at + head.size(), 6));
}

// The numbers of a report line after its label.
std::vector<int> report_numbers(const std::string& line, const std::string& label) {
  std::vector<int> numbers;
  // A line that does not start with the label yields no numbers.
  if (line.rfind(label, 0) != 0) return numbers;
  std::istringstream in(line.substr(label.size()));
  int v;
  while (in >> v) numbers.push_back(v);
  return numbers;
}

// One search run is shared by all tests of the suite. SetUpTestSuite runs it once in a temporary
// folder, and the later tests reuse its xx.hkl and read its xx.res.
class PlopSolvesExample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    const std::string hkl = file_text(std::string(TORQA_FIXTURE_DIR) + "/semet_anomalous_fa.hkl");
    dir_->write("xx.hkl", hkl);
    // Searches for 4 sites over two tries with seed 1 and then runs PLOP 6 8 10, which the first
    // test expects to reach cycle 3.
    dir_->write("xx.ins", kHead + "PATS\nFIND 4\nMIND -1.5 -0.1\nNTRY 2\nSEED 1\nPLOP 6 8 10\nHKLF 3\nEND\n");
    search_ = new testing::SolverRun;
    run_program_loop(*search_, dir_->file("xx"));
  }
  static void TearDownTestSuite() {
    delete search_;
    delete dir_;
  }
  static TempFolder* dir_;
  static testing::SolverRun* search_;
};
TempFolder* PlopSolvesExample::dir_ = nullptr;
testing::SolverRun* PlopSolvesExample::search_ = nullptr;

TEST_F(PlopSolvesExample, SearchWithPlopWritesTheSitesWithTheFinalCc) {
  ASSERT_EQ(search_->fatal, "") << search_->console.str();
  const std::string console = search_->console.str();
  EXPECT_NE(console.find(" Peaklist optimization cycle  3    CC ="), std::string::npos) << console;
  const std::string res = file_text(dir_->file("xx.res"));
  const ResultHeader h = header_of(res);
  ASSERT_GE(h.try_number, 1) << res;
  EXPECT_FALSE(report_numbers(line_of(res, 1), "REM Fragments:").empty()) << res;
  // The optimised list is scored as equal point atoms at the peaks of its own maps, the try
  // with its refined weights: on this example the final CC stays within 2.5 points of the
  // try's and clearly above the acceptance level of a solution.
  const double searched_cc = try_cc(console, h.try_number);
  ASSERT_GT(searched_cc, 0) << console;
  EXPECT_GE(h.final_cc, searched_cc - 2.5) << console;
  EXPECT_GT(h.final_cc, 50.0) << console;
  // The solver's stored best final CC must agree with the header's printed value to within its
  // rounding.
  EXPECT_NEAR(search_->solver->run.best_final_cc, h.final_cc, 0.005);

  const Example ex;
  const auto found = torqa_test::read_res_sites(dir_->file("xx.res"));
  ASSERT_GE(found.size(), 4u) << res;
  EXPECT_LT(ex.worst(found), 0.5) << res;
  const std::string pdb = file_text(dir_->file("xx.pdb"));
  // The PDB file must start with a CRYST1 record carrying the cell.
  EXPECT_EQ(pdb.rfind("CRYST1   63.400   63.400   83.800  90.00  90.00 120.00\n", 0), 0u) << pdb;
  EXPECT_LT(ex.worst(torqa_test::read_pdb_sites(dir_->file("xx.pdb"), ex.cell)), 0.5) << pdb;
}

// Takes the same data without a search, starting from the true sites. The final CC may fall below
// the search's only by 0.005 of rounding.
TEST_F(PlopSolvesExample, OptimisingTheTrueSitesReachesAtLeastTheSameCc) {
  const ResultHeader searched = header_of(file_text(dir_->file("xx.res")));
  ASSERT_GT(searched.final_cc, 0);
  const Example ex;
  std::ostringstream atoms;
  atoms.setf(std::ios::fixed);
  atoms.precision(5);
  for (size_t i = 0; i < ex.truth.size(); ++i)
    atoms << "SE0" << i + 1 << " 1 " << ex.truth[i][0] << ' ' << ex.truth[i][1] << ' ' << ex.truth[i][2] << " 1.0\n";
  TempFolder dir;
  dir.write("yy.hkl", file_text(dir_->file("xx.hkl")));
  dir.write("yy.ins", kHead + atoms.str() + "PLOP 6 8 10\nHKLF 3\nEND\n");
  testing::SolverRun run;
  run_program_loop(run, dir.file("yy"));
  ASSERT_EQ(run.fatal, "") << run.console.str();
  const ResultHeader h = header_of(file_text(dir.file("yy.res")));
  EXPECT_EQ(h.try_number, 1);
  EXPECT_GE(h.final_cc, searched.final_cc - 0.005) << run.console.str();
  EXPECT_LT(ex.worst(torqa_test::read_res_sites(dir.file("yy.res"))), 0.5);
}

// The instruction file of a run without search from the four true sites.
std::string true_sites_instructions(const Example& ex, const std::string& extra) {
  std::ostringstream atoms;
  atoms.setf(std::ios::fixed);
  atoms.precision(5);
  for (size_t i = 0; i < ex.truth.size(); ++i)
    atoms << "SE0" << i + 1 << " 1 " << ex.truth[i][0] << ' ' << ex.truth[i][1] << ' ' << ex.truth[i][2] << " 1.0\n";
  return kHead + atoms.str() + extra + "HKLF 3\nEND\n";
}

// Atom lines of a result file whose relative height is 0.00: the fixed atoms of the cycle.
int fixed_atoms_written(const std::string& res) {
  std::istringstream in(res);
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.size() == 55 && line.substr(47) == "    0.00") ++n;
  return n;
}

TEST_F(PlopSolvesExample, FirstCycleKeepsTheInputAtomsAndKeepDecidesTheSecond) {
  struct Case {
    const char* keep;
    int fixed_in_cycle_2;
  };
  // KEEP 8 asks for more atoms than the four inputs and still fixes 4, while no KEEP and KEEP -2
  // both fix none in the second cycle.
  const Case cases[] = {{"", 0}, {"KEEP 3\n", 3}, {"KEEP 8\n", 4}, {"KEEP -2\n", 0}};
  const Example ex;
  for (const Case& c : cases) {
    TempFolder dir;
    dir.write("yy.hkl", file_text(dir_->file("xx.hkl")));
    dir.write("yy.ins", true_sites_instructions(ex, std::string(c.keep) + "PLOP 20 40\n"));
    testing::SolverRun run;
    run_program_loop(run, dir.file("yy"));
    ASSERT_EQ(run.fatal, "") << run.console.str();
    const std::string console = run.console.str();
    // Cycle 1: the four inputs fixed and 16 peaks after them, half of the 20 kept at least.
    const size_t cycle_1 = console.find(" Peaklist optimization cycle  1 ");
    ASSERT_NE(cycle_1, std::string::npos) << console;
    const std::string lines = console.substr(cycle_1);
    // Columns 67 to 71 of the cycle line hold the count the existing comment bounds below by 10.
    EXPECT_GE(std::stoi(line_of(lines, 0).substr(67, 5)), 10) << lines;
    EXPECT_EQ(report_numbers(line_of(lines, 1), " Peaks:").size(), 16u) << lines;
    EXPECT_NE(console.find(" Peaklist optimization cycle  2 "), std::string::npos);
    EXPECT_EQ(console.find(" Peaklist optimization cycle  3 "), std::string::npos);  // NTRY 1 ends the run
    // The second cycle scores best here; its fixed atoms carry height 0.00 in name.res.
    const std::string res = file_text(dir.file("yy.res"));
    EXPECT_EQ(header_of(res).try_number, 1);
    EXPECT_EQ(fixed_atoms_written(res), c.fixed_in_cycle_2) << c.keep << res;
  }
}

TEST_F(PlopSolvesExample, TwinnedRunWithASmallSecondDomainFindsTheSites) {
  const Example ex;
  TempFolder dir;
  dir.write("tw.hkl", file_text(dir_->file("xx.hkl")));
  // The twin law maps (h, k, l) to (k, h, -l), the same partner the scoring tests build, and BASF
  // 0.05 makes the second domain small.
  dir.write("tw.ins", true_sites_instructions(ex, "TWIN 0 1 0 1 0 0 0 0 -1\nBASF 0.05\nPLOP 6 8\n"));
  testing::SolverRun run;
  run_program_loop(run, dir.file("tw"));
  ASSERT_EQ(run.fatal, "") << run.console.str();
  const ResultHeader h = header_of(file_text(dir.file("tw.res")));
  EXPECT_GT(h.final_cc, 50.0) << run.console.str();
  EXPECT_LT(ex.worst(torqa_test::read_res_sites(dir.file("tw.res"))), 0.5);
}

// The shared search's result file gets PLOP 6 inserted before HKLF and must read back as
// instructions that run a cycle.
TEST_F(PlopSolvesExample, TheResultFileReadsBackAsInstructions) {
  std::string res = file_text(dir_->file("xx.res"));
  // This check ensures the replacement below finds its target; 8 is the length of the newline,
  // HKLF 3 and newline it replaces.
  ASSERT_NE(res.find("\nHKLF 3\nEND \n"), std::string::npos) << res;
  res.replace(res.find("\nHKLF 3\n"), 8, "\nPLOP 6\nHKLF 3\n");
  TempFolder dir;
  dir.write("zz.hkl", file_text(dir_->file("xx.hkl")));
  dir.write("zz.ins", res);
  testing::SolverRun run;
  run_program_loop(run, dir.file("zz"));
  ASSERT_EQ(run.fatal, "") << run.console.str();
  EXPECT_NE(run.console.str().find(" Peaklist optimization cycle  1    CC ="), std::string::npos);
  EXPECT_GE(header_of(file_text(dir.file("zz.res"))).final_cc, 0.0);
}

}  // namespace
}  // namespace torqad
