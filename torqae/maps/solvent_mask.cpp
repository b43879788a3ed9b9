// Solvent mask - local density deviation over the spherical net, its contrast, the mask and its connectivity.
#include "torqae/maps/solvent_mask.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "torqae/maps/density_histogram.hpp"

namespace torqae {
namespace {

constexpr float kQuarterPi = 0.7853982f;

// i reduced into 0..n-1 (offsets may exceed a small grid).
inline int wrap(int i, int n) {
  i %= n;
  return i < 0 ? i + n : i;
}

}  // namespace

namespace {

// The net sums of one point: sum of the values and of their squares, in net order.
struct NetSums {
  float sum, squares;
};

NetSums point_net_sums(const float* halo, const FourierGrid& grid, const SphereNet& net, int ix, int iy, int iz) {
  const int nx = grid.nx, ny = grid.ny;
  const std::int64_t layer_points = static_cast<std::int64_t>(nx) * ny;
  float sum = 0.0f, squares = 0.0f;
  for (int n = 0; n < kSphereNetPoints; ++n) {
    const int x = wrap(ix + net.x[static_cast<std::size_t>(n)], nx);
    const int y = wrap(iy + net.y[static_cast<std::size_t>(n)], ny);
    const std::int64_t z = iz + net.z[static_cast<std::size_t>(n)] + grid.extra_layers;
    const float v = halo[z * layer_points + static_cast<std::int64_t>(y) * nx + x + 1];
    sum += v;
    squares += v * v;
  }
  return {sum, squares};
}

// sums[i] += v[i] and squares[i] += v[i]^2 for i < count: each lane its own point, so the
// vector form adds in the same order as the scalar one.
void add_net_values(const float* __restrict v, float* __restrict sums, float* __restrict squares, int count) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(v + i);
    _mm_storeu_ps(sums + i, _mm_add_ps(_mm_loadu_ps(sums + i), x));
    _mm_storeu_ps(squares + i, _mm_add_ps(_mm_loadu_ps(squares + i), _mm_mul_ps(x, x)));
  }
#endif
  for (; i < count; ++i) {
    sums[i] += v[i];
    squares[i] += v[i] * v[i];
  }
}

// The net sums of every point of row (iy, iz) into sums[0..nx) and squares[0..nx): one net
// point at a time over the whole row, so each point still adds its values in net order.
void row_net_sums(const float* halo, const FourierGrid& grid, const SphereNet& net, int iy, int iz, float* sums,
                  float* squares) {
  const int nx = grid.nx, ny = grid.ny;
  const std::int64_t layer_points = static_cast<std::int64_t>(nx) * ny;
  std::fill(sums, sums + nx, 0.0f);
  std::fill(squares, squares + nx, 0.0f);
  for (int n = 0; n < kSphereNetPoints; ++n) {
    const int dx = wrap(net.x[static_cast<std::size_t>(n)], nx);
    const int y = wrap(iy + net.y[static_cast<std::size_t>(n)], ny);
    const std::int64_t z = iz + net.z[static_cast<std::size_t>(n)] + grid.extra_layers;
    const float* row = halo + z * layer_points + static_cast<std::int64_t>(y) * nx + 1;
    const int straight = nx - dx;  // points whose neighbour lies at ix + dx without wrapping
    add_net_values(row + dx, sums, squares, straight);
    add_net_values(row + dx - nx + straight, sums + straight, squares + straight, nx - straight);
  }
}

}  // namespace

float local_deviation(MaskMaps maps, const FourierGrid& grid, const SphereNet& net, float threshold,
                      std::span<float> row_scratch) {
  const int nx = grid.nx, ny = grid.ny;
  const std::int64_t layer_points = static_cast<std::int64_t>(nx) * ny;
  const std::int64_t halo_offset = grid.extra_layers * layer_points;  // entry of slab point 0, less 1
  const bool by_rows = row_scratch.size() >= 2 * static_cast<std::size_t>(nx);
  float* row_sums = by_rows ? row_scratch.data() : nullptr;
  float* row_squares = by_rows ? row_scratch.data() + nx : nullptr;
  std::int64_t counted = 0;
  double s1 = 0.0, s2 = 0.0;
  std::int64_t p = 0;
  for (int iz = 0; iz < grid.nz; ++iz) {
    for (int iy = 0; iy < ny; ++iy) {
      if (by_rows) row_net_sums(maps.halo, grid, net, iy, iz, row_sums, row_squares);
      for (int ix = 0; ix < nx; ++ix) {
        ++p;
        float* value = maps.slab + 2 * (p - 1);
        if (*value > threshold) {
          *value = kStrongPointMarker;
          continue;
        }
        const std::int64_t q = maps.equivalent_points[halo_offset + p];
        if (q < p && q >= 1) {
          *value = maps.slab[2 * (q - 1)];
          continue;
        }
        const NetSums sums = by_rows ? NetSums{row_sums[ix], row_squares[ix]}
                                     : point_net_sums(maps.halo, grid, net, ix, iy, iz);
        const float mean = sums.sum / 92.0f;
        // A net of equal values can round to a slightly negative variance.
        const float variance = std::max(sums.squares / 92.0f - mean * mean, 0.0f);
        const float sd = std::sqrt(variance);
        *value = sd;
        ++counted;
        s1 += sd;
        s2 += static_cast<double>(sd) * sd;
      }
    }
  }
  if (s1 == 0.0) return 0.0f;
  return static_cast<float>(static_cast<double>(counted) * s2 / (s1 * s1) - 1.0);
}

void mask_values_of_bins(std::span<float> bins, float total, float solvent_fraction, float crossover_fraction) {
  const float half_width = std::max(crossover_fraction / 2.0f, kMinimumCrossoverHalfWidth);
  float running = 0.0f;
  for (int i = 0; i < kHistogramBins; ++i) {
    running += bins[static_cast<std::size_t>(i)];
    const float f = running / total;
    const float u = (f - solvent_fraction) / half_width;
    float mask;
    if (std::fabs(u) >= 1.0f) {
      mask = (f - solvent_fraction <= 0.0f) ? 0.0f : 1.0f;
    } else {
      const float s = std::sin((u + 1.0f) * kQuarterPi);
      mask = s * s;
    }
    bins[static_cast<std::size_t>(i)] = mask;
  }
}

void mask_slab(float* slab, const FourierGrid& grid, float solvent_fraction, float crossover_fraction,
               std::span<float> bins) {
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  // Marked points (the strongest part of the map, above the marker floor) are left out of the
  // value range; they fall into the last bin.
  const auto [lo, hi] = slab_value_range(slab, grid, kMarkerFloor);
  const float total = weighted_histogram(slab, grid, lo, hi, bins);
  mask_values_of_bins(bins, total, solvent_fraction, crossover_fraction);
  for (std::int64_t n = 0; n < points; ++n)
    slab[2 * n] = bins[static_cast<std::size_t>(histogram_bin(slab[2 * n], lo, hi) - 1)] - 0.5f;
}

float mask_connectivity(const float* slab, const FourierGrid& grid) {
  const int nx = grid.nx, ny = grid.ny;
  const std::int64_t layer_points = static_cast<std::int64_t>(nx) * ny;
  auto at = [&](std::int64_t iz, int iy, int ix) { return slab[2 * (iz * layer_points + static_cast<std::int64_t>(iy) * nx + ix)]; };
  auto score = [](float a, float b) { return a * b >= 0.0f ? 1 : -1; };
  std::int64_t total = 0;
  for (int iz = 0; iz + 1 < grid.nz; ++iz) {
    for (int iy = 0; iy < ny; ++iy) {
      const int y_down = iy == 0 ? ny - 1 : iy - 1;
      const int y_up = iy + 1 == ny ? 0 : iy + 1;
      for (int ix = 0; ix < nx; ++ix) {
        const int x_left = ix == 0 ? nx - 1 : ix - 1;
        const int x_right = ix + 1 == nx ? 0 : ix + 1;
        const float m0 = at(iz, iy, ix);
        int sum = score(m0, at(iz, iy, x_right)) + score(m0, at(iz, y_up, x_left)) +
                  score(m0, at(iz, y_up, ix)) + score(m0, at(iz, y_up, x_right));
        for (int y : {y_down, iy, y_up})
          for (int x : {x_left, ix, x_right}) sum += score(m0, at(iz + 1, y, x));
        total += sum;
      }
    }
  }
  const double pairs = 13.0 * static_cast<double>(grid.nz - 1) * static_cast<double>(layer_points);
  return static_cast<float>(static_cast<double>(total) / pairs);
}

}  // namespace torqae
