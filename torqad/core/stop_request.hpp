// Stop requests - the stop-request file, the NTRY limit and the largest try number, asked after a try.
#pragma once
#include "torqad/core/solver.hpp"

namespace torqad {

// Looks for the stop-request file name.fin; when it is there and can be deleted, deletes it
// and sets stop_requested. A file that cannot be deleted does not stop the run.
void check_stop_file(RunState& run);

// The stop request alone, where a try is given up before it is scored: looks for the
// stop-request file and ends the run when a stop has been requested.
RunProgress progress_on_stop_request(RunState& run);

// After a try, rejected by the search or carried through a pass of the run loop: the
// stop-request file, the NTRY limit and, as the last bound of a search without NTRY, the
// largest try number (with its message). When the run ends, stop_requested is 1.
RunProgress progress_after_try(RunState& run, const ParameterBlock& par, const torqa::Printer& out);

}  // namespace torqad
