// Free-format numbers - list-directed reading of numbers separated by blanks or commas.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace torqa {

// One whole number filling the text (blanks around it allowed): "3", " -2 ", "+7".
// Anything else ("", "x", "2.5", "3q") gives no value.
std::optional<long long> read_free_int(std::string_view text);

// The first item of a line (blanks, tabs and commas separate items) as a whole number; none when
// the line is empty or its first item is not one.
std::optional<long long> read_first_free_int(std::string_view line);

// One real number filling the text: digits with optional sign, decimal point and exponent.
std::optional<double> read_free_real(std::string_view text);

// The leading real number of the text and the characters it used; nothing when the text
// does not begin with a number (after blanks).
struct FreeNumber {
  double value;
  size_t length;
};
std::optional<FreeNumber> scan_free_real(std::string_view text);

// Split a line into items at blanks, tabs and commas.
std::vector<std::string_view> split_items(std::string_view line);

}  // namespace torqa
