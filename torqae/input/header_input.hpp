// Header input - cell, lattice, symmetry and SFAC from an instruction file or a structure-factor CIF file.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include <optional>

#include "common/cif_reader.hpp"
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
  // A CIF file is read through its reader, which the header pass leaves at the reflection
  // loop's first values.
  std::optional<torqa::CifReader> cif;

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

// The operator of a CIF symmetry loop line, as the line's values give it without its blanks
// ("X,-Y,Z+1/2", in either case): each row is read as the signed X, Y, Z terms that follow its
// delimiter or a sign, and a translation written as a fraction with a one-digit denominator or
// as a decimal.
std::array<float, 12> parse_cif_operator(std::string_view operator_text);

// Element factors (Z) from a saved SFAC line, written from the first element-factor word on;
// false when a symbol is not an element. Sets last_element_factor.
bool set_element_factors(CellSymmetryTable& table, std::string_view sfac_line);

enum class HeaderKind { instruction_file, cif_file };

// The header pass: reads from the first line of the open file up to the first SFAC line
// (instruction and result files) or the reflection loop, the loop that lists _refln_phase_calc
// (CIF files, read as CIF syntax has it through the reader it leaves in `lines`), fills the
// table and the saved SFAC line, then checks the cell, the lattice and the operators. Any
// failure ends the run with the bad-file message; a CIF file without a symmetry loop before its
// reflection loop is refused there.
void read_header(HeaderLines& lines, HeaderKind kind, CellSymmetryTable& table, std::string& saved_sfac);

}  // namespace torqae
