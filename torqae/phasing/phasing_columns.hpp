// Phasing columns - the named view of the per-reflection columns that the phasing steps work on.
#pragma once
#include <algorithm>
#include <cmath>
#include <span>

#include "common/angle_units.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

// Entries 0..n_measured-1 are the merged reflections with native data, sorted with l as the
// major index; entries n_measured..n_total-1 the reflections added by extrapolation. A
// value below -98 marks a missing entry (-99 for amplitudes, -999 for phases).
struct PhasingColumns {
  int n_measured = 0;  // N
  int n_total = 0;     // M
  std::span<const int> h, k, l;
  std::span<int> flags;
  std::span<float> fa, sig_fa, alpha, f_native, sig_f;
  std::span<float> f_heavy, phi_heavy, phase, fom;
  std::span<float> s2, sqrt_eps;
  std::span<float> e_calc, e_fa, e_native;
  std::span<float> work_phase, map_a, map_b;
  std::span<float> centric_phase, retained_fom, retained_phase, reference_phase;
};

// A current phase and its weight as they enter a sum of phase vectors: a reflection without
// a phase or without a weight (either mark) adds nothing.
struct PhaseTerm {
  float weight = 0.0f;
  float phase = 0.0f;  // degrees
};
inline PhaseTerm phase_term(float weight, float phase) {
  if (is_present(weight) && is_present(phase)) return {weight, phase};
  return {};
}

// The current phase's vector plus a second phase of weight m, as A and B; the weight of the
// sum is its length, capped at 1.
struct PhaseSum {
  float a = 0.0f;
  float b = 0.0f;
  float weight() const { return std::min(std::sqrt(a * a + b * b), 1.0f); }
};
inline PhaseSum add_phase(const PhaseTerm& current, float m, float phase) {
  const float now = current.phase * torqa::kRadiansPerDegree;
  const float other = phase * torqa::kRadiansPerDegree;
  return {current.weight * std::cos(now) + m * std::cos(other), current.weight * std::sin(now) + m * std::sin(other)};
}

}  // namespace torqae
