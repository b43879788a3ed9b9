// Density flattening and flipping - the change of the scaled map before its back-transformation.
#include "torqae/maps/density_flattening.hpp"

#include <algorithm>
#include <cmath>

namespace torqae {
namespace {
constexpr float kDensityFloor = 1.0e-4f;
}

void truncate_map(float* slab, const FourierGrid& grid, float threshold) {
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  for (std::int64_t n = 0; n < points; ++n)
    if (slab[2 * n] < threshold) slab[2 * n] = 0.0f;
}

float flattened_density(float p, float y, float low_density_reduction, float flipping_factor) {
  const float w = std::max(y, kDensityFloor);
  const float v = low_density_reduction;
  return p * (w * w) / std::sqrt(w * w + v * v) - flipping_factor * y * (1.0f - p);
}

void flatten_and_flip(float* slab, const float* halo, const FourierGrid& grid, float low_density_reduction,
                      float flipping_factor) {
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  const float* scaled = halo + static_cast<std::int64_t>(grid.extra_layers) * grid.nx * grid.ny + 1;
  for (std::int64_t n = 0; n < points; ++n)
    slab[2 * n] = flattened_density(slab[2 * n] + 0.5f, scaled[n], low_density_reduction, flipping_factor);
}

}  // namespace torqae
