// Run-ending messages of torqae - the texts of the stops that end a run early.
#include "torqae/core/run_messages.hpp"

#include "common/fixed_format.hpp"
#include "common/program_error.hpp"

namespace torqae {

// Every stop below passes its whole text to torqa::fail.
void stop_run(std::string text) { torqa::fail(text); }

void fail_unable_to_open(const std::string& name, const std::vector<std::string>& lines_after) {
  std::string text = "\n ** Unable to open file " + name + " **\n";
  // Each following line gets its own newline, and one more empty line closes the text.
  for (const std::string& line : lines_after) text += line + "\n";
  stop_run(text + "\n");
}

void fail_unable_to_write(const std::string& name) { stop_run("\n ** Unable to write file " + name + " **\n\n"); }

void fail_bad_header_line(std::int64_t line_counter, std::string_view line) {
  // Only the first 77 characters of the line are shown.
  std::string shown(line.substr(0, 77));
  // The counter goes through torqa::format_int with a width of 8.
  stop_run(" ** Bad .ins, .res or .fcf file at line" + torqa::format_int(line_counter, 8) + " **\n " +
           shown + "\n\n");
}

void fail_too_many_reflections() {
  stop_run(" ** Too many reflections - use -l flag to increase array space **\n\n");
}

void fail_no_data() { stop_run(" ** Error - no data read **\n\n"); }

}  // namespace torqae
