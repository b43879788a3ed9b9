// Absorption-correction run - command line, banner, switch report, the three files and the
// order of the steps, callable in-process with the output stream as a parameter.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace torqaa {

inline constexpr int kCommandLineLength = 80;  // the joined command line, blank-filled

// The four switch values, fixed after the command line.
struct TorqaaSettings {
  float t = 5.0f;  // I/sigma threshold for the reflections that determine the parameters
  float u = 0.0f;  // delta(U)/lambda^2, applied only when the corrections are written
  std::int32_t even_order = 6;
  std::int32_t odd_order = 3;
};

struct CommandLine {
  TorqaaSettings settings;
  std::string stem;  // empty when none was given
};

// Joins the switches and the last argument into one blank-filled line, blanks inside an
// argument dropped; ends the run when more than 79 positions are needed.
std::string join_command_line(const std::vector<std::string>& arguments);

// Reads the switches and the stem from the joined line; ends the run on a bad switch.
CommandLine parse_command_line(const std::string& joined);

void print_banner(std::ostream& out);
void print_switch_report(std::ostream& out, const TorqaaSettings& settings);

// The whole run on the given arguments (without the program name), printing to out.
// Returns the exit status: 0 after a normal end, 1 after an error.
int torqaa_main(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace torqaa
