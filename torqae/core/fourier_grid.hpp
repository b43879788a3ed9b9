// Map grid - the Fourier grid of the slab, the 92-point spherical net and the map work arrays.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "torqae/core/fft_plan.hpp"
#include "torqae/core/map_image_table.hpp"

namespace torqae {

// The grid of the map: the whole cell along a and b, along c the slab of nz layers from z_min
// to z_max, both end layers included.
struct FourierGrid {
  std::int32_t nx = 0;
  std::int32_t ny = 0;
  std::int32_t nz = 0;
  std::int64_t row_words = 0;    // 2 nx
  std::int64_t layer_words = 0;  // 2 nx ny
  std::int64_t map_words = 0;    // 2 nx ny nz
  std::int32_t extra_layers = 0; // halo layers on each side of the slab
  float z_min = 0.0f;            // fractions of c
  float z_max = 0.0f;

  // z of slab layer iz (0-based).
  float layer_z(int iz) const { return z_min + static_cast<float>(iz) * (z_max - z_min) / static_cast<float>(nz - 1); }
};

// The largest grid the map work arrays can hold. A layer offset is carried as a real number
// while the reflection list is ordered, exact up to 2^24 words; grid points are numbered by
// 32-bit integers, so the complex slab map holds at most 2^31 - 2 words and the slab with its
// halo layers at most 2^31 - 2 points.
inline constexpr std::int64_t kMaxLayerWords = std::int64_t{1} << 24;
inline constexpr std::int64_t kMaxMapWords = (std::int64_t{1} << 31) - 2;

inline constexpr int kSphereNetPoints = 92;
inline constexpr float kSphereNetRadius = 2.42f;  // A

// Grid offsets of the 92 points of a sphere of radius 2.42 A: x offset + nx, y offset + ny,
// and the z offset in layers.
struct SphereNet {
  std::array<std::int32_t, kSphereNetPoints> x{};
  std::array<std::int32_t, kSphereNetPoints> y{};
  std::array<std::int32_t, kSphereNetPoints> z{};
};

// Work copies for the sums along c and for the net. columns holds the slab with the layers of each grid point
// (x, y) side by side: column x + nx y at word (x + nx y) column_words, layer j's real part
// at word 2 j and its imaginary part next to it; column_words is 2 nz rounded up to a multiple
// of 4 so that every column starts on a four-word boundary. Between the synthesis and the
// back-transformation columns holds the halo map with its rows padded for the net sums.
// layer_factors holds the z factors
// of one l' for the synthesis, factors those of the back-transformation for every l' met in
// the pass, and factor_ready marks which of them are filled.
struct ZColumnWork {
  std::int64_t column_words = 0;
  std::vector<float> columns;
  std::vector<float> layer_factors;
  std::vector<float> factors;
  std::vector<std::uint8_t> factor_ready;
};

// Words of a column: 2 nz rounded up to a multiple of 4.
inline std::int64_t z_column_words(const FourierGrid& grid) { return (2 * static_cast<std::int64_t>(grid.nz) + 3) / 4 * 4; }

// Words of ZColumnWork::columns: the larger of the columns of the slab and the halo map with
// rows padded by up to half a row on either side.
inline std::int64_t z_work_words(const FourierGrid& grid) {
  const std::int64_t layer_points = static_cast<std::int64_t>(grid.nx) * grid.ny;
  return std::max(layer_points * z_column_words(grid),
                  2 * layer_points * (grid.nz + 2 * static_cast<std::int64_t>(grid.extra_layers)));
}

// The maps of a density-modification pass. Elements are numbered from 1, element 0 unused:
// map_array holds map_dim words, the complex slab map (layer j in words (j-1) layer_words + 1
// .. j layer_words, real and imaginary parts in consecutive words); halo_map holds work_dim
// real values, the nz + 2 extra_layers layers of nx ny points; equivalent_points holds, for
// every halo_map point, the lowest-numbered symmetry-equivalent slab point (work_dim: none).
struct MapWorkArrays {
  std::int64_t map_dim = 0;
  std::int64_t work_dim = 0;
  std::vector<float> map_array;
  std::vector<float> halo_map;
  std::vector<std::int32_t> equivalent_points;
  FftPlan fft_plan;  // the layer transforms, made once for the grid
  ZColumnWork z_work;  // sized with the plan
  MapImageTable images;  // the reflections' images, formed at the first pass
};

}  // namespace torqae
