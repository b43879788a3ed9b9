// Density flattening and flipping - the change of the scaled map before its back-transformation.
#include "torqae/maps/density_flattening.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "torqae/maps/complex_lanes.hpp"

namespace torqae {
namespace {
// Lower bound for w. When y is at or below it, the molecule term shrinks to p 1e-8 / sqrt(1e-8 +
// v^2), which is 5e-8 p for v = 0.2. With v = 0 the term stays at 1e-4 p instead of becoming 0/0.
constexpr float kDensityFloor = 1.0e-4f;
}

void truncate_map(float* slab, const FourierGrid& grid, float threshold) {
  // Only the real parts, in the even words, are compared and cleared; the imaginary parts stay as
  // they are.
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  for (std::int64_t n = 0; n < points; ++n)
    if (slab[2 * n] < threshold) slab[2 * n] = 0.0f;
}

float flattened_density(float p, float y, float low_density_reduction, float flipping_factor) {
  const float w = std::max(y, kDensityFloor);
  const float v = low_density_reduction;
  // Example with v = 0.5 and g = 1: p = 1, y = 1 gives 1 / sqrt(1.25) = 0.894, while p = 0, y =
  // 0.3 gives -0.3, the solvent's sign flipped.
  return p * (w * w) / std::sqrt(w * w + v * v) - flipping_factor * y * (1.0f - p);
}

void flatten_and_flip(float* slab, const float* halo, const FourierGrid& grid, float low_density_reduction,
                      float flipping_factor) {
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  // Skips the extra_layers halo layers below the slab and the unused entry 0 of the 1-based halo,
  // so scaled[n] is the scaled density of slab point n.
  const float* scaled = halo + static_cast<std::int64_t>(grid.extra_layers) * grid.nx * grid.ny + 1;
  std::int64_t n = 0;
#if defined(__SSE2__)
  // Four points at a time, each with the operations of flattened_density in the same order.
  const __m128 floor = _mm_set1_ps(kDensityFloor), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
  const __m128 v = _mm_set1_ps(low_density_reduction), g = _mm_set1_ps(flipping_factor);
  const __m128 v2 = _mm_mul_ps(v, v);
  for (; n + 4 <= points; n += 4) {
    const __m128 low = _mm_loadu_ps(slab + 2 * n), high = _mm_loadu_ps(slab + 2 * n + 4);
    const __m128 imaginary = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    // The real part holds the mask value minus 0.5, so adding 0.5 gives p.
    const __m128 p = _mm_add_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), half);
    const __m128 y = _mm_loadu_ps(scaled + n);
    // max(y, floor) in the order that keeps a NaN, as std::max does.
    const __m128 w = _mm_max_ps(floor, y);
    const __m128 w2 = _mm_mul_ps(w, w);
    const __m128 molecule = _mm_div_ps(_mm_mul_ps(p, w2), _mm_sqrt_ps(_mm_add_ps(w2, v2)));
    const __m128 solvent = _mm_mul_ps(_mm_mul_ps(g, y), _mm_sub_ps(one, p));
    const __m128 value = _mm_sub_ps(molecule, solvent);
    store_complex_points(slab + 2 * n, value, imaginary);
  }
#endif
  // Takes the points left over after the groups of four, or every point when SSE2 is absent.
  for (; n < points; ++n)
    slab[2 * n] = flattened_density(slab[2 * n] + 0.5f, scaled[n], low_density_reduction, flipping_factor);
}

}  // namespace torqae
