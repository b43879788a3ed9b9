// Instruction-file reader of the solver - lines, keywords, continuation lines and dispatch.
#pragma once
#include "torqad/core/solver.hpp"

namespace torqad {

// Reads the instruction file from s.instructions up to HKLF, XXXX, END or its end: fills the
// ParameterBlock, the TwinBlock, the atom list (atom lines from the bottom, PDB atoms from
// the top), the saved lines and the run scalars, echoes every line to the listing and makes
// the final checks. When the HKLF code is negative the reflections follow in the same stream
// and s.reflections points at it. Every error ends the run through torqa::fail.
void read_instructions(Solver& s);

// 'a'..'z' become upper case in place; every other character stays.
void upper_case_char(char& c);

}  // namespace torqad
