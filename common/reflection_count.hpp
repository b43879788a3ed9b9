// Reflection count - how many unique reflections a cell and a group allow to a resolution, known before they are counted.
#pragma once
#include <cstdint>
#include <span>

#include "common/lattice_centring.hpp"
#include "common/operator_list.hpp"
#include "common/unit_cell.hpp"

namespace torqa {

// The number of reflections a cell of this volume (A^3) allows to resolution d (A), one of each
// set of equivalents and Friedel mates: the (4 pi / 3) V / d^3 reciprocal lattice points in the
// sphere over twice the group's operators times its centring vectors. An estimate of what a
// count will find, known before it is made; it may lie a little above or below the count.
double estimated_possible_reflections(double volume, double d, std::int64_t operators_times_centrings);

// A number of unique reflections that a walk over the index box surely finds: every index with
// |h| <= a/d, |k| <= b/d, |l| <= c/d in the half of reciprocal space the programs keep, that the
// lattice allows, that is the representative of its equivalents and Friedel mates under the
// whole-number rotations (identity first), that no operator makes systematically absent, and
// whose d, formed in single precision from the cell's reciprocal metric, is at least d. Never
// above that count: 0 where the rotations are not proper ones that form a group with their
// negatives, the lattice is not kept by them, or the sphere is too small to tell.
double fewest_unique_reflections(const UnitCell& cell, std::span<const IndexRotation> rotations, LatticeType lattice,
                                 float d);

}  // namespace torqa
