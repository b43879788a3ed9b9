// Patterson grid - the run's Patterson map as 16-bit values and its minimum-function look-up.
#include "torqad/maps/patterson.hpp"

#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/core/solver.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace torqad {
namespace {

// The sum of the k lowest of n values, as the values below 0 summed in their order and then
// the extreme values taken off or added one by one: the largest negative ones first when
// more than k are negative, the smallest others first when fewer are. sorted holds the same
// values in ascending order.
inline float sum_of_lowest(std::int32_t n, std::int32_t k, std::int32_t negatives,
                           float negative_sum, const float* sorted) {
  float r = negative_sum;
  for (std::int32_t t = negatives - 1; t >= k; --t) r -= sorted[t];
  for (std::int32_t t = negatives; t < k && t < n; ++t) r += sorted[t];
  return r;
}

// Batcher's odd-even merge network for n keys: exchanges (a, b), a < b, that leave any n
// keys in ascending order when each puts the smaller key at a.
std::vector<std::pair<std::int32_t, std::int32_t>> sorting_network(std::int32_t n) {
  std::vector<std::pair<std::int32_t, std::int32_t>> net;
  for (std::int32_t p = 1; p < n; p *= 2) {
    for (std::int32_t k = p; k >= 1; k /= 2) {
      for (std::int32_t j = k % p; j + k < n; j += 2 * k) {
        for (std::int32_t i = 0; i < std::min(k, n - j - k); ++i) {
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) net.emplace_back(i + j, i + j + k);
        }
      }
    }
  }
  return net;
}

}  // namespace

std::int32_t minimum_function_count(std::int32_t n, float fraction) {
  // Formed in 64 bits: the PSMF fraction may be any number, and k stays between 1 and n.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      static_cast<std::int64_t>(torqa::int_trunc(static_cast<float>(n) * fraction)) + 1, 1, n));
}

float patterson_minimum_function(const PattersonGrid& grid, std::int32_t n, float fraction,
                                 const float* u, const float* v, const float* w, float* out) {
  if (n <= 0) return 0.0f;
  if (!grid.complete()) torqa::fail("NO PATTERSON MAP STORED FOR THE MINIMUM FUNCTION");
  std::int32_t negatives = 0;
  float negative_sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) {
    const float value = patterson_look_up(grid, u[i], v[i], w[i]);
    out[i] = value;
    if (value < 0.0f) {
      ++negatives;
      negative_sum += value;
    }
  }
  const std::int32_t k = minimum_function_count(n, fraction);
  if (negatives == k) return negative_sum;
  std::sort(out, out + n);
  return sum_of_lowest(n, k, negatives, negative_sum, out);
}

float sum_of_lowest_values(std::int32_t n, float fraction, float* values) {
  if (n <= 0) return 0.0f;
  std::int32_t negatives = 0;
  float negative_sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) {
    if (values[i] < 0.0f) {
      ++negatives;
      negative_sum += values[i];
    }
  }
  const std::int32_t k = minimum_function_count(n, fraction);
  if (negatives == k) return negative_sum;
  std::sort(values, values + n);
  return sum_of_lowest(n, k, negatives, negative_sum, values);
}

MinimumFunctionMap prepare_minimum_function_map(const PattersonGrid& grid, std::int32_t n,
                                                float fraction, const float* x, const float* y,
                                                const float* z, std::int32_t nx, std::int32_t ny,
                                                float dx, float dy) {
  if (!grid.complete()) torqa::fail("NO PATTERSON MAP STORED FOR THE MINIMUM FUNCTION");
  MinimumFunctionMap m;
  m.n = n;
  m.summed = minimum_function_count(n, fraction);
  m.nx = nx;
  m.ny = ny;
  m.dx = dx;
  m.dy = dy;
  // The vectors of the seeds lie below the seed set in mirror order, so the values are summed
  // from the last seed to the first.
  std::vector<float> sx(x, x + n), sy(y, y + n);
  std::reverse(sx.begin(), sx.end());
  std::reverse(sy.begin(), sy.end());
  x = sx.data();
  y = sy.data();
  m.seed_z.assign(z, z + n);
  std::reverse(m.seed_z.begin(), m.seed_z.end());
  const size_t un = static_cast<size_t>(n);
  m.column.resize(un * static_cast<size_t>(nx));
  m.inverse_column.resize(m.column.size());
  m.row.resize(un * static_cast<size_t>(ny));
  m.inverse_row.resize(m.row.size());
  // The reduced component of each seed and grid point along x and y is the same on every
  // layer; whether the vector is inverted depends on the layer only.
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t p = 0; p < nx; ++p) {
      const float xx = static_cast<float>(p) * dx;
      const float d = x[i] - xx;
      const float uu = patterson_unit_fraction(d - 0.5f - std::trunc(d));
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(nx) + static_cast<size_t>(p);
      m.column[at] = patterson_grid_index(uu, false, grid.nu);
      m.inverse_column[at] = patterson_grid_index(uu, true, grid.nu);
    }
    for (std::int32_t q = 0; q < ny; ++q) {
      const float yy = static_cast<float>(q) * dy;
      const float d = y[i] - yy;
      const float vv = patterson_unit_fraction(d - 0.5f - std::trunc(d));
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(ny) + static_cast<size_t>(q);
      m.row[at] = static_cast<std::int64_t>(grid.nu) * patterson_grid_index(vv, false, grid.nv);
      m.inverse_row[at] = static_cast<std::int64_t>(grid.nu) * patterson_grid_index(vv, true, grid.nv);
    }
  }
  m.exchanges = sorting_network(n);
  m.values.resize(un * static_cast<size_t>(kMinimumFunctionBlock));
  m.layer_offset.resize(un);
  m.inverted.resize(un);
  return m;
}

void minimum_function_layer(const PattersonGrid& grid, MinimumFunctionMap& m, float z, float* layer) {
  const std::int32_t n = m.n, nx = m.nx, ny = m.ny;
  const std::int64_t layer_size = static_cast<std::int64_t>(grid.nu) * grid.nv;
  for (std::int32_t i = 0; i < n; ++i) {
    const float d = m.seed_z[static_cast<size_t>(i)] - z;
    float ww = patterson_unit_fraction(d - 0.5f - std::trunc(d));
    const bool inverse = ww > 0.5f;
    if (inverse) ww = 1.0f - ww;
    m.inverted[static_cast<size_t>(i)] = inverse ? 1 : 0;
    m.layer_offset[static_cast<size_t>(i)] = layer_size * patterson_grid_layer(grid, ww);
  }
  const std::int16_t* stored = grid.values.data();
  float* values = m.values.data();
  constexpr std::int32_t kB = kMinimumFunctionBlock;
  for (std::int32_t q = 0; q < ny; ++q) {
    for (std::int32_t p0 = 0; p0 < nx; p0 += kB) {
      const std::int32_t width = std::min(kB, nx - p0);
      // The looked-up values of the block, seed by seed: each seed reads one grid row.
      for (std::int32_t i = 0; i < n; ++i) {
        const size_t ui = static_cast<size_t>(i);
        const bool inverse = m.inverted[ui] != 0;
        const std::int64_t row_start =
            m.layer_offset[ui] +
            (inverse ? m.inverse_row : m.row)[ui * static_cast<size_t>(ny) + static_cast<size_t>(q)];
        const std::int16_t* grid_row = stored + row_start;
        const std::int32_t* column = (inverse ? m.inverse_column : m.column).data() +
                                     ui * static_cast<size_t>(nx) + static_cast<size_t>(p0);
        float* to = values + ui * kB;
        for (std::int32_t p = 0; p < width; ++p) to[p] = patterson_value(grid_row[column[p]]);
        for (std::int32_t p = width; p < kB; ++p) to[p] = 0.0f;
      }
      // The values below 0 summed in seed order.
      float negative_sum[kB];
      std::int32_t negatives[kB];
      for (std::int32_t p = 0; p < kB; ++p) {
        negative_sum[p] = 0.0f;
        negatives[p] = 0;
      }
      for (std::int32_t i = 0; i < n; ++i) {
        const float* v = values + static_cast<size_t>(i) * kB;
        for (std::int32_t p = 0; p < kB; ++p) {
          const bool below = v[p] < 0.0f;
          // Adding 0 leaves a sum that is never -0 unchanged.
          negative_sum[p] += below ? v[p] : 0.0f;
          negatives[p] += below ? 1 : 0;
        }
      }
      // Every point's values in ascending order.
      for (const auto& [a, b] : m.exchanges) {
        float* va = values + static_cast<size_t>(a) * kB;
        float* vb = values + static_cast<size_t>(b) * kB;
        for (std::int32_t p = 0; p < kB; ++p) {
          const float lo = std::min(va[p], vb[p]);
          const float hi = std::max(va[p], vb[p]);
          va[p] = lo;
          vb[p] = hi;
        }
      }
      // Extreme values taken off (the largest negative first) or added (the smallest first)
      // until the lowest summed remain; the other terms are 0 and change nothing.
      const std::int32_t k = m.summed;
      float r[kB];
      for (std::int32_t p = 0; p < kB; ++p) r[p] = negative_sum[p];
      for (std::int32_t t = n - 1; t >= k; --t) {
        const float* v = values + static_cast<size_t>(t) * kB;
        for (std::int32_t p = 0; p < kB; ++p) r[p] -= t < negatives[p] ? v[p] : 0.0f;
      }
      for (std::int32_t t = 0; t < k; ++t) {
        const float* v = values + static_cast<size_t>(t) * kB;
        for (std::int32_t p = 0; p < kB; ++p) r[p] += t >= negatives[p] ? v[p] : 0.0f;
      }
      float* out = layer + 2 * (static_cast<size_t>(p0) + static_cast<size_t>(nx) * static_cast<size_t>(q));
      for (std::int32_t p = 0; p < width; ++p) {
        out[2 * p] = r[p];
        out[2 * p + 1] = 0.0f;
      }
    }
  }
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
          torqa::fail("CANNOT ALLOCATE ENOUGH MEMORY TO STORE PATTERSON");
        }
      }
      return;
    }
    case kPattersonAppendLayer: {
      const std::int64_t layer = static_cast<std::int64_t>(grid.nu) * grid.nv;
      // A layer beyond the allocated grid has nowhere to go.
      if (layer <= 0 || grid.fill + layer > static_cast<std::int64_t>(grid.values.size()))
        torqa::fail("PATTERSON GRID FULL - TOO MANY LAYERS STORED");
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
