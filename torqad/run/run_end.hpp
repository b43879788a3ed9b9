// End of a solver run - the framed fatal message and the final CPU-time report.
#pragma once
#include "torqad/core/solver.hpp"

#include <string>

namespace torqad {

// The fatal message between " ** " and " **" with an empty line before and after, to the
// listing (when it is open) and the console.
void print_fatal_message(Solver& s, const std::string& message);

// The CPU seconds of the ten components and the finishing box, to the listing and the
// console; flushes the listing. The caller then ends the process.
void final_report(Solver& s);

}  // namespace torqad
