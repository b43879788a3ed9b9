// Two-fold ambiguity - the half-plane choice of SAD and SIR phases by a first truncated map, and its combination with the starting phases.
#pragma once
#include <span>

#include "torqae/phasing/phasing_columns.hpp"

namespace torqae {

// What the choice of reflections for the ambiguity map reads and marks.
struct AmbiguitySelectionColumns {
  int n_measured = 0;
  int n_total = 0;
  std::span<const float> fom, s2, e_native;
  std::span<int> flags;
};
AmbiguitySelectionColumns ambiguity_selection_columns(const PhasingColumns& c);

// Marks (flags 1) the measured reflections within the resolution of the phased ones whose
// E(native) is at least 0.3; the others and the extrapolated reflections get flags 0.
void select_ambiguity_reflections(const AmbiguitySelectionColumns& c);

// What the half-plane choice reads and writes; the projection is written over the map's A.
struct HalfPlaneColumns {
  int n_measured = 0;
  std::span<const int> flags;
  std::span<const float> centric_phase, phi_heavy;
  std::span<const float> a, b;    // map_a, map_b: the truncated map's structure factor
  std::span<float> projection;    // map_a: the length of its projection on the axis
  std::span<float> choice;        // work_phase: the chosen direction, -999 when none
};
HalfPlaneColumns half_plane_columns(const PhasingColumns& c);

// From the map's A and B of the marked reflections: the chosen direction (the axis or the
// axis + 180 by the sign of the projection, -999 when none) and the length of the
// projection. The axis is the centric phase or the heavy-atom phase, turned by 90 degrees
// for SIR-like data (alpha_kind 0).
void choose_half_planes(const HalfPlaneColumns& c, int alpha_kind);

// What the combination of the choices with the current phases reads and writes.
struct HalfPlaneCombinationColumns {
  int n_measured = 0;
  std::span<const float> choice;        // work_phase: the chosen direction, -999 when none
  std::span<const float> e_projection;  // map_b: the normalised projection
  std::span<const float> s2, e_native, centric_phase;
  std::span<float> choice_weight;  // map_a: the weight of the choice
  std::span<float> fom, phase;     // the current phases, combined in place
};
HalfPlaneCombinationColumns half_plane_combination_columns(const PhasingColumns& c);

// With the normalised projections and their correlation profile with E(native): the weight
// of each choice and its combination with the current phases.
void combine_half_planes(const HalfPlaneCombinationColumns& c, std::span<const float> profile);

}  // namespace torqae
