// One E-map with its peak search on the grid of the SeMet SAD cell (P6(1), 2 A data).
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

// The peak search alone - layer search, normalisation and sort, acceptance - on 51 complex
// layers of 128 x 128 points of a made-up map: a few thousand maxima of smooth waves with a
// little noise, in the P6(1) cell.
void BM_PeakSearchOfAMap(benchmark::State& state) {
  torqad::testing::MapFixture fx(200000);
  fx.set_cell(63.4f, 63.4f, 83.8f, 90, 90, 120);
  fx.set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"});
  torqad::Solver& s = fx.s();
  s.run.n_peaks_wanted = 40;
  torqad::MapGrid grid;
  grid.nx = 128;
  grid.ny = 128;
  grid.nz = 48;
  grid.zmin = 0;
  grid.zmax = 1.0f / 6;
  grid.dx = 1.0f / 128;
  grid.dy = 1.0f / 128;
  grid.dz = grid.zmax / 48;
  const size_t layer_reals = static_cast<size_t>(2 * grid.nx * grid.ny);
  std::vector<float> layers(layer_reals * static_cast<size_t>(grid.nz + 3), 0.0f);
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
  auto layer = [&](std::int32_t j) { return layers.data() + layer_reals * static_cast<size_t>(j - 1); };
  const torqad::PeakColumns peaks = torqad::peak_columns(s.atoms, s.refl, 0);
  std::int32_t accepted = 0;
  for (auto _ : state) {
    torqad::PeakSearch ps;
    torqad::start_peak_search(ps, torqad::peak_store_limits(s.run, s.par, s.refl.ld()), 0, torqad::kMapE);
    for (std::int32_t j = 2; j <= grid.nz + 2; ++j) torqad::search_layer(ps, peaks, grid, layer(j - 1), layer(j), layer(j + 1), j);
    torqad::normalise_and_sort_peaks(ps, peaks, s.refl.ints(torqad::kArrChain));
    torqad::accept_peaks(ps, peaks, torqad::cell_symmetry(s.par, s.run), torqad::sfac_entries(s.par, s.run));
    accepted = ps.n_atoms;
    benchmark::DoNotOptimize(accepted);
  }
  state.counters["accepted"] = accepted;
}
BENCHMARK(BM_PeakSearchOfAMap)->Unit(benchmark::kMillisecond);

}  // namespace
