// Normalised signal, FA and alpha - anomalous, isomorphous and dispersive differences and their combination.
#include "torqac/signal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/angle_units.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"

namespace torqac {

namespace {

// Bins 0..19 take a reflection's share and its neighbour bin + 1 takes the rest, so point 20 is
// reached only through that neighbour.
constexpr int kGridPoints = 21;
// A negative sigma, so normalise_signal skips the reflection and gives it an output of 0.
constexpr float kMissingSigma = -999.0f;

}  // namespace

// Works in two passes: the first spreads (signal/amplitude)^2 over the grid with linear weights,
// the second interpolates the reciprocal root mean square g at each reflection and scales by it.
// For example, a grid point whose ratios have a mean square of 0.25 gets inverse = 4 and g = 2.
void normalise_signal(int count, const float* signal, const float* s_squared, const float* amplitude,
                      float* normalised, float* sigma) {
  // Nothing is written for an empty input; the output arrays keep their contents.
  if (count <= 0) return;
  float smax = 0.0f;
  for (int i = 0; i < count; ++i) smax = std::max(smax, s_squared[i]);
  // The floor keeps t finite when every s^2 is zero.
  smax = std::max(smax, 0.0001f);

  std::array<float, kGridPoints> weight{}, mean_square{};
  auto grid_position = [&](int i, int& bin, float& fraction) {
    // t runs from 0 to 20. At s^2 = smax, t = 20 gives bin 19 with fraction 1, so all of the
    // weight goes to point 20. At s^2 = 0.3 smax, t = 6 gives bin 6 with fraction 0.
    const float t = s_squared[i] * 20.0f / smax;
    bin = std::min(torqa::int_trunc(t), 19);
    bin = std::max(bin, 0);
    fraction = t - static_cast<float>(bin);
  };
  for (int i = 0; i < count; ++i) {
    // The negated test also leaves out a NaN amplitude.
    if (!(amplitude[i] >= 0.0f)) continue;
    int b;
    float f;
    grid_position(i, b, f);
    const float ratio = signal[i] / amplitude[i];
    const float r = ratio * ratio;
    weight[static_cast<size_t>(b)] += 1.0f - f;
    weight[static_cast<size_t>(b + 1)] += f;
    mean_square[static_cast<size_t>(b)] += (1.0f - f) * r;
    mean_square[static_cast<size_t>(b + 1)] += f * r;
  }
  std::array<float, kGridPoints> inverse{};
  for (size_t k = 0; k < kGridPoints; ++k) {
    // An empty grid point then gets inverse 0 instead of 0/0.
    const float r = mean_square[k] > 0.0001f ? mean_square[k] : 0.0001f;
    inverse[k] = weight[k] / r;
  }
  constexpr float kLimit = 1.0f / 256.0f;  // 4^-4: the normalised value approaches 4
  for (int i = 0; i < count; ++i) {
    normalised[i] = 0.0f;
    // A left-out reflection keeps its sigma unchanged.
    if (amplitude[i] < 0.0f || sigma[i] < 0.0f) continue;
    int b;
    float f;
    grid_position(i, b, f);
    const float g = std::sqrt((1.0f - f) * inverse[static_cast<size_t>(b)] + f * inverse[static_cast<size_t>(b + 1)]);
    // A zero sigma stays zero, and the output stays 0.
    if (sigma[i] == 0.0f) continue;
    sigma[i] *= g;
    if (std::fabs(signal[i]) < 0.0001f) continue;
    const float x = std::max(std::fabs(g * signal[i] / amplitude[i]), 0.01f);
    // e = (x^-4 + 4^-4)^-1/4 follows x for small x and levels off at 4. For example, x = 2 gives
    // (0.0625 + 0.0039)^-0.25 ≈ 1.97.
    const float e = std::pow(std::pow(x, -4.0f) + kLimit, -0.25f);
    // The magnitude comes from the amplitude and the sign from the signal.
    normalised[i] = std::copysign(std::fabs(amplitude[i] * e), signal[i]);
  }
}

void form_anomalous_difference(MergedSetView set) {
  const size_t n = set.size();
  // f_plus keeps the raw F+ - F- difference, and that difference is what gets normalised into
  // f_minus.
  for (size_t i = 0; i < n; ++i) {
    if (set.epsilon_root[i] >= 0.0f) set.f_plus[i] -= set.f_minus[i];
  }
  // epsilon_root serves as the amplitude, so a pair with a negative epsilon_root gives 0 in
  // f_minus.
  normalise_signal(static_cast<int>(n), set.f_plus.data(), set.s_squared.data(), set.epsilon_root.data(),
                   set.f_minus.data(), set.sigma.data());
}

void form_isomorphous_difference(const MergedSetView& reference, MergedSetView derivative,
                                 const SignalSettings& settings, ShellSums& stats) {
  const size_t n = derivative.size();
  // The sigmas of the merged derivative intensities decide which pairs are strong; the field
  // then takes the sigma of the difference, and a reflection without a native partner (or
  // without a strong pair) keeps the mark of a missing value.
  std::vector<float> sigma_derivative(derivative.sigma_mean.begin(), derivative.sigma_mean.end());
  // Every derivative record starts as missing: its norm_factor is made negative so that
  // normalise_signal skips it. Only a pair that passes the test below gets a positive norm_factor
  // back.
  for (size_t j = 0; j < n; ++j) {
    derivative.f_plus[j] = 0.0f;
    derivative.norm_factor[j] = -std::fabs(derivative.norm_factor[j]);
    derivative.sigma_mean[j] = kMissingSigma;
  }
  const float d = settings.dsca_factor;
  for_each_common_reflection(reference, derivative, [&](size_t i, size_t j) {
    const float i_der = derivative.intensity[j], sigma_der = sigma_derivative[j];
    const float i_ref = reference.intensity[i], sigma_ref = reference.sigma_mean[i];
    // Both intensities must be at least their sigma; the negated comparisons also reject NaN.
    if (!(i_der >= sigma_der) || !(i_ref >= sigma_ref)) return;
    const float f_der = d * std::sqrt(std::max(i_der, 0.0f));
    const float f_ref = std::sqrt(std::max(i_ref, 0.0f));
    // This is the rise of the scaled amplitude when the intensity grows by sigma. For example, I =
    // 100 with sigma = 4 and d = 0.98 gives sqrt(96.04 + 3.84) - 9.8 ≈ 0.19.
    const float sigma_f_der = std::sqrt(f_der * f_der + d * d * sigma_der) - f_der;
    const float sigma_f_ref = std::sqrt(i_ref + sigma_ref) - f_ref;
    // The two amplitude sigmas add in quadrature.
    const float sigma_d = std::sqrt(sigma_f_der * sigma_f_der + sigma_f_ref * sigma_f_ref);
    derivative.sigma_mean[j] = sigma_d;
    // Radiation damage compares the data before (the reference) with those after.
    const float difference = settings.experiment.is_radiation_damage() ? f_ref - f_der : f_der - f_ref;
    derivative.intensity[j] = difference;
    derivative.norm_factor[j] = std::fabs(derivative.norm_factor[j]);
    // The shell is chosen by the limits already held in stats.
    const size_t s = static_cast<size_t>(shell_of(stats, derivative.s_squared[j]));
    stats.iso_count[s] += 1.0f;
    if (sigma_d > 0.0f) stats.iso_ratio[s] += std::fabs(difference / sigma_d);
    // Each intensity difference is taken against the scaled derivative amplitude squared, f_der^2
    // = d^2 I_der.
    stats.iso_difference[s] += std::fabs(i_ref - f_der * f_der);
    stats.iso_reference[s] += i_ref;
  });
  // Reflections without a partner have a negative amplitude, so they get 0 in f_plus and keep
  // kMissingSigma in sigma_mean.
  normalise_signal(static_cast<int>(n), derivative.intensity.data(), derivative.s_squared.data(),
                   derivative.norm_factor.data(), derivative.f_plus.data(), derivative.sigma_mean.data());
}

namespace {

// Weight of a data set in the combined anomalous signal. RIPAS weighs its 'before' data (read
// as HREM) by 1 - RIPW and its 'after' data (read as INFL) by RIPW.
float anomalous_weight(int set, const SignalSettings& settings) {
  if (settings.experiment.is_radiation_damage()) {
    // RIPAS weights override the fixed MAD weights only for HREM and INFL; every other set falls
    // through to the switch.
    if (set == kHrem) return 1.0f - settings.ripw_weight;
    if (set == kInfl) return settings.ripw_weight;
  }
  switch (set) {
    case kHrem: return 0.5f;
    case kPeak: return 1.0f;
    case kInfl: return 0.6f;
    // LREM and any other set have weight 0. Such a set still counts in the pair sums, but it adds
    // nothing to the combined anomalous signal.
    default: return 0.0f;
  }
}

}  // namespace

std::size_t combine_mad_data(const MergedSetView& all, std::span<const int> order, MergedSetView out,
                             const SignalSettings& settings, ShellSums& stats) {
  const size_t total = order.size();
  size_t written = 0;
  size_t start = 0;
  // Each loop turn takes one run of order entries with equal h, k and l and writes one output
  // record for it.
  while (start < total) {
    const size_t p0 = static_cast<size_t>(order[start]);
    size_t end = start + 1;
    while (end < total) {
      const size_t p = static_cast<size_t>(order[end]);
      if (all.index_h[p] != all.index_h[p0] || all.index_k[p] != all.index_k[p0] ||
          all.index_l[p] != all.index_l[p0]) {
        break;
      }
      ++end;
    }
    // The whole group is placed in the shell of its first record's s^2.
    const size_t shell = static_cast<size_t>(shell_of(stats, all.s_squared[p0]));

    float sum_w = 0, sum_wy = 0, sum_a = 0;
    int strong = 0, strong_low = 0;
    for (size_t a = start; a < end; ++a) {
      const size_t j = static_cast<size_t>(order[a]);
      const int set_j = all.set_flag[j];
      if (all.epsilon_root[j] >= 0.0f) {
        const float y_j = all.f_minus[j];
        // Each earlier valid record of the group is paired with this one. Pairs that
        // mad_pair_index rejects (negative index) are skipped.
        for (size_t b = start; b < a; ++b) {
          const size_t m = static_cast<size_t>(order[b]);
          if (!(all.epsilon_root[m] >= 0.0f)) continue;
          const int pair = mad_pair_index(all.set_flag[m], set_j);
          if (pair < 0) continue;
          const float y_m = all.f_minus[m];
          PairSums& sums = stats.mad_pairs[static_cast<size_t>(pair)][shell];
          sums.n += 1.0f;
          sums.y1 += y_m;
          sums.y2 += y_j;
          sums.y1y1 += y_m * y_m;
          sums.y2y2 += y_j * y_j;
          sums.y1y2 += y_m * y_j;
        }
        const float w = anomalous_weight(set_j, settings);
        sum_w += w;
        sum_wy += w * y_j;
      }
      // Inverse-variance combination: two sigmas of 0.5 give sum_a = 8 and a combined sigma of
      // about 0.354.
      sum_a += 1.0f / (all.sigma[j] * all.sigma[j]);
      if (all.intensity[j] >= all.sigma_mean[j]) {
        ++strong;
        // strong_low counts the strong records of sets below kPeak.
        if (set_j < kPeak) ++strong_low;
      }
    }

    // The dispersive difference: remote (or, without a strong remote, peak) minus the
    // wavelengths nearer the edge.
    float sum_i = 0, sum_b = 0, count = 0, sum_v = 0, sum_vf = 0, sum_u = 0, sum_uf = 0;
    // The dispersive difference needs at least two strong records, at least one of them at kPeak
    // or above.
    const bool dispersive = strong_low < strong && strong >= 2;
    for (size_t a = start; a < end; ++a) {
      const size_t j = static_cast<size_t>(order[a]);
      const int set_j = all.set_flag[j];
      sum_i += all.intensity[j];
      sum_b += 1.0f / (all.sigma_mean[j] * all.sigma_mean[j]);
      count += 1.0f;
      if (dispersive && all.intensity[j] >= all.sigma_mean[j]) {
        const float f = std::sqrt(all.intensity[j]);
        float v = 0.0f;
        // Sets below kPeak form the v side. The peak joins the v side only when no remote is
        // strong. All other strong records form the u side, with weight 1 for INFL and 0.6
        // otherwise. For example, strong LREM and INFL records give f(LREM) - f(INFL).
        if (set_j < kPeak || (set_j == kPeak && strong_low == 0)) v = 1.0f;
        sum_v += v;
        sum_vf += v * f;
        if (v == 0.0f) {
          const float u = set_j == kInfl ? 1.0f : 0.6f;
          sum_u += u;
          sum_uf += u * f;
        }
      }
    }

    // The group is already summed at this point, but nothing is written when out is full.
    if (written >= out.size()) torqa::fail(kStorageMessage);
    // The index, s^2 and norm factor are taken from the group's last record.
    const size_t last = static_cast<size_t>(order[end - 1]);
    const size_t o = written++;
    out.set_flag[o] = all.set_flag[last];
    out.index_h[o] = all.index_h[last];
    out.index_k[o] = all.index_k[last];
    out.index_l[o] = all.index_l[last];
    out.s_squared[o] = all.s_squared[last];
    out.norm_factor[o] = all.norm_factor[last];
    out.intensity[o] = sum_i / count;
    out.sigma_mean[o] = std::sqrt(1.0f / sum_b);
    out.sigma[o] = std::sqrt(1.0f / sum_a);
    out.half_plus_a[o] = out.half_minus_a[o] = out.half_plus_b[o] = out.half_minus_b[o] = -9.0e9f;
    // Each side needs a weight of at least 0.01, otherwise the difference is marked invalid with
    // epsilon_root = -1.
    if (std::min(sum_v, sum_u) >= 0.01f) {
      out.f_plus[o] = sum_vf / sum_v - sum_uf / sum_u;
      out.epsilon_root[o] = 1.0f;
    } else {
      out.f_plus[o] = 0.0f;
      out.epsilon_root[o] = -1.0f;
    }
    if (sum_w >= 0.01f) {
      out.f_minus[o] = sum_wy / sum_w;
      // This flag becomes the amplitude of the anomalous normalisation further down.
      out.anomalous_defined()[o] = 1;
    } else {
      out.f_minus[o] = 0.0f;
      out.anomalous_defined()[o] = -1;
    }
    start = end;
  }

  const int n = static_cast<int>(written);
  MergedSetView combined = out.slice(0, written);
  // The dispersive differences have no sigma of their own at this point; a unit sigma lets
  // every valid difference through and is not used afterwards.
  std::vector<float> normalised(written), unit_sigma(written, 1.0f);
  // epsilon_root is ±1 here, so the ratio that gets normalised is the difference itself.
  normalise_signal(n, combined.f_plus.data(), combined.s_squared.data(), combined.epsilon_root.data(),
                   normalised.data(), unit_sigma.data());
  for (size_t i = 0; i < written; ++i) {
    // Invalid records keep their 0.
    if (combined.epsilon_root[i] > 0.0f) combined.f_plus[i] = normalised[i];
  }
  for (size_t i = 0; i < written; ++i) combined.epsilon_root[i] = static_cast<float>(combined.anomalous_defined()[i]);
  // The sigma of each combined record is rescaled in place by the same grid factor.
  normalise_signal(n, combined.f_minus.data(), combined.s_squared.data(), combined.epsilon_root.data(),
                   normalised.data(), combined.sigma.data());
  for (size_t i = 0; i < written; ++i) {
    if (combined.epsilon_root[i] > 0.0f) combined.f_minus[i] = normalised[i];
  }
  return written;
}

int phase_shift_degrees(float y_weighted, float x_weighted) {
  const float degrees = std::atan2(y_weighted, x_weighted) * torqa::kDegreesPerRadianSevenFigures;
  // Adding 720.5 makes the fmod argument positive. For example, -90 degrees gives 630.5, then
  // 270.5 after fmod, then 270 after subtracting 0.5.
  int alpha = torqa::nint(std::fmod(degrees + 720.5f, 360.0f) - 0.5f);
  // Rounding near -0.5 degrees can land just outside 0..359.
  if (alpha < 0) alpha += 360;
  if (alpha >= 360) alpha -= 360;
  return alpha;
}

void form_fa_and_alpha(MergedSetView set, const FaAlphaView& fa, const SignalSettings& settings) {
  const float c = settings.fa_weight;
  const size_t n = set.size();
  for (size_t i = 0; i < n; ++i) {
    float wx = 1.0f, wy = 1.0f;
    switch (settings.experiment.kind) {
      case ExperimentKind::kSir:
      case ExperimentKind::kRip:
        // The isomorphous (or radiation-damage) difference alone.
        set.sigma[i] = std::min(set.sigma_mean[i], 0.463f);
        set.f_minus[i] = 0.0f;
        break;
      case ExperimentKind::kSiras: {
        // The isomorphous difference with the derivative's anomalous one.
        float sa = set.sigma[i], si = set.sigma_mean[i];
        // With neither difference present, the record is left with no signal.
        if (sa <= 0.0f && si < 0.0f) {
          set.f_minus[i] = 0.0f;
          set.sigma[i] = 0.0f;
        } else {
          if (sa <= 0.0f) {
            // A reflection counts as acentric when norm_factor and |epsilon_root| agree to within
            // 0.1.
            const bool acentric = std::fabs(set.norm_factor[i] - std::fabs(set.epsilon_root[i])) <= 0.1f;
            // An acentric reflection without anomalous data is given the expected size of a
            // normalised difference with no phase information; with FA from the anomalous
            // signal alone that would invent a signal, so it is left out then.
            if (acentric && c != 0.0f) {
              set.f_minus[i] = 0.886f;
              sa = 0.463f;
              wy = 0.0f;
            } else {
              set.f_minus[i] = 0.0f;
              sa = 0.0f;
            }
          }
          // A missing isomorphous difference is replaced in the same way, and wx = 0 keeps it out
          // of the phase.
          if (si <= 0.0f) {
            set.f_plus[i] = 0.886f;
            si = 0.463f;
            set.sigma_mean[i] = si;
            wx = 0.0f;
          }
          // Each sigma is capped at 0.2146 before the two are combined.
          const float ma = std::min(sa, 0.2146f), mi = std::min(si, 0.2146f);
          set.sigma[i] = std::sqrt(ma * ma + c * mi * mi);
        }
        break;
      }
      case ExperimentKind::kSad:
      case ExperimentKind::kMad:
      case ExperimentKind::kRipas:
        // The normalised differences as formed: y alone for SAD, x and y combined for MAD and RIPAS.
        break;
    }
    // The two half-set fields are reused here to keep the phase weights of each record.
    set.half_plus_a[i] = wx;
    set.half_minus_a[i] = wy;
    const float x = set.f_plus[i], y = set.f_minus[i];
    // For example, c = 1 with x = 1.2 and y = 0.5 gives 1.3. With c = 0, only y counts.
    const float amplitude = std::sqrt(c * x * x + y * y);
    // A tiny or non-finite FA, or a non-finite sig(FA), marks the record with -1 and gives it
    // alpha 0.
    if (amplitude >= 0.0001f && std::isfinite(amplitude) && std::isfinite(fa.sigma_fa[i])) {
      fa.record_flag[i] = 1.0f;
      // A zero weight drops a substituted component from the phase, although that component still
      // adds to FA.
      fa.alpha[i] = phase_shift_degrees(y * wy, c * x * wx);
    } else {
      fa.record_flag[i] = -1.0f;
      fa.alpha[i] = 0;
    }
    fa.fa[i] = amplitude;
  }
}

}  // namespace torqac
