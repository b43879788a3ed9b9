// One E-map with its peak search on the grid of the SeMet SAD cell (P6(1), 2 A data); the
// peak search and the layer search alone on made-up maps; the choice of the map grid.
#include "torqad/maps/fourier.hpp"
#include "torqad/maps/peaks.hpp"

#include "support/torqad/map_fixture.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

void BM_EMapAndPeakSearch(benchmark::State& state) {
  torqad::testing::MapFixture fx(2000000);
  fx.set_cell(63.4f, 63.4f, 83.8f, 90, 90, 120);
  fx.set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"});
  std::vector<torqa::testing::PointAtom> atoms;
  std::ifstream pdb(std::string(TORQA_FIXTURE_DIR) + "/sad-semet_truth_sites.pdb");
  std::string line;
  while (std::getline(pdb, line)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    atoms.push_back({torqa::testing::fractional(fx.cell, {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                                          std::stod(line.substr(46, 8))}),
                     1.0});
  }
  fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 2.0), atoms);
  torqad::Solver& s = fx.s();
  s.run.n_peaks_wanted = 8;
  fx.s().out.console = nullptr;
  fx.s().out.listing = nullptr;
  for (auto _ : state) {
    torqad::fourier_peak_search(s, s.run.n_reflections, torqad::kMapE);
    benchmark::DoNotOptimize(s.run.n_atoms);
  }
  state.counters["reflections"] = s.run.n_reflections;
}
BENCHMARK(BM_EMapAndPeakSearch)->Unit(benchmark::kMillisecond);

// A made-up map of nz + 3 complex layers of 128 x 128 points in the P6(1) cell: a few
// thousand maxima of smooth waves with a little noise.
struct MadeUpMap {
  torqad::MapGrid grid;
  size_t layer_reals = 0;
  std::vector<float> layers;
  explicit MadeUpMap(std::int32_t nz) {
    grid.nx = 128;
    grid.ny = 128;
    grid.nz = nz;
    grid.zmin = 0;
    grid.zmax = 1.0f / 6;
    grid.dx = 1.0f / 128;
    grid.dy = 1.0f / 128;
    grid.dz = grid.zmax / static_cast<float>(nz);
    layer_reals = static_cast<size_t>(2 * grid.nx * grid.ny);
    layers.assign(layer_reals * static_cast<size_t>(grid.nz + 3), 0.0f);
    std::uint32_t noise = 12345;
    for (std::int32_t j = 1; j <= grid.nz + 3; ++j) {
      const float z = grid.zmin + static_cast<float>(j - 2) * grid.dz;
      float* layer = layers.data() + layer_reals * static_cast<size_t>(j - 1);
      for (std::int32_t iy = 0; iy < grid.ny; ++iy)
        for (std::int32_t ix = 0; ix < grid.nx; ++ix) {
          noise = noise * 1664525u + 1013904223u;
          const float x = static_cast<float>(ix) / 128, y = static_cast<float>(iy) / 128;
          layer[2 * static_cast<size_t>(ix + grid.nx * iy)] =
              std::sin(6.2831853f * 7 * x) * std::sin(6.2831853f * 9 * y) * std::cos(6.2831853f * 5 * z) +
              0.05f * static_cast<float>(noise >> 8) / 16777216.0f;
        }
    }
  }
  const float* layer(std::int32_t j) const { return layers.data() + layer_reals * static_cast<size_t>(j - 1); }
};

void set_p61(torqad::testing::MapFixture& fx) {
  fx.set_cell(63.4f, 63.4f, 83.8f, 90, 90, 120);
  fx.set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"});
}

// The store prepared for an E-map and every middle layer of the map searched.
void search_layers(torqad::Solver& s, const MadeUpMap& map, const torqad::PeakColumns& peaks, torqad::PeakSearch& ps) {
  torqad::start_peak_search(ps, torqad::peak_store_limits(s.run, s.par, s.refl.ld(), map.grid.zmax - map.grid.zmin), 0,
                            torqad::kMapE);
  for (std::int32_t j = 2; j <= map.grid.nz + 2; ++j)
    torqad::search_layer(ps, peaks, map.grid, map.layer(j - 1), map.layer(j), map.layer(j + 1), j);
}

// The peak search alone - layer search, normalisation and sort, acceptance - on 51 layers.
void BM_PeakSearchOfAMap(benchmark::State& state) {
  torqad::testing::MapFixture fx(200000);
  set_p61(fx);
  torqad::Solver& s = fx.s();
  s.run.n_peaks_wanted = 40;
  const MadeUpMap map(48);
  const torqad::PeakColumns peaks = torqad::peak_columns(s.atoms, s.refl, 0);
  std::int32_t accepted = 0;
  for (auto _ : state) {
    torqad::PeakSearch ps;
    search_layers(s, map, peaks, ps);
    torqad::normalise_and_sort_peaks(ps, peaks, s.refl.ints(torqad::kArrChain));
    torqad::accept_peaks(ps, peaks, s.cell, s.site_images, torqad::peak_acceptance(s.par),
                         torqad::sfac_entries(s.par, s.run));
    accepted = ps.n_atoms;
    benchmark::DoNotOptimize(accepted);
  }
  state.counters["accepted"] = accepted;
}
BENCHMARK(BM_PeakSearchOfAMap)->Unit(benchmark::kMillisecond);

// The layer search alone over the 29 searched layers of an E-map of the large SeMet cell's
// grid (128 x 128 points), the statistics and the candidate store included.
void BM_LayerSearch(benchmark::State& state) {
  torqad::testing::MapFixture fx(200000);
  set_p61(fx);
  torqad::Solver& s = fx.s();
  s.run.n_peaks_wanted = 46;
  const MadeUpMap map(28);
  const torqad::MapGrid& grid = map.grid;
  const torqad::PeakColumns peaks = torqad::peak_columns(s.atoms, s.refl, 0);
  torqad::PeakSearch ps;
  for (auto _ : state) {
    search_layers(s, map, peaks, ps);
    benchmark::DoNotOptimize(ps.n_atoms);
  }
  state.SetItemsProcessed(state.iterations() * grid.nx * grid.ny * (grid.nz + 1));
}
BENCHMARK(BM_LayerSearch)->Unit(benchmark::kMillisecond);

// The grid of a map on the large SeMet cell (P3(1)21, 33 Se, 2.6 A data, about 34800 unique
// reflections): chosen from the reflections, and as a map of the run finds it, chosen once.
void grid_of_the_large_cell(benchmark::State& state, bool once_for_the_run) {
  torqad::testing::MapFixture fx(2000000);
  fx.set_cell(105.7f, 105.7f, 171.6f, 90, 90, 120);
  fx.set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "y,x,-z", "x-y,-y,-z+2/3", "-x,-x+y,-z+1/3"});
  fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 2.6), {{{0.1, 0.2, 0.3}, 1.0}});
  torqad::Solver& s = fx.s();
  for (auto _ : state) {
    if (once_for_the_run) {
      benchmark::DoNotOptimize(torqad::run_map_grid(s.map_grids, s.symmetry,
                                                    s.par.word(torqad::kWordFres), torqad::miller_columns(s.refl),
                                                    s.run.n_reflections, torqad::kMapE).nx);
    } else {
      benchmark::DoNotOptimize(torqad::choose_map_grid(s.symmetry, s.par.word(torqad::kWordFres),
                                                       torqad::miller_columns(s.refl), s.run.n_reflections,
                                                       torqad::kMapE)
                                   .nx);
    }
  }
  state.counters["reflections"] = s.run.n_reflections;
}
void BM_MapGridChosenFromTheReflections(benchmark::State& state) { grid_of_the_large_cell(state, false); }
void BM_MapGridChosenOnceForTheRun(benchmark::State& state) { grid_of_the_large_cell(state, true); }
BENCHMARK(BM_MapGridChosenFromTheReflections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapGridChosenOnceForTheRun)->Unit(benchmark::kMicrosecond);

}  // namespace
