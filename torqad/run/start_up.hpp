// Start-up of the substructure solver - command line, reflection arrays, listing and banner.
#pragma once
#include "common/clock.hpp"
#include "torqad/run/run_loop.hpp"
#include "torqad/core/solver.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace torqad {

// Size switch limit: -L n gives n * 1,000,000 elements per reflection array, which must stay
// a 32-bit count; stems are limited so that stem + ".lst" and the like stay whole names.
constexpr long long kArrayElementsPerUnit = 1000000;
constexpr long long kMaxArrayMillions = 2147;
constexpr int kMaxStemLength = 76;

// The whole run of torqad with the command-line arguments (without the program name), the
// console and the clock; returns the exit status: 0 on a regular end, 1 on any error.
// The search passes run through the given routines (the search and the peak-list
// optimisation in the program; tests may give stand-ins).
int torqad_main(const std::vector<std::string>& args, std::ostream& console, const torqa::Clock& clock,
                const RunLoopRoutines& routines = program_routines());

// Reads the stem and the -L/-l size switch into the run; the array length goes to ld. On a
// bad command line it writes the message to the console and returns false.
bool read_command_line(Solver& s, const std::vector<std::string>& args, std::int32_t& ld);

// The start banner, to the listing and the console, and the clock seed of the first generator.
void print_banner(Solver& s);

// The console message of a file that cannot be opened or created.
void print_cannot_open(const Solver& s, const std::string& file_name);

}  // namespace torqad
