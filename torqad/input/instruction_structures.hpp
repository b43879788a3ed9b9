// Structure instructions of the solver - SYMM, SFAC, UNIT, atom lines, PDB atoms and saved lines.
#pragma once
#include "torqad/input/instruction.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "torqad/core/solver.hpp"

#include <string>

namespace torqad {

// The ParameterBlock words from 600 on are not for operators and SFAC entries.
constexpr int kLastInstructionWord = 600;

// SYMM: the operator, its translation reduced into 0 <= t < 1.
void read_symm(Solver& s, const std::string& line, int first, int last);
// A translation read in 24ths of the edge, brought into 0 <= t < 1.
float translation_in_cell(float t);
void read_sfac(Solver& s, const Instruction& ins);
void read_unit(Solver& s, const LineValues& values);
void read_atom_line(Solver& s, const LineValues& values);
void read_pdb_atom(Solver& s, const std::string& line);
void save_instruction_line(Solver& s, const std::string& line, int significant_length);

// Number of SFAC elements and of symmetry operators (identity included) read so far.
int sfac_element_count(const RunState& run);
int symmetry_operator_count(const RunState& run);

}  // namespace torqad
