// One stage-2 density-modification pass on the SeMet SAD example's grid (P61, 63.4 63.4 83.8,
// every unique reflection to 2.0 A), whole and split into synthesis, FFTs, mask and
// back-transformation.
#include "torqae/maps/modify_density.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/unit_cell.hpp"
#include "support/point_atoms.hpp"
#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/reflection_columns.hpp"
#include "torqae/maps/density_flattening.hpp"
#include "torqae/maps/density_histogram.hpp"
#include "torqae/maps/map_grid.hpp"
#include "torqae/maps/map_images.hpp"
#include "torqae/maps/solvent_mask.hpp"

namespace {

using namespace torqae;

struct SadExamplePass {
  CellSymmetryTable table = initial_cell_symmetry_table();
  ReflectionColumns columns;
  FourierGrid grid;
  SphereNet net;
  MapWorkArrays maps;
  SwitchSettings switches;
  MapStatistics statistics;
  std::int64_t n = 0;
  int halo_flag = 0;
  std::vector<torqa::SymmetryOperator> map_operators;  // the table's operators as values, formed once

  SadExamplePass() {
    const std::vector<std::string> operators = {"x,y,z", "x-y,x,z+1/6", "-y,x-y,z+1/3", "-x,-y,z+1/2", "-x+y,-x,z+2/3", "y,-x+y,z+5/6"};
    set_cell(table, phasing_unit_cell(0.9792f, 63.4f, 63.4f, 83.8f, 90.0f, 90.0f, 120.0f));
    table.word(kWordLatt) = -1.0f;
    std::vector<torqa::SymmetryOperator> ops;
    int w = kWordFirstOperator;
    for (const std::string& text : operators) {
      ops.push_back(torqa::testing::parse_operator(text));
      for (int j = 0; j < 9; ++j) table.word(w + j) = ops.back().rotation[static_cast<size_t>(j)];
      for (int j = 0; j < 3; ++j) table.word(w + 9 + j) = ops.back().translation[static_cast<size_t>(j)];
      table.last_operator = w;
      w += kOperatorWords;
    }
    table.last_centring = table.first_centring();
    map_operators = symmetry_operators(table);
    table.operators = map_operators;
    torqa::UnitCell cell;
    cell.wavelength = 0.9792f;
    cell.a = cell.b = 63.4f;
    cell.c = 83.8f;
    cell.gamma = 120.0f;
    torqa::complete_unit_cell(cell);
    const auto group = torqa::testing::expand_space_group(ops, -1);
    const auto unique = torqa::testing::unique_reflections(cell, group, 2.0);
    // A protein-like set of 60 atoms gives the amplitudes and phases.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<torqa::testing::PointAtom> atoms;
    for (int a = 0; a < 60; ++a) atoms.push_back({{u(random), u(random), u(random)}, a < 4 ? 34.0 : 7.0});
    n = static_cast<std::int64_t>(unique.size());
    columns.allocate(7 * n + 10000);
    for (std::int64_t i = 1; i <= n; ++i) {
      const auto& r = unique[static_cast<size_t>(i - 1)];
      const auto f = torqa::testing::structure_factor(r, atoms, group);
      columns.h()[static_cast<size_t>(i)] = r.h;
      columns.k()[static_cast<size_t>(i)] = r.k;
      columns.l()[static_cast<size_t>(i)] = r.l;
      columns.flags()[static_cast<size_t>(i)] = 1;
      columns[RealColumn::f_native][static_cast<size_t>(i)] = static_cast<float>(std::hypot(f.a, f.b));
      columns[RealColumn::fom][static_cast<size_t>(i)] = static_cast<float>(0.3 + 0.7 * u(random));
      const double phase = std::atan2(f.b, f.a) * 57.29577951308232;
      columns[RealColumn::work_phase][static_cast<size_t>(i)] = static_cast<float>(phase < 0 ? phase + 360 : phase);
    }
    grid = fourier_grid(columns, n, table, 3.0f, z_slab(table));
    net = sphere_net(table.unit_cell, grid);
    allocate_map_work_arrays(grid, maps);
    equivalent_points(grid, table, maps);
    prepare_map_transforms(maps, grid);
    // The rows held, as a run with the default room for reflections holds them on this grid.
    prepare_map_images(maps.images, view(), n, map_operators, grid, std::numeric_limits<std::int64_t>::max());
    const std::int64_t layer = static_cast<std::int64_t>(grid.nx) * grid.ny;
    for (std::int64_t e = 1; e <= layer * grid.extra_layers; ++e) {
      if (maps.equivalent_points[static_cast<size_t>(e)] == maps.work_dim) halo_flag = 1;
      if (maps.equivalent_points[static_cast<size_t>(e + layer * (grid.extra_layers + grid.nz))] == maps.work_dim) halo_flag = 1;
    }
  }

  MapPassColumns view() {
    return map_pass_columns(columns, RealColumn::f_native, RealColumn::fom, RealColumn::work_phase, RealColumn::map_a,
                            RealColumn::map_b);
  }
  MapPassSetting setting() {
    MapPassSetting s;
    s.stage = ModificationStage::solvent;
    s.n_refl = n;
    s.halo_synthesis_flag = halo_flag;
    s.operators = map_operators;
    s.grid = grid;
    s.net = net;
    s.solvent = solvent_settings(switches);
    return s;
  }
  float* slab() { return maps.map_array.data() + 1; }
};

SadExamplePass& example() {
  static std::unique_ptr<SadExamplePass> pass = std::make_unique<SadExamplePass>();
  return *pass;
}

void describe(benchmark::State& state, const SadExamplePass& p) {
  state.SetLabel(std::to_string(p.n) + " reflections, grid " + std::to_string(p.grid.nx) + "x" +
                 std::to_string(p.grid.ny) + "x" + std::to_string(p.grid.nz) + ", " +
                 std::to_string(2 * p.grid.extra_layers) + " halo layers");
}

void BM_Stage2PassWhole(benchmark::State& state) {
  SadExamplePass& p = example();
  for (auto _ : state) modify_density(p.setting(), p.view(), p.maps, p.statistics);
  describe(state, p);
}
BENCHMARK(BM_Stage2PassWhole)->Unit(benchmark::kMillisecond);

// Expansion, ordering and the direct z sums of every layer.
void BM_Stage2PassSynthesis(benchmark::State& state) {
  SadExamplePass& p = example();
  for (auto _ : state) {
    const std::int64_t m = expand_map_coefficients(p.view(), p.n, p.maps.images, p.grid);
    synthesise_slab_sums(p.view(), p.n, m, p.grid, p.slab(), p.maps.z_work);
  }
}
BENCHMARK(BM_Stage2PassSynthesis)->Unit(benchmark::kMillisecond);

// The layer transforms of one pass: every layer forwards and back.
void BM_Stage2PassFfts(benchmark::State& state) {
  SadExamplePass& p = example();
  for (auto _ : state) {
    transform_slab(p.slab(), p.grid, 1, p.maps.fft_plan);
    transform_slab(p.slab(), p.grid, -1, p.maps.fft_plan);
  }
}
BENCHMARK(BM_Stage2PassFfts)->Unit(benchmark::kMillisecond);

// The scaled map of a whole pass in the slab, and the deviations of the local deviation step,
// for the benchmarks of the mask steps.
struct MaskInput {
  std::vector<float> scaled;      // the complex slab after the scaling
  std::vector<float> deviations;  // the complex slab after the local deviation
  float threshold = 0.0f;
};

MaskInput& mask_input() {
  static std::unique_ptr<MaskInput> input = [] {
    auto in = std::make_unique<MaskInput>();
    SadExamplePass& p = example();
    modify_density(p.setting(), p.view(), p.maps, p.statistics);  // fills halo_map
    const std::int64_t points = p.grid.map_words / 2;
    const float* halo_slab = p.maps.halo_map.data() + 1 + static_cast<std::int64_t>(p.grid.extra_layers) * p.grid.nx * p.grid.ny;
    in->scaled.assign(static_cast<size_t>(p.grid.map_words), 0.0f);
    for (std::int64_t i = 0; i < points; ++i) in->scaled[static_cast<size_t>(2 * i)] = halo_slab[i];
    const MapPassColumns v = p.view();
    std::span<float> bins = v.phase.subspan(static_cast<size_t>(p.n + 1), kHistogramBins);
    in->threshold = density_threshold(in->scaled.data(), p.grid, kTopFractionSolvent, bins);
    in->deviations = in->scaled;
    local_deviation({in->deviations.data(), p.maps.halo_map.data(), p.maps.equivalent_points.data()}, p.grid, p.net,
                    in->threshold, p.maps.z_work.columns);
    return in;
  }();
  return *input;
}

std::span<float> bins_of(SadExamplePass& p) {
  return p.view().phase.subspan(static_cast<size_t>(p.n + 1), kHistogramBins);
}

// Threshold, local deviation, mask, connectivity and flattening on the scaled map (with the
// copy of the scaled map into the slab).
void BM_Stage2PassMask(benchmark::State& state) {
  SadExamplePass& p = example();
  const MaskInput& in = mask_input();
  std::span<float> bins = bins_of(p);
  for (auto _ : state) {
    float* slab = p.slab();
    std::copy(in.scaled.begin(), in.scaled.end(), slab);
    const float t = density_threshold(slab, p.grid, kTopFractionSolvent, bins);
    ValueRange range;
    local_deviation({slab, p.maps.halo_map.data(), p.maps.equivalent_points.data()}, p.grid, p.net, t,
                    p.maps.z_work.columns, &range);
    mask_slab(slab, p.grid, p.switches.s, p.switches.c, bins, range);
    benchmark::DoNotOptimize(mask_connectivity(slab, p.grid));
    flatten_and_flip(slab, p.maps.halo_map.data(), p.grid, p.switches.v, p.switches.g);
  }
}
BENCHMARK(BM_Stage2PassMask)->Unit(benchmark::kMillisecond);

// The density threshold of the scaled map: its value range and its weighted histogram.
void BM_DensityThreshold(benchmark::State& state) {
  SadExamplePass& p = example();
  const MaskInput& in = mask_input();
  std::span<float> bins = bins_of(p);
  for (auto _ : state) benchmark::DoNotOptimize(density_threshold(in.scaled.data(), p.grid, kTopFractionSolvent, bins));
}
BENCHMARK(BM_DensityThreshold)->Unit(benchmark::kMillisecond);

// The 92-point local deviation of every slab point (with the copy of the scaled map into the
// slab and, with the scratch, the padded rows of the halo map).
void BM_LocalDeviation(benchmark::State& state) {
  SadExamplePass& p = example();
  const MaskInput& in = mask_input();
  const bool blocks = state.range(0) != 0;
  for (auto _ : state) {
    float* slab = p.slab();
    std::copy(in.scaled.begin(), in.scaled.end(), slab);
    benchmark::DoNotOptimize(local_deviation({slab, p.maps.halo_map.data(), p.maps.equivalent_points.data()}, p.grid,
                                             p.net, in.threshold, blocks ? std::span<float>(p.maps.z_work.columns)
                                                                         : std::span<float>()));
  }
  state.SetLabel(blocks ? "16-point blocks" : "point by point");
}
BENCHMARK(BM_LocalDeviation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The mask of every point from the deviations (with their copy into the slab).
void BM_MaskSlab(benchmark::State& state) {
  SadExamplePass& p = example();
  const MaskInput& in = mask_input();
  std::span<float> bins = bins_of(p);
  for (auto _ : state) {
    std::copy(in.deviations.begin(), in.deviations.end(), p.slab());
    mask_slab(p.slab(), p.grid, p.switches.s, p.switches.c, bins);
  }
}
BENCHMARK(BM_MaskSlab)->Unit(benchmark::kMillisecond);

// The connectivity of the mask.
void BM_MaskConnectivity(benchmark::State& state) {
  SadExamplePass& p = example();
  const MaskInput& in = mask_input();
  std::copy(in.deviations.begin(), in.deviations.end(), p.slab());
  mask_slab(p.slab(), p.grid, p.switches.s, p.switches.c, bins_of(p));
  for (auto _ : state) benchmark::DoNotOptimize(mask_connectivity(p.slab(), p.grid));
}
BENCHMARK(BM_MaskConnectivity)->Unit(benchmark::kMillisecond);

// A and B of every reflection from the back-transformed layers.
void BM_Stage2PassBackTransformation(benchmark::State& state) {
  SadExamplePass& p = example();
  for (auto _ : state) structure_factors_from_layers(p.view(), p.n, p.maps.images, p.grid, p.slab(), p.maps.z_work);
}
BENCHMARK(BM_Stage2PassBackTransformation)->Unit(benchmark::kMillisecond);

}  // namespace
