// Trial schedule tests - omission windows, peak counts, FOM points, peak drop, weight sort, random start.
#include "common/program_error.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/trial/random_start.hpp"
#include "torqad/trial/structure_factors.hpp"
#include "torqad/trial/trial.hpp"
#include "torqad/trial/trial_cycle.hpp"
#include "torqad/trial_fixture.hpp"
#include "support/point_atoms.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace torqad_test {
namespace {

using namespace torqad;

// For both 4 and 6 cycles, omission runs from cycle 2 up to two cycles before the end, so 6 cycles
// give 2, 3 and 4. Between weed 0.00005 and 0.0001 lies the threshold where any omission starts.
TEST(TrialScheduleTest, OmissionRunsOnlyBetweenTheFirstAndTheLastTwoCycles) {
  // One case: the total cycle count, the weed fraction, and the cycles expected to omit atoms.
  struct Case {
    int cycle_count;
    float weed;
    std::vector<int> omitting;
  };
  const Case cases[] = {
      {3, 0.3f, {}},            // cycle 2 would qualify but is one of the last two
      {4, 0.3f, {2}},
      {6, 0.3f, {2, 3, 4}},
      {6, 0.00005f, {}},        // below the smallest fraction that omits
      {6, 0.0001f, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    for (int cycle = 1; cycle <= c.cycle_count; ++cycle)
      if (omits_atoms(cycle, c.cycle_count, c.weed)) got.push_back(cycle);
    // The message streams the case, so a failure names which cycle count and weed went wrong.
    EXPECT_EQ(got, c.omitting) << "cycle_count " << c.cycle_count << " weed " << c.weed;
  }
}

// Every multiple of 20 is a FOM point, and so is the last cycle. A run of 40 lists cycle 40 only
// once, and runs shorter than 20 get only their last cycle.
TEST(TrialScheduleTest, FomPointsAtEveryTwentiethAndTheLastCycle) {
  const std::pair<int, std::vector<int>> cases[] = {
      {50, {20, 40, 50}}, {40, {20, 40}}, {19, {19}}, {1, {1}}};
  for (const auto& [count, points] : cases) {
    std::vector<int> got;
    for (int cycle = 1; cycle <= count; ++cycle)
      if (is_fom_point(cycle, count)) got.push_back(cycle);
    EXPECT_EQ(got, points) << count;
  }
}

// Expected values: keep_count(10, 0.3) is 7, and keep_count(2, 0.3) is 3, more than the two atoms
// given. For atom_cap, 121 symmetry words mean (121 - 109) / 12 = 1 operator, giving 99996; 157
// words mean 4 operators, giving 24996. full_peak_count ignores the sign of its argument and is
// capped at kLM - 1000 for huge requests. cycle_peak_count equals the plain count at weed 0 and
// rises to 100 at weed 0.95.
TEST(TrialScheduleTest, CountsOfTheSchedule) {
  EXPECT_EQ(keep_count(10, 0.3f), 7);
  EXPECT_EQ(keep_count(2, 0.3f), 3);
  EXPECT_EQ(atom_cap(121), 99996);      // identity alone
  EXPECT_EQ(atom_cap(121 + 36), 24996); // four operators
  EXPECT_EQ(full_peak_count(10), 14);
  EXPECT_EQ(full_peak_count(-10), 14);
  EXPECT_EQ(full_peak_count(2), 4);
  EXPECT_EQ(full_peak_count(1.0e6f), kLM - 1000);
  EXPECT_EQ(cycle_peak_count(10, 0.3f), 14);
  EXPECT_EQ(cycle_peak_count(10, 0.0f), 10);
  EXPECT_EQ(cycle_peak_count(10, 0.95f), 100);
}

class OmissionTest : public TrialFixture {};

// Ten atoms with weights 1 to 10 rising along x. Generator 3 must advance exactly ten times, once
// per atom, however many atoms are dropped.
TEST_F(OmissionTest, DropsAtMostKeepCountLessOneAndAdvancesOncePerAtom) {
  s.par.word(kWordWeed) = 0.3f;
  // Starting seeds 1, 8, 15, ... give many different draw sequences.
  for (int start = 1; start < 400; start += 7) {
    std::vector<std::array<float, 4>> atoms;
    for (int i = 0; i < 10; ++i) atoms.push_back({0.01f * i, 0, 0, static_cast<float>(i + 1)});
    set_atoms(atoms);
    s.run.seed3 = start;
    // The expected seed comes from advancing a copy ten times with kGenerator3, the same generator
    // omit_atoms is given through seed3.
    std::int32_t expected_seed = start;
    for (int i = 0; i < 10; ++i) advance_generator(expected_seed, kGenerator3);
    s.run.n_atoms = omit_atoms(atom_list(), s.run.n_atoms, s.par.word(kWordWeed), s.run.seed3);
    EXPECT_EQ(s.run.seed3, expected_seed);
    EXPECT_GE(s.run.n_atoms, 4);  // keep_count 7: at most 6 leave
    // The kept atoms keep their order.
    for (int i = 2; i <= s.run.n_atoms; ++i) EXPECT_LT(s.atoms.w[i - 1], s.atoms.w[i]);
  }
}

// With weed 0.95 and only two atoms, at least one atom must survive for every seed tried.
TEST_F(OmissionTest, NeverLeavesTheCycleWithoutAtoms) {
  s.par.word(kWordWeed) = 0.95f;
  for (int start = 1; start < 2000; start += 13) {
    set_atoms({{0.1f, 0.2f, 0.3f, 1}, {0.4f, 0.5f, 0.6f, 2}});
    s.run.seed3 = start;
    s.run.n_atoms = omit_atoms(atom_list(), s.run.n_atoms, s.par.word(kWordWeed), s.run.seed3);
    EXPECT_GE(s.run.n_atoms, 1);
  }
}

class PeakDropTest : public TrialFixture {};

// Heights are 10, the second value, then 3, with skip 0.5 at cycle 5 of 10. With a second peak of
// 4 the first is dropped; with 5 it stays. A drop stores the first height as -10, shifts the atoms
// up by one and cuts the count to 2. On this non-last cycle, weights become square roots of
// heights: sqrt(4) after a drop, sqrt(10) without one.
TEST_F(PeakDropTest, FirstPeakDroppedOnlyWhenItStandsOut) {
  struct Case {
    float second;
    bool dropped;
  };
  for (const Case c : {Case{4, true}, Case{5, false}}) {
    s.par.word(kWordSkip) = 0.5f;
    set_atoms({{0.1f, 0, 0, 10}, {0.2f, 0, 0, c.second}, {0.3f, 0, 0, 3}});
    TrialCycle t;
    t.cycle = 5;
    t.cycle_count = 10;
    s.run.n_atoms = drop_first_peak(atom_list(), s.run.n_atoms, s.par.word(kWordSkip), t,
                                  s.refl.reals(kArrRestrictCos));
    const float* height = s.refl.reals(kArrRestrictCos);
    if (c.dropped) {
      EXPECT_EQ(s.run.n_atoms, 2);
      EXPECT_FLOAT_EQ(height[1], -10);
      EXPECT_FLOAT_EQ(s.atoms.x[1], 0.2f);
      EXPECT_FLOAT_EQ(s.atoms.w[1], std::sqrt(c.second));
    } else {
      EXPECT_EQ(s.run.n_atoms, 3);
      EXPECT_FLOAT_EQ(height[1], 10);
      EXPECT_FLOAT_EQ(s.atoms.w[1], std::sqrt(10.0f));
    }
  }
}

// On the last cycle, here 10 of 10, weights stay equal to the heights (9 and 4) instead of their
// square roots.
TEST_F(PeakDropTest, LastCycleKeepsHeightsAsWeights) {
  set_atoms({{0.1f, 0, 0, 9}, {0.2f, 0, 0, 4}});
  TrialCycle t;
  t.cycle = 10;
  t.cycle_count = 10;
  s.run.n_atoms = drop_first_peak(atom_list(), s.run.n_atoms, s.par.word(kWordSkip), t,
                                  s.refl.reals(kArrRestrictCos));
  EXPECT_FLOAT_EQ(s.atoms.w[1], 9);
  EXPECT_FLOAT_EQ(s.atoms.w[2], 4);
}

// The 15 weights include a repeated 7 and a zero. Each x is weight / 100, so the second loop
// proves coordinates travel with their weights through the sort.
TEST_F(PeakDropTest, SortByWeightOrdersDecreasingWithCoordinates) {
  std::vector<std::array<float, 4>> atoms;
  const float weights[] = {3, 9, 1, 7, 7, 2, 8, 0, 5, 6, 4, 11, 10, 12, 0.5f};
  for (float w : weights) atoms.push_back({w / 100, 0, 0, w});
  set_atoms(atoms);
  sort_by_weight(atom_list(), s.run.n_atoms);
  for (int i = 2; i <= 15; ++i) EXPECT_GE(s.atoms.w[i - 1], s.atoms.w[i]);
  for (int i = 1; i <= 15; ++i) EXPECT_FLOAT_EQ(s.atoms.x[i], s.atoms.w[i] / 100);
}

class FomLineTest : public TrialFixture {};

// At cycle 20 with 30 early cycles the try line carries "/t"; at cycle 40 it does not. Heights 10,
// 8 and 5 print as 99, 79 and 49, so each peak appears scaled so the first is 99 (8/10 * 99 =
// 79.2, 5/10 * 99 = 49.5). Console and listing both receive the same text.
TEST_F(FomLineTest, TryLineAndRLine) {
  s.run.try_number = 12;
  s.run.n_atoms = 3;
  float* height = s.refl.reals(kArrRestrictCos);
  height[1] = 10;
  height[2] = 8;
  height[3] = 5;
  TrialCycle t;
  t.cycle = 20;
  t.early_cycle_count = 30;
  FiguresOfMerit fom{0.123f, 0.456f, 0.789f, 0.012f};
  print_fom_lines(s.out, s.run.try_number, t, {height, 1, s.run.n_atoms}, fom);
  const std::string expected =
      " Try 12:20/t  Peaks 99 79 49\n R = 0.123, Min.fun. = 0.456, <cos> = 0.789, Ra = 0.012\n";
  EXPECT_EQ(console.str(), expected);
  EXPECT_EQ(listing.str(), expected);

  // Only the console is cleared. A negative first height prints as -99, and the other peaks keep
  // their values scaled by its magnitude.
  console.str("");
  t.cycle = 40;
  height[1] = -10;  // a dropped first peak
  print_fom_lines(s.out, s.run.try_number, t, {height, 1, s.run.n_atoms}, fom);
  EXPECT_EQ(console.str().substr(0, console.str().find('\n')), " Try 12:40  Peaks -99 79 49");
}

// Seven-digit try and six-digit cycle numbers with 40 peaks. The peak list must be cut so the line
// stays within 80 columns while still filling past column 75.
TEST_F(FomLineTest, LongPeakListEndsByColumn80) {
  s.run.try_number = 1234567;
  s.run.n_atoms = 40;
  float* height = s.refl.reals(kArrRestrictCos);
  height[1] = 1;
  for (int i = 2; i <= 40; ++i) height[i] = -0.9f;
  TrialCycle t;
  t.cycle = 999999;
  print_fom_lines(s.out, s.run.try_number, t, {height, 1, s.run.n_atoms}, FiguresOfMerit{});
  const std::string line = console.str().substr(0, console.str().find('\n'));
  EXPECT_LE(line.size(), 80u);
  EXPECT_GT(line.size(), 75u);
  EXPECT_EQ(line.substr(0, 28), " Try 1234567:999999  Peaks 9");
}

class RandomStartTest : public TrialFixture {};

// FIND -6 places six atoms, each with weight 1 and atom factor 1. Pairwise distances are checked
// by reducing each fractional difference to the nearest lattice image. The factor 100 then scales
// each difference to a 10 Å edge, so d2 >= 9 means at least MIND's 3 Å.
TEST_F(RandomStartTest, AtomsKeptApartAndReproducible) {
  s.par.word(kWordFindAtoms) = -6;  // counts by its absolute value
  s.par.word(kWordMindDistance) = -3.0f;
  TrialCycle t;
  place_random_atoms(atom_list(), s.site_images, s.par, s.run, t);
  ASSERT_EQ(s.run.n_atoms, 6);
  EXPECT_EQ(t.atoms_wanted, 6);
  std::vector<std::array<float, 3>> first;
  for (int i = 1; i <= 6; ++i) {
    EXPECT_FLOAT_EQ(s.atoms.w[i], 1);
    EXPECT_FLOAT_EQ(s.refl.reals(kArrAtomFactor)[i], 1);
    first.push_back({s.atoms.x[i], s.atoms.y[i], s.atoms.z[i]});
    for (int j = 1; j < i; ++j) {
      float d2 = 0;
      for (float d : {s.atoms.x[i] - s.atoms.x[j], s.atoms.y[i] - s.atoms.y[j],
                      s.atoms.z[i] - s.atoms.z[j]}) {
        d -= std::floor(d + 0.5f);
        d2 += 100 * d * d;
      }
      EXPECT_GE(d2, 9.0f);
    }
  }
  // Resetting the three seeds to these values gives back the same x and z as the first placement,
  // so the placement depends only on the seeds.
  s.run.seed1 = 12345;
  s.run.seed2 = 0;
  s.run.seed3 = 12345;
  place_random_atoms(atom_list(), s.site_images, s.par, s.run, t);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(s.atoms.x[i], first[static_cast<size_t>(i - 1)][0]);
    EXPECT_EQ(s.atoms.z[i], first[static_cast<size_t>(i - 1)][2]);
  }
}

// Every image of the group counts, centrings and screw axis included: the atoms placed are
// those of the drawn candidates that keep MIND from every image of each placed atom and 2.5 A
// from each of their own images, judged here in double precision over whole-cell shifts.
TEST_F(RandomStartTest, CandidatesKeepTheirDistanceFromEveryImageOfTheCentredGroup) {
  // A monoclinic cell with a 2(1) screw along b and C centring. This gives four group images per
  // atom in all.
  set_cell(9, 10, 11, 90, 97, 90);
  set_operator(1, {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0.5f, 0});  // 2(1) along b
  add_centring(1, 0.5f, 0.5f, 0);                             // C centring
  s.symmetry.latt = -7;
  s.par.word(kWordFindAtoms) = 12;
  s.par.word(kWordMindDistance) = 2.2f;
  // The group as whole operators, the identity first.
  std::vector<torqa::SymmetryOperator> group;
  // Each centring translation is added to each operator's translation, building the full group.
  // The identity with the first centring comes first, so others holds every image except the atom
  // itself.
  for (const torqa::CentringVector& t : s.symmetry.centrings) {
    for (torqa::SymmetryOperator op : s.symmetry.operators) {
      for (std::size_t i = 0; i < 3; ++i) op.translation[i] += t[i];
      group.push_back(op);
    }
  }
  const std::vector<torqa::SymmetryOperator> others(group.begin() + 1, group.end());
  // The draws run on a copy of the run state, so the real seeds are still at their start when
  // place_random_atoms runs. Each candidate uses one draw from each of the three generators.
  RunState draws = s.run;
  std::vector<std::array<double, 3>> expected;
  // Candidates are limited to 2 * 12 + 10 = 34 for FIND 12. A candidate is accepted when it lies
  // at least 2.5 Å from its own images and at least MIND 2.2 Å from every image of each earlier
  // accepted atom.
  for (int candidate = 0; candidate < 2 * 12 + 10 && expected.size() < 12; ++candidate) {
    const std::array<double, 3> x{draw_generator1(draws), draw_generator2(draws), draw_generator3(draws)};
    bool apart = torqa::testing::closest_image_distance(s.cell, others, x, x) >= 2.5;
    for (const auto& p : expected) apart = apart && torqa::testing::closest_image_distance(s.cell, group, p, x) >= 2.2;
    if (apart) expected.push_back(x);
  }
  ASSERT_GT(expected.size(), 2u);
  ASSERT_LT(expected.size(), 12u);  // crowded: some candidates were refused

  TrialCycle t;
  place_random_atoms(atom_list(), s.site_images, s.par, s.run, t);
  ASSERT_EQ(s.run.n_atoms, static_cast<std::int32_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto j = static_cast<std::int32_t>(i + 1);
    EXPECT_FLOAT_EQ(s.atoms.x[j], static_cast<float>(expected[i][0])) << j;
    EXPECT_FLOAT_EQ(s.atoms.y[j], static_cast<float>(expected[i][1])) << j;
    EXPECT_FLOAT_EQ(s.atoms.z[j], static_cast<float>(expected[i][2])) << j;
  }
}

// A 4 Å cube asking for 20 atoms at MIND 2.5 places some atoms but not all. Generator 1 advances
// exactly 50 times, which matches 2 * 20 + 10 candidates, the same limit as the 34 for FIND 12
// above.
TEST_F(RandomStartTest, CrowdedCellGivesFewerAtomsAfterAllCandidates) {
  set_cell(4, 4, 4, 90, 90, 90);
  s.par.word(kWordFindAtoms) = 20;
  s.par.word(kWordMindDistance) = 2.5f;
  std::int32_t seed1 = s.run.seed1;
  for (int i = 0; i < 50; ++i) advance_generator(seed1, kGenerator1);
  TrialCycle t;
  place_random_atoms(atom_list(), s.site_images, s.par, s.run, t);
  EXPECT_GT(s.run.n_atoms, 0);
  EXPECT_LT(s.run.n_atoms, 20);
  EXPECT_EQ(s.run.seed1, seed1);
}

// In a 2 Å cube with the inversion added as a centring entry, no point keeps its distance from its
// own images. Placement therefore throws with this message rather than returning fewer atoms.
TEST_F(RandomStartTest, InversionCentreTooCloseEverywhereIsFatal) {
  set_cell(2, 2, 2, 90, 90, 90);
  s.par.word(kWordLatt) = 1;
  add_centring(-1, 0, 0, 0);
  s.par.word(kWordFindAtoms) = 2;
  TrialCycle t;
  try {
    place_random_atoms(atom_list(), s.site_images, s.par, s.run, t);
    FAIL() << "no fatal error";
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "CELL TOO SMALL TO PLACE ATOMS RANDOMLY");
  }
}

// A FIND count of 200000 throws ProgramError before any atom is placed.
TEST_F(RandomStartTest, FindBeyondTheAtomListIsFatal) {
  s.par.word(kWordFindAtoms) = 200000;
  TrialCycle t;
  EXPECT_THROW(place_random_atoms(atom_list(), s.site_images, s.par, s.run, t), torqa::ProgramError);
}

}  // namespace
}  // namespace torqad_test
