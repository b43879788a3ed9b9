// A small density-modification setting for tests: operators, grid, net, maps and columns.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/program_error.hpp"
#include "common/symmetry_operator.hpp"
#include "support/point_atoms.hpp"
#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/fourier_grid.hpp"
#include "torqae/core/reflection_columns.hpp"
#include "torqae/core/switch_settings.hpp"
#include "torqae/maps/map_coefficients.hpp"
#include "torqae/maps/map_images.hpp"

namespace torqae_test {

// The operators of the table, identity first, in words 21 on.
inline void set_operators(torqae::CellSymmetryTable& table, const std::vector<std::string>& operators) {
  int w = torqae::kWordFirstOperator;
  for (const std::string& text : operators) {
    const torqa::SymmetryOperator op = torqa::testing::parse_operator(text);
    for (int j = 0; j < 9; ++j) table.word(w + j) = op.rotation[static_cast<size_t>(j)];
    for (int j = 0; j < 3; ++j) table.word(w + 9 + j) = op.translation[static_cast<size_t>(j)];
    table.last_operator = w;
    w += torqae::kOperatorWords;
  }
  table.operators = torqae::symmetry_operators(table);
}

inline torqae::FourierGrid make_grid(int nx, int ny, int nz, float z_min, float z_max, int extra_layers) {
  torqae::FourierGrid g;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  g.row_words = 2 * static_cast<std::int64_t>(nx);
  g.layer_words = g.row_words * ny;
  g.map_words = g.layer_words * nz;
  g.extra_layers = extra_layers;
  g.z_min = z_min;
  g.z_max = z_max;
  return g;
}

// A net of 92 offsets within one grid step in z and two in x and y.
inline torqae::SphereNet small_net(const torqae::FourierGrid& g) {
  torqae::SphereNet net;
  for (int n = 0; n < torqae::kSphereNetPoints; ++n) {
    net.x[static_cast<size_t>(n)] = n % 5 - 2 + g.nx;
    net.y[static_cast<size_t>(n)] = (n / 5) % 5 - 2 + g.ny;
    net.z[static_cast<size_t>(n)] = (n / 25) % 3 - 1;
  }
  return net;
}

// Maps for the grid; equivalent points of a P1 slab from z = 0 to 1, whose last layer repeats
// the first and whose halo layers repeat the layers one cell away.
inline void allocate_p1_maps(torqae::MapWorkArrays& maps, const torqae::FourierGrid& g) {
  const std::int64_t layer = static_cast<std::int64_t>(g.nx) * g.ny;
  const std::int64_t halo_points = layer * (g.nz + 2 * g.extra_layers);
  maps.map_dim = g.map_words;
  maps.work_dim = halo_points;
  maps.map_array.assign(static_cast<size_t>(maps.map_dim + 1), 0.0f);
  maps.halo_map.assign(static_cast<size_t>(maps.work_dim + 1), 0.0f);
  maps.equivalent_points.assign(static_cast<size_t>(maps.work_dim + 1), 0);
  const int period = g.nz - 1;
  for (int iz = -g.extra_layers; iz < g.nz + g.extra_layers; ++iz) {
    const int slab_layer = ((iz % period) + period) % period;
    for (std::int64_t n = 0; n < layer; ++n)
      maps.equivalent_points[static_cast<size_t>((iz + g.extra_layers) * layer + n + 1)] =
          static_cast<std::int32_t>(slab_layer * layer + n + 1);
  }
}

// One reflection of a pass: indices, flag, amplitude, weight and phase in degrees.
struct PassReflection {
  int h, k, l;
  int flag;
  float f, w, phase;
};

inline void put_reflections(torqae::ReflectionColumns& columns, const std::vector<PassReflection>& list) {
  for (size_t n = 0; n < list.size(); ++n) {
    const size_t i = n + 1;
    columns.h()[i] = list[n].h;
    columns.k()[i] = list[n].k;
    columns.l()[i] = list[n].l;
    columns.flags()[i] = list[n].flag;
    columns[torqae::RealColumn::f_native][i] = list[n].f;
    columns[torqae::RealColumn::fom][i] = list[n].w;
    columns[torqae::RealColumn::work_phase][i] = list[n].phase;
  }
}

inline torqae::MapPassColumns pass_view(torqae::ReflectionColumns& columns) {
  return torqae::map_pass_columns(columns, torqae::RealColumn::f_native, torqae::RealColumn::fom,
                                  torqae::RealColumn::work_phase, torqae::RealColumn::map_a,
                                  torqae::RealColumn::map_b);
}

// The image table of reflections 1..n for the grid: its rows held, or (held false) formed by
// each pass as it goes.
inline torqae::MapImageTable image_table(const torqae::MapPassColumns& v, std::int64_t n,
                                         std::span<const torqa::SymmetryOperator> operators,
                                         const torqae::FourierGrid& grid, bool held = true) {
  torqae::MapImageTable table;
  torqae::prepare_map_images(table, v, n, operators, grid, held ? std::numeric_limits<std::int64_t>::max() : 0);
  return table;
}

// The message of the run-ending error the call raises; empty when it returns.
template <class F>
std::string stop_message_of(F&& f) {
  try {
    f();
  } catch (const torqa::ProgramError& e) {
    return e.what();
  }
  return "";
}

}  // namespace torqae_test
