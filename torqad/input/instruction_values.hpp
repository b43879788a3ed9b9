// Instruction values of the solver - defaults, the value instructions, HKLF and the final checks.
#pragma once
#include "torqad/input/instruction.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "common/printer.hpp"

namespace torqad {

// Clears the ParameterBlock and TwinBlock and sets the defaults, before the first line.
void set_default_parameters(const InstructionTargets& to);

// The value instructions (CELL, LATT and ESEL to GROP, BASF, TWIN).
// A TWIN matrix that changes the hand of the axes is reported on the listing.
void store_instruction_values(const InstructionTargets& to, const torqa::Printer& out, ReaderState& state,
                              const Instruction& ins);

// HKLF, XXXX, END or the end of the file: the HKLF values and the final checks, the space
// group closed as a value with its lattice.
void end_of_instructions(const InstructionTargets& to, const torqa::Printer& out, const ReaderState& state,
                         LineValues values);

}  // namespace torqad
