// Run-ending messages of torqae - each built once, raised as the program error the entry point prints.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torqae {

// Ends the run with the given console text, complete with its empty lines: torqae's entry
// point prints it as it stands.
[[noreturn]] void stop_run(std::string text);

// " ** Unable to open file NAME **" between empty lines, with the lines after it (the old
// result files a failed commit could not put back) below it.
[[noreturn]] void fail_unable_to_open(const std::string& name, const std::vector<std::string>& lines_after = {});

// " ** Unable to write file NAME **" between empty lines: a file (the listing) that could not
// be written whole.
[[noreturn]] void fail_unable_to_write(const std::string& name);

// The bad-file message: the line counter and the line (or the reason in its place).
[[noreturn]] void fail_bad_header_line(std::int64_t line_counter, std::string_view line);

inline constexpr std::string_view kBadOrMissingCell = " Bad or missing CELL";
inline constexpr std::string_view kLattOrSymmError = " Error in LATT or SYMM (only chiral space groups allowed)";

[[noreturn]] void fail_too_many_reflections();
[[noreturn]] void fail_no_data();

}  // namespace torqae
