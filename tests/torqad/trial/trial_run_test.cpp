// Dual-space search runs - the SeMet SAD example solved from random starts, reproducibility and bad input.
#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"
#include "support/point_atoms.hpp"
#include "support/site_matching.hpp"
#include "support/temp_folder.hpp"
#include "support/torqad/solver_run.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torqad_test {
namespace {

// The SeMet SAD example in P6(1) with the anomalous differences |F+ - F-| as FA, searched
// from random starts (no PATS) with a fixed seed.
std::string example_instructions(int ntry, const std::string& find = "FIND 4") {
  return "TITL semet_fa.ins SAD in P61\n"
         "CELL  0.97920   63.40   63.40   83.80   90.00   90.00  120.00\n"
         "LATT  -1\n"
         "SYMM -Y, X-Y, 1/3+Z\n"
         "SYMM -X+Y, -X, 2/3+Z\n"
         "SYMM -X, -Y, 1/2+Z\n"
         "SYMM Y, -X+Y, 5/6+Z\n"
         "SYMM X-Y, X, 1/6+Z\n"
         "SFAC SE\n"
         "UNIT    96\n"
         "SHEL 999 2.5\n" +
         find +
         "\n"
         "MIND -1.5 -0.1\n"
         "NTRY " +
         std::to_string(ntry) +
         "\n"
         "SEED 1\n"
         "HKLF 3\n"
         "END\n";
}

std::string fixture(const std::string& name) { return std::string(TORQA_FIXTURE_DIR) + "/" + name; }

void write_example(const torqa_test::TempFolder& folder, const std::string& instructions) {
  std::ifstream hkl(fixture("semet_anomalous_fa.hkl"));
  std::stringstream data;
  data << hkl.rdbuf();
  folder.write("semet_fa.hkl", data.str());
  folder.write("semet_fa.ins", instructions);
}

std::vector<std::string> try_lines(const std::string& console) {
  std::vector<std::string> lines;
  std::istringstream in(console);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(" Try", 0) == 0 || line.rfind(" R =", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(TrialRunTest, SolvesTheSeMetExampleFromRandomStarts) {
  torqa_test::TempFolder folder;
  write_example(folder, example_instructions(8));
  torqad::testing::SolverRun run;
  torqad::testing::run_solver(run, folder.file("semet_fa"));
  ASSERT_EQ(run.fatal, "");
  const std::string console = run.console.str();
  EXPECT_NE(console.find(" Try 1:20  Peaks 99"), std::string::npos);
  EXPECT_NE(console.find(" R ="), std::string::npos);

  std::vector<torqa::SymmetryOperator> group;
  for (const char* op : {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6",
                         "x-y,x,z+1/6"})
    group.push_back(torqa::testing::parse_operator(op));
  torqa::UnitCell cell;
  cell.a = cell.b = 63.4f;
  cell.c = 83.8f;
  cell.gamma = 120;
  ASSERT_TRUE(torqa::complete_unit_cell(cell));
  const auto truth = torqa_test::read_pdb_sites(fixture("sad-semet_truth_sites.pdb"), cell);
  ASSERT_EQ(truth.size(), 4u);
  auto found = torqa_test::read_res_sites(folder.file("semet_fa.res"));
  ASSERT_GE(found.size(), 4u);
  found.resize(4);  // the strongest four, listed first
  const double worst =
      torqa_test::worst_site_distance(truth, found, cell, group, torqa_test::origin_free_along_c(), true);
  EXPECT_LT(worst, 1.0);
  RecordProperty("worst_site_distance", std::to_string(worst));
}

TEST(TrialRunTest, SameSeedGivesTheSameTries) {
  std::vector<std::string> first;
  for (int run_number = 0; run_number < 2; ++run_number) {
    torqa_test::TempFolder folder;
    write_example(folder, example_instructions(3));
    torqad::testing::SolverRun run;
    torqad::testing::run_solver(run, folder.file("semet_fa"));
    ASSERT_EQ(run.fatal, "");
    const auto lines = try_lines(run.console.str());
    ASSERT_EQ(lines.size(), 9u);  // per try: the progress line, the R line, the search's line
    if (run_number == 0) first = lines;
    else EXPECT_EQ(lines, first);
  }
}

// A whole-cell shift in a SYMM line changes nothing: the phases of the tangent expansion
// and the search see the same operator as the reduced one.
TEST(TrialRunTest, WholeCellShiftsInSymmRunLikeTheReducedOperator) {
  std::vector<std::string> reference;
  for (const char* shift : {"1/2", "999/2", "-4001/2"}) {
    SCOPED_TRACE(shift);
    std::string instructions = example_instructions(1);
    const std::string plain = "SYMM -X, -Y, 1/2+Z";
    instructions.replace(instructions.find(plain), plain.size(), std::string("SYMM -X, -Y, ") + shift + "+Z");
    torqa_test::TempFolder folder;
    write_example(folder, instructions);
    torqad::testing::SolverRun run;
    torqad::testing::run_solver(run, folder.file("semet_fa"));
    ASSERT_EQ(run.fatal, "");
    const auto lines = try_lines(run.console.str());
    ASSERT_FALSE(lines.empty());
    if (reference.empty()) reference = lines;
    EXPECT_EQ(lines, reference);
  }
}

// Long random directions for the Patterson-seeded origin trials fall anywhere in the
// Patterson map; its look-up reduces them into the cell.
TEST(TrialRunTest, LongRandomPattersonDirectionsStayInsideTheMap) {
  for (const char* pats : {"PATS -5000", "PATS -10000", "PATS -1000000000"}) {
    SCOPED_TRACE(pats);
    torqa_test::TempFolder folder;
    write_example(folder, example_instructions(1, std::string(pats) + "\nFIND 4"));
    torqad::testing::SolverRun run;
    torqad::testing::run_solver(run, folder.file("semet_fa"));
    EXPECT_EQ(run.fatal, "");
    EXPECT_NE(run.console.str().find(" Try"), std::string::npos);
  }
}

TEST(TrialRunTest, FindBeyondTheAtomListEndsTheRun) {
  torqa_test::TempFolder folder;
  write_example(folder, example_instructions(1, "FIND 150000"));
  torqad::testing::SolverRun run;
  torqad::testing::run_solver(run, folder.file("semet_fa"));
  EXPECT_EQ(run.fatal, "FIND ASKS FOR MORE ATOMS THAN THE ATOM LIST CAN HOLD");
}

}  // namespace
}  // namespace torqad_test
