// The data-preparation run - banner, help text, instruction input, the passes over the data
// sets, the result files and the end box of torqac.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqac/run_state.hpp"
#include "torqac/signal_passes.hpp"

namespace torqac {

// The help text printed on every run after the banner, line by line.
extern const char* const kHelpText;

// One whole run: `arguments` are the command-line arguments after the program name (the
// stem is the last), the instructions come from `in`, everything printed goes to `out`.
// Returns the exit status: 0 after a normal end or a run without a stem, 1 after an error.
int torqac_main(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                const torqa::Clock& clock);

// The passes over the data sets given, in keyword order: reading, unique setting, sorting,
// merging, scaling, signals, statistics and the native file; then FA and the FA file.
void run_passes(TorqacRun& run);

// One pass: the data set `pass` is read and merged behind the data sets kept so far.
void run_pass(TorqacRun& run, int pass, SignalState& signal);

}  // namespace torqac
