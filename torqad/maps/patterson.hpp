// Patterson map store - filling the run's Patterson grid and its minimum-function look-up.
#pragma once
#include "torqad/core/patterson_grid.hpp"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace torqad {

// Modes of patterson_store.
constexpr int kPattersonRelease = -1;
constexpr int kPattersonAllocate = 0;
constexpr int kPattersonAppendLayer = 1;
constexpr int kPattersonLookUp = 2;

// The compact Patterson grid in one routine, by mode:
//  -1 release the values;
//   0 allocate for dims[0] x dims[1] x dims[2] values with the z multiplier r (fatal when the
//     memory cannot be had);
//   1 append one layer, the nu nv values of dims (x fastest);
//   2 (any other value) minimum function of the n vectors (u[i], v[i], w[i]), i = 0..n-1,
//     fractional of any sign: r := the sum of the INT(n fraction) + 1 lowest looked-up values
//     (all n when that exceeds n; 0 for n = 0); out[0..n-1] receives the values and is reordered.
void patterson_store(PattersonGrid& grid, std::int32_t n, int mode, float& r, float fraction,
                     const float* u, const float* v, const float* w, float* out,
                     const std::int32_t* dims);

// Mode 2 as a function: the minimum-function value of the n vectors.
float patterson_minimum_function(const PattersonGrid& grid, std::int32_t n, float fraction,
                                 const float* u, const float* v, const float* w, float* out);

// The number of lowest values the minimum function of n vectors sums: INT(n fraction) + 1,
// kept between 1 and n.
std::int32_t minimum_function_count(std::int32_t n, float fraction);

// The looked-up value of a stored grid value g: p |p| with p = g x 0.00098772.
inline float patterson_value(std::int16_t g) {
  const float p = static_cast<float>(g) * 0.00098772f;
  return p * std::fabs(p);
}

// NINT of a value that is not negative; exact also just below a half.
inline std::int32_t patterson_nint_positive(float x) {
  return static_cast<std::int32_t>(static_cast<double>(x) + 0.5);
}

// A fractional coordinate brought into [0, 1) through the offset of 99; a component at or
// below -99 or a huge one (a long random direction) is first reduced into the cell.
inline float patterson_unit_fraction(float u) {
  if (!(u > -99.0f && u < 1.0e6f)) u = std::isfinite(u) ? u - std::floor(u) : 0.0f;
  const float t = u + 99.0f;
  return t - std::trunc(t);
}

// Grid index along x or y of a reduced component, the vector inverted or not.
inline std::int32_t patterson_grid_index(float fraction, bool inverse, std::int32_t points) {
  const float f = inverse ? 1.0f - fraction : fraction;
  std::int32_t i = patterson_nint_positive(f * static_cast<float>(points));
  if (i >= points) i -= points;
  return i;
}

// Grid layer of a reduced z component already brought to [0, 1/2].
inline std::int32_t patterson_grid_layer(const PattersonGrid& grid, float w) {
  std::int32_t iw = patterson_nint_positive(w * grid.z_multiplier);
  if (iw >= grid.nw) iw = grid.nw - 1;
  return iw;
}

// The position in grid.values of the nearest grid point of one vector, fractional of any
// sign, or of its inverse when its z part lies beyond 1/2.
inline std::int64_t patterson_grid_offset(const PattersonGrid& grid, float u, float v, float w) {
  const float uu = patterson_unit_fraction(u);
  const float vv = patterson_unit_fraction(v);
  float ww = patterson_unit_fraction(w);
  // Only z from 0 to 1/2 is stored: the inverse vector has the same Patterson value.
  const bool inverse = ww > 0.5f;
  if (inverse) ww = 1.0f - ww;
  const std::int32_t iu = patterson_grid_index(uu, inverse, grid.nu);
  const std::int32_t iv = patterson_grid_index(vv, inverse, grid.nv);
  const std::int32_t iw = patterson_grid_layer(grid, ww);
  return iu + static_cast<std::int64_t>(grid.nu) * (iv + static_cast<std::int64_t>(grid.nv) * iw);
}

// The looked-up value of one vector, fractional of any sign.
inline float patterson_look_up(const PattersonGrid& grid, float u, float v, float w) {
  return patterson_value(grid.values[static_cast<size_t>(patterson_grid_offset(grid, u, v, w))]);
}

// The sum of the lowest values of n looked-up values (in look-up order) as the minimum
// function forms it; the values are reordered.
float sum_of_lowest_values(std::int32_t n, float fraction, float* values);

// Whether the sum of the k lowest of some of the values of a vector set already lies below
// limit by more than the rounding of any single-precision sum of those values can amount
// to, n being the size of the whole set: then the whole set scores below limit as well.
// bound is the exact sum (in double) of the k lowest values seen.
inline bool scores_below(double bound, std::int32_t n, float limit) {
  // A sum of n values of at most 1048 each, with up to 2n roundings of 2^-24 of it.
  const double rounding = 2.0 * n * (n * 1048.0) * 0x1p-24;
  return bound + rounding < static_cast<double>(limit);
}

// The superposition minimum function over the points of map layers: the seed set (each
// coordinate with 99.5 added) and the look-up tables fixed for the whole map, and the working
// rows. At point X the value is the minimum function of the vectors from X to the seeds,
// each component reduced to [-1/2, 1/2) as d - 1/2 - trunc(d) of d = seed - X.
struct MinimumFunctionMap {
  std::int32_t n = 0;       // seeds
  std::int32_t summed = 0;  // lowest values summed at each point
  std::int32_t nx = 0, ny = 0;
  float dx = 0, dy = 0;
  std::vector<float> seed_z;
  // Grid columns by seed and x point (iu), and grid rows by seed and y point (nu iv), for a
  // vector used as it is and for one replaced by its inverse.
  std::vector<std::int32_t> column, inverse_column;
  std::vector<std::int64_t> row, inverse_row;
  std::vector<std::pair<std::int32_t, std::int32_t>> exchanges;  // a sorting network of n
  std::vector<float> values;                                     // n x kBlock working values
  std::vector<std::int64_t> layer_offset;                        // per seed, for one layer
  std::vector<std::uint8_t> inverted;                            // per seed, for one layer
};

// Points of a layer row whose values are formed side by side.
constexpr std::int32_t kMinimumFunctionBlock = 32;

// Sets up the map of the n seeds (x, y, z with 99.5 added, in the order of their entries) on
// an nx x ny grid of spacing dx, dy; fatal when the Patterson map is not complete. The
// values below 0 are summed from the last seed to the first, as the minimum function of the
// seeds' vectors stored downwards below the seed set sums them.
MinimumFunctionMap prepare_minimum_function_map(const PattersonGrid& grid, std::int32_t n,
                                                float fraction, const float* x, const float* y,
                                                const float* z, std::int32_t nx, std::int32_t ny,
                                                float dx, float dy);

// The layer at height z: the value of every point (p, q) into the real part of
// layer[2 (p + nx q)], 0 into the imaginary part. Each value equals, bit for bit, the
// minimum function of the point's vectors.
void minimum_function_layer(const PattersonGrid& grid, MinimumFunctionMap& map, float z, float* layer);

}  // namespace torqad
