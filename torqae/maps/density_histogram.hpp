// Density histogram - the 3999 bins that rank the slab's grid points, and the level of its strongest part.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "common/numeric.hpp"
#include "torqae/core/fourier_grid.hpp"

namespace torqae {

inline constexpr int kHistogramBins = 3999;
// Range below which the bin width is held at that of a range of 1.0e-4.
inline constexpr float kMinimumBinRange = 1.0e-4f;
// Share of the slab above the density threshold: stage 1 truncates to it, stage 2 marks it.
inline constexpr float kTopFractionTruncation = 0.07f;
inline constexpr float kTopFractionSolvent = 0.05f;

// The bin (1..3999) of the value v in a histogram from lo to hi:
// NINT(min((v - lo) 3998 / max(hi - lo, 1.0e-4), 3998)) + 1. Values above hi share the last
// bin; NaN and values below lo fall into the first.
inline int histogram_bin(float v, float lo, float hi) {
  const float position = std::min((v - lo) * 3998.0f / std::max(hi - lo, kMinimumBinRange), 3998.0f);
  // NaN and values below lo give bin 1.
  if (!(position > 0.0f)) return 1;
  return torqa::nint(position) + 1;
}

// histogram_bin of count points of the complex slab (real parts in the even words from
// slab[0]), four at a time, into bin[0..count).
void histogram_bins(const float* slab, std::int64_t count, float lo, float hi, std::int32_t* bin);
// Points binned per call of histogram_bins in the loops over the slab.
inline constexpr std::int64_t kBinChunk = 256;

// Weight of a slab layer iz (0-based) in the histograms: the two end layers count half, so the
// slab's total weight is (nz - 1) nx ny.
inline float layer_weight(int iz, int nz) { return (iz == 0 || iz == nz - 1) ? 0.5f : 1.0f; }

// The lowest and highest values of the slab's points (real parts in the even elements of the
// complex slab) that do not exceed ceiling; 9.0e9 and -9.0e9 when none does.
struct ValueRange {
  float lo, hi;
};
ValueRange slab_value_range(const float* slab, const FourierGrid& grid, float ceiling);

// Fills bins (3999, bin i at element i - 1) with the slab's points ranked from lo to hi, each
// weighted by its layer's weight; returns the total weight (nz - 1) nx ny.
float weighted_histogram(const float* slab, const FourierGrid& grid, float lo, float hi, std::span<float> bins);

// The level above which the strongest top_fraction of the slab lies. slab points at word 1
// of the complex slab map (real parts in the even elements from 0); bins holds the 3999
// histogram bins (bin i at element i - 1). The threshold is lo + i (hi - lo) / 3999 for the
// first bin i whose running weight reaches (1 - top_fraction) W, hi when none does.
float density_threshold(const float* slab, const FourierGrid& grid, float top_fraction, std::span<float> bins);

// The same with the slab's value range already known (as slab_value_range gives it with no
// ceiling), when the pass that wrote the map has kept it.
float density_threshold(const float* slab, const FourierGrid& grid, float top_fraction, std::span<float> bins,
                        ValueRange range);

// Widens range by the value v when it does not exceed ceiling, as slab_value_range does.
inline void include_value(ValueRange& range, float v, float ceiling) {
  if (v > ceiling) return;
  range.lo = std::min(range.lo, v);
  range.hi = std::max(range.hi, v);
}
inline constexpr ValueRange kEmptyRange{9.0e9f, -9.0e9f};

}  // namespace torqae
