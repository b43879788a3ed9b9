// Density histogram - the 3999 bins that rank the slab's grid points, and the level of its strongest part.
#include "torqae/maps/density_histogram.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "torqae/maps/complex_lanes.hpp"

namespace torqae {

void histogram_bins(const float* slab, std::int64_t count, float lo, float hi, std::int32_t* bin) {
  std::int64_t n = 0;
#if defined(__SSE2__)
  const __m128 vlo = _mm_set1_ps(lo);
  const __m128 range = _mm_set1_ps(std::max(hi - lo, kMinimumBinRange));
  const __m128 last = _mm_set1_ps(3998.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
  const __m128i one = _mm_set1_epi32(1);
  for (; n + 4 <= count; n += 4) {
    const __m128 v = load_real_parts(slab + 2 * n);
    // min(x, 3998) in the order that keeps a NaN, as std::min does.
    const __m128 position = _mm_min_ps(last, _mm_div_ps(_mm_mul_ps(_mm_sub_ps(v, vlo), last), range));
    // Truncation equals floor here because only lanes with position > 0 are kept. For example, 2.5
    // gives whole 2, fraction 0.5 and rounded 2 + 1 + 1 = 4, which is NINT(2.5) + 1, while 2.4
    // gives 3.
    const __m128i whole = _mm_cvttps_epi32(position);
    const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(whole));
    // whole + 1, and one more when the fraction reaches a half (the mask is -1 there).
    const __m128i rounded = _mm_sub_epi32(_mm_add_epi32(whole, one), _mm_castps_si128(_mm_cmpge_ps(fraction, half)));
    // Lanes whose position is not above 0, NaN included because the comparison fails for it, take
    // bin 1 as histogram_bin gives.
    const __m128i inside = _mm_castps_si128(_mm_cmpgt_ps(position, zero));
    const __m128i b = _mm_or_si128(_mm_and_si128(inside, rounded), _mm_andnot_si128(inside, one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bin + n), b);
  }
#endif
  // The count mod 4 remaining points, or all of them without SSE2, go through the scalar
  // histogram_bin.
  for (; n < count; ++n) bin[n] = histogram_bin(slab[2 * n], lo, hi);
}

ValueRange slab_value_range(const float* slab, const FourierGrid& grid, float ceiling) {
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  ValueRange range = kEmptyRange;
  // A NaN point leaves the range unchanged, since every comparison in include_value fails for it.
  for (std::int64_t n = 0; n < points; ++n) include_value(range, slab[2 * n], ceiling);
  return range;
}

float weighted_histogram(const float* slab, const FourierGrid& grid, float lo, float hi, std::span<float> bins) {
  const std::int64_t layer_points = static_cast<std::int64_t>(grid.nx) * grid.ny;
  std::fill(bins.begin(), bins.begin() + kHistogramBins, 0.0f);
  std::int32_t bin[kBinChunk];
  float* counts = bins.data() - 1;  // bin i at counts[i]
  for (int iz = 0; iz < grid.nz; ++iz) {
    const float weight = layer_weight(iz, grid.nz);
    const float* layer = slab + 2 * layer_points * iz;
    // Points are binned in chunks of kBinChunk so that the bin buffer can stay a fixed stack
    // array; the real parts of layer iz start at word 2 nx ny iz.
    for (std::int64_t first = 0; first < layer_points; first += kBinChunk) {
      const std::int64_t count = std::min(kBinChunk, layer_points - first);
      histogram_bins(layer + 2 * first, count, lo, hi, bin);
      for (std::int64_t n = 0; n < count; ++n) counts[bin[n]] += weight;
    }
  }
  // This is the sum of the layer weights: nz = 3 with 100 points per layer gives 50 + 100 + 50 =
  // 200 = (3 - 1) 100.
  return static_cast<float>(static_cast<std::int64_t>(grid.nz - 1) * layer_points);
}

float density_threshold(const float* slab, const FourierGrid& grid, float top_fraction, std::span<float> bins) {
  return density_threshold(slab, grid, top_fraction, bins,
                           slab_value_range(slab, grid, std::numeric_limits<float>::infinity()));
}

float density_threshold(const float* slab, const FourierGrid& grid, float top_fraction, std::span<float> bins,
                        ValueRange range) {
  const auto [lo, hi] = range;
  const float total = weighted_histogram(slab, grid, lo, hi, bins);
  // Example: top_fraction 0.05 and a total of 200 stop at the first bin whose running weight
  // reaches 190.
  const float level = (1.0f - top_fraction) * total;
  float running = 0.0f;
  for (int i = 1; i <= kHistogramBins; ++i) {
    running += bins[static_cast<std::size_t>(i - 1)];
    // Example: lo = 0, hi = 3.999 and i = 2000 give a threshold of 2.0.
    if (running >= level) return lo + static_cast<float>(i) * (hi - lo) / 3999.0f;
  }
  // Reached only when the float running sum stays below level after the last bin.
  return lo + (hi - lo);
}

}  // namespace torqae
