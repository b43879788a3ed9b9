// Fragment scores - rotation score, per-operator structure factors, translation target and fragment CC.
#pragma once
#include "torqad/fragment/fragment_reflections.hpp"
#include "torqad/fragment/turn_table.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace torqad {

// Fractional positions of the fragment's atoms with their scattering weights (10 Z x
// occupancy), n_atoms of each.
struct FragmentPositions {
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
  const float* weight = nullptr;
  std::int32_t n_atoms = 0;
};

// The rotation score of an orientation: over the strong search reflections the sum of E^2
// times the sum over the operator blocks of A_j^2 + sine_weight B_j^2, with A_j + i B_j the
// fragment's structure factor for the rotated index of block j. It does not change when the
// fragment is moved, so the orientation is judged apart from its position.
float rotation_score(const FragmentReflections& refl, const FragmentPositions& atoms,
                     float sine_weight, const TurnTable& table);

// Stores in every block of every search reflection the part of the structure factor that
// operator j contributes for the fragment at the origin, its translation phase included.
void operator_structure_factors(FragmentReflections& refl, const FragmentPositions& atoms,
                                const TurnTable& table);

// The translation target at the fractional shift t: over the strong search reflections the
// sum of E times |F(h, t)|^2, |F|^2 = A^2 + sine_weight B^2.
float translation_target(const FragmentReflections& refl, const std::array<float, 3>& t,
                         float sine_weight, const TurnTable& table);

// The fragment CC in percent between E and |F(h, t)| over all search reflections; no value
// when either side has no spread.
std::optional<float> fragment_cc(const FragmentReflections& refl, const std::array<float, 3>& t,
                                 float sine_weight, const TurnTable& table);

// The CC in percent of the fragment at the origin when no translation matters: every block
// of every search reflection is one pair of E and the block's own |F|; no value when either
// side has no spread.
std::optional<float> block_cc(const FragmentReflections& refl, float sine_weight);

// 100 (N Sxy - Sx Sy) / sqrt((N Syy - Sy^2) spread_x), none when the denominator is not
// positive.
std::optional<float> correlation_percent(double n, double sum_xy, double sum_x, double sum_y,
                                         double sum_yy, double spread_x);

}  // namespace torqad
