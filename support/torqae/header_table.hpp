// Header table - torqae's cell and symmetry table read from the lines of a small instruction file.
#pragma once

#include <sstream>
#include <string>

#include "torqae/input/header_input.hpp"

namespace torqae::testing {

// The table torqae's header reader makes of "CELL cell", "LATT latt" and the SYMM lines given
// (each ended by a newline), as a test or benchmark of a later stage needs it.
inline CellSymmetryTable header_table(const std::string& cell, const std::string& latt,
                                      const std::string& symm_lines) {
  CellSymmetryTable t = initial_cell_symmetry_table();
  std::string sfac;
  std::istringstream in("CELL " + cell + "\nLATT " + latt + "\n" + symm_lines + "SFAC SE\n");
  HeaderLines lines(in);
  read_header(lines, HeaderKind::instruction_file, t, sfac);
  return t;
}

}  // namespace torqae::testing
