// Whole torqae runs on the SeMet SAD example (data from torqac, the four true Se sites): a run of
// 20 density-modification cycles with revised sites, and one solvent pass of that run.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "support/working_folder.hpp"
#include "torqac/torqac_run.hpp"
#include "torqae/phasing/density_pass.hpp"
#include "torqae/run/torqae_main.hpp"

namespace {

using torqa_test::file_text;

torqa::Clock fixed_clock() {
  return torqa::fixed_clock({.year = 2026, .month = 3, .day = 7, .hour = 8, .minute = 5, .second = 9}, 1.0);
}

// A folder, current while the benchmarks run, holding semet.hkl and semet_fa.hkl made by
// torqac from the example's peak data, and semet_fa.res with the true sites.
torqa_test::WorkingFolder& semet_folder() {
  static const std::unique_ptr<torqa_test::WorkingFolder> folder = [] {
    auto f = std::make_unique<torqa_test::WorkingFolder>();
    const std::string example = std::string(TORQA_EXAMPLES_DIR) + "/sad-semet/";
    f->write("peak.sca", file_text(example + "peak.sca"));
    std::istringstream instructions(file_text(example + "torqac-input.txt"));
    std::ostringstream out;
    if (torqac::torqac_main({"semet"}, instructions, out, fixed_clock()) != 0) std::abort();
    f->write("semet_fa.res", file_text(std::string(TORQA_EXAMPLES_DIR) + "/../tests/torqae/fixtures/semet_truth_fa.res"));
    return f;
  }();
  return *folder;
}

const std::vector<std::string> kRunM20 = {"semet", "semet_fa", "-m20", "-b"};

// torqae semet semet_fa -m20 -b: input, grid, starting phases, 26 map passes, files.
void BM_SadRunM20(benchmark::State& state) {
  semet_folder();
  for (auto _ : state) {
    std::ostringstream console;
    if (torqae::torqae_main(kRunM20, console, fixed_clock()) != 0) state.SkipWithError("torqae failed");
  }
}
BENCHMARK(BM_SadRunM20)->Unit(benchmark::kMillisecond)->Iterations(5);

// The solvent pass of the run's tenth cycle, repeated on the run's own state (a pass leaves
// its amplitudes, weights and phases as they were, so each repetition does the same work).
void BM_SadMapPassOfTheRun(benchmark::State& state) {
  semet_folder();
  const torqae::MapPass pass = torqae::density_modification_pass();
  int solvent_passes = 0;
  bool timed = false;
  const torqae::MapPass timing = [&](torqae::TorqaeRun& run, const torqae::MapPassRequest& request,
                                     const std::function<void()>& analyse_sites) {
    pass(run, request, analyse_sites);
    if (request.stage != torqae::ModificationStage::solvent || ++solvent_passes != 12 || timed) return;
    timed = true;
    for (auto _ : state) pass(run, request, analyse_sites);
  };
  std::ostringstream console;
  if (torqae::torqae_main(kRunM20, console, fixed_clock(), timing) != 0 || !timed)
    state.SkipWithError("torqae failed");
}
BENCHMARK(BM_SadMapPassOfTheRun)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
