// torqae's entry point - the whole run, callable in-process with the console and the clock as parameters.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqae/phasing/phasing_run.hpp"

namespace torqae {

// The whole run of torqae with the command-line arguments (without the program name). Files
// are named relative to the current folder. Returns the exit status: 0 after a normal end
// (also after the usage text alone), 1 after any error.
int torqae_main(const std::vector<std::string>& args, std::ostream& console, const torqa::Clock& clock);

// The same run with the density-modification passes given, so that whole-run tests can
// stand in for the maps.
int torqae_main(const std::vector<std::string>& args, std::ostream& console, const torqa::Clock& clock,
                const MapPass& map_pass);

}  // namespace torqae
