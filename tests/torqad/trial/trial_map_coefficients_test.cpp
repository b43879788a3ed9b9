// Trial map-coefficient tests - tangent expansion, weighted coefficients, weight refinement.
#include "torqad/trial/map_coefficients.hpp"
#include "torqad/trial/structure_factors.hpp"
#include "torqad/trial_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace torqad_test {
namespace {

using namespace torqad;

constexpr float kRad = 0.0174532925f;

// Three strong reflections h1, h2 and h3 = h1 + h2 in P1, each with its two expanded entries
// (+h and -h); h3 has the one triplet (h1, h2).
class TangentTest : public TrialFixture {
 protected:
  void SetUp() override {
    TrialFixture::SetUp();
    set_reflections({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    const float e[] = {2.0f, 1.8f, 1.5f};
    std::int32_t* chain = s.refl.ints(kArrChain);
    for (int j = 1; j <= 3; ++j) {
      s.refl.reals(kArrE)[j] = e[j - 1];
      const int plus = 2 + 2 * j, minus = plus + 1;
      chain[j] = plus;
      chain[plus] = minus;
      chain[minus] = 0;
      for (int c : {plus, minus}) {
        s.refl.reals(kArrE)[c] = e[j - 1];
        s.refl.reals(kArrSigma)[c] = c == plus ? 57.29578f : -57.29578f;
        s.refl.reals(kArrD)[c] = 719999.0f;
      }
    }
    std::int32_t* strong = s.refl.ints(kArrTripletTargets);
    strong[1] = 3;
    strong[2] = 1;
    strong[3] = 2;
    strong[4] = 0;
    std::int32_t* ends = s.refl.ints(kArrTripletEnds);
    ends[1] = 1;
    ends[2] = 1;
    ends[3] = 1;
    s.refl.ints(kArrTripletCode)[1] = 1441 + 1000;
    s.refl.ints(kArrTripletA)[1] = 4;  // +h1
    s.refl.ints(kArrTripletB)[1] = 6;  // +h2
    set_calculated(1, 3.0f, 30);
    set_calculated(2, 2.9f, 50);
    set_calculated(3, 0.5f, 200);
  }
  void set_calculated(int j, float amplitude, float degrees) {
    s.refl.reals(kArrCalcA)[j] = amplitude * std::cos(degrees * kRad);
    s.refl.reals(kArrCalcB)[j] = amplitude * std::sin(degrees * kRad);
  }
  float phase_of(int j) {
    return std::atan2(s.refl.reals(kArrCalcB)[j], s.refl.reals(kArrCalcA)[j]) / kRad;
  }
  float amplitude_of(int j) {
    return std::hypot(s.refl.reals(kArrCalcA)[j], s.refl.reals(kArrCalcB)[j]);
  }
};

TEST_F(TangentTest, WeakestReflectionTakesThePhaseSumOfItsTriplet) {
  s.par.word(kWordTangFex) = 0.67f;  // two of the three keep their calculated phases
  tangent_expansion(reflections(), triplet_lists(s.refl), s.cosine_weights,
                    s.par.word(kWordTangFex), s.par.word(kWordSineSwitch));
  EXPECT_NEAR(phase_of(1), 30, 1e-3);
  EXPECT_NEAR(phase_of(2), 50, 1e-3);
  EXPECT_NEAR(amplitude_of(1), 2.0f, 1e-5);
  EXPECT_NEAR(phase_of(3), 80, 1e-3);
  EXPECT_NEAR(amplitude_of(3), 1.5f, 1e-5);
  EXPECT_EQ(s.refl.ints(kArrPhase)[3], 80);
  EXPECT_EQ(s.refl.ints(kArrPhase)[8], 80);   // +h3, 1 to 360
  EXPECT_EQ(s.refl.ints(kArrPhase)[9], 280);  // -h3, truncated
  // The expanded entries carry the observed E into later triplet sums.
  EXPECT_FLOAT_EQ(s.refl.reals(kArrCalcA)[8], 1.5f);
  EXPECT_FLOAT_EQ(s.refl.reals(kArrCalcA)[4], 2.0f);
  for (int j = 1; j <= 3; ++j) EXPECT_GT(s.refl.ints(kArrChain)[j], 0);
}

TEST_F(TangentTest, EveryReflectionKeptWhenTheFractionIsOne) {
  s.par.word(kWordTangFex) = 1.0f;
  tangent_expansion(reflections(), triplet_lists(s.refl), s.cosine_weights,
                    s.par.word(kWordTangFex), s.par.word(kWordSineSwitch));
  EXPECT_NEAR(phase_of(3), -160, 1e-3);  // its own calculated phase, 200 degrees
  EXPECT_NEAR(amplitude_of(3), 1.5f, 1e-5);
}

TEST_F(TangentTest, OnlyTheLargestKeptWhenTheFractionIsZero) {
  s.par.word(kWordTangFex) = 0.0f;
  tangent_expansion(reflections(), triplet_lists(s.refl), s.cosine_weights,
                    s.par.word(kWordTangFex), s.par.word(kWordSineSwitch));
  // h2 is not selected: its expanded entries carry no magnitude, so h3's triplet is empty.
  EXPECT_EQ(s.refl.reals(kArrCalcA)[6], 0.0f);
  EXPECT_NEAR(phase_of(3), -160, 1e-3);
}

TEST_F(TangentTest, NoAtomsGivesDefinedCoefficients) {
  for (int j = 1; j <= 3; ++j) s.refl.reals(kArrCalcA)[j] = s.refl.reals(kArrCalcB)[j] = 0;
  tangent_expansion(reflections(), triplet_lists(s.refl), s.cosine_weights,
                    s.par.word(kWordTangFex), s.par.word(kWordSineSwitch));
  for (int j = 1; j <= 3; ++j) {
    EXPECT_NEAR(phase_of(j), -90, 1e-3);  // the phase of (0, -1e-4)
    EXPECT_NEAR(amplitude_of(j), s.refl.reals(kArrE)[j], 1e-5);
  }
}

class WeightedCoefficientTest : public TrialFixture {};

TEST_F(WeightedCoefficientTest, CentricAndAcentricWeights) {
  set_reflections({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
  s.refl.reals(kArrD)[1] = -2.0f;  // centric
  s.refl.ints(kArrChain)[4] = 0;   // weak
  const float e[] = {2.0f, 3.0f, 0.5f, 2.0f};
  for (int j = 1; j <= 4; ++j) {
    s.refl.reals(kArrE)[j] = e[j - 1];
    s.refl.reals(kArrCalcA)[j] = 1.0f;
    s.refl.reals(kArrCalcB)[j] = 0.0f;
  }
  weighted_coefficients(reflections(), s.par.word(kWordLatt) >= 0);
  // k = (sqrt(3) + sqrt(8) + 0) / 3; an observed E below 1 adds nothing to the numerator.
  const float k = (std::sqrt(3.0f) + std::sqrt(8.0f)) / 3.0f;
  const float x1 = 2 * 2.0f * k;
  EXPECT_NEAR(s.refl.reals(kArrCalcA)[1], std::tanh(x1 / 2) * 2.0f, 1e-5);
  const float x2 = 2 * 3.0f * k;
  const float m2 = std::min(x2 * (0.5658f - 0.1304f * x2 + 0.0106f * x2 * x2), x2 / (0.56f + x2));
  EXPECT_NEAR(s.refl.reals(kArrCalcA)[2], 2 * m2 * 3.0f - k, 1e-5);
  // 2 m Eo below k |Ec| reverses the phase.
  EXPECT_LT(s.refl.reals(kArrCalcA)[3], 0.0f);
  EXPECT_EQ(s.refl.reals(kArrCalcA)[4], 0.0f);
}

class RefineWeightsTest : public TrialFixture {};

TEST_F(RefineWeightsTest, RecoversTheWeightsOfTheObservedStructure) {
  std::vector<std::array<int, 3>> hkl;
  for (int h = -3; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = 1; l <= 3; ++l) hkl.push_back({h, k, l});
  set_reflections(hkl);
  // Observed E of two atoms with weights 1.0 and 0.5; the trial starts at 1 and 1 and has a
  // third, false atom.
  set_atoms({{0.1f, 0.2f, 0.3f, 1.0f}, {0.6f, 0.35f, 0.8f, 0.5f}});
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);
  allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
  structure_factors_per_atom(structure(), true, calculated(), s.trial_work);
  for (int j = 1; j <= s.run.n_reflections; ++j) {
    s.refl.reals(kArrE)[j] = std::hypot(s.refl.reals(kArrCalcA)[j], s.refl.reals(kArrCalcB)[j]);
  }
  set_atoms({{0.1f, 0.2f, 0.3f, 1.0f}, {0.6f, 0.35f, 0.8f, 1.0f}, {0.33f, 0.71f, 0.05f, 1.0f}});
  allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
  structure_factors_per_atom(structure(), true, calculated(), s.trial_work);
  auto misfit = [&](float background) {
    float sum = 0;
    for (int j = 1; j <= s.run.n_reflections; ++j) {
      const float a = s.refl.reals(kArrCalcA)[j], b = s.refl.reals(kArrCalcB)[j];
      const float e = s.refl.reals(kArrE)[j];
      sum += (e * e - background - a * a - b * b) * (e * e - background - a * a - b * b);
    }
    return sum;
  };
  const float before = misfit(0);
  refine_weights(reflections(), s.par.word(kWordCcwt), s.atoms.w.get(), s.run.n_atoms,
                 s.trial_work);
  EXPECT_LT(misfit(s.atoms.w[4]), 0.5f * before);
  // The false atom loses its weight; the true ones keep theirs.
  EXPECT_LT(s.atoms.w[3], 0.2f * std::min(s.atoms.w[1], s.atoms.w[2]));
  EXPECT_GT(s.atoms.w[2], 0.3f);
  for (int i = 1; i <= 4; ++i) EXPECT_GE(s.atoms.w[i], 0.0f);  // background term included
  // A and B are those of the refined weights.
  const float a1 = s.refl.reals(kArrCalcA)[1];
  allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
  structure_factors_per_atom(structure(), true, calculated(), s.trial_work);
  EXPECT_NEAR(s.refl.reals(kArrCalcA)[1], a1, 1e-4);
}

// The refinement as the weight fit describes it, reflection by reflection: for each
// reflection the sums over the atoms, its residual, and its terms of every atom's gradient and
// diagonal; then the conjugate-gradient steps and the coefficients of the refined weights.
// c and s are the per-atom contributions (atom-major), w the weights 1..n and the background
// n + 1; a and b receive the coefficients.
void refine_reflection_by_reflection(const std::vector<float>& c, const std::vector<float>& sn,
                                     const float* e, const float* sigma, float ccwt, std::int32_t nr,
                                     std::int32_t n, const float* a0, const float* b0_in, std::vector<float>& w,
                                     std::vector<float>& a, std::vector<float>& b) {
  std::vector<float> u(static_cast<size_t>(nr));
  for (std::int32_t j = 1; j <= nr; ++j)
    u[static_cast<size_t>(j - 1)] = 1.0f / std::max(sigma[j] * sigma[j] + ccwt, 1.0e-4f);
  float sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
    const float uj = u[static_cast<size_t>(j - 1)];
    const float x = a0[j] * a0[j] + b0_in[j] * b0_in[j], y = e[j] * e[j];
    sw += uj;
    sx += uj * x;
    sy += uj * y;
    sxx += uj * x * x;
    syy += uj * y * y;
    sxy += uj * x * y;
  }
  const float dd = sxy * sw - sx * sy;
  ASSERT_FALSE(dd <= 0 || dd * dd < 0.0025f * (syy * sw - sy * sy) * (sxx * sw - sx * sx));
  const float v = std::max(sxx * sw - sx * sx, 1.0e-4f);
  w[static_cast<size_t>(n + 1)] = (sxx * sy - sx * sxy) / v;
  const float root = std::sqrt(dd / v);
  for (std::int32_t i = 1; i <= n; ++i) w[static_cast<size_t>(i)] *= root;
  auto cw = [&](std::int32_t i, std::int32_t j) { return c[static_cast<size_t>(i - 1) * nr + static_cast<size_t>(j - 1)]; };
  auto sw_ = [&](std::int32_t i, std::int32_t j) { return sn[static_cast<size_t>(i - 1) * nr + static_cast<size_t>(j - 1)]; };
  for (int round = 0; round < 3; ++round) {
    std::vector<float> g(static_cast<size_t>(n + 1), 0.0f), h(g), p(g);
    const float background = w[static_cast<size_t>(n + 1)];
    for (std::int32_t j = 1; j <= nr; ++j) {
      float ac = 0, bc = 0;
      for (std::int32_t i = 1; i <= n; ++i) {
        ac += cw(i, j) * w[static_cast<size_t>(i)];
        bc += sw_(i, j) * w[static_cast<size_t>(i)];
      }
      const float uj = u[static_cast<size_t>(j - 1)];
      const float r = (e[j] * e[j] - background - ac * ac - bc * bc) * uj;
      for (std::int32_t i = 1; i <= n; ++i) {
        const float d = 2.0f * (ac * cw(i, j) + bc * sw_(i, j));
        h[static_cast<size_t>(i - 1)] += d * d * uj;
        g[static_cast<size_t>(i - 1)] += d * r;
      }
      h[static_cast<size_t>(n)] += uj;
      g[static_cast<size_t>(n)] += r;
    }
    float gamma = 0;
    for (std::int32_t i = 0; i <= n; ++i) {
      p[static_cast<size_t>(i)] = g[static_cast<size_t>(i)];
      gamma += g[static_cast<size_t>(i)] * g[static_cast<size_t>(i)];
    }
    for (int step = 0; step < 5; ++step) {
      float q = 0;
      for (std::int32_t i = 0; i <= n; ++i) q += p[static_cast<size_t>(i)] * p[static_cast<size_t>(i)] * h[static_cast<size_t>(i)];
      if (!(q > 0) || !(gamma > 0)) break;
      const float alpha = gamma / q;
      float gamma_new = 0;
      for (std::int32_t i = 0; i <= n; ++i) {
        const size_t k = static_cast<size_t>(i);
        w[k + 1] = std::max(0.0f, w[k + 1] + 0.7f * alpha * p[k]);
        g[k] -= alpha * h[k] * p[k];
        gamma_new += g[k] * g[k];
      }
      for (std::int32_t i = 0; i <= n; ++i)
        p[static_cast<size_t>(i)] = g[static_cast<size_t>(i)] + (gamma_new / gamma) * p[static_cast<size_t>(i)];
      gamma = gamma_new;
    }
  }
  a.assign(static_cast<size_t>(nr) + 1, 0.0f);
  b.assign(static_cast<size_t>(nr) + 1, 0.0f);
  for (std::int32_t j = 1; j <= nr; ++j)
    for (std::int32_t i = 1; i <= n; ++i) {
      a[static_cast<size_t>(j)] += cw(i, j) * w[static_cast<size_t>(i)];
      b[static_cast<size_t>(j)] += sw_(i, j) * w[static_cast<size_t>(i)];
    }
}

// For two to nine atoms (around the groups of atoms whose sums the refinement forms side by
// side), the refined weights, background and coefficients equal bit for bit those of the fit
// worked reflection by reflection.
TEST_F(RefineWeightsTest, EqualsTheFitWorkedReflectionByReflection) {
  std::vector<std::array<int, 3>> hkl;
  for (int h = -3; h <= 3; ++h)
    for (int k = 0; k <= 3; ++k)
      for (int l = 1; l <= 3; ++l) hkl.push_back({h, k, l});
  const std::vector<std::array<float, 4>> sites = {
      {0.1f, 0.2f, 0.3f, 1.0f},    {0.6f, 0.35f, 0.8f, 0.5f},  {0.33f, 0.71f, 0.05f, 0.8f},
      {0.9f, 0.15f, 0.45f, 1.2f},  {0.27f, 0.52f, 0.66f, 0.9f}, {0.44f, 0.88f, 0.12f, 0.7f},
      {0.05f, 0.61f, 0.93f, 1.1f}, {0.77f, 0.03f, 0.21f, 0.6f}, {0.58f, 0.47f, 0.39f, 1.0f}};
  // (A single point atom in P1 has the same |Fc| everywhere: its fit is rejected.)
  for (std::int32_t n = 2; n <= 9; ++n) {
    SCOPED_TRACE(::testing::Message() << n << " atoms");
    set_reflections(hkl);
    const std::vector<std::array<float, 4>> atoms(sites.begin(), sites.begin() + n);
    set_atoms(atoms);
    prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);
    allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
    structure_factors_per_atom(structure(), true, calculated(), s.trial_work);
    // Observed E from the true weights with a little noise; the trial starts at weight 1.
    for (int j = 1; j <= s.run.n_reflections; ++j)
      s.refl.reals(kArrE)[j] = std::hypot(s.refl.reals(kArrCalcA)[j], s.refl.reals(kArrCalcB)[j]) *
                               (1.0f + 0.05f * static_cast<float>(j % 7 - 3));
    std::vector<std::array<float, 4>> start = atoms;
    for (auto& a : start) a[3] = 1.0f;
    set_atoms(start);
    allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
    structure_factors_per_atom(structure(), true, calculated(), s.trial_work);
    const std::int32_t nr = s.run.n_reflections;
    const size_t cells = static_cast<size_t>(nr) * static_cast<size_t>(n);
    const std::vector<float> c(s.trial_work.work_cos.data(), s.trial_work.work_cos.data() + cells);
    const std::vector<float> sn(s.trial_work.work_sin.data(), s.trial_work.work_sin.data() + cells);
    std::vector<float> w(s.atoms.w.get(), s.atoms.w.get() + n + 2), a, b;
    refine_reflection_by_reflection(c, sn, s.refl.reals(kArrE), s.refl.reals(kArrSigma), s.par.word(kWordCcwt), nr, n,
                                    s.refl.reals(kArrCalcA), s.refl.reals(kArrCalcB), w, a, b);
    refine_weights(reflections(), s.par.word(kWordCcwt), s.atoms.w.get(), n, s.trial_work);
    for (std::int32_t i = 1; i <= n + 1; ++i) EXPECT_EQ(s.atoms.w[i], w[static_cast<size_t>(i)]) << n << " atoms, entry " << i;
    for (std::int32_t j = 1; j <= nr; ++j) {
      ASSERT_EQ(s.refl.reals(kArrCalcA)[j], a[static_cast<size_t>(j)]) << n << " atoms, reflection " << j;
      ASSERT_EQ(s.refl.reals(kArrCalcB)[j], b[static_cast<size_t>(j)]) << n << " atoms, reflection " << j;
    }
  }
}

TEST_F(RefineWeightsTest, RejectedScaleFitChangesNothing) {
  set_reflections({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  set_atoms({{0.1f, 0.2f, 0.3f, 1.0f}});
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);
  allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
  structure_factors_per_atom(structure(), true, calculated(), s.trial_work);
  // Observed intensities falling where calculated ones rise: no positive slope.
  const float a[] = {s.refl.reals(kArrCalcA)[1], s.refl.reals(kArrCalcA)[2]};
  for (int j = 1; j <= 3; ++j) {
    const float x = std::hypot(s.refl.reals(kArrCalcA)[j], s.refl.reals(kArrCalcB)[j]);
    s.refl.reals(kArrE)[j] = 3.0f - x;
  }
  s.refl.reals(kArrSigma)[2] = 0.0f;  // with CCWT 0: guarded, no infinite weight
  refine_weights(reflections(), s.par.word(kWordCcwt), s.atoms.w.get(), s.run.n_atoms,
                 s.trial_work);
  EXPECT_EQ(s.atoms.w[1], 1.0f);
  EXPECT_EQ(s.refl.reals(kArrCalcA)[1], a[0]);
  EXPECT_EQ(s.refl.reals(kArrCalcA)[2], a[1]);
}

}  // namespace
}  // namespace torqad_test
