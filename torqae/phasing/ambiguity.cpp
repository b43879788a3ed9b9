// Two-fold ambiguity - the half-plane choice of SAD and SIR phases by a first truncated map, and its combination with the starting phases.
#include "torqae/phasing/ambiguity.hpp"

#include <algorithm>
#include <cmath>

#include "common/angle_units.hpp"
#include "torqae/phasing/weight_functions.hpp"

namespace torqae {

AmbiguitySelectionColumns ambiguity_selection_columns(const PhasingColumns& c) {
  return {c.n_measured, c.n_total, c.fom, c.s2, c.e_native, c.flags};
}

void select_ambiguity_reflections(const AmbiguitySelectionColumns& c) {
  float s2_max = 0.0f;
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    if (c.fom[r] > 0.0001f) s2_max = std::max(s2_max, c.s2[r]);
  }
  for (int i = 0; i < c.n_total; ++i) {
    size_t r = static_cast<size_t>(i);
    if (i >= c.n_measured || c.s2[r] > s2_max) {
      c.flags[r] = 0;
    } else {
      c.flags[r] = c.e_native[r] >= 0.3f ? 1 : 0;
    }
  }
}

HalfPlaneColumns half_plane_columns(const PhasingColumns& c) {
  return {c.n_measured, c.flags, c.centric_phase, c.phi_heavy, c.map_a, c.map_b, c.map_a, c.work_phase};
}

void choose_half_planes(const HalfPlaneColumns& c, int alpha_kind) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    if (c.flags[r] == 0) {
      c.choice[r] = kMissingPhase;
      continue;
    }
    // The map's (A, B) is projected on the line at psi, and its sign picks psi or psi + 180. For
    // example, psi = 30 with A = -1, B = 0 gives p = -0.866, so the choice is 210 and the
    // projection 0.866.
    float psi = is_present(c.centric_phase[r]) ? c.centric_phase[r] : c.phi_heavy[r];
    if (alpha_kind == 0) psi += 90.0f;
    const float psi_radians = psi * torqa::kRadiansPerDegree;
    float p = c.a[r] * std::cos(psi_radians) + c.b[r] * std::sin(psi_radians);
    if (std::fabs(p) < 0.0001f) {
      // The projection is written into map_a, the column a was just read from for this reflection.
      c.projection[r] = 0.0f;
      c.choice[r] = kMissingPhase;
      continue;
    }
    if (p < 0.0f) psi += 180.0f;
    c.choice[r] = reduce_degrees(psi);
    c.projection[r] = std::fabs(p);
  }
}

HalfPlaneCombinationColumns half_plane_combination_columns(const PhasingColumns& c) {
  return {c.n_measured, c.work_phase, c.map_b, c.s2, c.e_native, c.centric_phase, c.map_a, c.fom, c.phase};
}

void combine_half_planes(const HalfPlaneCombinationColumns& c, std::span<const float> profile) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    if (!has_phase(c.choice[r])) {
      c.choice_weight[r] = 0.0f;
      continue;
    }
    // The profile value is floored at 0.0001 and d is capped at 0.9, so 1 - d^2 stays at least
    // 0.19; cc = 0.25 gives d = 0.6 and x = 0.9375 e_projection e_native.
    float cc = std::max(profile_value(profile, c.s2[r]), 0.0001f);
    float d = std::min(std::sqrt(cc) + 0.1f, 0.9f);
    float x = d * c.e_projection[r] * c.e_native[r] / (1.0f - d * d);
    float m2 = is_present(c.centric_phase[r]) ? centric_weight(x) : acentric_weight(x);
    // The chosen phase is added with weight m2 to the reflection's current phase and figure of
    // merit, and both are replaced by the sum's phase and weight.
    const PhaseSum sum = add_phase(phase_term(c.fom[r], c.phase[r]), m2, c.choice[r]);
    c.fom[r] = sum.weight();
    c.phase[r] = reduce_degrees(torqa::kDegreesPerRadian * std::atan2(sum.b, sum.a));
    c.choice_weight[r] = m2;
  }
}

}  // namespace torqae
