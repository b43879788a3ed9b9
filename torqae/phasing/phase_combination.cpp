// Phase combination and the pseudo-free test - the arithmetic of the density-modification cycles around each map pass.
#include "torqae/phasing/phase_combination.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/angle_units.hpp"
#include "common/linear_congruential.hpp"
#include "common/numeric.hpp"
#include "torqae/phasing/weight_functions.hpp"

namespace torqae {

namespace {
// The points sit at x = 0..10 with x = 10 d_min^2 s2, so point 10 falls at s2 = 1/d_min^2.
constexpr int kResolutionPoints = 11;
// The pseudo-free reflections: those whose draw falls in the lowest tenth of the generator's range.
constexpr torqa::LinearCongruentialGenerator kPseudoFreeGenerator{714025, 1366, 150889};
constexpr std::int32_t kPseudoFreeLimit = 71403;

// The resolution point below x = 10 d_min^2 s2 and the fraction towards the next one.
struct PointShare {
  size_t j;
  float f;
};

// Clamping j to 9 keeps j + 1 within the 11 points. Example: x = 3.7 gives j = 3 and f = 0.7, so
// 0.3 of the share goes to point 3 and 0.7 to point 4.
PointShare point_share(float point_scale, float s2) {
  float x = point_scale * s2;
  int j = std::clamp(torqa::int_trunc(x), 0, 9);
  return {static_cast<size_t>(j), x - static_cast<float>(j)};
}
}  // namespace

AmplitudeFitColumns amplitude_fit_columns(const PhasingColumns& c) {
  return {c.n_measured, c.s2, c.f_native, c.e_native, c.sqrt_eps};
}

// Accumulates interpolated means of q = (F/E)^2/sqrt_eps, then fits ln(mean) against tj = j/scale,
// which is the s2 at point j. Example: with d_min = 2, scale = 40 and point 5 lies at s2 = 0.125.
ExpectedAmplitudeFit fit_expected_amplitudes(const AmplitudeFitColumns& c, float d_min) {
  std::array<float, kResolutionPoints> w{}, s{};
  float scale = 10.0f * d_min * d_min;
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    PointShare p = point_share(scale, c.s2[r]);
    // The floor on E avoids division by zero for a zero E.
    float ratio = c.f_native[r] / std::max(c.e_native[r], 0.0001f);
    float q = ratio * ratio / c.sqrt_eps[r];
    w[p.j] += 1.0f - p.f;
    w[p.j + 1] += p.f;
    s[p.j] += (1.0f - p.f) * q;
    s[p.j + 1] += p.f * q;
  }
  // A point without reflections has no mean to take the logarithm of: it stays out.
  float n = 0, st = 0, stt = 0, sy = 0, sty = 0, sum_t = 0;
  // Only the inner points 1 to 9 enter the fit.
  for (size_t j = 1; j <= 9; ++j) {
    // The 0.01 floor only guards this division; a point lighter than that is skipped on the next
    // line anyway.
    float t = s[j] / std::max(w[j], 0.01f);
    if (w[j] < 0.01f || t <= 0.0f) continue;
    float tj = static_cast<float>(j) / scale;
    float y = std::log(t);
    n += 1.0f;
    st += tj;
    stt += tj * tj;
    sy += y;
    sty += tj * y;
    sum_t += t;
  }
  ExpectedAmplitudeFit fit;
  float det = n * stt - st * st;
  // det is zero only when every tj is equal. With one usable point, b stays 0 and a is ln of that
  // point's mean. With none, a = b = 0, so expected_amplitude returns sqrt_eps.
  if (n >= 2.0f && det != 0.0f) {
    fit.a = (stt * sy - st * sty) / det;
    fit.b = (n * sty - st * sy) / det;
  } else if (n >= 1.0f) {
    fit.a = std::log(sum_t / n);
  }
  return fit;
}

float expected_amplitude(const ExpectedAmplitudeFit& fit, float s2, float sqrt_eps) {
  // Below s2 = 0.04 the line is not followed: s2 is held at 0.04.
  return std::sqrt(std::exp(fit.a + fit.b * std::max(s2, 0.04f))) * sqrt_eps;
}

float map_amplitude(float f_native, float e_native, float sqrt_eps, bool no_sharpening) {
  if (no_sharpening) return f_native;
  // Example: F = 50, E = 2, sqrt_eps = 1 gives sqrt(100) = 10.
  return std::sqrt(f_native * e_native * sqrt_eps);
}

MapAmplitudeColumns map_amplitude_columns(const PhasingColumns& c) {
  return {c.n_measured, c.n_total, c.f_native, c.e_native, c.sqrt_eps, c.flags, c.fa};
}

void set_cycle_amplitudes(const MapAmplitudeColumns& c, int cycle, bool no_sharpening) {
  for (int i = 0; i < c.n_total; ++i) {
    size_t r = static_cast<size_t>(i);
    // Only in cycle 1 are the extrapolated reflections left out. From cycle 2 on they carry the
    // phases that update_extrapolated gave them.
    if (cycle == 1 && i >= c.n_measured) {
      c.map_amplitude[r] = 0.0f;
      c.flags[r] = 0;
    } else {
      c.flags[r] = 1;
      c.map_amplitude[r] = map_amplitude(c.f_native[r], c.e_native[r], c.sqrt_eps[r], no_sharpening);
    }
  }
}

ModifiedPhaseColumns modified_phase_columns(const PhasingColumns& c) {
  return {c.n_total, c.flags, c.map_a, c.map_b, c.fa, c.work_phase};
}

void modified_phases(const ModifiedPhaseColumns& c) {
  for (int i = 0; i < c.n_total; ++i) {
    size_t r = static_cast<size_t>(i);
    // A reflection with flags 0 keeps its modified_f (fa) untouched. Flags -1 counts as flagged
    // here.
    if (c.flags[r] == 0) {
      c.modified_phase[r] = kMissingPhase;
      continue;
    }
    float a = c.a[r], b = c.b[r];
    c.modified_f[r] = std::sqrt(a * a + b * b);
    c.modified_phase[r] =
        c.modified_f[r] <= 1.0e-8f ? kMissingPhase : reduce_degrees(torqa::kDegreesPerRadian * std::atan2(b, a));
  }
}

ExtrapolatedColumns extrapolated_columns(const PhasingColumns& c) {
  return {c.n_measured, c.n_total, c.work_phase, c.map_b, c.s2,  c.sqrt_eps, c.centric_phase,
          c.f_native,   c.sig_f,   c.e_native,   c.fa,    c.fom, c.phase};
}

void update_extrapolated(const ExtrapolatedColumns& c, const ExpectedAmplitudeFit& fit, int cycle, int last_cycle) {
  for (int i = c.n_measured; i < c.n_total; ++i) {
    size_t r = static_cast<size_t>(i);
    if (!has_phase(c.modified_phase[r])) {
      c.fom[r] = 0.0f;
      c.phase[r] = kMissingPhase;
      continue;
    }
    float e = c.e_modified[r];
    float f_exp = expected_amplitude(fit, c.s2[r], c.sqrt_eps[r]);
    c.f_native[r] = e * f_exp;
    c.sig_f[r] = 0.3f * f_exp;
    c.e_native[r] = 1.0f;
    float x = 2.0f * e * e;
    float u = is_present(c.centric_phase[r]) ? centric_weight(2.0f * x) : acentric_weight(x);
    // Until the last cycle an extrapolated phase counts only half.
    if (cycle < last_cycle) u = 0.5f * u;
    c.map_weight[r] = u;
    c.fom[r] = u;
    // Below 0.0001 the phase is dropped, but fom keeps the small weight u.
    c.phase[r] = u >= 0.0001f ? c.modified_phase[r] : kMissingPhase;
  }
}

PhaseCombinationColumns phase_combination_columns(const PhasingColumns& c) {
  return {c.n_measured, c.work_phase, c.map_b, c.e_native, c.s2, c.centric_phase, c.retained_fom, c.retained_phase,
          c.fa, c.fom, c.phase};
}

// The correlation at the reflection's resolution sets d. Example: cc = 0.25 gives d = 0.5 + 0.05 =
// 0.55 and x = 2 Em En 0.55/0.6975 ≈ 1.58 Em En. The cap of 0.9 keeps 1 - d^2 at 0.19 or more, and
// the cc floor keeps d at 0.06 or more.
void combine_phases(const PhaseCombinationColumns& c, std::span<const float> profile, float w_retained) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    // Without a modified phase, fom, phase and map_weight stay as they were.
    if (!has_phase(c.modified_phase[r])) continue;
    float cc = std::max(profile_value(profile, c.s2[r]), 0.0001f);
    float d = std::min(std::sqrt(cc) + 0.05f, 0.9f);
    float x = 2.0f * c.e_modified[r] * c.e_native[r] * d / (1.0f - d * d);
    float u = is_present(c.centric_phase[r]) ? centric_weight(2.0f * x) : acentric_weight(x);
    c.map_weight[r] = u;
    float retained = has_phase(c.retained_phase[r]) ? w_retained * c.retained_fom[r] : 0.0f;
    const PhaseTerm current = phase_term(c.fom[r], c.phase[r]);
    const float modified = c.modified_phase[r] * torqa::kRadiansPerDegree;
    const float kept = c.retained_phase[r] * torqa::kRadiansPerDegree;
    const float now = current.phase * torqa::kRadiansPerDegree;
    // A vector sum of three terms: the modified phase at weight 0.4 u, the retained phase at w
    // fom, and the current phase at its weight. Its length, capped at 1, becomes the new fom.
    float a = 0.4f * u * std::cos(modified) + retained * std::cos(kept) + current.weight * std::cos(now);
    float b = 0.4f * u * std::sin(modified) + retained * std::sin(kept) + current.weight * std::sin(now);
    c.fom[r] = std::min(std::sqrt(a * a + b * b), 1.0f);
    c.phase[r] = c.fom[r] > 0.0001f ? reduce_degrees(torqa::kDegreesPerRadian * std::atan2(b, a)) : kMissingPhase;
  }
}

WeightColumns weight_columns(const PhasingColumns& c) { return {c.n_measured, c.s2, c.fom}; }

void cap_weights_by_resolution(const WeightColumns& c, float d_min) {
  std::array<float, kResolutionPoints> u{}, v{}, g{};
  float scale = 10.0f * d_min * d_min;
  // Only the reflections that have a weight enter the means and are scaled.
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    if (!is_present(c.fom[r])) continue;
    PointShare p = point_share(scale, c.s2[r]);
    u[p.j] += (1.0f - p.f) * c.fom[r];
    u[p.j + 1] += p.f * c.fom[r];
    v[p.j] += 1.0f - p.f;
    v[p.j + 1] += p.f;
  }
  // g = min(0.3 / mean weight, 1). A mean of 0.6 gives g = 0.5, which brings the mean to 0.3; a
  // mean of 0.2 gives g = 1 and is left unchanged.
  for (size_t j = 0; j < g.size(); ++j) g[j] = std::min(0.3f * v[j] / std::max(u[j], 0.0001f), 1.0f);
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    if (!is_present(c.fom[r])) continue;
    PointShare p = point_share(scale, c.s2[r]);
    c.fom[r] = c.fom[r] * ((1.0f - p.f) * g[p.j] + p.f * g[p.j + 1]);
  }
}

void select_pseudo_free_set(const MapAmplitudeColumns& c, bool no_sharpening) {
  // Resetting the seed to 1 on each call, and advancing it once per measured reflection, draws the
  // same test set every time as long as the reflection order stays the same.
  std::int32_t seed = 1;
  for (int i = 0; i < c.n_total; ++i) {
    size_t r = static_cast<size_t>(i);
    if (i >= c.n_measured) {
      c.flags[r] = 0;
      continue;
    }
    torqa::advance_generator(seed, kPseudoFreeGenerator);
    c.flags[r] = seed < kPseudoFreeLimit ? -1 : 0;
    // Set for every measured reflection, test or not; extrapolated reflections keep their fa.
    c.map_amplitude[r] = map_amplitude(c.f_native[r], c.e_native[r], c.sqrt_eps[r], no_sharpening);
  }
}

PseudoFreeColumns pseudo_free_columns(const PhasingColumns& c) {
  return {c.n_measured, c.flags, c.map_a, c.map_b, c.fa, c.work_phase};
}

void pseudo_free_amplitudes(const PseudoFreeColumns& c, bool final_pass) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    if (c.flags[r] == 0) {
      c.free_mark[r] = kMissingPhase;
      continue;
    }
    float a = c.a[r], b = c.b[r];
    c.free_f[r] = std::sqrt(a * a + b * b);
    if (c.free_f[r] <= 1.0e-8f) {
      c.free_mark[r] = kMissingPhase;
    } else {
      // Before the final pass, the mark 1 only records that a value exists.
      c.free_mark[r] = final_pass ? reduce_degrees(torqa::kDegreesPerRadian * std::atan2(b, a)) : 1.0f;
    }
  }
}

void calibrate_weights(const WeightColumns& c, std::span<const float> profile) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    // A reflection without a weight keeps its mark; no correlation at this resolution: no
    // weight (a plain zero).
    if (!is_present(c.fom[r])) continue;
    float cc = profile_value(profile, c.s2[r]);
    // Example: fom 0.5 with cc 0.3 gives 0.5 × 0.266 / 0.3 ≈ 0.44. At cc 0.3 a weight is scaled by
    // 0.3^0.1 ≈ 0.89.
    c.fom[r] = cc > 0.0f ? std::min(c.fom[r] * std::pow(cc, 1.1f) / 0.3f, 1.0f) : 0.0f;
  }
}

// Example: every = 3 with last cycle 9 runs the test before cycles 3 and 6, but not 9. every = 1
// runs it before every cycle, including the last.
bool pseudo_free_before_cycle(int cycle, int last_cycle, int every) {
  if (every == 0) return false;
  return cycle % every == 0 && (cycle < last_cycle || every <= 1);
}

}  // namespace torqae
