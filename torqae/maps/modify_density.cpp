// Density modification pass - slab synthesis, scaling, the stage's change of the map and the back-transformation.
#include "torqae/maps/modify_density.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "torqae/core/run_messages.hpp"
#include "torqae/maps/density_flattening.hpp"
#include "torqae/maps/density_histogram.hpp"
#include "torqae/maps/fft_complex.hpp"
#include "torqae/maps/solvent_mask.hpp"

namespace torqae {
namespace {

constexpr float kTwoPi = static_cast<float>(kTwoPiPass);
// The previous l' of the back-transformation before its first reflection.
constexpr int kNoPreviousL = -9999;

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

void site_analysis_not_available() {
  stop_run(" ** Revised heavy-atom sites are not available in this version of the program **\n\n");
}

}  // namespace

float pass_layer_z(const FourierGrid& grid, int iz) {
  const float dz = (grid.z_max - grid.z_min) / static_cast<float>(grid.nz - 1);
  return grid.z_min + static_cast<float>(iz) * dz;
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
      const float angle = kTwoPi * static_cast<float>(previous_l) * z;
      c = std::cos(angle);
      s = std::sin(angle);
    }
    float* point = layer + offsets[e];
    point[0] += a[e] * c + b[e] * s;
    point[1] += a[e] * s - b[e] * c;
  }
}

void synthesise_slab_sums(const MapPassColumns& columns, std::int64_t n_refl, std::int64_t m,
                          const FourierGrid& grid, float* slab) {
  std::fill(slab, slab + grid.map_words, 0.0f);
  for (int iz = 0; iz < grid.nz; ++iz)
    add_layer_coefficients(columns, n_refl + 1, m, pass_layer_z(grid, iz), layer_of(slab, grid, iz));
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

void structure_factors_from_layers(const MapPassColumns& c, std::int64_t n_refl, const CellSymmetryTable& cell,
                                   const FourierGrid& grid, const float* slab) {
  const float dz = (grid.z_max - grid.z_min) / static_cast<float>(grid.nz - 1);
  // The z factors of the current l' in the tails of the amplitude and weight columns.
  float* cz = c.amplitude.data() + n_refl + 1;
  float* sz = c.weight.data() + n_refl + 1;
  const float* table = cell.words.data();
  const std::int64_t layer_words = grid.layer_words;
  int previous_l = kNoPreviousL;
  for (std::int64_t i = 1; i <= n_refl; ++i) {
    float a = 0.0f, b = 0.0f;
    if (c.flags[i] != 0) {
      const int h = c.h[i], k = c.k[i], l = c.l[i];
      for (int w = kWordFirstOperator; w <= cell.last_operator; w += kOperatorWords) {
        const float* op = table + w;
        const CanonicalIndex t = transformed_index(op, h, k, l);
        if (std::abs(t.h) >= grid.nx || std::abs(t.k) >= grid.ny) fail_index_beyond_grid(t.h, t.k, t.l, grid);
        if (t.l != previous_l) {
          previous_l = t.l;
          float cj = std::cos(kTwoPi * static_cast<float>(t.l) * grid.z_min);
          float sj = std::sin(kTwoPi * static_cast<float>(t.l) * grid.z_min);
          const float step = kTwoPi * static_cast<float>(t.l) * dz;
          const float cd = std::cos(step), sd = std::sin(step);
          for (int j = 0; j < grid.nz; ++j) {
            cz[j] = cj;
            sz[j] = sj;
            const float next_c = cj * cd - sj * sd;
            sj = sj * cd + cj * sd;
            cj = next_c;
          }
        }
        const int x = t.h < 0 ? t.h + grid.nx : t.h;
        const int y = t.k < 0 ? t.k + grid.ny : t.k;
        const float* point = slab + 2 * (x + static_cast<std::int64_t>(grid.nx) * y);
        float p = 0.0f, q = 0.0f;
        for (int j = 0; j < grid.nz; ++j) {
          const float re = point[layer_words * j], im = point[layer_words * j + 1];
          p += cz[j] * re + sz[j] * im;
          q += sz[j] * re - cz[j] * im;
        }
        q = static_cast<float>(t.sign) * q;
        const float tau = translation_phase(op, h, k, l);
        const float ct = std::cos(tau), st = std::sin(tau);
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
}

void modify_density(const MapPassSetting& setting, const MapPassColumns& columns, MapWorkArrays& maps,
                    MapStatistics& statistics, const SiteAnalysis& analyse_sites) {
  const FourierGrid& grid = *setting.grid;
  const ModificationStage stage = setting.stage;
  const std::int64_t n_refl = setting.n_refl;
  statistics.contrast = -2.0f;
  // The z factors of the back-transformation take one tail entry per layer.
  if (columns.capacity < n_refl + kMapScratchEntries || columns.capacity - n_refl < grid.nz) fail_map_capacity();
  check_map_arrays(grid, *setting.net, maps, stage);
  prepare_map_transforms(maps, grid);

  const std::int64_t m = expand_map_coefficients(columns, n_refl, *setting.cell, grid);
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

  synthesise_slab_sums(columns, n_refl, m, grid, slab);
  transform_slab(slab, grid, 1, maps.fft_plan);

  // Map sigma units. A map that is zero everywhere has no scale: it stays zero.
  const std::int64_t points = grid.map_words / 2;
  const double sum_squares = slab_sum_of_squares(slab, grid);
  const bool zero_map = !(sum_squares > 0.0);
  const float scale = zero_map ? 0.0f : static_cast<float>(std::sqrt(static_cast<double>(points) / sum_squares));
  for (std::int64_t n = 0; n < points; ++n) {
    slab[2 * n] *= scale;
    slab[2 * n + 1] = 0.0f;
  }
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
    const float threshold = density_threshold(slab, grid, kTopFractionTruncation, bins);
    truncate_map(slab, grid, threshold);
  } else {
    const SwitchSettings& sw = *setting.switches;
    const float threshold = density_threshold(slab, grid, kTopFractionSolvent, bins);
    // The threshold's histogram is spent: its bins serve the row sums of the net.
    const float contrast = local_deviation({slab, maps.halo_map.data(), maps.equivalent_points.data()}, grid,
                                           *setting.net, threshold, bins);
    mask_slab(slab, grid, sw.s, sw.c, bins);
    statistics.connectivity = mask_connectivity(slab, grid);
    statistics.contrast = contrast;
    flatten_and_flip(slab, maps.halo_map.data(), grid, sw.v, sw.g);
  }

  weight_end_layers(slab, grid);
  transform_slab(slab, grid, -1, maps.fft_plan);
  structure_factors_from_layers(columns, n_refl, *setting.cell, grid, slab);
}

}  // namespace torqae
