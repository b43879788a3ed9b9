// Dual-space trial - one try on the SeMet SAD example, and the structure-factor loop alone.
#include <benchmark/benchmark.h>

#include "bench/semet_example.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/trial/map_coefficients.hpp"
#include "torqad/trial/structure_factors.hpp"
#include "torqad/trial/trial.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace torqad;

// The example prepared in folder; false (the benchmark skipped) when the run failed.
bool prepared_example(benchmark::State& state, torqad::testing::SolverRun& run, const std::filesystem::path& folder) {
  bench::prepare_semet_example(run, folder, "");
  if (run.fatal.empty()) return true;
  state.SkipWithError(run.fatal.c_str());
  return false;
}

// Prepares the example once (instructions, reflections, triplet relations and the first try)
// and then times further tries on it. The CPU-time components of the tries give the split.
void one_try_on_the_example(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "torqad_trial_bench";
  torqad::testing::SolverRun run;
  if (!prepared_example(state, run, folder)) return;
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

// A late cycle with weight refinement on the example after its first try: the per-atom
// structure factors of every reflection with the work arrays, then the refinement of the
// weights (three rounds of the gradient and diagonal sums over the atoms).
void weight_refinement_cycle(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "torqad_refine_bench";
  torqad::testing::SolverRun run;
  if (!prepared_example(state, run, folder)) return;
  Solver& s = *run.solver;
  const std::vector<float> weights(s.atoms.w.get(), s.atoms.w.get() + s.run.n_atoms + 2);
  const TrialReflections r = trial_reflections(s.refl, s.run.n_reflections);
  const CalculatedFactors fc = calculated_factors(s.refl, s.run.n_reflections);
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), s.run.n_reflections);
  for (auto _ : state) {
    std::copy(weights.begin(), weights.end(), s.atoms.w.get());
    allocate_work_arrays(s.trial_work, s.run.n_reflections, s.run.n_atoms);
    structure_factors_per_atom(trial_structure(s.atoms, s.refl, s.site_images, s.par, s.run), true, fc, s.trial_work);
    refine_weights(r, s.par.word(kWordCcwt), s.atoms.w.get(), s.run.n_atoms, s.trial_work);
    benchmark::DoNotOptimize(s.atoms.w.get());
  }
  state.counters["atoms"] = s.run.n_atoms;
  state.counters["reflections"] = s.run.n_reflections;
  fs::remove_all(folder);
}
BENCHMARK(weight_refinement_cycle)->Unit(benchmark::kMillisecond);

// The inner loop of the cycles: n_images atom images over n reflections, four or eight
// reflections at a time (wide: AVX2, where the processor has it). 24 images over 1500
// reflections: 4 atoms in P6(1); 198 images over 5000 and 34809 reflections: 33 Se in P3(1)21,
// the strong reflections of a cycle and all of them at the last cycle.
void structure_factor_loop(benchmark::State& state) {
  const int n_images = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const bool wide = state.range(2) != 0;
  if (wide && !wide_structure_factors()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  std::vector<float> x(static_cast<size_t>(n_images)), y(x.size()), z(x.size()), g(x.size(), 1.0f);
  std::vector<float> h(static_cast<size_t>(n)), k(h.size()), l(h.size()), a(h.size()), b(h.size());
  for (int p = 0; p < n_images; ++p) {
    x[static_cast<size_t>(p)] = 0.013f * static_cast<float>(p);
    y[static_cast<size_t>(p)] = 0.71f - 0.02f * static_cast<float>(p);
    z[static_cast<size_t>(p)] = 0.033f * static_cast<float>(p);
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
                                 k.data(), l.data(), n, a.data(), b.data(), wide);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * n_images * n);
}
BENCHMARK(structure_factor_loop)
    ->ArgNames({"images", "reflections", "wide"})
    ->Args({24, 1500, 0})
    ->Args({24, 1500, 1})
    ->Args({198, 5000, 0})
    ->Args({198, 5000, 1})
    ->Args({198, 34809, 0})
    ->Args({198, 34809, 1});

}  // namespace
