// Header input - cell, lattice, symmetry and SFAC from an instruction file or a structure-factor CIF file.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "common/cif_text.hpp"
#include "torqae/core/cell_symmetry_table.hpp"

namespace torqae {

// The line buffer of the header and atom passes: 80 characters.
inline constexpr std::size_t kLineWidth = 80;

// A header file being read, with its count of lines read (blank lines included).
struct HeaderLines {
  explicit HeaderLines(std::istream& stream) : in(stream) {}
  std::istream& in;
  std::int64_t line_counter = 0;
  std::string line;  // the current line, prepared
  // In a CIF file, the data names heading the loop the header pass has reached: where the pass
  // ends, the reflection loop's columns (more may follow on the next lines).
  torqa::CifLoopNames cif_loop_names;

  // Reads the next line into the buffer: cut to 80 characters, control characters blanked,
  // letters upper case. False at the end of the file (the counter still goes up by one).
  bool next();
};

// Up to count reals read free-format from the text (items separated by blanks or commas);
// returns how many were read before the first item that is not a finite number.
int read_free_reals(std::string_view text, float* values, int count);

// Twelve reals from an operator text such as "1/2-X,-Y,1/2+Z": the rotation row by row, then
// the translation. On any error the first value is 999.
std::array<float, 12> parse_symm(std::string_view text);

// One operator line of a CIF symmetry loop, such as 'X,-Y,Z+1/2', "X, -Y, Z+0.5" or the same
// text without quotes, with the operator's id before or after it or without one ("4 X,-Y,Z"
// and "'X,-Y,Z' 4" read as 'X,-Y,Z'), blanks inside it no part of it: each row is read as the
// signed X, Y, Z terms that follow its delimiter or a sign, and a translation written as a
// fraction with a one-digit denominator or as a decimal.
std::array<float, 12> parse_cif_operator(std::string_view line);

// Element factors (Z) from a saved SFAC line, written from the first element-factor word on;
// false when a symbol is not an element. Sets last_element_factor.
bool set_element_factors(CellSymmetryTable& table, std::string_view sfac_line);

enum class HeaderKind { instruction_file, cif_file };

// The header pass: reads from the first line of the open file up to the first SFAC line
// (instruction and result files) or the first line holding _REFLN_PHASE_CALC (CIF files, whose
// data names are read in their dotted form too, and whose loop names it keeps in `lines`),
// fills the table and the saved SFAC line, then checks the cell, the lattice and the
// operators. Any failure ends the run with the bad-file message.
void read_header(HeaderLines& lines, HeaderKind kind, CellSymmetryTable& table, std::string& saved_sfac);

}  // namespace torqae
