// Number scanner of the instruction file - numbers with signs and decimals, and SYMM operators.
#include "common/program_error.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "common/digit_number.hpp"
#include "common/operator_text.hpp"
#include "common/symmetry_operator.hpp"
#include "torqad/core/solver.hpp"

#include <span>
#include <string>

namespace torqad {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Columns count from 1, and any column outside the line reads as a blank, so a range running past
// the line end acts like trailing spaces that close the last number.
char column(std::string_view line, int k) {
  return k >= 1 && k <= static_cast<int>(line.size()) ? line[static_cast<size_t>(k - 1)] : ' ';
}

}  // namespace

// Values are stored from index 1 upward, with n counting them, so index 0 is never written.
void LineValues::append(float v) {
  if (n >= kMaxLineValues) torqa::fail("WRONG NUMBER OF PARAMETERS");
  values[static_cast<size_t>(++n)] = v;
}

// Returns true only when an '=' is met; a '/' or the end of the range returns false. Any character
// other than a digit or '.' first appends the pending number, so "3-4/5" yields 3 and -4, then
// stops at '/' without reading 5.
bool scan_numbers(std::string_view line, int first, int last, LineValues& values) {
  torqa::DigitNumber number;
  auto finish = [&] {
    if (number.digit_seen) values.append(number.sign * number.magnitude);
    number = torqa::DigitNumber{};
  };
  for (int k = first; k <= last; ++k) {
    const char c = column(line, k);
    if (is_digit(c) || c == '.') {
      number.add(c);
      continue;
    }
    finish();
    // The sign is set after finish() resets the number, so it applies to the digits that follow.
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

namespace {

// The operator text covers exactly columns first to last, with blanks where the line is shorter.
torqa::OperatorText read_symmetry_text(std::string_view line, int first, int last) {
  std::string text;
  for (int k = first; k <= last; ++k) text += column(line, k);
  // Translations snap to 24ths, and a fraction is a non-zero numerator over one digit 1 to 6.
  return torqa::read_symmetry_operator(text, torqa::kSearchSymmRules);
}

ScannedOperator scanned(const torqa::OperatorText& read) {
  ScannedOperator op;
  for (size_t i = 0; i < 9; ++i) op.words[i] = read.op.rotation[i];
  for (size_t i = 0; i < 3; ++i) op.words[9 + i] = read.op.translation[i];
  op.rows_given = read.rows_given;
  return op;
}

}  // namespace

ScannedOperator scan_symmetry_operator(std::string_view line, int first, int last) {
  const torqa::OperatorText read = read_symmetry_text(line, first, last);
  if (read.fault == torqa::OperatorTextFault::BadFraction) torqa::fail("WRONG NUMBER OF PARAMETERS");
  if (read.fault == torqa::OperatorTextFault::ContinuationMark) torqa::fail("BAD CONTINUATION LINE");
  return scanned(read);
}

// Any fault gives nullopt here, whereas scan_symmetry_operator ends the run on the two faults it
// checks.
std::optional<ScannedOperator> try_scan_symmetry_operator(std::string_view line, int first, int last) {
  const torqa::OperatorText read = read_symmetry_text(line, first, last);
  if (read.fault != torqa::OperatorTextFault::None) return std::nullopt;
  return scanned(read);
}

// Only the first nine words, the rotation, enter the determinant; the translation words 9 to 11
// are left out.
float rotation_determinant(const std::array<float, 12>& w) {
  return torqa::rotation_determinant(std::span<const float, 9>(w.data(), 9));
}

}  // namespace torqad
