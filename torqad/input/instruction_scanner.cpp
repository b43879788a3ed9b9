// Number scanner of the instruction file - numbers with signs and decimals, and SYMM operators.
#include "common/program_error.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "common/numeric.hpp"
#include "torqad/core/solver.hpp"

#include <cmath>

namespace torqad {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number being built: magnitude, sign, decimal point and whether a digit has been seen.
struct NumberInProgress {
  float magnitude = 0;
  float sign = 1;
  bool point = false;
  float place = 1;
  bool digit_seen = false;

  void add_digit(char c) {
    const float d = static_cast<float>(c - '0');
    if (!point) {
      magnitude = magnitude * 10.0f + d;
    } else {
      place *= 0.1f;
      magnitude += d * place;
    }
    digit_seen = true;
  }
};

char column(std::string_view line, int k) {
  return k >= 1 && k <= static_cast<int>(line.size()) ? line[static_cast<size_t>(k - 1)] : ' ';
}

// A translation snapped to 24ths of the cell edge by truncation; whole cells are kept apart
// so that the snapping of the fraction does not depend on them.
float snapped_to_24ths(float t) {
  if (!std::isfinite(t)) return t;  // left for the operator check to refuse
  const float whole = static_cast<float>(torqa::int_trunc(t));
  return whole + static_cast<float>(torqa::int_trunc(24.5f * (t - whole))) / 24.0f;
}

}  // namespace

void LineValues::append(float v) {
  if (n >= kMaxLineValues) torqa::fail("WRONG NUMBER OF PARAMETERS");
  values[static_cast<size_t>(++n)] = v;
}

bool scan_numbers(std::string_view line, int first, int last, LineValues& values) {
  NumberInProgress number;
  auto finish = [&] {
    if (number.digit_seen) values.append(number.sign * number.magnitude);
    number = NumberInProgress{};
  };
  for (int k = first; k <= last; ++k) {
    const char c = column(line, k);
    if (is_digit(c)) {
      number.add_digit(c);
      continue;
    }
    if (c == '.') {
      number.point = true;
      continue;
    }
    finish();
    if (c == '-') {
      number.sign = -1;
    } else if (c == '/') {
      return false;
    } else if (c == '=') {
      return true;
    }
  }
  finish();
  return false;
}

ScannedOperator scan_symmetry_operator(std::string_view line, int first, int last) {
  ScannedOperator op;
  int row = 0;  // 0-based row being read
  float coefficient = 1;
  NumberInProgress number;
  bool fraction_taken = false;

  auto term_value = [&] { return number.digit_seen ? coefficient * number.magnitude : 0.0f; };
  auto new_term = [&](float sign) {
    coefficient = sign;
    number = NumberInProgress{};
    fraction_taken = false;
  };
  auto finish_row = [&](float t) {
    const float whole = static_cast<float>(torqa::int_trunc(t));
    op.words[static_cast<size_t>(9 + row)] += whole + snapped_to_24ths(t - whole);
    ++row;
  };

  for (int k = first; k <= last && row < 3; ++k) {
    const char c = column(line, k);
    if (is_digit(c)) {
      number.add_digit(c);
    } else if (c == '.') {
      number.point = true;
    } else if (c == 'X' || c == 'Y' || c == 'Z') {
      // A number written directly before the letter is its coefficient (2X, 1/2X).
      const float value = number.digit_seen ? coefficient * number.magnitude : coefficient;
      op.words[static_cast<size_t>(3 * row + (c - 'X'))] = value;
      new_term(1);
    } else if (c == '+' || c == '-') {
      // A translation written before a letter (1/2-X) is kept; further terms add to it.
      op.words[static_cast<size_t>(9 + row)] += snapped_to_24ths(term_value());
      new_term(c == '+' ? 1.0f : -1.0f);
    } else if (c == ',') {
      finish_row(term_value());
      op.rows_given = row + (row < 3 ? 1 : 0);
      new_term(1);
    } else if (c == '/') {
      // A fraction: a nonzero numerator over one digit 1 to 6.
      const char denominator = column(line, k + 1);
      if (!number.digit_seen || number.magnitude == 0 || fraction_taken || k >= last || denominator < '1' ||
          denominator > '6' || is_digit(column(line, k + 2))) {
        torqa::fail("WRONG NUMBER OF PARAMETERS");
      }
      number.magnitude /= static_cast<float>(denominator - '0');
      fraction_taken = true;
      ++k;
    } else if (c == '=') {
      torqa::fail("BAD CONTINUATION LINE");
    }
    // Blanks and other characters are skipped without ending a number.
  }
  if (row < 3) {
    if (op.rows_given == 0) op.rows_given = 1;
    finish_row(term_value());
    while (row < 3) finish_row(0);
  }
  return op;
}

float rotation_determinant(const std::array<float, 12>& w) {
  return w[0] * (w[4] * w[8] - w[5] * w[7]) - w[1] * (w[3] * w[8] - w[5] * w[6]) +
         w[2] * (w[3] * w[7] - w[4] * w[6]);
}

}  // namespace torqad
