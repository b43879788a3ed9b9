// Fragment search start: selection, axis flags, phase indices, line search, packing test and whole placements.
#include "torqad/fragment/place_fragment.hpp"

#include "../fatal_message.hpp"
#include "fragment_fixture.hpp"
#include "support/point_atoms.hpp"
#include "torqad/fragment/fragment_reflections.hpp"
#include "torqad/fragment/line_search.hpp"
#include "torqad/fragment/packing_test.hpp"
#include "torqad/fragment/turn_table.hpp"
#include "torqad/core/random_generators.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

namespace torqad {
namespace {

using testing::fatal_message_of;
using testing::FragmentFixture;
using torqa::testing::PointAtom;

const std::vector<std::string> kP212121 = {"1/2-x,-y,1/2+z", "-x,1/2+y,1/2-z", "1/2+x,1/2-y,-z"};
const std::vector<std::array<float, 3>> kThreeSites = {
    {0.12f, 0.21f, 0.33f}, {0.31f, 0.18f, 0.41f}, {0.22f, 0.36f, 0.27f}};
// Two sites 4.5 A apart: a fragment whose orientation 999 random draws find closely.
const std::vector<std::array<float, 3>> kTwoSites = {{0.12f, 0.21f, 0.33f}, {0.31f, 0.18f, 0.41f}};

std::vector<PointAtom> point_atoms(const std::vector<std::array<float, 3>>& sites) {
  std::vector<PointAtom> atoms;
  for (const auto& f : sites) atoms.push_back({{f[0], f[1], f[2]}, 34.0});
  return atoms;
}

// The numbers of the " Try ... GROP CC" line.
struct GropReport {
  bool found = false;
  float dg = 0, cc = 0;
  int try_number = 0, tests = 0, failed = 0;
};

GropReport grop_report(const std::string& text) {
  GropReport r;
  const auto p = text.find(" Try");
  for (auto q = p; q != std::string::npos; q = text.find(" Try", q + 1)) {
    r.found = std::sscanf(text.c_str() + q, " Try%d. GROP CC(d>%fA) =%f;%d packing tests of which%d failed",
                          &r.try_number, &r.dg, &r.cc, &r.tests, &r.failed) == 5;
    if (r.found) break;
  }
  return r;
}

float reported_cc(const std::string& text) {
  const GropReport r = grop_report(text);
  return r.found ? r.cc : std::numeric_limits<float>::quiet_NaN();
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++count;
  return count;
}

// The largest distance in A from a placed atom to the nearest image of a true site, over the
// origin shifts of half a cell edge that P212121 allows.
double placement_error(const FragmentFixture& f, const std::vector<std::array<float, 3>>& truth) {
  double best = 1e9;
  for (int shift = 0; shift < 8; ++shift) {
    const std::array<double, 3> o{0.5 * (shift & 1), 0.5 * ((shift >> 1) & 1), 0.5 * (shift >> 2)};
    double worst = 0;
    for (std::int32_t i = 1; i <= f.s.run.n_atoms; ++i) {
      const std::array<double, 3> p{f.s.atoms.x[i] + o[0], f.s.atoms.y[i] + o[1],
                                    f.s.atoms.z[i] + o[2]};
      double nearest = 1e9;
      for (const auto& t : truth)
        nearest = std::min(nearest, torqa::testing::closest_image_distance(
                                        f.fx.cell, f.fx.group, {t[0], t[1], t[2]}, p));
      worst = std::max(worst, nearest);
    }
    best = std::min(best, worst);
  }
  return best;
}

TEST(FragmentLines, SelectionAndReportLinesKeepTheirColumns) {
  EXPECT_EQ(fragment_selection_line(431, 1.8f, 2.5f),
            "   431 Reflections with E > 1.800 and d > 2.500 in preliminary fragment search");
  EXPECT_EQ(fragment_report_line(7, -1.2f, 10.89f, 5, 2),
            " Try     7. GROP CC(d> 1.20A) = 10.89;    5 packing tests of which    2 failed");
  // No CC ever accepted: the start value does not fit its field.
  EXPECT_EQ(fragment_report_line(1, 1.2f, -9.0e9f, 0, 0),
            " Try     1. GROP CC(d> 1.20A) =******;    0 packing tests of which    0 failed");
}

TEST(TurnIndex, RoundsHalvesAwayFromZeroAndReducesIntoOneTurn) {
  const struct {
    float v;
    std::int32_t m;
  } cases[] = {{0.0f, 0},      {0.49f, 0},     {0.5f, 1},       {-0.5f, 9999},
               {-1.4f, 9999},  {9999.5f, 0},   {10000.4f, 0},   {12345.6f, 2346},
               {-10000.5f, 9999}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 0}};
  for (const auto& c : cases) EXPECT_EQ(turn_index(c.v), c.m) << c.v;
}

TEST(OriginFixingAxes, FollowTheRowsThatTheRotationsMove) {
  using torqa::testing::parse_operator;
  auto group = [](const std::vector<std::string>& symm) {
    std::vector<torqa::SymmetryOperator> ops = {torqa::identity_operator()};
    for (const auto& t : symm) ops.push_back(parse_operator(t));
    return ops;
  };
  const struct {
    std::vector<std::string> symm;
    bool centrosymmetric;
    std::array<bool, 3> axes;
  } cases[] = {
      {{}, false, {false, false, false}},                     // P1: origin free
      {{}, true, {true, true, true}},                         // P-1
      {{"-x,1/2+y,-z"}, false, {true, false, true}},          // P21: two-fold along b
      {{"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"},
       false, {true, true, false}},                           // P61: polar along c
      {kP212121, false, {true, true, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(origin_fixing_axes(group(c.symm), c.centrosymmetric), c.axes) << c.symm.size();
}

TEST(SearchReflections, StrongFirstThenWeakEachInTheOrderOfTheUniqueReflections) {
  // Reflection 1 is 1-based padding; d negative marks a centric reflection.
  const std::int32_t h[] = {0, 1, 1, 2, 0, 3, 1};
  const std::int32_t k[] = {0, 2, 1, 0, 4, 1, 1};
  const std::int32_t l[] = {0, 3, 3, 1, 2, 0, 1};
  const float d[] = {0, 2.0f, -1.5f, 1.19f, 3.0f, 1.3f, 2.2f};
  const float e[] = {0, 1.0f, 2.5f, 3.0f, 1.9f, 0.5f, 2.0f};
  const float mult[] = {0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.2f};
  const UniqueReflectionColumns refl{6, h, k, l, d, e, mult};
  const std::vector<torqa::SymmetryOperator> ops = {
      torqa::identity_operator(), torqa::testing::parse_operator("-x,y+1/2,-z")};
  FragmentReflections r;
  select_search_reflections(refl, ops, 1.8f, 1.2f, r);
  // Reflection 3 (d 1.19) is too fine; 2 and 4 are strong; 6 (E 2.0 < 1.8 x 1.2) is weak.
  EXPECT_EQ(r.n_strong, 2);
  EXPECT_EQ(r.n_search, 5);
  EXPECT_EQ(r.e, (std::vector<float>{2.5f, 1.9f, 1.0f, 0.5f, 2.0f}));
  // Blocks of reflection 2 (1 1 3): the identity, then -x,y+1/2,-z with h.t = 1/2.
  EXPECT_EQ(r.rh[0], 10000.0f);
  EXPECT_EQ(r.rk[0], 10000.0f);
  EXPECT_EQ(r.rl[0], 30000.0f);
  EXPECT_EQ(r.rh[1], -10000.0f);
  EXPECT_EQ(r.rk[1], 10000.0f);
  EXPECT_EQ(r.rl[1], -30000.0f);
  EXPECT_EQ(r.shift[1], 5000);
  // Reflection 1 (1 2 3), the first weak one: h.t = 1, a whole turn.
  EXPECT_EQ(r.shift[2 * 2 + 1], 0);
  const double sum = 2.5 + 1.9 + 1.0 + 0.5 + 2.0;
  const double sum2 = 2.5 * 2.5 + 1.9 * 1.9 + 1.0 + 0.25 + 4.0;
  EXPECT_NEAR(r.sum_e, sum, 1e-5);
  EXPECT_NEAR(r.spread_e, 5 * sum2 - sum * sum, 1e-4);
}

TEST(LineSearch, EndsAtTheVertexOfAQuadraticTargetAlongTheMovingAxesOnly) {
  LineSearchAxes axes;
  axes.moves = {true, false, true};
  axes.unit = {0.05f, 0.05f, 0.04f};
  for (int c = 0; c < 3; ++c) axes.max_steps[c] = line_search_step_limit(axes.unit[c]);
  const TranslationTarget target = [](const std::array<float, 3>& t) {
    return 100.0f - (t[0] - 0.37f) * (t[0] - 0.37f) - 2.0f * (t[2] - 0.61f) * (t[2] - 0.61f) -
           (t[1] - 0.5f) * (t[1] - 0.5f);
  };
  std::array<float, 3> t{0.1f, 0.2f, 0.9f};
  refine_translation(t, axes, target);
  // The last sweep ends each axis at the parabola vertex, which is exact for a quadratic.
  EXPECT_NEAR(t[0], 0.37f, 1e-4f);
  EXPECT_EQ(t[1], 0.2f);
  EXPECT_NEAR(t[2], 0.61f, 1e-4f);
}

TEST(LineSearch, TargetsThatNeverFallEndWithinOneCellPeriodPerDirection) {
  LineSearchAxes axes;
  axes.moves = {true, true, true};
  axes.unit = {0.1f, 0.1f, 0.1f};
  for (int c = 0; c < 3; ++c) axes.max_steps[c] = line_search_step_limit(axes.unit[c]);
  EXPECT_EQ(axes.max_steps[0], 13);
  const TranslationTarget flat = [](const std::array<float, 3>&) { return 5.0f; };
  const TranslationTarget rising = [](const std::array<float, 3>& t) { return t[0] + t[1] + t[2]; };
  for (const TranslationTarget* target : {&flat, &rising}) {
    std::array<float, 3> t{0.5f, 0.5f, 0.5f};
    const std::int32_t evaluations = refine_translation(t, axes, *target);
    // One start, then per sweep and axis at most the bounded steps in one direction.
    EXPECT_LE(evaluations, 1 + 2 * 3 * 14);
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::fabs(t[c] - 0.5f), 2 * 13 * 0.1f + 1e-4f);
  }
}

TEST(PackingTest, ClashesWithinTheFragmentAndWithItsSymmetryImages) {
  // A 10 A cubic cell with a two-fold axis along b through the origin, with the lattice of
  // the LATT code (positive: with the inversion).
  torqa::UnitCell cube;
  cube.metric = {100, 100, 100, 0, 0, 0};
  const auto packing_group = [&cube](int latt) {
    return torqa::SiteImages(
        cube, torqa::make_operator_list(latt, {torqa::identity_operator(), torqa::testing::parse_operator("-x,y,-z")}));
  };
  const struct {
    const char* what;
    std::vector<std::array<float, 3>> atoms;
    bool packs;
    int latt = -1;
  } cases[] = {
      {"atoms 1.1 A apart", {{0.30f, 0.2f, 0.30f}, {0.41f, 0.2f, 0.30f}}, true},
      {"atoms 0.9 A apart", {{0.30f, 0.2f, 0.30f}, {0.39f, 0.2f, 0.30f}}, false},
      {"apart only through a lattice translation", {{0.02f, 0.2f, 0.30f}, {0.97f, 0.2f, 0.30f}}, false},
      {"an atom 0.4 A from the two-fold axis", {{0.028f, 0.5f, 0.0f}, {0.25f, 0.5f, 0.2f}}, false},
      {"the same pair far from the axis", {{0.228f, 0.5f, 0.2f}, {0.45f, 0.5f, 0.4f}}, true},
      {"0.7 A from the centred image of the other atom", {{0.0f, 0.0f, 0.3f}, {0.45f, 0.45f, 0.3f}}, false, -7},
      {"the same pair without the centring", {{0.0f, 0.0f, 0.3f}, {0.45f, 0.45f, 0.3f}}, true, -1},
      // The inversion with the two-fold axis makes a mirror plane at y = 0.
      {"an atom 0.6 A from its mirror image", {{0.30f, 0.03f, 0.20f}, {0.10f, 0.25f, 0.35f}}, false, 1},
      {"the same pair without the inversion", {{0.30f, 0.03f, 0.20f}, {0.10f, 0.25f, 0.35f}}, true, -1},
  };
  for (const auto& c : cases) {
    std::vector<float> x, y, z;
    std::array<float, 3> centre{};
    for (const auto& a : c.atoms) {
      x.push_back(a[0]);
      y.push_back(a[1]);
      z.push_back(a[2]);
      for (int k = 0; k < 3; ++k) centre[k] += a[k] / static_cast<float>(c.atoms.size());
    }
    float r_max = 0;
    for (const auto& a : c.atoms)
      r_max = std::max(r_max, std::sqrt(torqa::distance_squared(cube, torqa::reduce_by_floor(a[0] - centre[0]),
                                                                torqa::reduce_by_floor(a[1] - centre[1]),
                                                                torqa::reduce_by_floor(a[2] - centre[2]))));
    PackingImages images;
    const PlacedFragment placed{x.data(), y.data(), z.data(),
                                static_cast<std::int32_t>(x.size()), centre, r_max};
    EXPECT_EQ(fragment_packs(packing_group(c.latt), placed, images), c.packs) << c.what;
  }
}

TEST(PlaceFragment, PlacesAKnownStructureWithItsDefaultsAndReportsNoPackingTests) {
  FragmentFixture f(20, 24, 28, -1, kP212121, point_atoms(kTwoSites), 2.2);
  f.set_fragment(kTwoSites, 0.8f);
  EXPECT_EQ(place_fragment(f.s), RunProgress::go_on);
  EXPECT_NE(f.console().find(" Reflections with E > 1.800 and d > 2.2"),
            std::string::npos) << f.console();
  EXPECT_NE(f.console().find(" Try     1. GROP CC(d> 1.20A) ="), std::string::npos);
  EXPECT_NE(f.console().find(";    0 packing tests of which    0 failed"), std::string::npos);
  EXPECT_GT(reported_cc(f.console()), 70.0f) << f.console();
  EXPECT_LT(placement_error(f, kTwoSites), 0.6);
  // The try's atoms: the fragment's type and occupancy, multiplicity factor 1.
  ASSERT_EQ(f.s.run.n_atoms, 2);
  for (std::int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(f.s.atoms.type[i], 331);
    EXPECT_EQ(f.s.atoms.w[i], 0.8f);
    EXPECT_EQ(f.s.refl.reals(kArrAtomFactor)[i], 1.0f);
  }
  // The fragment itself is left as it was.
  EXPECT_EQ(f.s.atoms.type[kLM], 331);
  EXPECT_EQ(f.s.run.top_block_start, kLM - 1);
}

TEST(PlaceFragment, NegativeDgPackingTestsTheTrialsThatWouldImprove) {
  FragmentFixture f(20, 24, 28, -1, kP212121, point_atoms(kTwoSites), 2.2);
  f.set_fragment(kTwoSites);
  f.set_grop(200, 1.8f, -1.2f, 20);
  EXPECT_EQ(place_fragment(f.s), RunProgress::go_on);
  const GropReport r = grop_report(f.console());
  ASSERT_TRUE(r.found) << f.console();
  EXPECT_EQ(r.try_number, 1);
  EXPECT_EQ(r.dg, 1.2f);
  EXPECT_GE(r.tests, 1);
  EXPECT_EQ(r.failed, 0);  // the true structure packs
  EXPECT_GT(r.cc, 90.0f);
}

TEST(PlaceFragment, DgBelowTheSmallestDSelectsWithTheSmallestD) {
  FragmentFixture f(20, 24, 28, -1, kP212121, point_atoms(kThreeSites), 2.0);
  f.set_fragment(kThreeSites);
  f.set_grop(50, 1.5f, 1.0f, 5);
  EXPECT_EQ(place_fragment(f.s), RunProgress::go_on);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%6.3f", f.s.par.word(kWordMinDistanceMeasured));
  EXPECT_NE(f.console().find(std::string(" and d >") + expected), std::string::npos) << f.console();
  EXPECT_NE(f.console().find("E > 1.500"), std::string::npos);
  EXPECT_NE(f.console().find("GROP CC(d> 1.00A) ="), std::string::npos);
  // The selection line goes to the listing between empty lines.
  EXPECT_EQ(f.listing().substr(0, 1), "\n");
}

TEST(PlaceFragment, TheFirstTryNeedsElevenStrongReflections) {
  // Eg set between the 10th and 11th (or 11th and 12th) largest E.
  for (const std::int32_t strong : {10, 11}) {
    FragmentFixture f(20, 24, 28, -1, kP212121, point_atoms(kThreeSites));
    f.set_fragment(kThreeSites);
    std::vector<float> e(f.s.refl.reals(kArrE) + 1, f.s.refl.reals(kArrE) + 1 + f.s.run.n_reflections);
    std::sort(e.begin(), e.end(), std::greater<>());
    f.set_grop(20, 0.5f * (e[strong - 1] + e[strong]), 1.2f, 2);
    const std::string fatal = fatal_message_of([&] { (void)place_fragment(f.s); });
    EXPECT_EQ(f.console().substr(0, 27), "    " + std::to_string(strong) + " Reflections with E >");
    EXPECT_EQ(fatal, strong == 10 ? "TOO FEW DATA FOR PRELIMINARY FRAGMENT SEARCH" : "") << strong;
    // A later try selects silently and goes on.
    f.s.run.try_number = 2;
    f.fx.console.str("");
    EXPECT_EQ(fatal_message_of([&] { (void)place_fragment(f.s); }), "");
    EXPECT_EQ(f.console().find("Reflections with E"), std::string::npos);
  }
}

TEST(PlaceFragment, WithoutSymmetryTheOrientationAloneIsSearched) {
  FragmentFixture f(12, 13, 14, -1, {}, point_atoms(kThreeSites));
  f.set_fragment(kThreeSites);
  f.set_grop(100, 1.5f, -1.2f, 3);
  EXPECT_EQ(place_fragment(f.s), RunProgress::go_on);
  EXPECT_NE(f.console().find(";    0 packing tests of which    0 failed"), std::string::npos)
      << f.console();
  EXPECT_GT(reported_cc(f.console()), 0.0f);
  // Placed at the origin: the centroid of the placed atoms is the centroid of the fragment.
  for (const float* column : {f.s.atoms.x.get(), f.s.atoms.y.get(), f.s.atoms.z.get()})
    EXPECT_NEAR(column[1] + column[2] + column[3], 0.0f, 1e-5f);
  // ntr passes of nor orientations: 300 draws from each generator.
  RunState replay;
  replay.seed1 = 4711;
  replay.seed2 = 0;
  replay.seed3 = 4711;
  for (int i = 0; i < 300; ++i) {
    draw_generator1(replay);
    draw_generator2(replay);
    draw_generator3(replay);
  }
  EXPECT_EQ(f.s.run.seed1, replay.seed1);
  EXPECT_EQ(f.s.run.seed2, replay.seed2);
  EXPECT_EQ(f.s.run.seed3, replay.seed3);
}

TEST(PlaceFragment, NoOrientationsCountAsOne) {
  FragmentFixture f(20, 24, 28, -1, kP212121, point_atoms(kThreeSites));
  f.set_fragment(kThreeSites);
  f.set_grop(0, 1.8f, 1.2f, 3);
  const std::string fatal = fatal_message_of([&] { (void)place_fragment(f.s); });
  ASSERT_EQ(fatal, "");
  ASSERT_NE(f.console().find(" Try     1. GROP CC"), std::string::npos);
  // One orientation, then three translations, each one draw per generator, when the first
  // search already gives a CC above 0; otherwise whole further searches.
  RunState replay;
  replay.seed1 = 4711;
  replay.seed2 = 0;
  replay.seed3 = 4711;
  const std::int32_t searches =
      static_cast<std::int32_t>(occurrences(f.console(), "trying another orientation")) + 1;
  for (int i = 0; i < 4 * searches; ++i) draw_generator1(replay);
  EXPECT_EQ(f.s.run.seed1, replay.seed1);
}

TEST(PlaceFragment, AFragmentThatNeverPacksEndsTheRunAfterTwentyRepeats) {
  // Two atoms 0.5 A apart clash with each other wherever they are placed.
  FragmentFixture f(20, 24, 28, -1, kP212121, point_atoms(kThreeSites));
  f.set_fragment({{0.2f, 0.2f, 0.2f}, {0.225f, 0.2f, 0.2f}});
  f.set_grop(2, 1.8f, -1.2f, 2);
  EXPECT_EQ(fatal_message_of([&] { (void)place_fragment(f.s); }), "ALL TRANSLATIONS FAILED PACKING TEST");
  EXPECT_EQ(occurrences(f.console(),
                        " ** All translations failed packing test - trying another orientation **\n"),
            static_cast<std::size_t>(kMaxFragmentSearchRepeats));
  EXPECT_EQ(occurrences(f.listing(), "trying another orientation"),
            static_cast<std::size_t>(kMaxFragmentSearchRepeats));
}

TEST(PlaceFragment, AFragmentLargerThanAQuarterOfTheAtomListIsRefused) {
  FragmentFixture f(20, 24, 28, -1, kP212121, point_atoms(kThreeSites));
  std::vector<std::array<float, 3>> many(kLM / 4 + 1, {0.1f, 0.1f, 0.1f});
  f.set_fragment(many);
  EXPECT_EQ(fatal_message_of([&] { (void)place_fragment(f.s); }), "ARRAY DIMENSION LM TOO SMALL");
}

}  // namespace
}  // namespace torqad
