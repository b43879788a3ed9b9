// Run loop of the solver - search passes, the improvement test, PLOP, stop request and NTRY.
#pragma once
#include "torqad/core/solver.hpp"

#include <fstream>
#include <functional>

namespace torqad {

// The two routines a pass calls: the search and the peak-list optimisation in the program,
// stand-ins in tests.
struct RunLoopRoutines {
  std::function<RunProgress(Solver&)> search;
  std::function<void(Solver&)> optimise;
};
RunLoopRoutines program_routines();

// Passes of search, improvement test and optimisation until the stop request or the NTRY
// limit; returns when the run is to end regularly (the caller makes the final report). The
// search may end the run itself after a rejected try, and the run loop then ends at once.
void run_loop(Solver& s, const RunLoopRoutines& routines = program_routines());

// Opens the reflection source after the instructions: name.hkl when the HKLF code is 0 or
// more (CannotOpenFile when it cannot be opened), otherwise the lines after HKLF in the
// instruction file, which is already open.
void open_reflection_source(Solver& s, std::ifstream& reflection_file, std::ifstream& instruction_file);

}  // namespace torqad
