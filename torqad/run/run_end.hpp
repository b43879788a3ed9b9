// End of a solver run - the framed fatal message and the final CPU-time report.
#pragma once
#include "torqad/core/solver.hpp"

#include <string>
#include <vector>

namespace torqad {

// The fatal message between " ** " and " **" with an empty line before and after, to the
// listing (when it is open) and the console; lines after it stand below it as they are.
void print_fatal_message(Solver& s, const std::string& message, const std::vector<std::string>& lines_after = {});

// The CPU seconds of the ten components and the finishing box, to the listing and the
// console; flushes the listing. The caller then ends the process.
void final_report(Solver& s);

// The end of a run that went its whole way: the final report to the listing and, when the
// listing was written whole and closed, to the console, exit status 0. A listing that could not be
// written whole or closed ends the run as a fatal error does: its message and the report on the
// console, exit status 1.
int regular_end(Solver& s);

}  // namespace torqad
