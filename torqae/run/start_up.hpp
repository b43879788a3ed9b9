// Start-up of torqae - banner, command line, usage text, file lines and the parameter summary.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqae/core/torqae_run.hpp"

namespace torqae {

// The longest file argument: names are formed whole from it, never cut.
inline constexpr std::size_t kMaxFileArgument = 80;

// What the command line asks for.
enum class CommandLineOutcome {
  run,         // switches and file arguments are complete
  usage_only,  // no argument, or switches only: the usage text and a normal end
  bad,         // a bad command line, found while reading the arguments
};

struct CommandLine {
  CommandLineOutcome outcome = CommandLineOutcome::run;
  SwitchSettings switches;
  InputMode mode = InputMode::normal;
  RunFiles files;
};

// Reads the switches and the file arguments, chooses the input mode and names the files.
// The -i test of the listing name comes later (see inversion_allowed).
CommandLine read_command_line(const std::vector<std::string>& args);

// -i is allowed in the normal mode only.
inline bool inversion_allowed(const CommandLine& c) { return !c.switches.i || c.mode == InputMode::normal; }

// The banner lines (empty line, box of three lines, empty line) for the given start time.
std::vector<std::string> banner_lines(const torqa::LocalTime& start);

// The usage text, every line as it is printed.
const std::vector<std::string>& usage_lines();

// The file lines and the parameter summary; the listing copy differs in two lines.
std::vector<std::string> file_and_summary_lines(const CommandLine& c, std::int64_t capacity, bool for_listing);

}  // namespace torqae
