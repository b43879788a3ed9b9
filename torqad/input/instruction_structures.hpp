// Structure instructions of the solver - SYMM, SFAC, UNIT, atom lines, PDB atoms and saved lines.
#pragma once
#include "torqad/input/instruction.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "common/operator_list.hpp"
#include "torqad/core/solver_data.hpp"

#include <string>

namespace torqad {

// The ParameterBlock words from 600 on are not for operators and SFAC entries.
constexpr int kLastInstructionWord = 600;

// SYMM: the operator, its translation reduced into 0 <= t < 1.
// The operator goes into its words and, as a value, into symmetry.
void read_symm(RunState& run, ParameterBlock& par, torqa::OperatorList& symmetry, const std::string& line, int first,
               int last);
// A translation read in 24ths of the edge, brought into 0 <= t < 1.
float translation_in_cell(float t);
// SFAC: the element of each symbol, as an entry after the operators.
void read_sfac(RunState& run, ParameterBlock& par, const Instruction& ins);
// UNIT: the count of each SFAC element, the scattering ratio and the equivalent positions.
void read_unit(const RunState& run, ParameterBlock& par, const LineValues& values);
// An atom line: the next atom from the bottom of the atom list, moved by MOVE.
void read_atom_line(RunState& run, const ParameterBlock& par, AtomList& atoms, const LineValues& values);
// ATOM or HETATM in PDB columns: the next atom from the top of the atom list.
void read_pdb_atom(RunState& run, AtomList& atoms, const std::string& line);
// A line kept for the head of the result file, up to its last significant column.
void save_instruction_line(RunState& run, SavedInstructionLines& saved, const std::string& line,
                           int significant_length);

// Number of SFAC elements and of symmetry operators (identity included) read so far.
int sfac_element_count(const RunState& run);
int symmetry_operator_count(const RunState& run);

}  // namespace torqad
