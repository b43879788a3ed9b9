// Two-fold ambiguity: which reflections take part, the half-plane chosen for SAD and SIR data, and its combination.
#include <gtest/gtest.h>

#include <cmath>

#include "torqae/phasing/ambiguity.hpp"
#include "torqae/phasing/owned_columns.hpp"
#include "torqae/phasing/weight_functions.hpp"

namespace {

using torqae_test::flat_profile;
using torqae_test::OwnedColumns;

TEST(Ambiguity, OnlyStrongMeasuredReflectionsWithinThePhasedResolution) {
  OwnedColumns cols(4, 5);
  cols.fom = {0.5f, 0.0f, 0.5f, 0.0f, 0.9f};
  cols.s2 = {0.2f, 0.1f, 0.1f, 0.3f, 0.1f};
  cols.e_native = {1.0f, 1.0f, 0.29f, 1.0f, 1.0f};
  torqae::select_ambiguity_reflections(torqae::ambiguity_selection_columns(cols.view()));
  // The unphased reflection 2 lies within the phased resolution, reflection 4 beyond it.
  EXPECT_EQ(cols.flags, (std::vector<int>{1, 1, 0, 0, 0}));
}

TEST(Ambiguity, HalfPlaneAxisForSadSirAndCentricReflections) {
  struct Case {
    int alpha_kind;
    float centric, phi_heavy, a, b, chosen;
  };
  // The map's A, B point along 30 + 180 degrees: the choice flips the axis when the
  // projection is negative.
  const float kRad = 0.0174533f;
  for (Case c : {Case{-1, -99.0f, 30.0f, std::cos(30 * kRad), std::sin(30 * kRad), 30.0f},
                 Case{-1, -99.0f, 30.0f, -std::cos(30 * kRad), -std::sin(30 * kRad), 210.0f},
                 Case{0, -99.0f, 30.0f, std::cos(300 * kRad), std::sin(300 * kRad), 300.0f},
                 Case{-1, 45.0f, 300.0f, -1.0f, -1.0f, 225.0f}, Case{0, 45.0f, 300.0f, -1.0f, 1.0f, 135.0f}}) {
    OwnedColumns cols(1, 1);
    cols.flags = {1};
    cols.centric_phase = {c.centric};
    cols.phi_heavy = {c.phi_heavy};
    cols.map_a = {c.a};
    cols.map_b = {c.b};
    torqae::choose_half_planes(torqae::half_plane_columns(cols.view()), c.alpha_kind);
    EXPECT_NEAR(cols.work_phase[0], c.chosen, 1e-3f) << c.alpha_kind << " " << c.centric << " " << c.a;
    EXPECT_GT(cols.map_a[0], 0.0f);
  }
}

TEST(Ambiguity, NoProjectionNoChoice) {
  OwnedColumns cols(2, 2);
  cols.flags = {1, 0};
  cols.phi_heavy = {0.0f, 0.0f};
  cols.map_a = {0.00001f, 5.0f};
  cols.map_b = {5.0f, 5.0f};
  torqae::choose_half_planes(torqae::half_plane_columns(cols.view()), -1);
  EXPECT_EQ(cols.work_phase[0], -999.0f);
  EXPECT_EQ(cols.map_a[0], 0.0f);
  EXPECT_EQ(cols.work_phase[1], -999.0f);
}

TEST(Ambiguity, CombinationAddsTheChosenDirection) {
  OwnedColumns cols(3, 3);
  cols.work_phase = {-999.0f, 210.0f, 90.0f};
  cols.phase = {40.0f, -999.0f, 0.0f};
  cols.fom = {0.3f, 0.0f, 0.5f};
  cols.map_b = {1.0f, 2.0f, 2.0f};
  cols.e_native = {1.0f, 2.0f, 2.0f};
  cols.centric_phase = {-99.0f, -99.0f, -99.0f};
  torqae::combine_half_planes(torqae::half_plane_combination_columns(cols.view()), flat_profile(0.64f));
  // No choice: the starting phase stays.
  EXPECT_EQ(cols.phase[0], 40.0f);
  EXPECT_EQ(cols.fom[0], 0.3f);
  EXPECT_EQ(cols.map_a[0], 0.0f);
  // Without a starting phase the chosen direction stands, with its weight.
  float m2 = torqae::acentric_weight(0.9f * 2.0f * 2.0f / 0.19f);
  EXPECT_NEAR(cols.phase[1], 210.0f, 1e-3f);
  EXPECT_NEAR(cols.fom[1], m2, 1e-5f);
  EXPECT_NEAR(cols.map_a[1], m2, 1e-6f);
  // Two directions at right angles combine between them, nearer the stronger.
  EXPECT_NEAR(cols.phase[2], std::atan2(m2, 0.5f) * 57.2958f, 1e-2f);
}

}  // namespace
