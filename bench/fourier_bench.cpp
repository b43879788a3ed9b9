// One E-map with its peak search on the grid of the SeMet SAD cell (P6(1), 2 A data).
#include "torqad/maps/fourier.hpp"

#include "support/torqad/map_fixture.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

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

}  // namespace
