// Text lines - reading a file line by line as fixed-width records.
#pragma once
#include <istream>
#include <string>
#include <string_view>

namespace torqa {

// The next line without its end-of-line characters (LF or CR LF); false at the end.
bool read_line(std::istream& in, std::string& line);

// Control characters (tabs, stray CRs, NULs) become blanks, as the record readers expect.
void blank_control_characters(std::string& line);

// Where the first control character of a line stands (a byte below 32, or 127); npos when the
// line holds none, as most lines of a data file do.
std::size_t first_control_character(std::string_view line);

// The upper-case copy of a text.
std::string to_upper(std::string text);

// One letter in upper or lower case (a-z and A-Z only; other characters as they are).
inline char upper_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lower_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace torqa
