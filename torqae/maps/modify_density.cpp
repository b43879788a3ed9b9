// Density modification pass - slab synthesis, scaling, the stage's change of the map and the back-transformation.
#include "torqae/maps/modify_density.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/angle_units.hpp"
#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/maps/complex_lanes.hpp"
#include "torqae/maps/density_flattening.hpp"
#include "torqae/maps/density_histogram.hpp"
#include "torqae/maps/fft_complex.hpp"
#include "torqae/maps/map_images.hpp"
#include "torqae/maps/solvent_mask.hpp"

namespace torqae {
namespace {

float* layer_of(float* slab, const FourierGrid& grid, int iz) { return slab + grid.layer_words * iz; }

// The arrays must hold what the grid says, and the net must stay within the halo layers.
void check_map_arrays(const FourierGrid& grid, const SphereNet& net, const MapWorkArrays& maps,
                      ModificationStage stage) {
  const std::int64_t halo_points =
      static_cast<std::int64_t>(grid.nz + 2 * grid.extra_layers) * grid.nx * grid.ny;
  bool fits = grid.nx >= 1 && grid.ny >= 1 && grid.nz >= 2 && grid.layer_words <= kMaxLayerWords &&
              static_cast<std::int64_t>(maps.map_array.size()) > grid.map_words &&
              maps.work_dim >= halo_points && static_cast<std::int64_t>(maps.halo_map.size()) > halo_points &&
              static_cast<std::int64_t>(maps.equivalent_points.size()) > halo_points;
  if (stage != ModificationStage::truncation) {
    for (int z : net.z) fits = fits && std::abs(z) <= grid.extra_layers;
    fits = fits && grid.extra_layers >= 1;
  }
  if (!fits) stop_run(" ** Map arrays do not match the Fourier grid **\n\n");
}

// Slots of the back-transformation's z factors: one per l' from 0 to kMaxIndexL, then one per
// operator for an l' beyond them (refilled whenever it is used).
constexpr std::size_t kFactorSlots = kMaxIndexL + 1 + kMaxOperators;
// Grid points per block when the slab is copied between layers and columns: the block's
// columns stay in the first-level cache while the layers are walked.
constexpr std::int64_t kTransposeBlock = 64;

float layer_spacing(const FourierGrid& grid) { return (grid.z_max - grid.z_min) / static_cast<float>(grid.nz - 1); }

// The synthesis factors of l' for every slab layer j: (c_j, s_j) at words 2j, 2j + 1 of the
// first half and (s_j, -c_j) at the same words of the second half, with c and s of
// 2 pi l' z_j; zero in the padding. l' = 0 takes c = 1, s = 0 as the list's start does.
void fill_synthesis_factors(const FourierGrid& grid, int l, std::int64_t words, float* factors) {
  float* cs = factors;
  float* sc = factors + words;
  std::fill(factors, factors + 2 * words, 0.0f);
  for (int j = 0; j < grid.nz; ++j) {
    float c = 1.0f, s = 0.0f;
    if (l != 0) {
      const float angle = torqa::kTwoPiSevenFigures * static_cast<float>(l) * pass_layer_z(grid, j);
      c = std::cos(angle);
      s = std::sin(angle);
    }
    cs[2 * j] = c;
    cs[2 * j + 1] = s;
    sc[2 * j] = s;
    sc[2 * j + 1] = -c;
  }
}

// One coefficient added to every layer of its column: A c_j + B s_j to the real and
// A s_j - B c_j to the imaginary part of layer j, each layer's sum on its own.
void add_column_coefficients(const float* factors, float a, float b, float* __restrict column, std::int64_t words) {
  const float* cs = factors;
  const float* sc = factors + words;
  std::int64_t w = 0;
#if defined(__SSE2__)
  const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b);
  for (; w + 4 <= words; w += 4) {
    const __m128 term = _mm_add_ps(_mm_mul_ps(va, _mm_loadu_ps(cs + w)), _mm_mul_ps(vb, _mm_loadu_ps(sc + w)));
    _mm_storeu_ps(column + w, _mm_add_ps(_mm_loadu_ps(column + w), term));
  }
#endif
  for (; w < words; ++w) column[w] += a * cs[w] + b * sc[w];
}

// One complex value (two words) moved as a unit.
inline void copy_pair(const float* from, float* to) { std::memcpy(to, from, 2 * sizeof(float)); }

// The slab's layers (x fastest, real and imaginary parts interleaved) from the columns.
void columns_to_layers(const float* columns, std::int64_t words, const FourierGrid& grid, float* slab) {
  const std::int64_t points = grid.layer_words / 2;
  for (std::int64_t first = 0; first < points; first += kTransposeBlock) {
    const std::int64_t end = std::min(points, first + kTransposeBlock);
    for (int j = 0; j < grid.nz; ++j) {
      float* layer = layer_of(slab, grid, j);
      for (std::int64_t p = first; p < end; ++p) copy_pair(columns + p * words + 2 * j, layer + 2 * p);
    }
  }
}

// The columns from the slab's layers.
void layers_to_columns(const float* slab, const FourierGrid& grid, std::int64_t words, float* columns) {
  const std::int64_t points = grid.layer_words / 2;
  for (std::int64_t first = 0; first < points; first += kTransposeBlock) {
    const std::int64_t end = std::min(points, first + kTransposeBlock);
    for (int j = 0; j < grid.nz; ++j) {
      const float* layer = slab + grid.layer_words * j;
      for (std::int64_t p = first; p < end; ++p) copy_pair(layer + 2 * p, columns + p * words + 2 * j);
    }
  }
}

// The back-transformation's z factors of l', (c_j, s_j) at words 2j, 2j + 1: cos and sin of
// 2 pi l' z_min stepped by the angle 2 pi l' dz with the addition formulas, filled the first
// time the pass meets l' (the same values whenever they are formed). operator_slot is the
// operator's place in the reflection, which keeps an l' beyond the table apart.
const float* back_transformation_factors(ZColumnWork& work, const FourierGrid& grid, int l, int operator_slot) {
  const bool tabled = l >= 0 && l <= kMaxIndexL;
  const std::size_t slot = tabled ? static_cast<std::size_t>(l) : kMaxIndexL + 1 + static_cast<std::size_t>(operator_slot);
  float* f = work.factors.data() + slot * static_cast<std::size_t>(work.column_words);
  if (tabled && work.factor_ready[slot]) return f;
  work.factor_ready[slot] = 1;
  float cj = std::cos(torqa::kTwoPiSevenFigures * static_cast<float>(l) * grid.z_min);
  float sj = std::sin(torqa::kTwoPiSevenFigures * static_cast<float>(l) * grid.z_min);
  const float step = torqa::kTwoPiSevenFigures * static_cast<float>(l) * layer_spacing(grid);
  const float cd = std::cos(step), sd = std::sin(step);
  for (int j = 0; j < grid.nz; ++j) {
    f[2 * j] = cj;
    f[2 * j + 1] = sj;
    const float next_c = cj * cd - sj * sd;
    sj = sj * cd + cj * sd;
    cj = next_c;
  }
  return f;
}

#if defined(__SSE2__)
// Two columns' complex pairs (re, im) of layer j side by side.
inline __m128 load_two_pairs(const float* first, const float* second) {
  const __m128 low = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(first)));
  return _mm_castpd_ps(_mm_loadh_pd(_mm_castps_pd(low), reinterpret_cast<const double*>(second)));
}

// The z sums of Pairs pairs of operators, all layers walked once: the lanes of a pair hold
// (P, Q) of its two operators, P = sum_j (c_j Re_j + s_j Im_j), Q = sum_j (s_j Re_j - c_j Im_j),
// each added up over j in order.
template <int Pairs>
void column_sums_block(const float* const* column, const float* const* factor, int nz, float* sums) {
  const float* col[2 * Pairs];
  const float* fac[2 * Pairs];
  __m128 acc[Pairs];
#pragma GCC unroll 8
  for (int p = 0; p < Pairs; ++p) {
    col[2 * p] = column[2 * p];
    col[2 * p + 1] = column[2 * p + 1];
    fac[2 * p] = factor[2 * p];
    fac[2 * p + 1] = factor[2 * p + 1];
    acc[p] = _mm_setzero_ps();
  }
  const __m128 negate_odd = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  for (int j = 0; j < 2 * nz; j += 2) {
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) {
      const __m128 v = load_two_pairs(col[2 * p] + j, col[2 * p + 1] + j);
      const __m128 cs = load_two_pairs(fac[2 * p] + j, fac[2 * p + 1] + j);
      const __m128 re = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0));
      const __m128 im = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1));
      const __m128 sc = _mm_xor_ps(_mm_shuffle_ps(cs, cs, _MM_SHUFFLE(2, 3, 0, 1)), negate_odd);
      acc[p] = _mm_add_ps(acc[p], _mm_add_ps(_mm_mul_ps(re, cs), _mm_mul_ps(im, sc)));
    }
  }
#pragma GCC unroll 8
  for (int p = 0; p < Pairs; ++p) _mm_storeu_ps(sums + 4 * p, acc[p]);
}
#endif

// P and Q of every operator of a reflection into sums[2s], sums[2s + 1]. column and factor
// hold one entry more than operators (an odd count pairs its last operator with itself).
void column_sums(const float** column, const float** factor, int operators, int nz, float* sums) {
#if defined(__SSE2__)
  column[operators] = column[operators - 1];
  factor[operators] = factor[operators - 1];
  const int pairs = (operators + 1) / 2;
  int p = 0;
  for (; p + 4 <= pairs; p += 4) column_sums_block<4>(column + 2 * p, factor + 2 * p, nz, sums + 4 * p);
  switch (pairs - p) {
    case 3: column_sums_block<3>(column + 2 * p, factor + 2 * p, nz, sums + 4 * p); break;
    case 2: column_sums_block<2>(column + 2 * p, factor + 2 * p, nz, sums + 4 * p); break;
    case 1: column_sums_block<1>(column + 2 * p, factor + 2 * p, nz, sums + 4 * p); break;
    default: break;
  }
#else
  for (int s = 0; s < operators; ++s) {
    float p = 0.0f, q = 0.0f;
    for (int j = 0; j < nz; ++j) {
      const float re = column[s][2 * j], im = column[s][2 * j + 1];
      p += factor[s][2 * j] * re + factor[s][2 * j + 1] * im;
      q += factor[s][2 * j + 1] * re - factor[s][2 * j] * im;
    }
    sums[2 * s] = p;
    sums[2 * s + 1] = q;
  }
#endif
}

void site_analysis_not_available() {
  stop_run(" ** Revised heavy-atom sites are not available in this version of the program **\n\n");
}

}  // namespace

float pass_layer_z(const FourierGrid& grid, int iz) {
  return grid.z_min + static_cast<float>(iz) * layer_spacing(grid);
}

// Four points at a time, each lane taking the lowest and highest of its points; the lanes'
// results are then combined. Only a zero end of the range could depend on the order (0 and -0
// compare equal), so then the range is read again in point order.
ValueRange scale_slab(float* slab, std::int64_t points, float scale) {
  constexpr float kNoCeiling = std::numeric_limits<float>::infinity();
  ValueRange range = kEmptyRange;
  std::int64_t n = 0;
#if defined(__SSE2__)
  const __m128 factor = _mm_set1_ps(scale), zero = _mm_setzero_ps();
  __m128 lo = _mm_set1_ps(kEmptyRange.lo), hi = _mm_set1_ps(kEmptyRange.hi);
  for (; n + 4 <= points; n += 4) {
    const __m128 v = _mm_mul_ps(load_real_parts(slab + 2 * n), factor);
    store_complex_points(slab + 2 * n, v, zero);
    // (v < lo) ? v : lo and (v > hi) ? v : hi, as std::min and std::max take them.
    lo = _mm_min_ps(v, lo);
    hi = _mm_max_ps(v, hi);
  }
  alignas(16) float lanes_lo[4], lanes_hi[4];
  _mm_store_ps(lanes_lo, lo);
  _mm_store_ps(lanes_hi, hi);
  for (int lane = 0; lane < 4; ++lane) {
    range.lo = std::min(range.lo, lanes_lo[lane]);
    range.hi = std::max(range.hi, lanes_hi[lane]);
  }
#endif
  for (; n < points; ++n) {
    slab[2 * n] *= scale;
    slab[2 * n + 1] = 0.0f;
    include_value(range, slab[2 * n], kNoCeiling);
  }
  if (range.lo == 0.0f || range.hi == 0.0f) {
    range = kEmptyRange;
    for (std::int64_t m = 0; m < points; ++m) include_value(range, slab[2 * m], kNoCeiling);
  }
  return range;
}

void add_layer_coefficients(const MapPassColumns& columns, std::int64_t first, std::int64_t last, float z,
                            float* layer) {
  const std::int32_t* offsets = columns.k.data();
  const std::int32_t* ls = columns.l.data();
  const float* a = columns.amplitude.data();
  const float* b = columns.weight.data();
  int previous_l = 0;
  float c = 1.0f, s = 0.0f;
  for (std::int64_t e = first; e <= last; ++e) {
    if (ls[e] != previous_l) {
      previous_l = ls[e];
      const float angle = torqa::kTwoPiSevenFigures * static_cast<float>(previous_l) * z;
      c = std::cos(angle);
      s = std::sin(angle);
    }
    float* point = layer + offsets[e];
    point[0] += a[e] * c + b[e] * s;
    point[1] += a[e] * s - b[e] * c;
  }
}

void prepare_z_columns(ZColumnWork& work, const FourierGrid& grid) {
  work.column_words = z_column_words(grid);
  const std::size_t columns = static_cast<std::size_t>(work.column_words) * static_cast<std::size_t>(grid.nx) *
                              static_cast<std::size_t>(grid.ny);
  const std::size_t factors = static_cast<std::size_t>(work.column_words) * kFactorSlots;
  if (work.columns.size() < columns) work.columns.assign(columns, 0.0f);
  if (work.layer_factors.size() != 2 * static_cast<std::size_t>(work.column_words))
    work.layer_factors.assign(2 * static_cast<std::size_t>(work.column_words), 0.0f);
  if (work.factors.size() != factors) work.factors.assign(factors, 0.0f);
  if (work.factor_ready.size() != kFactorSlots) work.factor_ready.assign(kFactorSlots, 0);
}

void synthesise_slab_sums(const MapPassColumns& columns, std::int64_t n_refl, std::int64_t m,
                          const FourierGrid& grid, float* slab, ZColumnWork& work) {
  const std::int64_t words = work.column_words;
  float* z_columns = work.columns.data();
  std::fill(z_columns, z_columns + grid.layer_words / 2 * words, 0.0f);
  const std::int32_t* offsets = columns.k.data();
  const std::int32_t* ls = columns.l.data();
  const float* a = columns.amplitude.data();
  const float* b = columns.weight.data();
  float* factors = work.layer_factors.data();
  // The list starts against l' = 0, whose factors are c = 1, s = 0 without a cosine call.
  int current_l = 0;
  fill_synthesis_factors(grid, current_l, words, factors);
  for (std::int64_t e = n_refl + 1; e <= m; ++e) {
    if (ls[e] != current_l) {
      current_l = ls[e];
      fill_synthesis_factors(grid, current_l, words, factors);
    }
    add_column_coefficients(factors, a[e], b[e], z_columns + offsets[e] / 2 * words, words);
  }
  columns_to_layers(z_columns, words, grid, slab);
}

void transform_slab(float* slab, const FourierGrid& grid, int direction, FftPlan& plan) {
  for (int iz = 0; iz < grid.nz; ++iz) fft_complex(layer_of(slab, grid, iz), grid.nx, grid.ny, direction, plan);
}

double slab_sum_of_squares(const float* slab, const FourierGrid& grid) {
  const std::int64_t points = grid.map_words / 2;
  double sum = 0.0;
  for (std::int64_t n = 0; n < points; ++n) sum += static_cast<double>(slab[2 * n]) * slab[2 * n];
  return sum;
}

void weight_end_layers(float* slab, const FourierGrid& grid) {
  const std::int64_t points = grid.map_words / 2;
  const std::int64_t layer_points = grid.layer_words / 2;
  for (std::int64_t n = 0; n < points; ++n) slab[2 * n + 1] = 0.0f;
  float* first = slab;
  float* last = layer_of(slab, grid, grid.nz - 1);
  for (std::int64_t n = 0; n < layer_points; ++n) {
    first[2 * n] *= 0.5f;
    last[2 * n] *= 0.5f;
  }
}

void structure_factors_from_layers(const MapPassColumns& c, std::int64_t n_refl, const MapImageTable& images,
                                   const FourierGrid& grid, const float* slab, ZColumnWork& work) {
  const std::int64_t words = work.column_words;
  layers_to_columns(slab, grid, words, work.columns.data());
  std::fill(work.factor_ready.begin(), work.factor_ready.end(), std::uint8_t{0});
  const int operators = static_cast<int>(images.operators.size());
  // Per operator of the current reflection: its column, its z factors, the sign of its index
  // and its translation phase with cos and sin (kept while consecutive reflections give the
  // operator the same phase, as reflections ordered by l mostly do).
  std::array<const float*, kMaxOperators + 1> column{};
  std::array<const float*, kMaxOperators + 1> factor{};
  std::array<float, 2 * kMaxOperators + 2> sums{};
  std::array<float, kMaxOperators> last_tau{}, cos_tau{}, sin_tau{};
  std::array<std::uint8_t, kMaxOperators> tau_known{};
  MapImageRow scratch;
  for (std::int64_t i = 1; i <= n_refl; ++i) {
    float a = 0.0f, b = 0.0f;
    if (c.flags[i] != 0) {
      const std::span<const MapImage> row = map_image_row(images, c, i, grid, scratch);
      for (int s = 0; s < operators; ++s) {
        const MapImage& image = row[static_cast<std::size_t>(s)];
        if (image.beyond_layer()) fail_image_beyond_grid(images, c, i, static_cast<std::size_t>(s), grid);
        column[static_cast<std::size_t>(s)] = work.columns.data() + static_cast<std::int64_t>(image.layer_point()) * words;
        factor[static_cast<std::size_t>(s)] = back_transformation_factors(work, grid, image.l, s);
      }
      column_sums(column.data(), factor.data(), operators, grid.nz, sums.data());
      for (int s = 0; s < operators; ++s) {
        const std::size_t u = static_cast<std::size_t>(s);
        const float p = sums[2 * u];
        const float q = static_cast<float>(row[u].sign()) * sums[2 * u + 1];
        const float tau = row[u].shift;
        if (!tau_known[u] || !(tau == last_tau[u]) || std::signbit(tau) != std::signbit(last_tau[u])) {
          tau_known[u] = 1;
          last_tau[u] = tau;
          cos_tau[u] = std::cos(tau);
          sin_tau[u] = std::sin(tau);
        }
        const float ct = cos_tau[u], st = sin_tau[u];
        a += p * ct - q * st;
        b += q * ct + p * st;
      }
    }
    c.a_out[i] = a;
    c.b_out[i] = b;
  }
}

void prepare_map_transforms(MapWorkArrays& maps, const FourierGrid& grid) {
  if (maps.fft_plan.n1 != grid.nx || maps.fft_plan.n2 != grid.ny) make_fft_plan(maps.fft_plan, grid.nx, grid.ny);
  prepare_z_columns(maps.z_work, grid);
}

void modify_density(const MapPassSetting& setting, const MapPassColumns& columns, MapWorkArrays& maps,
                    MapStatistics& statistics, const SiteAnalysis& analyse_sites) {
  const FourierGrid& grid = setting.grid;
  const ModificationStage stage = setting.stage;
  const std::int64_t n_refl = setting.n_refl;
  statistics.contrast = -2.0f;
  // The z factors of the back-transformation take one tail entry per layer.
  if (columns.capacity < n_refl + kMapScratchEntries || columns.capacity - n_refl < grid.nz) fail_map_capacity();
  check_map_arrays(grid, setting.net, maps, stage);
  prepare_map_transforms(maps, grid);

  prepare_map_images(maps.images, columns, n_refl, setting.operators, grid, map_image_budget(grid, columns.capacity));
  const std::int64_t m = expand_map_coefficients(columns, n_refl, maps.images, grid);
  float* slab = maps.map_array.data() + 1;
  float* halo = maps.halo_map.data() + 1;  // halo entry e at halo[e - 1]
  const std::int64_t layer_points = grid.layer_words / 2;
  const std::int64_t halo_slab_start = grid.extra_layers * layer_points;  // slab point 1 at halo[halo_slab_start]
  const bool with_halo = stage != ModificationStage::truncation;
  const bool halo_by_synthesis = with_halo && setting.halo_synthesis_flag != 0;

  // Halo layers that no slab point reaches by symmetry: synthesised in the first layer area.
  if (halo_by_synthesis) {
    for (int iz = -grid.extra_layers; iz < grid.nz + grid.extra_layers; ++iz) {
      if (iz == 0) iz = grid.nz;
      float* halo_layer = halo + (iz + grid.extra_layers) * layer_points;
      if (stage == ModificationStage::sites && iz != -1 && iz != grid.nz) {
        std::fill(halo_layer, halo_layer + layer_points, 0.0f);
        continue;
      }
      std::fill(slab, slab + grid.layer_words, 0.0f);
      add_layer_coefficients(columns, n_refl + 1, m, pass_layer_z(grid, iz), slab);
      fft_complex(slab, grid.nx, grid.ny, 1, maps.fft_plan);
      for (std::int64_t n = 0; n < layer_points; ++n) halo_layer[n] = slab[2 * n];
    }
  }

  synthesise_slab_sums(columns, n_refl, m, grid, slab, maps.z_work);
  transform_slab(slab, grid, 1, maps.fft_plan);

  // Map sigma units. A map that is zero everywhere has no scale: it stays zero.
  const std::int64_t points = grid.map_words / 2;
  const double sum_squares = slab_sum_of_squares(slab, grid);
  const bool zero_map = !(sum_squares > 0.0);
  const float scale = zero_map ? 0.0f : static_cast<float>(std::sqrt(static_cast<double>(points) / sum_squares));
  // The range of the scaled map is kept for the density threshold.
  const ValueRange scaled_range = scale_slab(slab, points, scale);
  if (halo_by_synthesis) {
    for (int iz = -grid.extra_layers; iz < grid.nz + grid.extra_layers; ++iz) {
      if (iz == 0) iz = grid.nz;
      float* halo_layer = halo + (iz + grid.extra_layers) * layer_points;
      for (std::int64_t n = 0; n < layer_points; ++n) halo_layer[n] *= scale;
    }
  }

  if (with_halo) {
    for (std::int64_t n = 0; n < points; ++n) halo[halo_slab_start + n] = slab[2 * n];
    if (!halo_by_synthesis) {
      const std::int64_t halo_points = points + 2 * halo_slab_start;
      const std::int32_t* equivalent = maps.equivalent_points.data() + 1;
      for (std::int64_t e = 0; e < halo_points; ++e) {
        if (e == halo_slab_start) e += points;
        if (e >= halo_points) break;
        const std::int64_t q = equivalent[e];
        halo[e] = (q >= 1 && q <= points) ? halo[halo_slab_start + q - 1] : 0.0f;
      }
    }
  }

  if (stage == ModificationStage::sites) {
    if (!analyse_sites) site_analysis_not_available();
    analyse_sites();
    return;
  }
  if (zero_map) {
    for (std::int64_t i = 1; i <= n_refl; ++i) columns.a_out[i] = columns.b_out[i] = 0.0f;
    return;
  }

  std::span<float> bins = columns.phase.subspan(static_cast<std::size_t>(n_refl + 1), kHistogramBins);
  if (stage == ModificationStage::truncation) {
    const float threshold = density_threshold(slab, grid, kTopFractionTruncation, bins, scaled_range);
    truncate_map(slab, grid, threshold);
  } else {
    const SolventSettings& sw = setting.solvent;
    const float threshold = density_threshold(slab, grid, kTopFractionSolvent, bins, scaled_range);
    // The synthesis is done with the z columns: they hold the padded rows of the net sums
    // (allocated with the maps for any net; grown here only for maps made otherwise).
    std::vector<float>& scratch = maps.z_work.columns;
    ValueRange deviation_range;
    const std::int64_t padded = net_block_scratch_size(grid, setting.net);
    if (static_cast<std::int64_t>(scratch.size()) < padded) scratch.resize(static_cast<std::size_t>(padded));
    const float contrast = local_deviation({slab, maps.halo_map.data(), maps.equivalent_points.data()}, grid,
                                           setting.net, threshold, scratch, &deviation_range);
    mask_slab(slab, grid, sw.s, sw.c, bins, deviation_range);
    statistics.connectivity = mask_connectivity(slab, grid);
    statistics.contrast = contrast;
    flatten_and_flip(slab, maps.halo_map.data(), grid, sw.v, sw.g);
  }

  weight_end_layers(slab, grid);
  transform_slab(slab, grid, -1, maps.fft_plan);
  structure_factors_from_layers(columns, n_refl, maps.images, grid, slab, maps.z_work);
}

}  // namespace torqae
