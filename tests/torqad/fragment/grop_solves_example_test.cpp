// Whole run: torqad solves the bundled SeMet SAD example from a fragment of two selenium sites.
#include "support/torqad/solver_run.hpp"
#include "support/point_atoms.hpp"
#include "support/site_matching.hpp"
#include "support/temp_folder.hpp"
#include "torqad/fragment/place_fragment.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/search/search.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using torqa_test::TempFolder;

// Selenium 2 of the true sites and the image of selenium 4 under y,-x+y,5/6+z (less one cell
// along z) that lies 10.1 A from it: the closest pair of the substructure, in orthogonal A
// with a along X as PDB files have it.
const char* const kFragmentRecords =
    "HETATM    1 SE   MSE A   1       5.108   4.867  -3.050  1.00 20.00          SE\n"
    "HETATM    2 SE   MSE A   2       6.958   2.132   6.485  1.00 20.00          SE\n";

std::string instructions(const std::string& grop) {
  return "TITL semet_fa.ins SAD in P61 from a fragment\n"
         "CELL  0.97920   63.40   63.40   83.80   90.00   90.00  120.00\n"
         "LATT  -1\n"
         "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, 1/2+Z\n"
         "SYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n"
         "SFAC SE\nUNIT 48\nSHEL 999 2.0\n" + grop + "\nFIND 4\nNTRY 1\nSEED 1\n" +
         kFragmentRecords + "HKLF 3\nEND\n";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream t;
  t << in.rdbuf();
  return t.str();
}

struct Example {
  TempFolder dir;
  torqa::UnitCell cell;
  std::vector<torqa::SymmetryOperator> group;
  std::vector<torqa_test::Site> truth;

  explicit Example(const std::string& grop) {
    dir.write("semet_fa.ins", instructions(grop));
    dir.write("semet_fa.hkl",
              file_text(std::string(TORQA_FIXTURE_DIR) + "/semet_anomalous_fa.hkl"));
    cell.a = 63.4; cell.b = 63.4; cell.c = 83.8;
    cell.alpha = 90; cell.beta = 90; cell.gamma = 120;
    torqa::complete_unit_cell(cell);
    std::vector<torqa::SymmetryOperator> ops = {torqa::identity_operator()};
    for (const char* t : {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"})
      ops.push_back(torqa::testing::parse_operator(t));
    group = torqa::testing::expand_space_group(ops, -1);
    truth = torqa_test::read_pdb_sites(
        std::string(TORQA_FIXTURE_DIR) + "/sad-semet_truth_sites.pdb", cell);
  }
  std::string stem() const { return dir.file("semet_fa"); }
};

// The CC of the " Try ... GROP CC(d> 1.20A) =" line, -999 when there is none.
float grop_cc(const std::string& console) {
  const std::string label = "GROP CC(d> 1.20A) =";
  const auto p = console.find(label);
  if (p == std::string::npos) return -999;
  return std::strtof(console.c_str() + p + label.size(), nullptr);
}

TEST(GropSolvesExample, FragmentOfTwoSitesLeadsToAllFourSeleniumSites) {
  Example ex("GROP 999 1.8 1.2 300");
  testing::SolverRun run;
  testing::run_solver(run, ex.stem());
  ASSERT_EQ(run.fatal, "") << run.console.str();
  EXPECT_EQ(run.solver->run.try_number, 1);
  const std::string console = run.console.str();
  EXPECT_NE(console.find(" Reflections with E > 1.800 and d > 2.500 in preliminary fragment search"),
            std::string::npos) << console;
  // Wrong placements of this fragment on these noisy data score about 10 at most.
  EXPECT_GT(grop_cc(console), 10.5f) << console;
  ASSERT_EQ(ex.truth.size(), 4u);
  auto found = torqa_test::read_res_sites(ex.dir.file("semet_fa.res"));
  ASSERT_GE(found.size(), 4u);
  found.resize(4);
  EXPECT_LT(torqa_test::worst_site_distance(ex.truth, found, ex.cell, ex.group, torqa_test::origin_free_along_c(),
                                            true),
            1.0);
}

TEST(GropSolvesExample, TheFragmentItselfIsPlacedOnItsTrueSites) {
  Example ex("GROP 999 1.8 1.2 300");
  testing::SolverRun run;
  Solver& s = *run.solver;
  s.clock = torqa::fixed_clock(torqa::LocalTime{}, 0.0);
  s.out.console = &run.console;
  s.out.listing = &run.listing;
  s.run.file_stem = ex.stem();
  s.run.stem_length = static_cast<std::int32_t>(ex.stem().size());
  switch_timer(s.timers, s.clock, TimerComponent::reset);
  ASSERT_TRUE(s.refl.allocate(2000000));
  InputFiles files;
  read_input_data(s, files);
  // The search prepares the reflections and centres the fragment; its try only places it.
  std::vector<torqa_test::Site> placed;
  const RunProgress progress = run_search(s, [&](Solver& so) {
    so.run.try_number += 1;
    const RunProgress placing = place_fragment(so);
    for (std::int32_t i = 1; i <= so.run.n_atoms; ++i)
      placed.push_back({so.atoms.x[i], so.atoms.y[i], so.atoms.z[i]});
    return placing == RunProgress::go_on ? RunProgress::ends : placing;
  });
  EXPECT_EQ(progress, RunProgress::ends);
  ASSERT_EQ(placed.size(), 2u);
  const std::vector<torqa_test::Site> fragment_truth = {
      torqa::testing::fractional(ex.cell, {5.108, 4.867, -3.050}),
      torqa::testing::fractional(ex.cell, {6.958, 2.132, 6.485})};
  EXPECT_LT(torqa_test::worst_site_distance(fragment_truth, placed, ex.cell, ex.group,
                                            torqa_test::origin_free_along_c(), true),
            1.0);
  EXPECT_GT(grop_cc(run.console.str()), 10.5f);
}

}  // namespace
}  // namespace torqad
