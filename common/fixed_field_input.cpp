// Fixed-column input fields - Fortran-style Iw and Fw.d reading of record columns.
#include "common/fixed_field_input.hpp"

#include <cctype>
#include <cmath>
#include <string>

namespace torqa {

std::string_view field_of(std::string_view line, int first_column, int width) {
  size_t start = static_cast<size_t>(first_column - 1);
  if (start >= line.size()) return {};
  return line.substr(start, static_cast<size_t>(width));
}

namespace {
std::string without_blanks(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field) {
    if (c != ' ' && c != '\t') s.push_back(c);
  }
  return s;
}
}  // namespace

std::optional<long long> read_int_field(std::string_view field) {
  std::string s = without_blanks(field);
  if (s.empty()) return 0;
  size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return 0;  // a lone sign reads as zero, as a blank field does
  long long value = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    if (value > 100000000000000000LL) return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

std::optional<double> read_real_field(std::string_view field, int implied_decimals) {
  std::string s = without_blanks(field);
  if (s.empty()) return 0.0;
  size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  std::string mantissa_digits;
  bool point = false;
  int digits_after_point = 0;
  bool any_digit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      mantissa_digits.push_back(c);
      any_digit = true;
      if (point) ++digits_after_point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  long exponent = 0;
  if (i < s.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    if (!any_digit) return std::nullopt;
    if (c == 'E' || c == 'D' || c == 'Q') ++i;
    else if (c != '+' && c != '-') return std::nullopt;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  } else if (!any_digit) {
    return point ? std::nullopt : std::optional<double>(0.0);
  }
  // The decimal exponent of the last mantissa digit.
  long scale = exponent - (point ? digits_after_point : implied_decimals);
  std::string text = (mantissa_digits.empty() ? std::string("0") : mantissa_digits) + "e" + std::to_string(scale);
  double value = std::strtod(text.c_str(), nullptr);
  return negative ? -value : value;
}

}  // namespace torqa
