// Patterson grid - the run's Patterson map as 16-bit values and its minimum-function look-up.
#include "torqad/maps/patterson.hpp"

#include "common/numeric.hpp"
#include "torqad/run/solver.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace torqad {
namespace {

// Converts a stored value g to the Patterson value p |p|, p = g x 0.00098772: very nearly
// 999 P / P(0), so the origin looks up as 999.
constexpr float kLookUpScale = 0.00098772f;

// NINT of a value that is not negative; exact also just below a half.
inline std::int32_t nint_positive(float x) {
  return static_cast<std::int32_t>(static_cast<double>(x) + 0.5);
}

// A fractional coordinate brought into [0, 1) through the offset of 99; a component at or
// below -99 or a huge one (a long random direction) is first reduced into the cell.
inline float unit_fraction(float u) {
  if (!(u > -99.0f && u < 1.0e6f)) u = std::isfinite(u) ? u - std::floor(u) : 0.0f;
  const float t = u + 99.0f;
  return t - std::trunc(t);
}

}  // namespace

float patterson_minimum_function(const PattersonGrid& grid, std::int32_t n, float fraction,
                                 const float* u, const float* v, const float* w, float* out) {
  if (n <= 0) return 0.0f;
  if (!grid.complete()) fatal_error("NO PATTERSON MAP STORED FOR THE MINIMUM FUNCTION");
  const std::int32_t nu = grid.nu, nv = grid.nv, nw = grid.nw;
  const std::int16_t* values = grid.values.data();
  std::int32_t negatives = 0;
  float negative_sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) {
    float uu = unit_fraction(u[i]);
    float vv = unit_fraction(v[i]);
    float ww = unit_fraction(w[i]);
    // Only z from 0 to 1/2 is stored: the inverse vector has the same Patterson value.
    if (ww > 0.5f) {
      uu = 1.0f - uu;
      vv = 1.0f - vv;
      ww = 1.0f - ww;
    }
    std::int32_t iu = nint_positive(uu * static_cast<float>(nu));
    std::int32_t iv = nint_positive(vv * static_cast<float>(nv));
    std::int32_t iw = nint_positive(ww * grid.z_multiplier);
    if (iu >= nu) iu -= nu;
    if (iv >= nv) iv -= nv;
    if (iw >= nw) iw = nw - 1;
    const float p = static_cast<float>(values[iu + static_cast<std::int64_t>(nu) * (iv + static_cast<std::int64_t>(nv) * iw)]) * kLookUpScale;
    const float value = p * std::fabs(p);
    out[i] = value;
    if (value < 0.0f) {
      ++negatives;
      negative_sum += value;
    }
  }
  // Formed in 64 bits: the PSMF fraction may be any number, and k stays between 1 and n.
  const std::int32_t k = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(static_cast<std::int64_t>(torqa::int_trunc(static_cast<float>(n) * fraction)) + 1, 1, n));
  float r = negative_sum;
  if (negatives > k) {
    // Too many negative values: drop the largest of them until k remain.
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < n; ++i)
      if (out[i] < 0.0f) out[m++] = out[i];
    while (m > k) {
      std::int32_t largest = 0;
      for (std::int32_t i = 1; i < m; ++i)
        if (out[i] > out[largest]) largest = i;
      r -= out[largest];
      out[largest] = out[m - 1];
      --m;
    }
  } else if (negatives < k) {
    // Too few: add the smallest of the other values until k are summed.
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < n; ++i)
      if (out[i] >= 0.0f) out[m++] = out[i];
    for (std::int32_t summed = negatives; summed < k; ++summed) {
      std::int32_t smallest = 0;
      for (std::int32_t i = 1; i < m; ++i)
        if (out[i] < out[smallest]) smallest = i;
      r += out[smallest];
      out[smallest] = out[m - 1];
      --m;
    }
  }
  return r;
}

void patterson_store(PattersonGrid& grid, std::int32_t n, int mode, float& r, float fraction,
                     const float* u, const float* v, const float* w, float* out,
                     const std::int32_t* dims) {
  switch (mode) {
    case kPattersonRelease:
      grid = PattersonGrid{};
      return;
    case kPattersonAllocate: {
      grid = PattersonGrid{};
      grid.nu = dims[0];
      grid.nv = dims[1];
      grid.nw = dims[2];
      grid.z_multiplier = r;
      const std::int64_t size = static_cast<std::int64_t>(dims[0]) * dims[1] * dims[2];
      if (dims[0] > 0 && dims[1] > 0 && dims[2] > 0) {
        try {
          grid.values.assign(static_cast<size_t>(size), 0);
        } catch (const std::bad_alloc&) {
          grid = PattersonGrid{};
          fatal_error("CANNOT ALLOCATE ENOUGH MEMORY TO STORE PATTERSON");
        }
      }
      return;
    }
    case kPattersonAppendLayer: {
      const std::int64_t layer = static_cast<std::int64_t>(grid.nu) * grid.nv;
      // A layer beyond the allocated grid has nowhere to go.
      if (layer <= 0 || grid.fill + layer > static_cast<std::int64_t>(grid.values.size()))
        fatal_error("PATTERSON GRID FULL - TOO MANY LAYERS STORED");
      std::int16_t* to = grid.values.data() + grid.fill;
      for (std::int64_t i = 0; i < layer; ++i) {
        std::int32_t g = dims[i];
        if (g > 32767) g = 32767;
        if (g < -32767) g = -32767;
        to[i] = static_cast<std::int16_t>(g);
      }
      grid.fill += layer;
      return;
    }
    default:
      r = patterson_minimum_function(grid, n, fraction, u, v, w, out);
      return;
  }
}

}  // namespace torqad
