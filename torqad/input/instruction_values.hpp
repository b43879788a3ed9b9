// Instruction values of the solver - defaults, the value instructions, HKLF and the final checks.
#pragma once
#include "torqad/input/instruction.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "torqad/core/solver.hpp"

namespace torqad {

// Clears the ParameterBlock and TwinBlock and sets the defaults, before the first line.
void set_default_parameters(Solver& s);

// The value instructions (CELL, LATT and ESEL to GROP, BASF, TWIN).
void store_instruction_values(Solver& s, ReaderState& state, const Instruction& ins);

// HKLF, XXXX, END or the end of the file: the HKLF values and the final checks.
void end_of_instructions(Solver& s, const ReaderState& state, LineValues values);

}  // namespace torqad
