// Fragment search - one GROP placement on the SeMet SAD example with the default search sizes.
#include <benchmark/benchmark.h>

#include "common/program_error.hpp"
#include "torqad/fragment/place_fragment.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/run/data_input.hpp"
#include "torqad/core/solver.hpp"
#include "torqad/search/search.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace torqad;

// Two selenium sites 10.1 A apart as the fragment; GROP without numbers (999 orientations,
// 999 translation trials).
const std::string kInstructions =
    "TITL semet_fa.ins SAD in P61 from a fragment\n"
    "CELL  0.97920   63.40   63.40   83.80   90.00   90.00  120.00\n"
    "LATT  -1\n"
    "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, 1/2+Z\n"
    "SYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n"
    "SFAC SE\nUNIT 48\nSHEL 999 2.0\nGROP\nFIND 4\nNTRY 1\nSEED 1\n"
    "HETATM    1 SE   MSE A   1       5.108   4.867  -3.050  1.00 20.00          SE\n"
    "HETATM    2 SE   MSE A   2       6.958   2.132   6.485  1.00 20.00          SE\n"
    "HKLF 3\nEND\n";

// All preparation happens before the timed loop: writing the input files, setting up the solver,
// reading the input and preparing the search. Only the placements are timed.
void one_grop_placement_on_the_example(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "torqad_fragment_bench";
  fs::create_directories(folder);
  // Overwriting lets repeated runs reuse the folder.
  fs::copy_file(fs::path(TORQA_FIXTURE_DIR) / "semet_anomalous_fa.hkl", folder / "semet_fa.hkl",
                fs::copy_options::overwrite_existing);
  // The temporary stream closes at the end of this statement, so the instructions are on disk
  // before read_input_data reads them.
  std::ofstream(folder / "semet_fa.ins") << kInstructions;

  auto solver = std::make_unique<Solver>();
  Solver& s = *solver;
  // Console and listing output go to string streams rather than the terminal.
  std::ostringstream console, listing;
  s.out.console = &console;
  s.out.listing = &listing;
  s.clock = torqa::system_clock();
  s.run.file_stem = (folder / "semet_fa").string();
  s.run.stem_length = static_cast<std::int32_t>(s.run.file_stem.size());
  // The timers are reset before any input is read.
  switch_timer(s.timers, s.clock, TimerComponent::reset);
  try {
    // A failed allocation is reported through torqa::fail, and the handler below turns it into a
    // skipped benchmark.
    if (!s.refl.allocate(2000000)) torqa::fail("CANNOT ALLOCATE ENOUGH MEMORY");
    InputFiles files;
    read_input_data(s, files);
    // The search prepares the reflections and centres the fragment, then stops before a try.
    (void)run_search(s, [](Solver&) { return RunProgress::ends; });
  } catch (const torqa::ProgramError& e) {
    state.SkipWithError(e.what());
    return;
  }
  // The try number starts at 1 and rises with each iteration, so each timed placement runs under
  // its own try number.
  s.run.try_number = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(place_fragment(s));
    s.run.try_number += 1;
  }
  // The folder and its copied and written files are removed once timing ends.
  fs::remove_all(folder);
}
BENCHMARK(one_grop_placement_on_the_example)->Unit(benchmark::kMillisecond);

}  // namespace
