// Peak-list scoring: the fit, the CC and which peaks the elimination removes.
#include "support/point_atoms.hpp"
#include "torqad/plop/peak_list_scoring.hpp"
#include "torqad/plop/plop_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torqad {
namespace {

using torqa::testing::Hkl;
using torqa::testing::PointAtom;

// The last three cases differ only in their final sum. A final sum of 1 makes the slope negative
// and 4 makes the background zero, so both fall back to bg 0 with k the ratio of means. A final
// sum of 3 keeps the fit, with k and bg both 0.5.
TEST(FitScaleAndBackground, FallsBackToTheRatioOfMeansUnlessAllTermsArePositive) {
  struct Case {
    const char* what;
    FitSums sums;
    float k, bg;
  };
  // The fallback values are 0 when there is no calculated intensity and 1.5 when the determinant
  // is zero.
  const Case cases[] = {
      {"no calculated intensity", {1, 0, 0, 1, 2, 0}, 0.0f, 0.0f},
      {"zero determinant", {1, 2, 4, 1, 3, 6}, 1.5f, 0.0f},
      {"negative slope", {2, 2, 4, 1, 2, 1}, 1.0f, 0.0f},
      {"zero background", {2, 2, 4, 1, 2, 4}, 1.0f, 0.0f},
      {"proper fit", {2, 2, 4, 1, 2, 3}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    const ScaleFit fit = fit_scale_and_background(c.sums);
    EXPECT_FLOAT_EQ(fit.k, c.k) << c.what;
    EXPECT_FLOAT_EQ(fit.bg, c.bg) << c.what;
  }
}

// Three selenium atoms in P1 and observed E that follow their intensities with a background,
// so that the fit has a positive slope and background.
struct ScoringCase : testing::PlopFixture {
  std::vector<Hkl> hkl;
  // The true model is three selenium sites of weight 1, used only to generate the observed E; the
  // scored atoms are added separately.
  std::vector<PointAtom> truth = {{{0.11, 0.23, 0.37}, 1}, {{0.52, 0.18, 0.71}, 1}, {{0.81, 0.64, 0.29}, 1}};
  std::vector<float> h, k, l;
  ScoringModel model;
  ScoringWorkspace ws;

  // latt -1 gives P1 and 1 adds the inversion centre. twin appends each reflection's partner to
  // the working list.
  explicit ScoringCase(int latt = -1, bool twin = false) {
    set_cell(20, 20, 20, 90, 90, 90);
    set_space_group(latt, {});
    set_sfac({{34, 12}});
    hkl = torqa::testing::unique_reflections(cell, group, 3.0);
    ReflectionArrays& r = s().refl;
    const std::int32_t n = static_cast<std::int32_t>(hkl.size());
    // The reflection arrays are indexed from 1, so hkl[j - 1] fills slot j.
    for (std::int32_t j = 1; j <= n; ++j) {
      const Hkl& x = hkl[static_cast<size_t>(j - 1)];
      r.ints(kArrH)[j] = x.h;
      r.ints(kArrK)[j] = x.k;
      r.ints(kArrL)[j] = x.l;
      const auto f = torqa::testing::structure_factor(x, truth, group);
      // E squared is 0.01 |F|^2 plus a constant 0.3, a linear relation with a positive offset,
      // which is the case where the fit keeps both scale and background.
      r.reals(kArrE)[j] = static_cast<float>(std::sqrt(0.01 * (f.a * f.a + f.b * f.b) + 0.3));
      r.reals(kArrSigma)[j] = 0.2f;
    }
    s().run.n_reflections = n;
    // With a twin the working list holds the n unique reflections followed by their n partners,
    // and the calculated A and B of partner j land in slot n + j.
    const std::int32_t n_work = twin ? 2 * n : n;
    for (std::int32_t j = 1; j <= n_work; ++j) {
      // Maps a partner back to its reflection: with n = 500, j = 501 reads reflection 1.
      const std::int32_t u = j > n ? j - n : j;
      const float hj = static_cast<float>(r.ints(kArrH)[u]), kj = static_cast<float>(r.ints(kArrK)[u]),
                  lj = static_cast<float>(r.ints(kArrL)[u]);
      // The twin partner (k, h, -l).
      h.push_back(j > n ? kj : hj);
      k.push_back(j > n ? hj : kj);
      l.push_back(j > n ? -lj : lj);
    }
    model.images = &s().site_images;
    model.sine_switch = s().par.word(kWordSineSwitch);
    model.twin = twin;
    // ws is sized from the operator count of the model, so it is prepared after images and twin
    // are set.
    ws.prepare(n, model.operator_count());
  }

  // These point into the solver's own atom arrays, so the elimination's changes to type show up
  // afterwards through type().
  ScoredAtoms atoms() {
    ScoredAtoms a;
    a.type = s().atoms.type.get();
    a.x = s().atoms.x.get();
    a.y = s().atoms.y.get();
    a.z = s().atoms.z.get();
    a.factor = s().refl.reals(kArrAtomFactor);
    a.n_atoms = s().run.n_atoms;
    a.n_fixed = s().run.n_fixed_atoms;
    return a;
  }
  // h, k and l point into the fixture's vectors, which must not grow after this call. A and B are
  // solver arrays the scoring writes into.
  ScoredReflections reflections() {
    ScoredReflections r;
    r.n_unique = s().run.n_reflections;
    r.n_work = static_cast<std::int32_t>(h.size());
    r.h = h.data();
    r.k = k.data();
    r.l = l.data();
    r.e = s().refl.reals(kArrE);
    r.sigma = s().refl.reals(kArrSigma);
    r.a = s().refl.reals(kArrCalcA);
    r.b = s().refl.reals(kArrCalcB);
    r.delta_a = s().refl.reals(kArrRestrictCos);
    r.delta_b = s().refl.reals(kArrRestrictSin);
    return r;
  }
  PeakListScore score(std::int32_t min_kept) {
    ScoredAtoms a = atoms();
    return score_peak_list(a, reflections(), model, ws, min_kept);
  }
  // Places a scored selenium at true site t with height 10; a factor of 0 makes it scatter
  // nothing.
  void add_true_atom(size_t t, float factor = 1.0f) {
    add_atom(testing::kSelenium, static_cast<float>(truth[t].x[0]), static_cast<float>(truth[t].x[1]),
             static_cast<float>(truth[t].x[2]), 10.0f, factor);
  }
  // Positive while an atom is active; a removed atom's type is negative.
  std::int32_t type(std::int32_t i) { return s().atoms.type[i]; }
};

// The spurious peaks stand second and last, so removal must not depend on list position.
TEST(ScorePeakList, RemovesTheSpuriousPeaksWhereverTheyStandAndKeepsTheTrueOnes) {
  ScoringCase c;
  c.add_true_atom(0);
  c.add_atom(testing::kSelenium, 0.33f, 0.91f, 0.05f);  // spurious, between true ones
  c.add_true_atom(1);
  c.add_true_atom(2);
  c.add_atom(testing::kSelenium, 0.65f, 0.42f, 0.55f);  // spurious, weakest
  const PeakListScore score = c.score(0);
  EXPECT_GT(c.type(1), 0);
  EXPECT_LT(c.type(2), 0);
  EXPECT_GT(c.type(3), 0);
  EXPECT_GT(c.type(4), 0);
  EXPECT_LT(c.type(5), 0);
  EXPECT_EQ(score.count, 3);
  EXPECT_GT(score.cc, 0.999f);
  EXPECT_GT(score.bg, 0.0f);

  // A and B left behind are those of the three true atoms (weight 10 Z each).
  std::vector<PointAtom> kept = c.truth;
  // Each kept atom weighs 10 times Z = 34, that is 340.
  for (auto& a : kept) a.weight = 340;
  for (std::int32_t j = 1; j <= c.s().run.n_reflections; j += 37) {
    const auto f = torqa::testing::structure_factor(c.hkl[static_cast<size_t>(j - 1)], kept, c.group);
    // The tolerance is 0.2 percent of 1020, the sum of the three weights and so the largest value
    // |A| or |B| can reach.
    EXPECT_NEAR(c.s().refl.reals(kArrCalcA)[j], f.a, 2e-3 * 1020) << j;
    EXPECT_NEAR(c.s().refl.reals(kArrCalcB)[j], f.b, 2e-3 * 1020) << j;
  }
}

TEST(ScorePeakList, RemovesAPeakWhoseRemovalLeavesTheCcExactlyUnchanged) {
  ScoringCase c;
  for (size_t t = 0; t < 3; ++t) c.add_true_atom(t);
  // A factor of 0 leaves the CC exactly equal when the atom is removed, and the test expects that
  // tie to remove it.
  c.add_atom(testing::kSelenium, 0.4f, 0.4f, 0.4f, 10.0f, 0.0f);  // scatters nothing
  const PeakListScore score = c.score(0);
  EXPECT_LT(c.type(4), 0);
  EXPECT_EQ(score.count, 3);
}

// Four atoms, the last one spurious. The count stops at min_kept, and with all four fixed nothing
// is removed.
TEST(ScorePeakList, LimitsOfTheElimination) {
  struct Case {
    const char* what;
    std::int32_t n_fixed, min_kept, expected_count;
  };
  const Case cases[] = {
      {"count already at the fewest kept", 0, 4, 4},
      {"every atom fixed", 4, 0, 4},
      {"the spurious peak is free", 0, 3, 3},
  };
  for (const Case& k : cases) {
    ScoringCase c;
    for (size_t t = 0; t < 3; ++t) c.add_true_atom(t);
    c.add_atom(testing::kSelenium, 0.65f, 0.42f, 0.55f);
    c.s().run.n_fixed_atoms = k.n_fixed;
    EXPECT_EQ(c.score(k.min_kept).count, k.expected_count) << k.what;
  }
}

// The only atom has a negative type, so nothing is active and the score is all zeros.
TEST(ScorePeakList, NoActiveAtomGivesZeroCcAndBackground) {
  ScoringCase c;
  c.add_atom(-testing::kSelenium, 0.1f, 0.2f, 0.3f);
  const PeakListScore score = c.score(0);
  EXPECT_EQ(score.cc, 0.0f);
  EXPECT_EQ(score.bg, 0.0f);
  EXPECT_EQ(score.count, 0);
}

// The lone active atom's removal trial is degenerate, and the test expects the atom to stay
// active.
TEST(ScorePeakList, KeepsTheLastActiveAtomWhenItsTrialIsDegenerate) {
  ScoringCase c;
  c.add_atom(testing::kSelenium, 0.65f, 0.42f, 0.55f);
  EXPECT_EQ(c.score(0).count, 1);
  EXPECT_GT(c.type(1), 0);
}

// Every sigma is zero before scoring, yet the CC must stay finite and near 1.
TEST(ScorePeakList, ZeroSigmaWithoutCcWeightStaysFinite) {
  ScoringCase c;
  for (std::int32_t j = 1; j <= c.s().run.n_reflections; ++j) c.s().refl.reals(kArrSigma)[j] = 0.0f;
  for (size_t t = 0; t < 3; ++t) c.add_true_atom(t);
  const PeakListScore score = c.score(0);
  EXPECT_TRUE(std::isfinite(score.cc));
  EXPECT_GT(score.cc, 0.999f);
}

// latt 1 makes the group centrosymmetric, so B must be exactly zero in every working slot, twin
// partners included.
TEST(ScorePeakList, CentrosymmetricStructureHasNoSineParts) {
  ScoringCase c(1, true);
  for (size_t t = 0; t < 3; ++t) c.add_true_atom(t);
  c.score(0);
  const std::int32_t n_work = static_cast<std::int32_t>(c.h.size());
  for (std::int32_t j = 1; j <= n_work; ++j) ASSERT_EQ(c.s().refl.reals(kArrCalcB)[j], 0.0f) << j;
}

// With BASF 0 the partners still get their A and B, checked in slots n + j on every 41st
// reflection against (k, h, -l).
TEST(ScorePeakList, TwinPartnersAreComputedEvenWithZeroFraction) {
  ScoringCase c(-1, true);
  for (size_t t = 0; t < 3; ++t) c.add_true_atom(t);
  c.model.basf = 0.0f;
  const PeakListScore score = c.score(0);
  EXPECT_GT(score.cc, 0.999f);
  std::vector<PointAtom> kept = c.truth;
  for (auto& a : kept) a.weight = 340;
  const std::int32_t n = c.s().run.n_reflections;
  for (std::int32_t j = 1; j <= n; j += 41) {
    const Hkl partner{static_cast<int>(c.h[static_cast<size_t>(n + j - 1)]),
                      static_cast<int>(c.k[static_cast<size_t>(n + j - 1)]),
                      static_cast<int>(c.l[static_cast<size_t>(n + j - 1)])};
    const auto f = torqa::testing::structure_factor(partner, kept, c.group);
    EXPECT_NEAR(c.s().refl.reals(kArrCalcA)[n + j], f.a, 2.0) << j;
    EXPECT_NEAR(c.s().refl.reals(kArrCalcB)[n + j], f.b, 2.0) << j;
  }
}

}  // namespace
}  // namespace torqad
