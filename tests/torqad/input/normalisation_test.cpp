// Normalisation: E values, shells, epsilon and centric flags, the E table and TRIC expansion.
#include "common/program_error.hpp"
#include "torqad/hand_solver.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/input/normalisation.hpp"
#include "torqad/input/reflection_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace torqad {
namespace {

using testing::HandSolver;
using testing::record;

void read_and_normalise(HandSolver& hs) {
  testing::input_reflections_of(hs.s);
  MergeStatistics m = merge_equivalents(hs.s.refl, hs.s.run.n_reflections);
  normalise_reflections(hs.s.refl, hs.s.run, hs.s.par, hs.s.shells, hs.s.cell, hs.s.symmetry, hs.s.out, m);
}

TEST(SoftLimit, ReferenceValues) {
  EXPECT_NEAR(soft_limited_e(1), 0.99903f, 5e-6);
  EXPECT_NEAR(soft_limited_e(2), 1.96992f, 5e-6);
  EXPECT_NEAR(soft_limited_e(3), 2.80075f, 5e-6);
  EXPECT_LT(soft_limited_e(10), 4.0f);
  EXPECT_LE(soft_limited_e(1000), 4.0f);
  EXPECT_NEAR(soft_limited_e(0.01f), 0.01f, 1e-7);
}

TEST(EValues, ASingleReflectionIsNormalisedToOne) {
  HandSolver hs;
  hs.set_input(record(1, 2, 3, 7, 0.7));
  read_and_normalise(hs);
  ASSERT_EQ(hs.s.run.n_reflections, 1);
  // It lies on the last point of the curve (s = 20), whose mean F^2 is its own.
  EXPECT_NEAR(hs.e(1), 0.99903f, 2e-5);
  EXPECT_NEAR(hs.sigma(1), 0.1f, 1e-5);  // sigma scaled like F
  EXPECT_FLOAT_EQ(hs.s.refl.reals(kArrSqrtEpsilon)[1], 1);
}

TEST(EValues, ZeroAmplitudeGivesTheFloor) {
  HandSolver hs;
  hs.set_input(record(1, 0, 0, 10, 1) + record(2, 0, 0, 0, 1));
  read_and_normalise(hs);
  ASSERT_EQ(hs.s.run.n_reflections, 2);
  EXPECT_NEAR(hs.e(2), 0.01f, 1e-6);  // 2 0 0 sorts after 1 0 0
}

TEST(EpsilonAndCentricFlags, FromTheOperatorsAndTheSignOfLatt) {
  struct Case {
    float latt;
    int h, k, l;
    float sqrt_eps;
    bool centric;
  } cases[] = {
      {-1, 0, 3, 0, std::sqrt(2.0f), false},  // on the 2-fold axis
      {-1, 1, 0, 2, 1, true},                 // in the plane the 2-fold turns into -h
      {-1, 1, 2, 3, 1, false},
      {1, 1, 0, 2, std::sqrt(2.0f), false},   // centrosymmetric: the inversion raises epsilon
      {1, 0, 3, 0, std::sqrt(2.0f), false},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    hs.s.par.word(kWordLatt) = c.latt;
    hs.add_operator({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0});
    hs.set_input(record(c.h, c.k, c.l, 10, 1));
    read_and_normalise(hs);
    ASSERT_EQ(hs.s.run.n_reflections, 1);
    EXPECT_FLOAT_EQ(hs.s.refl.reals(kArrSqrtEpsilon)[1], c.sqrt_eps) << c.h << c.k << c.l;
    EXPECT_EQ(hs.d(1) < 0, c.centric) << c.h << c.k << c.l;
    // The E value keeps the square root of epsilon: F^2/epsilon is what is normalised.
    EXPECT_NEAR(hs.e(1), soft_limited_e(c.sqrt_eps), 2e-5);
  }
}

float limit(float d) { return 1.0f / std::max(d * d, 0.0001f); }

TEST(ShellBoundaries, FewerThanTenReflectionsTakeOneBinEach) {
  HandSolver hs;
  hs.set_cell(16, 16, 16, 90, 90, 90);
  // d = 8, 4 and 2 A: bins 1200, 1600 and 1800.
  hs.set_input(record(2, 0, 0, 10, 1) + record(4, 0, 0, 10, 1) + record(8, 0, 0, 10, 1));
  read_and_normalise(hs);
  const auto& b = hs.s.shells.limits;
  // Targets 0, 0, 0, 1, 1, 1, 2, 2, 2: the first boundaries take the bins 1, 2, 3 whatever
  // they hold, the later ones walk to the data and take one more bin each.
  const float d[12] = {0, 8, 19.99f, 19.98f, 19.97f, 8.00f, 7.99f, 7.98f, 4.00f, 3.99f, 3.98f, 2};
  for (int k = 1; k <= 11; ++k) EXPECT_FLOAT_EQ(b[static_cast<size_t>(k)], limit(d[k])) << k;
}

TEST(ShellBoundaries, NoReflections) {
  HandSolver hs;
  hs.set_input("");
  read_and_normalise(hs);
  const auto& b = hs.s.shells.limits;
  EXPECT_FLOAT_EQ(b[1], 10000);
  EXPECT_FLOAT_EQ(b[11], 1.0f / (999.0f * 999.0f));
  for (int k = 2; k <= 10; ++k) {
    EXPECT_FLOAT_EQ(b[static_cast<size_t>(k)], limit(static_cast<float>(2000 - (k - 1)) / 100.0f)) << k;
  }
  EXPECT_NE(hs.console.str().find("       0 unique data;  R(int) = 0.000;  R(sigma) = 0.000;  Mean|E^2-1| = 0.000"),
            std::string::npos);
}

TEST(ShellBoundaries, TenShellsOfEqualPopulation) {
  HandSolver hs;
  hs.set_cell(100, 100, 100, 90, 90, 90);
  std::string text;
  for (int h = 1; h <= 50; ++h) text += record(h, 0, 0, 10, 1);  // d = 100/h
  hs.set_input(text);
  read_and_normalise(hs);
  const auto& b = hs.s.shells.limits;
  for (int k = 1; k < 11; ++k) EXPECT_LE(b[static_cast<size_t>(k)], b[static_cast<size_t>(k + 1)]) << k;
  // The fifth tenth is reached at h = 25 (d = 4 A); the boundary is the lower edge of its bin
  // (4.00 A, or 3.99 A when d comes out a hair below 4 in single precision).
  EXPECT_GE(b[6], limit(4.00f));
  EXPECT_LE(b[6], limit(3.99f));
  EXPECT_FLOAT_EQ(b[11], limit(2.0f));
  EXPECT_FLOAT_EQ(b[1], limit(100.0f));
}

TEST(TriclinicExpansion, IdentityOnlyAppendsNothingButResetsTheSymmetry) {
  HandSolver hs;
  hs.s.par.word(kWordLatt) = -2;
  hs.s.par.word(kWordVolume) = -1000;
  hs.add_sfac(331, 4);
  hs.add_sfac(51, 100);
  hs.set_input(record(1, 1, 0, 10, 1) + record(0, 1, 1, 20, 1));
  read_and_normalise(hs);
  EXPECT_EQ(hs.s.run.n_reflections, 2);
  EXPECT_EQ(hs.s.run.last_symmetry_word, 121);
  EXPECT_EQ(hs.s.run.last_sfac_word, 135);
  EXPECT_FLOAT_EQ(hs.s.par.word(133), 331);
  EXPECT_FLOAT_EQ(hs.s.par.word(136), 100);
  EXPECT_FLOAT_EQ(hs.s.par.word(kWordVolume), 1000);
  EXPECT_FLOAT_EQ(hs.s.par.word(kWordLatt), -2);
  EXPECT_FLOAT_EQ(hs.s.par.word(kWordEquivalentPositions), 2);
  EXPECT_EQ(hs.console.str().substr(hs.console.str().find(" Expanded")),
            " Expanded to triclinic hemisphere of       2 reflections\n");
}

TEST(TriclinicExpansion, ImagesAreAppendedSortedAndKeepTheirE) {
  HandSolver hs;
  hs.s.par.word(kWordLatt) = 3;  // centrosymmetric R becomes non-centrosymmetric after TRIC
  hs.s.par.word(kWordVolume) = -1000;
  hs.add_operator({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0});
  // 0 1 2: -h+k+l = 3, present. Its image under the 2-fold is 0 1 -2 -> folded to 0 -1 2.
  // 1 2 -1 -> representative; 0 3 0 lies on the axis and has no new image.
  hs.set_input(record(0, 1, 2, 20, 1) + record(0, 3, 0, 30, 1));
  read_and_normalise(hs);
  ASSERT_EQ(hs.s.run.n_reflections, 3);
  EXPECT_FLOAT_EQ(hs.s.par.word(kWordLatt), -3);
  EXPECT_FLOAT_EQ(hs.s.par.word(kWordEquivalentPositions), 3);
  // l major, then k, then h: 0 3 0, 0 -1 2, 0 1 2.
  EXPECT_EQ(hs.k(1), 3);
  EXPECT_EQ(hs.k(2), -1);
  EXPECT_EQ(hs.l(2), 2);
  EXPECT_EQ(hs.k(3), 1);
  EXPECT_FLOAT_EQ(hs.e(2), hs.e(3));
  EXPECT_FLOAT_EQ(hs.f(2), 20);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_GT(hs.d(i), 0) << i;
    EXPECT_FLOAT_EQ(hs.s.refl.reals(kArrSqrtEpsilon)[i], 1) << i;
    EXPECT_FLOAT_EQ(hs.s.refl.reals(kArrUniqueNumber)[i], 0) << i;
  }
  // 0 3 0 kept the epsilon of the full symmetry in its E.
  EXPECT_NE(hs.e(1), hs.e(3));
}

TEST(TriclinicExpansion, OverflowOfTheArraysEndsTheRun) {
  HandSolver hs(2000);
  hs.set_cell(100, 100, 100, 90, 90, 90);
  hs.s.par.word(kWordLatt) = -1;
  hs.s.par.word(kWordVolume) = -1000;
  hs.add_operator({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0});
  // 1100 general reflections, each with one new image: 2200 do not fit 2000 elements.
  std::string text;
  for (int h = 1; h <= 100; ++h) {
    for (int k = 1; k <= 11; ++k) text += record(h, k, 1, 10, 1);
  }
  hs.set_input(text);
  try {
    read_and_normalise(hs);
    FAIL();
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "ARRAYS TOO SMALL - INCREASE LD");
  }
  EXPECT_EQ(hs.s.run.n_reflections, 2000);
}

}  // namespace
}  // namespace torqad
