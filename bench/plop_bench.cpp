// Peak-list optimisation - one PLOP cycle on the SeMet SAD example, and the scoring passes alone.
#include <benchmark/benchmark.h>

#include "bench/semet_example.hpp"
#include "torqad/plop/peak_list_optimisation.hpp"
#include "torqad/plop/peak_list_scoring.hpp"
#include "torqad/core/cpu_timers.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace torqad;

// One try prepares the example; every iteration is then one optimisation of a single PLOP
// cycle of 10 peaks (the coefficients from the structure factors at hand, the map, the
// scoring passes, the report lines), with the result files kept out by a high best CC.
void one_plop_cycle_on_the_example(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "torqad_plop_bench";
  torqad::testing::SolverRun run;
  bench::prepare_semet_example(run, folder, "PLOP 10\n");
  if (!run.fatal.empty()) {
    state.SkipWithError(run.fatal.c_str());
    return;
  }
  Solver& s = *run.solver;
  switch_timer(s.timers, s.clock, TimerComponent::reset);
  switch_timer(s.timers, s.clock, TimerComponent::plop);
  for (auto _ : state) {
    s.run.best_final_cc = 1e9f;
    optimise_peak_list(s);
  }
  switch_timer(s.timers, s.clock, TimerComponent::rest);
  double total = 0;
  for (int k = 1; k <= kTimerComponents; ++k) total += s.timers.seconds[static_cast<size_t>(k)];
  state.counters["plop_share"] = total > 0 ? s.timers.seconds[6] / total : 0;
  state.counters["fft_share"] = total > 0 ? s.timers.seconds[8] / total : 0;
  state.counters["peak_search_share"] = total > 0 ? s.timers.seconds[9] / total : 0;
  state.counters["reflections"] = s.run.n_reflections;
  fs::remove_all(folder);
}
BENCHMARK(one_plop_cycle_on_the_example)->Unit(benchmark::kMillisecond);

// The scoring passes alone: 10 peaks in P6(1) (6 operators) against 6000 reflections, half
// of the peaks spurious, so that the trials of passes 1 and 2 remove some of them.
void scoring_passes(benchmark::State& state) {
  const std::int32_t n_refl = 6000, n_atoms = 10, n_ops = 6;
  std::vector<float> h(n_refl), k(n_refl), l(n_refl), e(n_refl + 1), sigma(n_refl + 1, 0.2f);
  std::vector<float> a(n_refl + 1), b(n_refl + 1), da(n_refl + 1), db(n_refl + 1);
  for (std::int32_t q = 0; q < n_refl; ++q) {
    h[static_cast<size_t>(q)] = static_cast<float>(q % 29 - 14);
    k[static_cast<size_t>(q)] = static_cast<float>(q % 23);
    l[static_cast<size_t>(q)] = static_cast<float>(q % 41);
    e[static_cast<size_t>(q + 1)] = 0.5f + static_cast<float>((q * 37) % 100) / 50.0f;
  }
  ScoringModel model;
  const float ops[6][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                            {0, -1, 0, 1, -1, 0, 0, 0, 1, 0, 0, 1.0f / 3},
                            {-1, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 2.0f / 3},
                            {-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0.5f},
                            {0, 1, 0, -1, 1, 0, 0, 0, 1, 0, 0, 5.0f / 6},
                            {1, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1.0f / 6}};
  std::vector<torqa::SymmetryOperator> operators;
  for (const auto& op : ops) {
    torqa::SymmetryOperator o;
    std::copy(op, op + 9, o.rotation.begin());
    std::copy(op + 9, op + 12, o.translation.begin());
    operators.push_back(o);
  }
  const std::vector<torqa::CentringVector> primitive{{0, 0, 0}};
  const torqa::SiteImages images(torqa::UnitCell{}, operators, primitive, false);
  model.images = &images;
  model.sine_switch = 1;
  ScoringWorkspace ws;
  ws.prepare(n_refl, n_ops);
  const std::size_t room = static_cast<std::size_t>(n_atoms * (n_ops + 1) + 1);
  std::vector<std::int32_t> type(room);
  std::vector<float> x(room), y(room), z(room), factor(room);
  for (auto _ : state) {
    for (std::int32_t i = 1; i <= n_atoms; ++i) {
      type[static_cast<size_t>(i)] = 331;
      x[static_cast<size_t>(i)] = 0.07f * static_cast<float>(i);
      y[static_cast<size_t>(i)] = 0.9f - 0.05f * static_cast<float>(i);
      z[static_cast<size_t>(i)] = 0.031f * static_cast<float>(i);
      factor[static_cast<size_t>(i)] = 1;
    }
    ScoredAtoms atoms{type.data(), x.data(), y.data(), z.data(), factor.data(), n_atoms, 0};
    ScoredReflections refl{n_refl, n_refl, h.data(), k.data(), l.data(), e.data(), sigma.data(),
                           a.data(), b.data(), da.data(), db.data()};
    benchmark::DoNotOptimize(score_peak_list(atoms, refl, model, ws, 5));
  }
}
BENCHMARK(scoring_passes)->Unit(benchmark::kMillisecond);

}  // namespace
