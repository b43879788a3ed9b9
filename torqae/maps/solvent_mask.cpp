// Solvent mask - local density deviation over the spherical net, its contrast, the mask and its connectivity.
#include "torqae/maps/solvent_mask.hpp"

#include <algorithm>
#include <cmath>
#include <array>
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

// The standard deviation of the map over the net from its sums. A net of equal values can
// round to a slightly negative variance, which counts as zero.
inline float net_deviation(NetSums sums) {
  const float mean = sums.sum / 92.0f;
  const float variance = std::max(sums.squares / 92.0f - mean * mean, 0.0f);
  return std::sqrt(variance);
}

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

// Points of a row whose net sums are formed together, four vectors of four.
constexpr int kNetBlock = 16;

// The largest x offset of the net, each offset reduced to -nx/2 .. nx/2.
int net_reach_x(const FourierGrid& grid, const SphereNet& net) {
  int reach = 0;
  for (int x : net.x) {
    const int d = wrap(x, grid.nx);
    reach = std::max(reach, std::min(d, grid.nx - d));
  }
  return reach;
}

// The halo map with every row extended periodically by reach points on either side, so that
// each neighbour of a row's points is read by a plain load: row r (layer iz + E, row y:
// r = (iz + E) ny + y) starts at padded + r (nx + 2 reach) + reach.
void pad_halo_rows(const float* halo, const FourierGrid& grid, int reach, float* padded) {
  const int nx = grid.nx;
  const std::int64_t rows = static_cast<std::int64_t>(grid.nz + 2 * grid.extra_layers) * grid.ny;
  const std::int64_t stride = nx + 2 * reach;
  for (std::int64_t r = 0; r < rows; ++r) {
    const float* from = halo + 1 + r * nx;
    float* to = padded + r * stride;
    for (int x = -reach; x < 0; ++x) to[reach + x] = from[x + nx];
    std::copy(from, from + nx, to + reach);
    for (int x = nx; x < nx + reach; ++x) to[reach + x] = from[x - nx];
  }
}

// The net as a row of the padded map sees it: for every net point the start of the neighbour
// row it reads (y and z of the row plus the offsets, y taken periodically) and its x offset.
struct RowNet {
  std::array<const float*, kSphereNetPoints> row;
  std::array<int, kSphereNetPoints> shift;
};

void set_net_shifts(const FourierGrid& grid, const SphereNet& net, RowNet& rows) {
  for (int n = 0; n < kSphereNetPoints; ++n) {
    const int d = wrap(net.x[static_cast<std::size_t>(n)], grid.nx);
    rows.shift[static_cast<std::size_t>(n)] = d > grid.nx - d ? d - grid.nx : d;
  }
}

void set_net_rows(const float* padded, const FourierGrid& grid, const SphereNet& net, int reach, int iy, int iz,
                  RowNet& rows) {
  const std::int64_t stride = grid.nx + 2 * reach;
  for (int n = 0; n < kSphereNetPoints; ++n) {
    const int y = wrap(iy + net.y[static_cast<std::size_t>(n)], grid.ny);
    const std::int64_t z = iz + net.z[static_cast<std::size_t>(n)] + grid.extra_layers;
    rows.row[static_cast<std::size_t>(n)] = padded + (z * grid.ny + y) * stride + reach;
  }
}

// The net deviations of the kNetBlock points from x0 of a row: one net point at a time over
// the block, each point's sums kept in a lane of its own, so each point adds its values in net
// order, as point_net_sums does.
void block_net_deviations(const RowNet& rows, int x0, float* deviations) {
#if defined(__SSE2__)
  __m128 vs[kNetBlock / 4], vq[kNetBlock / 4];
#pragma GCC unroll 4
  for (int b = 0; b < kNetBlock / 4; ++b) vs[b] = vq[b] = _mm_setzero_ps();
  for (int n = 0; n < kSphereNetPoints; ++n) {
    const float* v = rows.row[static_cast<std::size_t>(n)] + x0 + rows.shift[static_cast<std::size_t>(n)];
#pragma GCC unroll 4
    for (int b = 0; b < kNetBlock / 4; ++b) {
      const __m128 x = _mm_loadu_ps(v + 4 * b);
      vs[b] = _mm_add_ps(vs[b], x);
      vq[b] = _mm_add_ps(vq[b], _mm_mul_ps(x, x));
    }
  }
  // The deviations with the operations of net_deviation, four points at a time.
  const __m128 count = _mm_set1_ps(92.0f), zero = _mm_setzero_ps();
#pragma GCC unroll 4
  for (int b = 0; b < kNetBlock / 4; ++b) {
    const __m128 mean = _mm_div_ps(vs[b], count);
    // max(variance, 0) in the order that keeps a NaN, as std::max does.
    const __m128 variance = _mm_max_ps(zero, _mm_sub_ps(_mm_div_ps(vq[b], count), _mm_mul_ps(mean, mean)));
    _mm_storeu_ps(deviations + 4 * b, _mm_sqrt_ps(variance));
  }
#else
  float sums[kNetBlock] = {}, squares[kNetBlock] = {};
  for (int n = 0; n < kSphereNetPoints; ++n) {
    const float* v = rows.row[static_cast<std::size_t>(n)] + x0 + rows.shift[static_cast<std::size_t>(n)];
    for (int i = 0; i < kNetBlock; ++i) {
      sums[i] += v[i];
      squares[i] += v[i] * v[i];
    }
  }
  for (int i = 0; i < kNetBlock; ++i) deviations[i] = net_deviation({sums[i], squares[i]});
#endif
}

}  // namespace

std::int64_t net_block_scratch_size(const FourierGrid& grid, const SphereNet& net) {
  return static_cast<std::int64_t>(grid.nz + 2 * grid.extra_layers) * grid.ny * (grid.nx + 2 * net_reach_x(grid, net));
}

float local_deviation(MaskMaps maps, const FourierGrid& grid, const SphereNet& net, float threshold,
                      std::span<float> scratch, ValueRange* range) {
  ValueRange written = kEmptyRange;
  const int nx = grid.nx, ny = grid.ny;
  const std::int64_t layer_points = static_cast<std::int64_t>(nx) * ny;
  const std::int64_t halo_offset = grid.extra_layers * layer_points;  // entry of slab point 0, less 1
  const bool by_blocks = nx % kNetBlock == 0 &&
                         static_cast<std::int64_t>(scratch.size()) >= net_block_scratch_size(grid, net);
  const int reach = net_reach_x(grid, net);
  if (by_blocks) pad_halo_rows(maps.halo, grid, reach, scratch.data());
  RowNet rows;
  set_net_shifts(grid, net, rows);
  const int block = by_blocks ? kNetBlock : nx;
  float block_deviations[kNetBlock];
  std::int64_t counted = 0;
  double s1 = 0.0, s2 = 0.0;
  std::int64_t p = 0;
  for (int iz = 0; iz < grid.nz; ++iz) {
    for (int iy = 0; iy < ny; ++iy) {
      if (by_blocks) set_net_rows(scratch.data(), grid, net, reach, iy, iz, rows);
      for (int x0 = 0; x0 < nx; x0 += block) {
        if (by_blocks) {
          // The net sums only for blocks with a point that needs its own deviation: neither
          // above the threshold nor a copy of a lower-numbered equivalent.
          bool needed = false;
          for (int i = 0; i < kNetBlock; ++i) {
            const std::int64_t pi = p + i + 1;
            const std::int64_t q = maps.equivalent_points[halo_offset + pi];
            needed = needed || (!(maps.slab[2 * (pi - 1)] > threshold) && !(q < pi && q >= 1));
          }
          if (needed) block_net_deviations(rows, x0, block_deviations);
        }
        for (int ix = x0; ix < x0 + block; ++ix) {
          ++p;
          float* value = maps.slab + 2 * (p - 1);
          if (*value > threshold) {
            *value = kStrongPointMarker;
            continue;
          }
          const std::int64_t q = maps.equivalent_points[halo_offset + p];
          if (q < p && q >= 1) {
            *value = maps.slab[2 * (q - 1)];
            include_value(written, *value, kMarkerFloor);
            continue;
          }
          const float sd = by_blocks ? block_deviations[ix - x0]
                                     : net_deviation(point_net_sums(maps.halo, grid, net, ix, iy, iz));
          *value = sd;
          include_value(written, sd, kMarkerFloor);
          ++counted;
          s1 += sd;
          s2 += static_cast<double>(sd) * sd;
        }
      }
    }
  }
  if (range != nullptr) *range = written;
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
  // Marked points (the strongest part of the map, above the marker floor) are left out of the
  // value range; they fall into the last bin.
  mask_slab(slab, grid, solvent_fraction, crossover_fraction, bins, slab_value_range(slab, grid, kMarkerFloor));
}

void mask_slab(float* slab, const FourierGrid& grid, float solvent_fraction, float crossover_fraction,
               std::span<float> bins, ValueRange range) {
  const std::int64_t points = static_cast<std::int64_t>(grid.nx) * grid.ny * grid.nz;
  const auto [lo, hi] = range;
  const float total = weighted_histogram(slab, grid, lo, hi, bins);
  mask_values_of_bins(bins, total, solvent_fraction, crossover_fraction);
  const float* mask = bins.data() - 1;  // bin i at mask[i]
  std::int32_t bin[kBinChunk];
  for (std::int64_t first = 0; first < points; first += kBinChunk) {
    const std::int64_t count = std::min(kBinChunk, points - first);
    histogram_bins(slab + 2 * first, count, lo, hi, bin);
    for (std::int64_t n = 0; n < count; ++n) slab[2 * (first + n)] = mask[bin[n]] - 0.5f;
  }
}

namespace {

#if defined(__SSE2__)
// The mask values of the four points from x of a row of the complex slab.
inline __m128 four_values(const float* row, int x) {
  return _mm_shuffle_ps(_mm_loadu_ps(row + 2 * x), _mm_loadu_ps(row + 2 * x + 4), _MM_SHUFFLE(2, 0, 2, 0));
}

// One comparison for four points: a lane's count goes up by one when m0 m >= 0 (no sign
// change between the two points).
inline __m128i count_agreements(__m128i count, __m128 m0, __m128 m) {
  return _mm_sub_epi32(count, _mm_castps_si128(_mm_cmpge_ps(_mm_mul_ps(m0, m), _mm_setzero_ps())));
}
#endif

}  // namespace

float mask_connectivity(const float* slab, const FourierGrid& grid) {
  const int nx = grid.nx, ny = grid.ny;
  const std::int64_t layer_points = static_cast<std::int64_t>(nx) * ny;
  auto at = [&](std::int64_t iz, int iy, int ix) { return slab[2 * (iz * layer_points + static_cast<std::int64_t>(iy) * nx + ix)]; };
  // 1 when the two points agree in sign: the score of a comparison is 2 agree - 1.
  auto agree = [](float a, float b) -> std::int64_t { return a * b >= 0.0f; };
  constexpr int kNeighbours = 13;
  std::int64_t agreements = 0;
  for (int iz = 0; iz + 1 < grid.nz; ++iz) {
    for (int iy = 0; iy < ny; ++iy) {
      const int y_down = iy == 0 ? ny - 1 : iy - 1;
      const int y_up = iy + 1 == ny ? 0 : iy + 1;
      auto point_agreements = [&](int ix) {
        const int x_left = ix == 0 ? nx - 1 : ix - 1;
        const int x_right = ix + 1 == nx ? 0 : ix + 1;
        const float m0 = at(iz, iy, ix);
        std::int64_t n = agree(m0, at(iz, iy, x_right)) + agree(m0, at(iz, y_up, x_left)) +
                         agree(m0, at(iz, y_up, ix)) + agree(m0, at(iz, y_up, x_right));
        for (int y : {y_down, iy, y_up})
          for (int x : {x_left, ix, x_right}) n += agree(m0, at(iz + 1, y, x));
        return n;
      };
      int ix = 0;
#if defined(__SSE2__)
      // Points 1 .. nx - 2 four at a time, their neighbours inside the row.
      if (nx >= 6) {
        agreements += point_agreements(0);
        const float* row = slab + 2 * (iz * layer_points + static_cast<std::int64_t>(iy) * nx);
        const float* up = slab + 2 * (iz * layer_points + static_cast<std::int64_t>(y_up) * nx);
        const float* next[3];
        int r = 0;
        for (int y : {y_down, iy, y_up}) next[r++] = slab + 2 * ((iz + 1) * layer_points + static_cast<std::int64_t>(y) * nx);
        __m128i count = _mm_setzero_si128();
        for (ix = 1; ix + 4 <= nx - 1; ix += 4) {
          const __m128 m0 = four_values(row, ix);
          count = count_agreements(count, m0, four_values(row, ix + 1));
          count = count_agreements(count, m0, four_values(up, ix - 1));
          count = count_agreements(count, m0, four_values(up, ix));
          count = count_agreements(count, m0, four_values(up, ix + 1));
          for (const float* n : next) {
            count = count_agreements(count, m0, four_values(n, ix - 1));
            count = count_agreements(count, m0, four_values(n, ix));
            count = count_agreements(count, m0, four_values(n, ix + 1));
          }
        }
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), count);
        agreements += static_cast<std::int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
      }
#endif
      for (; ix < nx; ++ix) agreements += point_agreements(ix);
    }
  }
  const double pairs = kNeighbours * static_cast<double>(grid.nz - 1) * static_cast<double>(layer_points);
  const std::int64_t total = 2 * agreements - kNeighbours * static_cast<std::int64_t>(grid.nz - 1) * layer_points;
  return static_cast<float>(static_cast<double>(total) / pairs);
}

}  // namespace torqae
