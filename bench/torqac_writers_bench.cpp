// torqac writer benchmarks - the native file xx.hkl and the FA file xx_fa.hkl of one million
// merged reflections, written to a temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "common/clock.hpp"
#include "torqac/fa_file.hpp"
#include "torqac/reflection_output.hpp"
#include "torqac/run_state.hpp"

namespace {

constexpr int kReflections = 1000000;

std::filesystem::path scratch_folder() {
  // The process id in the folder name keeps concurrent benchmark processes from sharing files.
  const auto folder = std::filesystem::temp_directory_path() / ("torqac_writers_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Merged reflections of a P212121 data set to 2 A: indices, intensities from -50 to 20000
// and sigmas near 10 + I/20.
struct MergedReflections {
  // These are parallel columns, with one entry per reflection at the same position.
  std::vector<int> h, k, l, alpha;
  std::vector<float> intensity, sigma, s_squared, record_flag;
  MergedReflections() {
    // A fixed seed makes every process generate the same reflections.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> hh(0, 25), kk(0, 30), ll(0, 35), degrees(0, 359);
    std::uniform_real_distribution<float> value(-50.0f, 20000.0f);
    for (int i = 0; i < kReflections; ++i) {
      h.push_back(hh(random));
      k.push_back(kk(random));
      l.push_back(ll(random));
      alpha.push_back(degrees(random));
      const float v = value(random);
      intensity.push_back(v);
      // For example, v = 1000 gives sigma = 60; negative values use their magnitude.
      sigma.push_back(10.0f + 0.05f * std::abs(v));
      // This is 1/d^2 of a 50 x 60 x 70 A orthorhombic cell: (25, 0, 0) gives 625/2500 = 0.25,
      // which is d = 2 A.
      s_squared.push_back(static_cast<float>(h.back() * h.back()) / 2500.0f +
                          static_cast<float>(k.back() * k.back()) / 3600.0f +
                          static_cast<float>(l.back() * l.back()) / 4900.0f);
      // Every tenth record gets -1 and all others 1.
      record_flag.push_back((i % 10) == 0 ? -1.0f : 1.0f);
    }
  }
};

const MergedReflections& reflections() {
  // The set is built once, on the first call, and both benchmarks share it.
  static const MergedReflections set;
  return set;
}

void BM_WriteNativeFile(benchmark::State& state) {
  const MergedReflections& set = reflections();
  std::ostringstream listing;
  const torqa::Clock clock = torqa::system_clock();
  torqac::TorqacRun run(listing, clock);
  const auto folder = scratch_folder();
  run.settings.file_stem = (folder / "xx").string();
  // The run's columns are filled from position 1 (i + 1 below), so one more slot is allocated than
  // there are reflections, and slot 0 is left as allocated.
  run.data.allocate(kReflections + 1);
  for (int i = 0; i < kReflections; ++i) {
    run.data.index_h[i + 1] = set.h[i];
    run.data.index_k[i + 1] = set.k[i];
    run.data.index_l[i + 1] = set.l[i];
    run.data.intensity[i + 1] = set.intensity[i];
    run.data.sigma_mean[i + 1] = set.sigma[i];
  }
  for (auto _ : state) {
    torqac::write_native_file(run, 1, kReflections);
    // Each round both writes records 1 to kReflections and commits the result files, so both steps
    // are timed.
    torqac::commit_result_files(run);
  }
  // The scratch folder is removed only after all rounds have finished.
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kReflections);
}
BENCHMARK(BM_WriteNativeFile)->Unit(benchmark::kMillisecond);

void BM_WriteFaFile(benchmark::State& state) {
  const MergedReflections& set = reflections();
  const auto folder = scratch_folder();
  std::vector<float> fa, sigma_fa;
  std::vector<int> alpha;
  std::vector<float> flag;
  for (auto _ : state) {
    // The writer damps FA and sig(FA) in place: every round starts from the same values.
    state.PauseTiming();
    fa = set.intensity;
    sigma_fa = set.sigma;
    alpha = set.alpha;
    flag = set.record_flag;
    // Opening (and truncating) the file happens while timing is paused.
    std::ofstream file(folder / "xx_fa.hkl");
    state.ResumeTiming();
    const torqac::FaAlphaView view{set.h, set.k, set.l, set.s_squared, fa, sigma_fa, alpha, flag};
    benchmark::DoNotOptimize(torqac::write_fa_records(view, file));
    // Closing happens inside the timed part, so flushing the written records is counted.
    file.close();
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kReflections);
}
BENCHMARK(BM_WriteFaFile)->Unit(benchmark::kMillisecond);

}  // namespace
