// In-process solver run - the data input and the search loop on files of a folder, for tests and benchmarks.
#pragma once
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/run/cpu_timers.hpp"
#include "torqad/run/data_input.hpp"
#include "torqad/run/solver.hpp"
#include "torqad/search/search.hpp"

#include <algorithm>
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
  switch_timer(s, TimerComponent::reset);
  switch_timer(s, TimerComponent::data_input);
  return s;
}

// Reads stem.ins and stem.hkl and runs searches until the NTRY limit or the first fatal
// error, as the program's run loop does, with a fixed clock unless one is given.
inline void run_solver(SolverRun& r, const std::string& stem, std::int32_t ld = 2000000,
                       const torqa::Clock* clock = nullptr) {
  Solver& s = start_solver_run(r, stem, clock);
  InputFiles files;
  try {
    if (!s.refl.allocate(ld)) torqa::fail("CANNOT ALLOCATE ENOUGH MEMORY");
    // Instructions and reflections: the data input opens stem.hkl itself unless the
    // reflections follow HKLF in the instruction file.
    read_input_data(s, files);
    for (;;) {
      if (run_search(s) == RunProgress::ends) break;
      // The run loop keeps the best scores, against which the search judges later tries.
      if (s.par.word(kWordMindDistance) <= -0.01f)
        s.run.best_patfom = std::max(s.run.best_patfom, s.run.patfom);
      s.run.best_cc = std::max(s.run.best_cc, s.run.cc_all);
      const std::int32_t ntry = torqa::nint(s.par.word(kWordNtry));
      if (s.run.try_number == 0 || (ntry != 0 && ntry <= s.run.try_number)) break;
    }
  } catch (const torqa::ProgramError& e) {
    r.fatal = e.what();
  }
}

}  // namespace torqad::testing
