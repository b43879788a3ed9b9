// Resolution-shell scaling - calculated amplitudes put onto the observed ones with a scale piecewise linear in 1/d^2.
#pragma once
#include "torqad/core/solver_data.hpp"

#include <cstdint>

namespace torqad {

// Eleven resolution points of the scale, at the shell boundaries.
constexpr int kShellScalePoints = 11;
// The work area: five blocks of eleven sums (weights, w r, w c, w c^2, w r c); after the call
// the first block holds the scale K of each point.
constexpr int kShellScaleWorkWords = 5 * kShellScalePoints;

// The columns of one call, each indexed 1..n like the reflection arrays.
struct ShellScaleColumns {
  const float* observed = nullptr;       // observed magnitude
  const float* participation = nullptr;  // a reflection takes part when this is 0 or more
  const float* calc_a = nullptr;         // the two parts of the calculated structure factor
  const float* calc_b = nullptr;
  const float* resolution = nullptr;     // d in A, sign ignored, never zero
  const float* divisor = nullptr;        // t > 0
  float* scaled = nullptr;               // out: t sqrt(K c); untouched for the others
};

// Scales the calculated amplitudes of reflections 1..n onto the observed ones: at each of
// the eleven points a weighted least-squares slope of (a/t)^2 on (A^2 + B^2)/t^2, and for each
// reflection the slope interpolated linearly in 1/d^2 between its two points. Single
// precision sums in reflection order; work holds kShellScaleWorkWords values (0-based).
void shell_scale(std::int32_t n, const ShellScaleColumns& columns, const ShellBoundaries& bounds,
                 float* work);

}  // namespace torqad
