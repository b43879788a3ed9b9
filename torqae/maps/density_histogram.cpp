// Density histogram - the 3999 bins that rank the slab's grid points, and the level of its strongest part.
#include "torqae/maps/density_histogram.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>


namespace torqae {

ValueRange slab_value_range(const float* slab, const FourierGrid& grid, float ceiling) {
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  float lo = 9.0e9f, hi = -9.0e9f;
  for (std::int64_t n = 0; n < points; ++n) {
    const float v = slab[2 * n];
    if (v > ceiling) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

float weighted_histogram(const float* slab, const FourierGrid& grid, float lo, float hi, std::span<float> bins) {
  const std::int64_t layer_points = static_cast<std::int64_t>(grid.nx) * grid.ny;
  std::fill(bins.begin(), bins.begin() + kHistogramBins, 0.0f);
  for (int iz = 0; iz < grid.nz; ++iz) {
    const float weight = layer_weight(iz, grid.nz);
    const float* layer = slab + 2 * layer_points * iz;
    for (std::int64_t n = 0; n < layer_points; ++n)
      bins[static_cast<std::size_t>(histogram_bin(layer[2 * n], lo, hi) - 1)] += weight;
  }
  return static_cast<float>(static_cast<std::int64_t>(grid.nz - 1) * layer_points);
}

float density_threshold(const float* slab, const FourierGrid& grid, float top_fraction, std::span<float> bins) {
  const auto [lo, hi] = slab_value_range(slab, grid, std::numeric_limits<float>::infinity());
  const float total = weighted_histogram(slab, grid, lo, hi, bins);
  const float level = (1.0f - top_fraction) * total;
  float running = 0.0f;
  for (int i = 1; i <= kHistogramBins; ++i) {
    running += bins[static_cast<std::size_t>(i - 1)];
    if (running >= level) return lo + static_cast<float>(i) * (hi - lo) / 3999.0f;
  }
  return lo + (hi - lo);
}

}  // namespace torqae
