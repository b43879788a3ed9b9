// Density-modification cycles: the expected-amplitude fit, the cycle arithmetic, the weight cap, the pseudo-free test set and its schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "torqae/phasing/owned_columns.hpp"
#include "torqae/phasing/phase_combination.hpp"
#include "torqae/phasing/weight_functions.hpp"

namespace {

using torqae_test::flat_profile;
using torqae_test::OwnedColumns;

// Each case lists the cycles for which the schedule answers yes: every fifth cycle short of 20 for
// -m20 -j5, only cycle 5 for -m10 -j5, none for -j0, and all three cycles, the last included, for
// -m3 -j1.
TEST(PseudoFreeSchedule, TestsBeforeEveryJthCycleButNotTheLast) {
  struct Case {
    int m, j;
    std::vector<int> before;
  };
  for (const Case& c : {Case{20, 5, {5, 10, 15}}, Case{3, 1, {1, 2, 3}}, Case{20, 0, {}}, Case{10, 5, {5}}}) {
    std::vector<int> got;
    for (int cycle = 1; cycle <= c.m; ++cycle) {
      if (torqae::pseudo_free_before_cycle(cycle, c.m, c.j)) got.push_back(cycle);
    }
    EXPECT_EQ(got, c.before) << "-m" << c.m << " -j" << c.j;
  }
}

TEST(ExpectedAmplitudes, FitRecoversAnExponentialFalloff) {
  // (F/E)^2 = exp(2 - 3 s2) over data to 2 A (s2 up to 0.25).
  const int n = 200;
  OwnedColumns cols(n, n);
  for (int i = 0; i < n; ++i) {
    size_t r = static_cast<size_t>(i);
    // The resolutions run evenly from 0.00125 up to 0.25.
    cols.s2[r] = 0.25f * static_cast<float>(i + 1) / n;
    cols.e_native[r] = 1.0f;
    // With E = 1, F is the square root of exp(2 - 3 s2), so the fit should find a = 2 and b = -3.
    cols.f_native[r] = std::sqrt(std::exp(2.0f - 3.0f * cols.s2[r]));
  }
  torqae::ExpectedAmplitudeFit fit = torqae::fit_expected_amplitudes(torqae::amplitude_fit_columns(cols.view()), 2.0f);
  EXPECT_NEAR(fit.a, 2.0f, 0.05f);
  EXPECT_NEAR(fit.b, -3.0f, 0.2f);
  // At s2 = 0.2 the model gives 2 - 0.6 = 1.4, so the expected amplitude for E = 1 is about
  // sqrt(4.055) = 2.014.
  EXPECT_NEAR(torqae::expected_amplitude(fit, 0.2f, 1.0f), std::sqrt(std::exp(2.0f - 0.6f)), 0.05f);
}

TEST(ExpectedAmplitudes, PointsWithoutReflectionsLeaveAFiniteFit) {
  // All reflections at the lowest resolution: no point from 1 to 9 has data but one.
  for (int n : {0, 3}) {
    OwnedColumns cols(n, n);
    for (int i = 0; i < n; ++i) {
      cols.s2[static_cast<size_t>(i)] = 0.025f;
      cols.f_native[static_cast<size_t>(i)] = 4.0f;
      cols.e_native[static_cast<size_t>(i)] = 1.0f;
    }
    torqae::ExpectedAmplitudeFit fit = torqae::fit_expected_amplitudes(torqae::amplitude_fit_columns(cols.view()), 2.0f);
    EXPECT_TRUE(std::isfinite(fit.a));
    EXPECT_EQ(fit.b, 0.0f);
    if (n > 0) {
      // Every entry has (F/E)^2 = 16 and b is 0, so the constant alone carries it: a = ln 16,
      // about 2.773.
      EXPECT_NEAR(fit.a, std::log(16.0f), 1e-4f);
    }
  }
}

TEST(CycleAmplitudes, ExtrapolatedReflectionsStayOutOfTheFirstMap) {
  OwnedColumns cols(2, 3);
  cols.f_native = {4.0f, 9.0f, 1.0f};
  cols.e_native = {1.0f, 1.0f, 1.0f};
  cols.sqrt_eps = {1.0f, 1.0f, 1.0f};
  // Cycle 1 without the last flag: the extrapolated third entry gets flag 0 and amplitude 0, while
  // the measured ones take the square roots of 4 and 9.
  torqae::set_cycle_amplitudes(torqae::map_amplitude_columns(cols.view()), 1, false);
  EXPECT_EQ(cols.flags, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(cols.fa, (std::vector<float>{2.0f, 3.0f, 0.0f}));
  // Cycle 2 with the flag set: all three entries take part, with amplitudes equal to F.
  torqae::set_cycle_amplitudes(torqae::map_amplitude_columns(cols.view()), 2, true);
  EXPECT_EQ(cols.flags, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(cols.fa, (std::vector<float>{4.0f, 9.0f, 1.0f}));
}

TEST(ExtrapolatedReflections, WeightHalvedUntilTheLastCycle) {
  for (int cycle : {1, 3}) {
    OwnedColumns cols(1, 3);
    cols.work_phase = {10.0f, 123.0f, -999.0f};
    cols.map_b = {1.0f, 1.0f, 1.0f};
    cols.centric_phase = {-99.0f, -99.0f, -99.0f};
    // ln 4 with no slope gives an expected amplitude of sqrt(4) = 2 at every resolution.
    torqae::ExpectedAmplitudeFit flat{std::log(4.0f), 0.0f};  // F_exp = 2
    torqae::update_extrapolated(torqae::extrapolated_columns(cols.view()), flat, cycle, 3);
    // On cycle 1 of 3 the weight is halved. On cycle 3, the last, it is taken whole.
    float u = torqae::acentric_weight(2.0f) * (cycle < 3 ? 0.5f : 1.0f);
    EXPECT_NEAR(cols.fom[1], u, 1e-6f);
    EXPECT_EQ(cols.fa[1], cols.fom[1]);
    EXPECT_EQ(cols.phase[1], 123.0f);
    EXPECT_NEAR(cols.f_native[1], 2.0f, 1e-5f);
    // The sigma comes out as 0.3 times the expected amplitude of 2.
    EXPECT_NEAR(cols.sig_f[1], 0.6f, 1e-5f);
    EXPECT_EQ(cols.e_native[1], 1.0f);
    // Entry 2 has no modified phase (-999), so it keeps the no-phase mark and a weight of 0.
    EXPECT_EQ(cols.phase[2], -999.0f);
    EXPECT_EQ(cols.fom[2], 0.0f);
    // The measured reflection is not touched.
    EXPECT_EQ(cols.fom[0], 0.0f);
  }
}

TEST(PhaseCombination, RetainedPhasesCountWithTheirWeight) {
  for (float w : {0.0f, 0.2f}) {
    OwnedColumns cols(2, 2);
    cols.work_phase = {0.0f, -999.0f};
    cols.map_b = {0.0f, 1.0f};  // E_mod 0: no weight from the map
    cols.e_native = {1.0f, 1.0f};
    cols.centric_phase = {-99.0f, -99.0f};
    cols.phase = {-999.0f, 77.0f};
    cols.fom = {0.0f, 0.4f};
    cols.retained_phase = {90.0f, 0.0f};
    cols.retained_fom = {1.0f, 1.0f};
    // The map gives entry 0 no weight, so only the retained phase, scaled by the last argument,
    // can give it a phase.
    torqae::combine_phases(torqae::phase_combination_columns(cols.view()), flat_profile(0.5f), w);
    if (w == 0.0f) {
      EXPECT_EQ(cols.fom[0], 0.0f);
      EXPECT_EQ(cols.phase[0], -999.0f);
    } else {
      // The weight is the scale times the retained weight: 0.2 × 1 = 0.2, at the retained 90
      // degrees.
      EXPECT_NEAR(cols.fom[0], 0.2f, 1e-6f);
      EXPECT_NEAR(cols.phase[0], 90.0f, 1e-3f);
    }
    // A reflection without a modified phase keeps its phase and weight.
    EXPECT_EQ(cols.phase[1], 77.0f);
    EXPECT_EQ(cols.fom[1], 0.4f);
  }
}

TEST(PhaseCombination, NoPhaseMarksAreNeitherPhaseNorWeight) {
  OwnedColumns cols(2, 2);
  cols.work_phase = {0.0f, 0.0f};
  cols.map_b = {0.0f, 1.0f};
  cols.e_native = {1.0f, 1.0f};
  cols.centric_phase = {-99.0f, -99.0f};
  cols.retained_phase = {-999.0f, -999.0f};
  cols.retained_fom = {0.0f, 0.0f};
  // 0: no phase record (-99, -99) and no weight from the map: it has no phase to combine,
  //    where the marks would have made a full weight of |-99| at -99 degrees.
  // 1: a weight too small to keep its phase, left with the mark -999: only the map's phase
  //    at 0 degrees counts, which -999 (81 degrees) would have turned aside.
  cols.phase = {-99.0f, -999.0f};
  cols.fom = {-99.0f, 0.00005f};
  // The retained columns hold only marks and zero weights, so they add nothing here.
  torqae::combine_phases(torqae::phase_combination_columns(cols.view()), flat_profile(0.5f), 0.2f);
  EXPECT_EQ(cols.fom[0], 0.0f);
  EXPECT_EQ(cols.phase[0], -999.0f);
  // Entry 1 takes its weight from the map's E_mod of 1 under a correlation of 0.5.
  EXPECT_GT(cols.fom[1], 0.1f);
  EXPECT_EQ(cols.phase[1], 0.0f);
}

TEST(WeightCap, ReflectionsWithoutAWeightTakeNoPartAndKeepTheirMark) {
  OwnedColumns cols(3, 3);
  cols.s2 = {0.1f, 0.1f, 0.1f};
  cols.fom = {-99.0f, 0.6f, 0.6f};
  torqae::cap_weights_by_resolution(torqae::weight_columns(cols.view()), 2.0f);
  EXPECT_EQ(cols.fom[0], -99.0f);
  // The two weighted entries average 0.6, which is above 0.3, so each is halved to 0.3. The -99
  // entry stays out of that mean, or the mean would be negative.
  EXPECT_NEAR(cols.fom[1], 0.3f, 1e-6f);
  EXPECT_NEAR(cols.fom[2], 0.3f, 1e-6f);
  torqae::calibrate_weights(torqae::weight_columns(cols.view()), flat_profile(0.5f));
  EXPECT_EQ(cols.fom[0], -99.0f);
}

TEST(WeightCap, MeanAboveThreeTenthsIsScaledDown) {
  for (float mean : {0.2f, 0.6f}) {
    const int n = 100;
    OwnedColumns cols(n, n);
    for (int i = 0; i < n; ++i) {
      cols.s2[static_cast<size_t>(i)] = 0.25f * static_cast<float>(i) / n;
      // The weights alternate 0.1 below and above the mean, so the column mean is exactly `mean`.
      cols.fom[static_cast<size_t>(i)] = (i % 2 == 0) ? mean - 0.1f : mean + 0.1f;
    }
    torqae::cap_weights_by_resolution(torqae::weight_columns(cols.view()), 2.0f);
    float sum = 0;
    for (float w : cols.fom) sum += w;
    EXPECT_NEAR(sum / n, mean > 0.3f ? 0.3f : mean, 0.01f) << mean;
  }
}

TEST(PseudoFreeSet, AboutOneInTenAndTheSameEveryTime) {
  const int n = 5000;
  OwnedColumns cols(n, n + 2);
  for (auto& v : cols.f_native) v = 4.0f;
  for (auto& v : cols.e_native) v = 1.0f;
  // Entry n is the first of the two extrapolated entries. Its amplitude is set so we can check
  // that it survives.
  cols.fa[n] = 0.25f;
  torqae::select_pseudo_free_set(torqae::map_amplitude_columns(cols.view()), false);
  std::vector<int> first = cols.flags;
  int test = 0;
  // Flag -1 marks a test reflection. About 500 of the 5000 are expected, give or take 100.
  for (int i = 0; i < n; ++i) test += first[static_cast<size_t>(i)] == -1 ? 1 : 0;
  EXPECT_NEAR(test, n / 10, n / 50);
  EXPECT_EQ(first[n], 0);
  EXPECT_EQ(cols.fa[n], 0.25f);  // an extrapolated reflection keeps what the cycle left
  // A measured F of 4 with E = 1 gives an amplitude of 2, as in the first cycle of
  // set_cycle_amplitudes.
  EXPECT_EQ(cols.fa[0], 2.0f);
  torqae::select_pseudo_free_set(torqae::map_amplitude_columns(cols.view()), true);
  // The second call, with the last flag set, must pick exactly the same test set.
  EXPECT_EQ(cols.flags, first);
}

TEST(FinalWeights, NegativePseudoFreeCorrelationZeroesTheWeights) {
  OwnedColumns cols(2, 2);
  cols.fom = {0.5f, 0.5f};
  torqae::calibrate_weights(torqae::weight_columns(cols.view()), flat_profile(-0.2f));
  EXPECT_EQ(cols.fom[0], 0.0f);
  // A correlation of 0.3 still zeroes the weight.
  torqae::calibrate_weights(torqae::weight_columns(cols.view()), flat_profile(0.3f));
  EXPECT_EQ(cols.fom[1], 0.0f);
  cols.fom = {0.2f, 0.9f};
  torqae::calibrate_weights(torqae::weight_columns(cols.view()), flat_profile(0.5f));
  // At a correlation of 0.5, the weight is scaled by 0.5^1.1 / 0.3, about 1.555. So 0.2 becomes
  // about 0.311, and 0.9 would be about 1.40, which is capped at 1.
  EXPECT_NEAR(cols.fom[0], 0.2f * std::pow(0.5f, 1.1f) / 0.3f, 1e-6f);
  EXPECT_EQ(cols.fom[1], 1.0f);
}

}  // namespace
