// Dual-space trial - one try on the SeMet SAD example, and the structure-factor loop alone.
#include <benchmark/benchmark.h>

#include "bench/semet_example.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/trial/structure_factors.hpp"
#include "torqad/trial/trial.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace torqad;

// Prepares the example once (instructions, reflections, triplet relations and the first try)
// and then times further tries on it. The CPU-time components of the tries give the split.
void one_try_on_the_example(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "torqad_trial_bench";
  torqad::testing::SolverRun run;
  bench::prepare_semet_example(run, folder, "");
  if (!run.fatal.empty()) {
    state.SkipWithError(run.fatal.c_str());
    return;
  }
  Solver& s = *run.solver;
  switch_timer(s.timers, s.clock, TimerComponent::reset);
  switch_timer(s.timers, s.clock, TimerComponent::find);
  for (auto _ : state) benchmark::DoNotOptimize(run_trial(s));
  switch_timer(s.timers, s.clock, TimerComponent::rest);
  const double fft = s.timers.seconds[8], peaks = s.timers.seconds[9];
  double total = 0;
  for (int k = 1; k <= kTimerComponents; ++k) total += s.timers.seconds[static_cast<size_t>(k)];
  state.counters["fft_share"] = total > 0 ? fft / total : 0;
  state.counters["peak_search_share"] = total > 0 ? peaks / total : 0;
  state.counters["rest_share"] = total > 0 ? (total - fft - peaks) / total : 0;
  fs::remove_all(folder);
}
BENCHMARK(one_try_on_the_example)->Unit(benchmark::kMillisecond);

// The inner loop of the cycles: 24 atom images (4 atoms in P6(1)) over 1500 reflections.
void structure_factor_loop(benchmark::State& state) {
  const int n_images = 24, n = 1500;
  std::vector<float> x(n_images), y(n_images), z(n_images), g(n_images, 1.0f);
  std::vector<float> h(n), k(n), l(n), a(n), b(n);
  for (int p = 0; p < n_images; ++p) {
    x[static_cast<size_t>(p)] = 0.013f * p;
    y[static_cast<size_t>(p)] = 0.71f - 0.02f * p;
    z[static_cast<size_t>(p)] = 0.033f * p;
  }
  for (int q = 0; q < n; ++q) {
    h[static_cast<size_t>(q)] = static_cast<float>(q % 25 - 12);
    k[static_cast<size_t>(q)] = static_cast<float>(q % 17);
    l[static_cast<size_t>(q)] = static_cast<float>(q % 33);
  }
  for (auto _ : state) {
    std::fill(a.begin(), a.end(), 0.0f);
    std::fill(b.begin(), b.end(), 0.0f);
    accumulate_structure_factors(x.data(), y.data(), z.data(), g.data(), n_images, h.data(),
                                 k.data(), l.data(), n, a.data(), b.data());
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * n_images * n);
}
BENCHMARK(structure_factor_loop);

}  // namespace
