// Free-format numbers - list-directed reading of numbers separated by blanks or commas.
#include "common/free_format.hpp"

#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "common/decimal_value.hpp"

namespace torqa {

namespace {
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Leading blanks and tabs are dropped, but trailing carriage returns and newlines are dropped too,
// so a line read with its ending still parses.
std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  return t;
}
}  // namespace

std::optional<long long> read_free_int(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  // A lone sign, such as "-", gives no value rather than 0.
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // Checked before the multiply, so the product never passes the long long range; a longer
    // number gives no value.
    if (value > 100000000000000000LL) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::optional<FreeNumber> scan_free_real(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The digits as one integer, while it holds them exactly; the decimal exponent of its last digit.
  std::uint64_t mantissa = 0;
  int significant = 0;
  long scale = 0;
  size_t digits = 0;
  // Leading zeros are not significant, and only the first 19 significant digits enter the
  // mantissa, so "0.00123" gives mantissa 123 and scale -5.
  auto take_digit = [&](char c, bool after_point) {
    ++digits;
    if (significant > 0 || c != '0') {
      ++significant;
      if (significant <= 19) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    }
    if (after_point) --scale;
  };
  while (i < text.size() && is_digit(text[i])) take_digit(text[i++], false);
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) take_digit(text[i++], true);
  }
  // Needs at least one digit: ".5" is read but "." or "-" alone is not.
  if (digits == 0) return std::nullopt;
  bool plain = significant <= 19;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp_negative = text[j++] == '-';
    // An exponent letter with no digits after it is not consumed, so "2e" scans as 2 with length 1
    // and read_free_real rejects it.
    if (j < text.size() && is_digit(text[j])) {
      long exponent = 0;
      while (j < text.size() && is_digit(text[j])) {
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (exponent >= 100000) plain = false;
      // "12.5e3": mantissa 125, scale -1 + 3 = 2.
      scale += exp_negative ? -exponent : exponent;
      i = j;
    }
  }
  // Beyond 19 digits, a capped exponent or a scale past 1000 in size, or when exact_decimal gives
  // no value, the strtod path below is taken.
  if (plain && scale >= -1000 && scale <= 1000) {
    if (auto value = exact_decimal(mantissa, static_cast<int>(scale))) {
      return FreeNumber{negative ? -*value : *value, i};
    }
  }
  // Long digit strings and far exponents: the text itself is converted.
  std::string number(text.substr(start, i - start));
  for (char& c : number) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  return FreeNumber{std::strtod(number.c_str(), nullptr), i};
}

std::optional<long long> read_first_free_int(std::string_view line) {
  std::vector<std::string_view> items = split_items(line);
  if (items.empty()) return std::nullopt;
  return read_free_int(items[0]);
}

std::optional<double> read_free_real(std::string_view text) {
  std::string_view t = trim(text);
  auto n = scan_free_real(t);
  // Anything left after the number, such as "3q" or "2e", rejects the whole text.
  if (!n || n->length != t.size()) return std::nullopt;
  return n->value;
}

std::vector<std::string_view> split_items(std::string_view line) {
  std::vector<std::string_view> items;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
    size_t start = i;
    while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
    // Runs of separators give no empty items: "1,,2" is two items.
    if (i > start) items.push_back(line.substr(start, i - start));
  }
  return items;
}

}  // namespace torqa
