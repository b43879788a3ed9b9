// Normalised signal, the difference signals, the MAD combination, FA and alpha.
#include "torqac/signal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "common/program_error.hpp"
#include "merged_set_fixture.hpp"

namespace torqac {
namespace {

// FA and alpha of a whole test set, through the view the run builds.
void form_fa(testing::OwnedSet& set, const SignalSettings& settings) {
  const MergedSetView view = set.view();
  form_fa_and_alpha(view, fa_alpha_view(view), settings);
}

using testing::OwnedSet;
using testing::Record;

// The experiment of the data sets given (with the RIP mode of a RIP or RIPA line).
Experiment experiment_of(int data_set_mask, int rip_mode = 0) { return form_experiment(data_set_mask, rip_mode).value(); }
const Experiment kSadRun = experiment_of(kMaskSadAlone);
const Experiment kSirRun = experiment_of(kMaskSir);
const Experiment kSirasRun = experiment_of(kMaskSiras);
const Experiment kRipRun = experiment_of(data_set_bit(kNat), 1);
const Experiment kRipasRun = experiment_of(data_set_bit(kNat), -1);
// HREM, PEAK and INFL.
const Experiment kMadRun = experiment_of(data_set_bit(kHrem) | data_set_bit(kPeak) | data_set_bit(kInfl));

TEST(NormaliseSignal, UnitSignalsAtOneResolution) {
  // All reflections at one resolution fall on the last grid point with weight 1; the mean
  // square of signal/amplitude is 1, so the normalised value is the soft limit of 1.
  const float signal[] = {1.0f, -1.0f, 0.00005f, 5.0f};
  const float s2[] = {0.1f, 0.1f, 0.1f, 0.1f};
  const float amplitude[] = {1.0f, 1.0f, 1.0f, -1.0f};
  float out[4] = {9, 9, 9, 9};
  float sigma[] = {0.5f, 0.5f, 0.5f, 0.5f};
  normalise_signal(4, signal, s2, amplitude, out, sigma);
  // r = 1, 1 and 2.5e-9 over three reflections: P = 3 / 2.
  const float g = std::sqrt(3.0f / 2.0f);
  const float e = std::pow(std::pow(g, -4.0f) + 1.0f / 256.0f, -0.25f);
  EXPECT_NEAR(out[0], e, 1e-6);
  EXPECT_NEAR(out[1], -e, 1e-6);
  EXPECT_EQ(out[2], 0.0f);            // below 0.0001: no value ...
  EXPECT_NEAR(sigma[2], 0.5f * g, 1e-6);  // ... but the sigma is still rescaled
  EXPECT_EQ(out[3], 0.0f);            // left out by its negative amplitude
  EXPECT_EQ(sigma[3], 0.5f);
}

TEST(NormaliseSignal, LargeSignalsApproachFourTimesTheAmplitude) {
  const int n = 200;
  std::vector<float> signal(n), s2(n, 0.1f), amplitude(n, 2.0f), out(n), sigma(n, 1.0f);
  for (int i = 0; i < n; ++i) signal[static_cast<size_t>(i)] = i % 2 ? 0.5f : -0.5f;
  signal[7] = 30.0f;
  signal[8] = -30.0f;
  sigma[9] = 0.0f;
  sigma[10] = -999.0f;
  normalise_signal(n, signal.data(), s2.data(), amplitude.data(), out.data(), sigma.data());
  for (float v : out) EXPECT_LE(std::fabs(v), 8.0f);
  EXPECT_GT(out[7], 7.9f);
  EXPECT_LT(out[8], -7.9f);
  EXPECT_EQ(out[9], 0.0f);
  EXPECT_EQ(out[10], 0.0f);
  EXPECT_EQ(sigma[10], -999.0f);
}

TEST(NormaliseSignal, EmptyAndAllExcludedInputsGiveZeros) {
  normalise_signal(0, nullptr, nullptr, nullptr, nullptr, nullptr);
  const float signal[] = {3.0f, -2.0f}, s2[] = {0.0f, 0.0f}, amplitude[] = {-1.0f, -1.0f};
  float out[2] = {1, 1}, sigma[2] = {1, 1};
  normalise_signal(2, signal, s2, amplitude, out, sigma);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
}

OwnedSet anomalous_set() {
  OwnedSet set;
  for (int i = 0; i < 40; ++i) {
    Record r;
    r.h = i;
    r.s_squared = 0.01f * static_cast<float>(i % 10 + 1);
    r.intensity = 1000;
    r.sigma_mean = 10;
    const bool kept = i % 4 != 3;
    r.f_plus = kept ? 30.0f + static_cast<float>(i % 3) - 1.0f : 0.0f;
    r.f_minus = kept ? 30.0f : 0.0f;
    r.sigma = kept ? 0.5f : -999.0f;
    r.epsilon_root = kept ? 1.0f : -1.0f;
    r.norm_factor = 1.0f;
    set.add(r);
  }
  return set;
}

TEST(AnomalousDifference, SignOfFPlusMinusFMinusAndRejectedPairs) {
  OwnedSet set = anomalous_set();
  form_anomalous_difference(set.view());
  for (size_t i = 0; i < set.size(); ++i) {
    const int d = static_cast<int>(i % 3) - 1;  // F+ - F-
    if (i % 4 == 3) {
      EXPECT_EQ(set.f_minus[i], 0.0f);
      EXPECT_EQ(set.sigma[i], -999.0f);
    } else if (d == 0) {
      EXPECT_EQ(set.f_minus[i], 0.0f);
    } else {
      EXPECT_EQ(set.f_minus[i] > 0.0f, d > 0) << i;
      EXPECT_GT(set.sigma[i], 0.0f);
    }
  }
}

// FA and alpha of every kind of experiment on a set with mixed signs.
struct FaCase {
  const char* name;
  int mask;
  float fa_weight;
};

OwnedSet signal_set() {
  OwnedSet set;
  const float xs[] = {0.8f, -1.3f, 0.0f, 2.0f, -0.4f, 0.0f};
  const float ys[] = {1.1f, -0.7f, 0.9f, -2.2f, 0.3f, 0.0f};
  for (int i = 0; i < 6; ++i) {
    Record r;
    r.h = i;
    r.s_squared = 0.05f;
    r.f_plus = xs[i];
    r.f_minus = ys[i];
    r.sigma = 0.3f;
    r.sigma_mean = 0.25f;
    r.epsilon_root = 1.0f;
    r.norm_factor = 1.0f;
    set.add(r);
  }
  return set;
}

TEST(FaAndAlpha, PhaseShiftsOfEachExperiment) {
  {
    SCOPED_TRACE("SAD: x is zero, alpha 90 or 270");
    OwnedSet set = signal_set();
    for (auto& x : set.f_plus) x = 0.0f;
    form_fa(set, SignalSettings{1.0f, 0.6f, 0.98f, kSadRun});
    for (size_t i = 0; i < set.size(); ++i) {
      if (set.epsilon_root[i] < 0) continue;
      EXPECT_EQ(set.alpha()[i], set.f_minus[i] > 0 ? 90 : 270) << i;
      EXPECT_NEAR(set.f_plus[i], std::fabs(set.f_minus[i]), 1e-6);
    }
    EXPECT_EQ(set.epsilon_root[5], -1.0f);  // no signal: no FA record
    EXPECT_EQ(set.alpha()[5], 0);
  }
  for (const Experiment& experiment : {kSirRun, kRipRun}) {
    SCOPED_TRACE(experiment.name());
    OwnedSet set = signal_set();
    set.sigma_mean[1] = 0.9f;
    form_fa(set, SignalSettings{1.0f, 0.6f, 0.98f, experiment});
    std::set<int> alphas;
    for (size_t i = 0; i < set.size(); ++i) {
      if (set.epsilon_root[i] > 0) alphas.insert(set.alpha()[i]);
      EXPECT_EQ(set.f_minus[i], 0.0f);
    }
    EXPECT_EQ(alphas, (std::set<int>{0, 180}));
    EXPECT_FLOAT_EQ(set.sigma[0], 0.25f);
    EXPECT_FLOAT_EQ(set.sigma[1], 0.463f);  // capped
    EXPECT_EQ(set.epsilon_root[2], -1.0f);  // x = 0
  }
  {
    SCOPED_TRACE("SIRAS, MAD and RIPAS: general alpha from both components");
    for (const Experiment& experiment : {kSirasRun, kMadRun, kRipasRun}) {
      OwnedSet set = signal_set();
      form_fa(set, SignalSettings{1.0f, 0.6f, 0.98f, experiment});
      EXPECT_EQ(set.alpha()[0], 54);   // atan2(1.1, 0.8) = 53.97
      EXPECT_EQ(set.alpha()[1], 208);  // atan2(-0.7, -1.3) = -151.7
      EXPECT_EQ(set.alpha()[3], 312);  // atan2(-2.2, 2.0) = -47.7
      EXPECT_EQ(set.alpha()[4], 143);  // atan2(0.3, -0.4) = 143.1
      EXPECT_NEAR(set.f_plus[0], std::sqrt(0.8f * 0.8f + 1.1f * 1.1f), 1e-6);
    }
  }
}

TEST(FaAndAlpha, SirasSubstitutesForMissingParts) {
  OwnedSet set;
  // 0: both parts missing; 1: no anomalous pair, acentric; 2: no anomalous pair, centric;
  // 3: no isomorphous difference.
  Record r;
  r.s_squared = 0.05f;
  r.norm_factor = 1.0f;
  r.h = 0, r.sigma = -999.0f, r.sigma_mean = -999.0f, r.epsilon_root = -1.0f, r.f_plus = 0, r.f_minus = 0;
  set.add(r);
  r.h = 1, r.sigma = -999.0f, r.sigma_mean = 0.3f, r.epsilon_root = -1.0f, r.f_plus = -1.2f;
  set.add(r);
  r.h = 2, r.norm_factor = 1.4142135f, r.f_plus = 1.2f;
  set.add(r);
  r.h = 3, r.norm_factor = 1.0f, r.sigma = 0.15f, r.sigma_mean = -999.0f, r.epsilon_root = 1.0f, r.f_plus = 0,
  r.f_minus = -0.5f;
  set.add(r);
  OwnedSet smad = set;
  form_fa(set, SignalSettings{1.0f, 0.6f, 0.98f, kSirasRun});
  EXPECT_EQ(set.epsilon_root[0], -1.0f);
  EXPECT_EQ(set.sigma[0], 0.0f);
  // Acentric without anomalous data: y = 0.886 with phase weight 0, so alpha from x alone.
  EXPECT_NEAR(set.f_plus[1], std::sqrt(1.2f * 1.2f + 0.886f * 0.886f), 1e-6);
  EXPECT_EQ(set.alpha()[1], 180);
  EXPECT_NEAR(set.sigma[1], std::sqrt(0.2146f * 0.2146f * 2.0f), 1e-6);
  // Centric: y = 0, alpha 0 or 180.
  EXPECT_NEAR(set.f_plus[2], 1.2f, 1e-6);
  EXPECT_EQ(set.alpha()[2], 0);
  // No isomorphous difference: x = 0.886 with weight 0, alpha from y alone.
  EXPECT_EQ(set.alpha()[3], 270);
  EXPECT_NEAR(set.sigma[3], std::sqrt(0.15f * 0.15f + 0.2146f * 0.2146f), 1e-6);

  // From the anomalous signal alone no value is invented for a missing anomalous pair.
  form_fa(smad, SignalSettings{0.0f, 0.6f, 0.98f, kSirasRun});
  EXPECT_EQ(smad.epsilon_root[1], -1.0f);
  EXPECT_EQ(smad.epsilon_root[2], -1.0f);
  EXPECT_EQ(smad.epsilon_root[3], 1.0f);
  EXPECT_NEAR(smad.f_plus[3], 0.5f, 1e-6);
}

TEST(FaAndAlpha, SmadKeepsOnlyTheAnomalousSignal) {
  for (const Experiment& experiment : {kSirRun, kMadRun}) {
    OwnedSet set = signal_set();
    form_fa(set, SignalSettings{0.0f, 0.6f, 0.98f, experiment});
    for (size_t i = 0; i < set.size(); ++i) {
      if (experiment.kind == ExperimentKind::kSir) {
        EXPECT_EQ(set.epsilon_root[i], -1.0f) << "a SIR run with SMAD has no FA at all";
      } else if (set.epsilon_root[i] > 0) {
        EXPECT_NEAR(set.f_plus[i], std::fabs(set.f_minus[i]), 1e-6);
        EXPECT_TRUE(set.alpha()[i] == 90 || set.alpha()[i] == 270);
      }
    }
  }
}

TEST(FaAndAlpha, EmptySetAndPhaseShiftRange) {
  OwnedSet empty;
  form_fa(empty, SignalSettings{});
  EXPECT_EQ(empty.size(), 0u);
  // Just below -0.5 degrees the rounding would give -1; the shift stays within 0..359.
  for (float y : {-0.0087265f, -0.00872665f, -0.0087268f, 0.0f, -1e-9f}) {
    const int alpha = phase_shift_degrees(y, 1.0f);
    EXPECT_GE(alpha, 0);
    EXPECT_LE(alpha, 359);
  }
  EXPECT_EQ(phase_shift_degrees(0.0f, -1.0f), 180);
  EXPECT_EQ(phase_shift_degrees(-1.0f, 0.0f), 270);
}

TEST(IsomorphousDifference, PairsSumsAndMissingPartners) {
  OwnedSet native, derivative;
  Record r;
  r.s_squared = 0.02f;  // d 7.07: shell 2 with the limits below
  r.epsilon_root = 1.0f;
  r.norm_factor = 1.0f;
  for (int h = 0; h < 6; ++h) {
    r.h = h;
    r.intensity = 400.0f + 10.0f * static_cast<float>(h);
    r.sigma_mean = 20.0f;
    native.add(r);
  }
  for (int h : {1, 2, 3, 7}) {
    r.h = h;
    r.intensity = h == 3 ? 5.0f : 484.0f;  // 3 is weaker than its sigma
    r.sigma_mean = 20.0f;
    derivative.add(r);
  }
  ShellSums stats;
  stats.start({8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f}, 2.0f);
  for (bool rip : {false, true}) {
    OwnedSet der = derivative;
    stats.start(stats.limit, stats.d_min);
    form_isomorphous_difference(native.view(), der.view(), SignalSettings{1.0f, 0.6f, 1.0f, rip ? kRipRun : kSirRun},
                                stats);
    // h = 1: F_der 22, F_ref sqrt(410) = 20.248; the difference is positive, reversed for RIP.
    EXPECT_NEAR(der.intensity[0], (rip ? -1.0f : 1.0f) * (22.0f - std::sqrt(410.0f)), 1e-4);
    EXPECT_EQ(der.f_plus[0] > 0.0f, !rip);
    EXPECT_EQ(der.sigma_mean[2], -999.0f);  // weak
    EXPECT_EQ(der.sigma_mean[3], -999.0f);  // no native partner
    EXPECT_EQ(der.f_plus[3], 0.0f);
    EXPECT_LT(der.norm_factor[3], 0.0f);
    EXPECT_EQ(stats.iso_count[1], 2.0f);
    EXPECT_NEAR(stats.iso_difference[1], std::fabs(410.0f - 484.0f) + std::fabs(420.0f - 484.0f), 1e-3);
    EXPECT_NEAR(stats.iso_reference[1], 830.0f, 1e-3);
  }
}

TEST(MadCombination, WeightsDispersiveRemoteAndPairSums) {
  // Three reflections measured at HREM (6), PEAK (7) and INFL (8):
  // 0: all three strong; 1: only PEAK and INFL strong (PEAK becomes the remote);
  // 2: a single record (no dispersive difference).
  OwnedSet all;
  auto add = [&](int h, int set, float i, float y, bool kept) {
    Record r;
    r.h = h;
    r.set_flag = set;
    r.s_squared = 0.04f;
    r.intensity = i;
    r.sigma_mean = 10.0f;
    r.f_minus = y;
    r.sigma = kept ? 0.5f : -999.0f;
    r.epsilon_root = kept ? 1.0f : -1.0f;
    all.add(r);
  };
  add(0, 6, 400.0f, 0.2f, true);
  add(0, 7, 441.0f, 1.0f, true);
  add(0, 8, 361.0f, 0.6f, true);
  add(1, 6, 5.0f, 0.0f, false);
  add(1, 7, 484.0f, -1.0f, true);
  add(1, 8, 400.0f, -0.5f, true);
  add(2, 7, 900.0f, 0.4f, true);
  std::vector<int> order{0, 1, 2, 3, 4, 5, 6};
  OwnedSet out(10);
  ShellSums stats;
  stats.start({8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f}, 2.0f);
  const SignalSettings settings{1.0f, 0.6f, 0.98f, kMadRun};
  const size_t n = combine_mad_data(all.view(), order, out.view(), settings, stats);
  ASSERT_EQ(n, 3u);
  // Dispersive differences: 0: remote HREM 20 against 0.6 PEAK 21 and INFL 19 -> positive
  // (20 - (0.6*21 + 19)/1.6 = 0.25); 1: PEAK 22 against INFL 20 -> positive; 2: none.
  // Every group has a kept anomalous difference: the final flag is +1 throughout.
  EXPECT_EQ(out.epsilon_root[0], 1.0f);
  EXPECT_EQ(out.epsilon_root[2], 1.0f);
  EXPECT_GT(out.f_plus[0], 0.0f);
  EXPECT_GT(out.f_plus[1], 0.0f);
  EXPECT_EQ(out.f_plus[2], 0.0f);
  // Weighted anomalous differences: (0.5*0.2 + 1.0 + 0.6*0.6) / 2.1 > 0; (-1 - 0.3) / 1.6 < 0.
  EXPECT_GT(out.f_minus[0], 0.0f);
  EXPECT_LT(out.f_minus[1], 0.0f);
  EXPECT_GT(out.f_minus[2], 0.0f);
  EXPECT_NEAR(out.intensity[0], (400.0f + 441.0f + 361.0f) / 3.0f, 1e-3);
  EXPECT_NEAR(out.sigma_mean[0], 10.0f / std::sqrt(3.0f), 1e-4);
  // Pair sums in shell 3 (d = 5.0 is not above L3 = 5.0, so shell 4): HREM/PEAK 1 pair,
  // HREM/INFL 1, PEAK/INFL 2.
  const size_t shell = 3;
  EXPECT_EQ(stats.mad_pairs[static_cast<size_t>(mad_pair_index(6, 7))][shell].n, 1.0f);
  EXPECT_EQ(stats.mad_pairs[static_cast<size_t>(mad_pair_index(6, 8))][shell].n, 1.0f);
  const PairSums& peak_infl = stats.mad_pairs[static_cast<size_t>(mad_pair_index(7, 8))][shell];
  EXPECT_EQ(peak_infl.n, 2.0f);
  EXPECT_NEAR(peak_infl.y1y2, 1.0f * 0.6f + 1.0f * 0.5f, 1e-6);

  // No room for the combined records: the storage message.
  OwnedSet small(2);
  stats.start(stats.limit, stats.d_min);
  EXPECT_THROW(combine_mad_data(all.view(), order, small.view(), settings, stats), torqa::ProgramError);
}

TEST(MadCombination, RipasWeightsTheAfterData) {
  OwnedSet all;
  auto add = [&](int set, float y) {
    Record r;
    r.set_flag = set;
    r.s_squared = 0.04f;
    r.intensity = 400.0f;
    r.sigma_mean = 10.0f;
    r.f_minus = y;
    r.sigma = 0.5f;
    r.epsilon_root = 1.0f;
    all.add(r);
  };
  add(6, 1.0f);  // native, 'before'
  add(8, 0.0f);  // 'after'
  add(6, 0.0f);
  add(8, 1.0f);
  all.index_h = {0, 0, 1, 1};
  std::vector<int> order{0, 1, 2, 3};
  OwnedSet out(2);
  ShellSums stats;
  stats.start({8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f}, 2.0f);
  ASSERT_EQ(combine_mad_data(all.view(), order, out.view(), SignalSettings{1.0f, 0.6f, 0.98f, kRipasRun}, stats), 2u);
  // Before the final normalisation the combined values were 0.4 and 0.6; the common factor
  // keeps their ratio.
  EXPECT_NEAR(out.f_minus[0] / out.f_minus[1], 0.4f / 0.6f, 3e-3);
}

}  // namespace
}  // namespace torqac
