// Patterson-seeded start on the SeMet SAD cell (P6(1), four Se, 2 A data) and on a large
// SeMet cell (P3(1)21, 33 Se, 2.8 A): the origin trials of one try with the PATS defaults
// followed by the PSMF, and the PSMF alone.
#include "torqad/trial/patterson_start.hpp"

#include "common/numeric.hpp"
#include "torqad/maps/fourier.hpp"
#include "support/torqad/map_fixture.hpp"
#include "support/torqad/patterson_start_run.hpp"
#include "support/torqad/solver_run.hpp"
#include "torqad/trial/trial.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stores the search vectors as the first try stores them: the strongest Patterson peaks of
// general position at least 1.5 A long, up to 100.
void store_search_vectors(torqad::Solver& s) {
  s.run.n_peaks_wanted = 600;
  s.run.grid_line_printed = 1;
  torqad::fourier_peak_search(s, s.run.n_reflections, torqad::kMapPatterson);
  const float* factor = s.refl.reals(torqad::kArrAtomFactor);
  const std::int32_t n_peaks = s.run.n_atoms;
  for (std::int32_t i = 1; i <= n_peaks && s.run.top_free_index > torqad::kLM - 99; ++i) {
    float shortest = 9.0e9f;
    for (float sign : {1.0f, -1.0f}) {
      const float d[3] = {sign * s.atoms.x[i], sign * s.atoms.y[i], sign * s.atoms.z[i]};
      const float r[3] = {d[0] - std::floor(d[0] + 0.5f), d[1] - std::floor(d[1] + 0.5f),
                          d[2] - std::floor(d[2] + 0.5f)};
      shortest = std::min(shortest, torqa::distance_squared(s.cell, r[0], r[1], r[2]));
    }
    if (std::sqrt(shortest) < 1.5f || factor[i] < 0.9f) continue;
    s.run.top_free_index -= 1;
    s.atoms.x[s.run.top_free_index] = s.atoms.x[i];
    s.atoms.y[s.run.top_free_index] = s.atoms.y[i];
    s.atoms.z[s.run.top_free_index] = s.atoms.z[i];
  }
  s.run.seed3 = 1;
  s.run.seed1 = 1;
  s.run.try_number = 1;
}

// The PATS defaults for na atoms sought: npt origin trials, 5 draws of the search vector.
void set_pats_defaults(torqad::Solver& s, float atoms_sought, float trials) {
  s.out.console = nullptr;
  s.out.listing = nullptr;
  torqad::ParameterBlock& p = s.par;
  p.word(torqad::kWordFindAtoms) = atoms_sought;
  p.word(torqad::kWordPatsDistance) = 100;
  p.word(torqad::kWordPatsCount) = trials;
  p.word(torqad::kWordPatsNf) = 5;
  p.word(torqad::kWordMindDistance) = -1.5f;
}

// The example's Patterson map with the search vectors stored: P6(1), four Se, 2 A data.
std::unique_ptr<torqad::testing::MapFixture> seeded_example() {
  auto fx = std::make_unique<torqad::testing::MapFixture>(2000000);
  fx->set_cell(63.4f, 63.4f, 83.8f, 90, 90, 120);
  fx->set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"});
  std::vector<torqa::testing::PointAtom> atoms;
  std::ifstream pdb(std::string(TORQA_FIXTURE_DIR) + "/sad-semet_truth_sites.pdb");
  std::string line;
  while (std::getline(pdb, line)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    atoms.push_back({torqa::testing::fractional(fx->cell, {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                                           std::stod(line.substr(46, 8))}),
                     1.0});
  }
  fx->set_reflections(torqa::testing::unique_reflections(fx->cell, fx->group, 2.0), atoms);
  set_pats_defaults(fx->s(), 4, 9999);
  store_search_vectors(fx->s());
  return fx;
}

// A large SeMet cell: 33 Se at fixed random sites in P3(1)21, a = b = 105.7, c = 171.6 A,
// point atoms to 2.8 A; the reader's default for this group, 99999 origin trials.
std::unique_ptr<torqad::testing::MapFixture> seeded_large_cell() {
  auto fx = std::make_unique<torqad::testing::MapFixture>(2000000);
  fx->set_cell(105.7f, 105.7f, 171.6f, 90, 90, 120);
  fx->set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "y,x,-z", "x-y,-y,-z+2/3", "-x,-x+y,-z+1/3"});
  std::vector<torqa::testing::PointAtom> atoms;
  std::uint32_t state = 20261214;
  auto uniform = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  };
  for (int i = 0; i < 33; ++i) atoms.push_back({{uniform(), uniform(), uniform()}, 1.0});
  fx->set_reflections(torqa::testing::unique_reflections(fx->cell, fx->group, 2.8), atoms);
  set_pats_defaults(fx->s(), 33, 99999);
  store_search_vectors(fx->s());
  return fx;
}

// One seeded start (origin trials and PSMF), as a try makes it.
void seeded_start(benchmark::State& state, torqad::testing::MapFixture& fx) {
  torqad::Solver& s = fx.s();
  const std::int32_t wanted = torqa::nint(s.par.word(torqad::kWordFindAtoms));
  for (auto _ : state) {
    benchmark::DoNotOptimize(torqad::testing::seed_from_patterson_of(s, s.run.n_reflections, wanted));
  }
  state.counters["vectors"] = torqad::kLM - s.run.top_free_index + 1;
  state.counters["seed_set"] = s.run.top_free_index - s.run.top_block_start;
}

// The PSMF of one seed set alone.
void psmf_of_the_seed_set(benchmark::State& state, torqad::testing::MapFixture& fx) {
  torqad::Solver& s = fx.s();
  const std::int32_t wanted = torqa::nint(s.par.word(torqad::kWordFindAtoms));
  s.par.word(torqad::kWordPatsCount) = 200;
  torqad::testing::seed_from_patterson_of(s, s.run.n_reflections, wanted);
  for (auto _ : state) {
    s.run.n_fixed_atoms = 0;
    s.run.n_peaks_wanted = wanted + 8;
    torqad::fourier_peak_search(s, s.run.n_reflections, torqad::kMapMinimumFunction);
    benchmark::DoNotOptimize(s.run.n_atoms);
  }
}

void BM_PattersonSeededStart(benchmark::State& state) { seeded_start(state, *seeded_example()); }
void BM_PsmfOfTheSeedSet(benchmark::State& state) { psmf_of_the_seed_set(state, *seeded_example()); }
void BM_PattersonSeededStartLargeCell(benchmark::State& state) { seeded_start(state, *seeded_large_cell()); }
void BM_PsmfOfTheSeedSetLargeCell(benchmark::State& state) {
  psmf_of_the_seed_set(state, *seeded_large_cell());
}
BENCHMARK(BM_PattersonSeededStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsmfOfTheSeedSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PattersonSeededStartLargeCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsmfOfTheSeedSetLargeCell)->Unit(benchmark::kMillisecond);

// One whole try on the example data (the bundled FA reflections) with the instruction file's
// PATS start, next to the same try from random atoms (PATS left out).
void one_try_on_the_example(benchmark::State& state, bool pats) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / (pats ? "torqad_pats_bench" : "torqad_random_bench");
  fs::create_directories(folder);
  fs::copy_file(fs::path(__FILE__).parent_path() / "../tests/torqad/fixtures/semet_anomalous_fa.hkl",
                folder / "semet_fa.hkl", fs::copy_options::overwrite_existing);
  std::ofstream(folder / "semet_fa.ins")
      << "TITL semet_fa.ins SAD in P61\n"
         "CELL  0.97920   63.40   63.40   83.80   90.00   90.00  120.00\n"
         "LATT  -1\n"
         "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, 1/2+Z\n"
         "SYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n"
         "SFAC SE\nUNIT    96\nSHEL 999 2.5\n"
      << (pats ? "PATS\n" : "")
      << "FIND 4\nMIND -1.5 -0.1\nNTRY 1\nSEED 1\nHKLF 3\nEND\n";
  torqad::testing::SolverRun run;
  const torqa::Clock clock = torqa::system_clock();
  torqad::testing::run_solver(run, (folder / "semet_fa").string(), 2000000, &clock);
  if (!run.fatal.empty()) {
    state.SkipWithError(run.fatal.c_str());
    return;
  }
  torqad::Solver& s = *run.solver;
  s.out.console = nullptr;
  s.out.listing = nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(torqad::run_trial(s));
  fs::remove_all(folder);
}
void BM_OnePatsTryOnTheExample(benchmark::State& state) { one_try_on_the_example(state, true); }
void BM_OneRandomStartTryOnTheExample(benchmark::State& state) { one_try_on_the_example(state, false); }
BENCHMARK(BM_OnePatsTryOnTheExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRandomStartTryOnTheExample)->Unit(benchmark::kMillisecond);

}  // namespace
