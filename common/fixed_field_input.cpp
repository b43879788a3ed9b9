// Fixed-column input fields - Fortran-style Iw and Fw.d reading of record columns.
#include "common/fixed_field_input.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/decimal_value.hpp"

namespace torqa {

std::string_view field_of(std::string_view line, int first_column, int width) {
  size_t start = static_cast<size_t>(first_column - 1);
  if (start >= line.size()) return {};
  return line.substr(start, static_cast<size_t>(width));
}

namespace {

inline bool is_field_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string without_blanks(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field) {
    if (!is_field_blank(c)) s.push_back(c);
  }
  return s;
}

// The general reading of a real field, for every form the plain reading below leaves aside
// (exponents, digit strings too long to hold exactly): the digits and the decimal exponent
// are converted together, so the value is the correctly rounded one.
std::optional<double> read_real_field_general(std::string_view field, int implied_decimals) {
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
    if (is_digit(c)) {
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
      if (!is_digit(s[i])) return std::nullopt;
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

}  // namespace

std::optional<long long> read_int_field(std::string_view field) {
  long long value = 0;
  bool negative = false, started = false;
  for (char c : field) {
    if (is_field_blank(c)) continue;
    if (is_digit(c)) {
      if (value > 100000000000000000LL) return std::nullopt;
      value = value * 10 + (c - '0');
    } else if ((c == '+' || c == '-') && !started) {
      negative = c == '-';
    } else {
      return std::nullopt;
    }
    started = true;
  }
  return negative ? -value : value;
}

std::optional<double> read_real_field(std::string_view field, int implied_decimals) {
  // Records arrive by the million, nearly all of them a sign, digits and a decimal point:
  // those are read here without building any text. Every other form goes to the general
  // reading, which gives the same value for these too.
  std::uint64_t mantissa = 0;
  int significant = 0, after_point = 0;
  bool negative = false, started = false, point = false, any_digit = false;
  for (char c : field) {
    if (is_field_blank(c)) continue;
    if (is_digit(c)) {
      any_digit = true;
      if (significant > 0 || c != '0') {
        if (++significant > 19) return read_real_field_general(field, implied_decimals);
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      }
      if (point) ++after_point;
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c == '+' || c == '-') && !started) {
      negative = c == '-';
    } else {
      return read_real_field_general(field, implied_decimals);
    }
    started = true;
  }
  // A lone decimal point is no number; a lone sign reads as 0, as a blank field does.
  if (!any_digit) return point ? std::nullopt : std::optional<double>(0.0);
  const std::optional<double> value = exact_decimal(mantissa, -(point ? after_point : implied_decimals));
  if (!value) return read_real_field_general(field, implied_decimals);
  return negative ? -*value : *value;
}

}  // namespace torqa
