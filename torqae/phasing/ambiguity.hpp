// Two-fold ambiguity - the half-plane choice of SAD and SIR phases by a first truncated map, and its combination with the starting phases.
#pragma once
#include <span>

#include "torqae/phasing/phasing_columns.hpp"

namespace torqae {

// Marks (flags 1) the measured reflections within the resolution of the phased ones whose
// E(native) is at least 0.3; the others and the extrapolated reflections get flags 0.
void select_ambiguity_reflections(const PhasingColumns& c);

// From the map's A and B (map_a, map_b) of the marked reflections: the chosen direction
// (work_phase: the axis or the axis + 180 by the sign of the projection, -999 when none)
// and the length of the projection (map_a). The axis is the centric phase or the heavy-atom
// phase, turned by 90 degrees for SIR-like data (alpha_kind 0).
void choose_half_planes(const PhasingColumns& c, int alpha_kind);

// With the normalised projections in map_b and their correlation profile with E(native):
// the weight of each choice (map_a) and its combination with the current phases.
void combine_half_planes(const PhasingColumns& c, std::span<const float> profile);

}  // namespace torqae
