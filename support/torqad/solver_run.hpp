// In-process solver run - the data input and the search loop on files of a folder, for tests and benchmarks.
#pragma once
#include "common/program_error.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/run/data_input.hpp"
#include "torqad/run/run_loop.hpp"
#include "torqad/core/solver.hpp"
#include "torqad/search/search.hpp"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace torqad::testing {

struct SolverRun {
  std::unique_ptr<Solver> solver = std::make_unique<Solver>();
  std::ostringstream console, listing;
  std::string fatal;  // the fatal message, if the run ended on one
};

// Points the solver at the files of stem, with its console and listing captured and a fixed
// clock unless one is given, and starts the CPU timers as the program does.
inline Solver& start_solver_run(SolverRun& r, const std::string& stem, const torqa::Clock* clock = nullptr) {
  Solver& s = *r.solver;
  s.clock = clock != nullptr ? *clock : torqa::fixed_clock(torqa::LocalTime{}, 0.0);
  s.out.console = &r.console;
  s.out.listing = &r.listing;
  s.run.file_stem = stem;
  s.run.stem_length = static_cast<std::int32_t>(stem.size());
  switch_timer(s.timers, s.clock, TimerComponent::reset);
  switch_timer(s.timers, s.clock, TimerComponent::data_input);
  return s;
}

// Reads stem.ins and stem.hkl and runs the program's loop of searches (no peak-list
// optimisation) until the NTRY limit or the first fatal error, with a fixed clock unless one
// is given.
inline void run_solver(SolverRun& r, const std::string& stem, std::int32_t ld = 2000000,
                       const torqa::Clock* clock = nullptr) {
  Solver& s = start_solver_run(r, stem, clock);
  InputFiles files;
  try {
    if (!s.refl.allocate(ld)) torqa::fail("CANNOT ALLOCATE ENOUGH MEMORY");
    // Instructions and reflections: the data input opens stem.hkl itself unless the
    // reflections follow HKLF in the instruction file.
    read_input_data(s, files);
    // The program's run loop, without the peak-list optimisation.
    run_loop(s, {[](Solver& solver) { return run_search(solver); }, [](Solver&) {}});
  } catch (const torqa::ProgramError& e) {
    r.fatal = e.what();
  }
}

}  // namespace torqad::testing
