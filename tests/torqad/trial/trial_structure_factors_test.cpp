// Trial structure-factor tests - the three forms against direct sums, phases, figures of merit.
#include "torqad/trial/map_coefficients.hpp"
#include "torqad/trial/structure_factors.hpp"
#include "torqad/trial/trial_cycle.hpp"
#include "torqad/trial_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torqad_test {
namespace {

using namespace torqad;

// sincos_turns takes its angle in turns, so it is compared with cos and sin of 2π t. The 400001
// samples span about ±274 turns (200000 * 0.0013717). A quarter turn and a half turn must give
// exact 1 and -1.
TEST(SincosTurnsTest, MatchesTheLibraryOverManyTurns) {
  double worst = 0;
  for (int i = -200000; i <= 200000; ++i) {
    const float t = static_cast<float>(i) * 0.0013717f;
    float c, sn;
    sincos_turns(t, c, sn);
    const double angle = 2 * 3.14159265358979323846 * static_cast<double>(t);
    worst = std::max({worst, std::fabs(c - std::cos(angle)), std::fabs(sn - std::sin(angle))});
  }
  EXPECT_LT(worst, 1.0e-6);
  float c, sn;
  sincos_turns(0.25f, c, sn);
  EXPECT_EQ(sn, 1.0f);
  sincos_turns(-0.5f, c, sn);
  EXPECT_EQ(c, -1.0f);
}

// The sums over the images for every reflection, in both widths, equal the sums formed one
// reflection at a time, image by image, bit for bit: the vector loops keep each sum's order.
// Reflection counts around the vector widths and the block of reflections summed together.
TEST(StructureFactorSums, BothWidthsEqualTheSumsFormedOneReflectionAtATime) {
  // A fixed linear congruential generator makes the data reproducible. Its top 24 bits divided by
  // 2^24 give floats in [0, 1).
  std::uint32_t state = 99;
  auto uniform = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (const int n : {1, 7, 8, 9, 511, 512, 513, 1100}) {
    for (const bool sines : {true, false}) {
      const int n_images = 13;
      std::vector<float> x(n_images), y(n_images), z(n_images), g(n_images);
      for (int p = 0; p < n_images; ++p) {
        // x lies in [-1, 2), so coordinates outside the unit cell are exercised. Image weights
        // stay in [0.1, 1.1).
        x[static_cast<size_t>(p)] = uniform() * 3 - 1;
        y[static_cast<size_t>(p)] = uniform();
        z[static_cast<size_t>(p)] = uniform() - 0.5f;
        g[static_cast<size_t>(p)] = 0.1f + uniform();
      }
      std::vector<float> h(static_cast<size_t>(n)), k(h), l(h);
      for (size_t q = 0; q < h.size(); ++q) {
        // The indices are whole numbers held as floats: h and k span -40..40, and l spans -65..65.
        h[q] = std::floor(uniform() * 81 - 40);
        k[q] = std::floor(uniform() * 81 - 40);
        l[q] = std::floor(uniform() * 131 - 65);
      }
      std::vector<float> want_a(h.size(), 0.0f), want_b(h.size(), 0.0f);
      // The reference adds images in order in float arithmetic, so exact equality checks that the
      // accumulation order is the same.
      for (size_t q = 0; q < h.size(); ++q) {
        for (size_t p = 0; p < x.size(); ++p) {
          float c, sn;
          sincos_turns(h[q] * x[p] + k[q] * y[p] + l[q] * z[p], c, sn);
          want_a[q] += g[p] * c;
          want_b[q] += g[p] * sn;
        }
      }
      // The narrow form is always checked; the wide form only where wide_structure_factors reports
      // it is available.
      std::vector<bool> widths = {false};
      if (wide_structure_factors()) widths.push_back(true);
      for (const bool wide : widths) {
        std::vector<float> a(h.size(), 0.0f), b(h.size(), 0.0f);
        accumulate_structure_factors(x.data(), y.data(), z.data(), g.data(), n_images, h.data(), k.data(),
                                     l.data(), n, a.data(), sines ? b.data() : nullptr, wide);
        for (size_t q = 0; q < h.size(); ++q) {
          ASSERT_EQ(a[q], want_a[q]) << "n " << n << " wide " << wide << " reflection " << q;
          ASSERT_EQ(b[q], sines ? want_b[q] : 0.0f) << "n " << n << " wide " << wide << " reflection " << q;
        }
      }
    }
  }
}

class StructureFactorTest : public TrialFixture {
 protected:
  // Ten reflections, from unit indices up to large ones such as (25, 1, 0), against two atoms with
  // weights 2 and 0.7.
  std::vector<std::array<int, 3>> hkl = {{1, 0, 0},  {0, 1, 0}, {0, 0, 1},   {1, 2, 3},
                                         {-3, 5, 7}, {9, -4, 2}, {12, 11, -10}, {0, 0, 20},
                                         {25, 1, 0}, {-7, -7, 7}};
  std::vector<std::array<float, 4>> atoms = {{0.123f, 0.456f, 0.789f, 2.0f},
                                             {0.9f, 0.05f, 0.33f, 0.7f}};

  // Direct sum over every operator image of every atom, each weighted by w * factor.
  std::array<double, 2> reference(int j) {
    // Each operator takes 12 parameter words, nine matrix entries followed by three translations,
    // starting from word 110. So 121 words mean one operator.
    const int nop = (s.run.last_symmetry_word - 109) / 12;
    double a = 0, b = 0;
    const auto& m = hkl[static_cast<size_t>(j - 1)];
    for (const auto& at : atoms) {
      for (int op = 0; op < nop; ++op) {
        const int w = kWordFirstOperator + 12 * op;
        // p(r) is row r of the operator's matrix applied to the atom plus translation r, evaluated
        // in double.
        auto p = [&](int r) {
          return static_cast<double>(s.par.word(w + 3 * r)) * at[0] +
                 s.par.word(w + 3 * r + 1) * at[1] + s.par.word(w + 3 * r + 2) * at[2] +
                 s.par.word(w + 9 + r);
        };
        const double t = 2 * 3.14159265358979323846 * (m[0] * p(0) + m[1] * p(1) + m[2] * p(2));
        a += at[3] * std::cos(t);
        b += at[3] * std::sin(t);
      }
    }
    return {a, b};
  }

  // With all false, reflections whose chain entry is 0 are expected to be skipped, so their A and
  // B must be exactly zero rather than merely near the sum.
  void expect_reference(bool all) {
    for (int j = 1; j <= s.run.n_reflections; ++j) {
      const float a = s.refl.reals(kArrCalcA)[j], b = s.refl.reals(kArrCalcB)[j];
      if (!all && s.refl.ints(kArrChain)[j] == 0) {
        EXPECT_EQ(a, 0.0f);
        EXPECT_EQ(b, 0.0f);
        continue;
      }
      const auto ref = reference(j);
      EXPECT_NEAR(a, ref[0], 2e-5) << j;
      EXPECT_NEAR(b, ref[1], 2e-5) << j;
    }
  }
};

TEST_F(StructureFactorTest, OneAtomInP1MatchesTheDirectSum) {
  atoms = {{0.123f, 0.456f, 0.789f, 1.0f}};
  set_reflections(hkl);
  set_atoms(atoms);
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);
  structure_factors_expanded(structure(), calculated(), s.trial_work);
  expect_reference(true);
}

TEST_F(StructureFactorTest, AllThreeFormsMatchTheDirectSumInP21) {
  set_operator(1, {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0.5f, 0});
  set_reflections(hkl);
  s.refl.ints(kArrChain)[3] = 0;  // a weak reflection
  s.refl.ints(kArrChain)[8] = 0;
  set_atoms(atoms);
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);

  // In the expanded form, weak reflections 3 and 8 stay zero while the rest match the direct sum.
  structure_factors_expanded(structure(), calculated(), s.trial_work);
  expect_reference(false);

  // Strong reflections only.
  structure_factors_per_atom(structure(), false, calculated(), s.trial_work);
  expect_reference(false);

  // With weight refinement: every reflection, and the per-atom arrays.
  allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
  structure_factors_per_atom(structure(), true, calculated(), s.trial_work);
  expect_reference(true);
  // The per-atom contributions add up to the structure factors.
  const std::int32_t nr = s.run.n_reflections;
  // The unweighted per-atom cosine sums times each atom's weight must add back to A within 1e-5.
  for (int j = 1; j <= nr; ++j) {
    float a = 0;
    for (int i = 1; i <= 2; ++i)
      a += s.trial_work.work_cos[static_cast<size_t>((i - 1) * nr + j - 1)] * s.atoms.w[i];
    EXPECT_NEAR(a, s.refl.reals(kArrCalcA)[j], 1e-5);
  }
  release_work_arrays(s.trial_work);

  TrialCycle t;
  t.cycle = 5;
  t.cycle_count = 10;
  // The FOM form skips weak reflections at cycle 5 of 10.
  structure_factors_fom(structure(), t, 0, calculated(), s.trial_work);
  expect_reference(false);
  t.cycle = 10;  // the last cycle gives every reflection its structure factor
  structure_factors_fom(structure(), t, 0, calculated(), s.trial_work);
  expect_reference(true);
}

TEST_F(StructureFactorTest, FomFormScoresOnlyTheLeadingAtoms) {
  set_reflections(hkl);
  set_atoms(atoms);
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);
  TrialCycle t;
  // With atoms_wanted 1 only the first atom contributes, so the reference list is cut to that atom
  // before comparing.
  t.cycle = t.cycle_count = 10;
  t.atoms_wanted = 1;
  structure_factors_fom(structure(), t, 0, calculated(), s.trial_work);
  atoms.resize(1);
  expect_reference(true);
}

TEST_F(StructureFactorTest, CentrosymmetricStructureHasNoSineParts) {
  // With the sine switch at 0, B must be exactly zero while A still equals the full cosine sum.
  s.par.word(kWordSineSwitch) = 0;
  set_reflections(hkl);
  set_atoms(atoms);
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);
  structure_factors_expanded(structure(), calculated(), s.trial_work);
  for (int j = 1; j <= s.run.n_reflections; ++j) {
    EXPECT_EQ(s.refl.reals(kArrCalcB)[j], 0.0f);
    EXPECT_NEAR(s.refl.reals(kArrCalcA)[j], reference(j)[0], 2e-5);
  }
}

class IntegerPhaseTest : public TrialFixture {};

TEST_F(IntegerPhaseTest, UniqueRoundedExpandedTruncated) {
  set_reflections({{1, 0, 0}});
  // Two expanded entries: h with phase factor +, and its Friedel opposite.
  s.refl.ints(kArrChain)[1] = 2;
  s.refl.ints(kArrChain)[2] = 3;
  s.refl.ints(kArrChain)[3] = 0;
  s.refl.reals(kArrSigma)[2] = 57.29578f;
  s.refl.reals(kArrD)[2] = 719999.0f;
  s.refl.reals(kArrSigma)[3] = -57.29578f;
  s.refl.reals(kArrD)[3] = 719999.0f;
  struct Case {
    float degrees;
    int unique, plus, minus;
  };
  // The unique phase rounds while expanded phases truncate. Take 91.7°: the unique phase is 92,
  // plus is 91, and minus is 360 - 91.7 = 268.3, giving 268. At -0.1°, plus 359.9 gives 359, and
  // minus truncates to 0, which is written as 360.
  const Case cases[] = {
      {-0.1f, 0, 359, 360},  // expanded phases truncate, 0 is written as 360
      {0.4f, 0, 360, 359},
      {180.0f, 180, 180, 180},
      {-180.0f, 180, 180, 180},
      {91.7f, 92, 91, 268},
  };
  for (const Case& c : cases) {
    // The phase is passed in radians, the degrees divided by 57.29578.
    set_integer_phases(reflections(), 1, c.degrees / 57.29578f);
    const std::int32_t* p = s.refl.ints(kArrPhase);
    EXPECT_EQ(p[1], c.unique) << c.degrees;
    EXPECT_EQ(p[2], c.plus) << c.degrees;
    EXPECT_EQ(p[3], c.minus) << c.degrees;
  }
}

class FiguresOfMeritTest : public TrialFixture {};

// A = 0.6E and B = 0.8E give |F| = E exactly, since 0.36 + 0.64 = 1. So R is near 0, and with no
// triplets and early_cycle_count 0, Min.fun. and Ra are 0.
TEST_F(FiguresOfMeritTest, PerfectAgreementAndGuardedDivisors) {
  set_reflections({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  s.refl.ints(kArrTripletTargets)[1] = 0;  // no triplets
  for (int j = 1; j <= 3; ++j) {
    s.refl.reals(kArrCalcA)[j] = 0.6f * s.refl.reals(kArrE)[j];
    s.refl.reals(kArrCalcB)[j] = 0.8f * s.refl.reals(kArrE)[j];
  }
  TrialCycle t;
  t.early_cycle_count = 0;
  FiguresOfMerit f = figures_of_merit(reflections(), triplet_lists(s.refl), s.cosine_weights,
                       s.run.tpr_weight_sum, t);
  EXPECT_NEAR(f.r, 0.0f, 1e-6);
  EXPECT_EQ(f.min_fun, 0.0f);
  EXPECT_EQ(f.ra, 0.0f);

  // No calculated amplitude at all: R is 1, and no triplet weight leaves the others at 0.
  for (int j = 1; j <= 3; ++j) s.refl.reals(kArrCalcA)[j] = s.refl.reals(kArrCalcB)[j] = 0;
  // Five early cycles and a zero triplet weight sum exercise the guarded divisors: <cos> must come
  // out 0 rather than a quotient by zero.
  t.early_cycle_count = 5;
  s.run.tpr_weight_sum = 0;
  f = figures_of_merit(reflections(), triplet_lists(s.refl), s.cosine_weights,
                       s.run.tpr_weight_sum, t);
  EXPECT_FLOAT_EQ(f.r, 1.0f);
  EXPECT_EQ(f.min_fun, 0.0f);
  EXPECT_EQ(f.mean_cos, 0.0f);
  EXPECT_EQ(f.ra, 0.0f);
}

}  // namespace
}  // namespace torqad_test
