// Number scanner of the instruction file - numbers with signs and decimals, and SYMM operators.
#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace torqad {

// Physical width of an instruction line.
constexpr int kLineWidth = 80;
constexpr int kMaxLineValues = 13;

// The numbers of one instruction (all its lines); a number the line does not give reads as 0.
struct LineValues {
  std::array<float, kMaxLineValues + 1> values{};  // [0] unused, 1..13
  int n = 0;
  float value(int i) const { return values[static_cast<size_t>(i)]; }
  // Appends a number; a 14th is "WRONG NUMBER OF PARAMETERS".
  void append(float v);
};

// Scans the columns first..last (1-based) of an 80-column line for numbers (signs, decimals;
// "/" ends the scan). Returns true when the line ends in "=", i.e. the instruction goes on.
bool scan_numbers(std::string_view line, int first, int last, LineValues& values);

// One SYMM line read in symmetry mode: twelve words (rotation row by row, then the
// translation of the three rows) and the number of rows the line gives.
struct ScannedOperator {
  std::array<float, 12> words{};
  int rows_given = 0;
};
ScannedOperator scan_symmetry_operator(std::string_view line, int first, int last);
// The same without a fatal message: nothing when the line's fractions or marks are faulty.
std::optional<ScannedOperator> try_scan_symmetry_operator(std::string_view line, int first, int last);

// Determinant of the rotation part of the twelve operator words.
float rotation_determinant(const std::array<float, 12>& words);

}  // namespace torqad
