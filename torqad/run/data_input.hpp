// Data input sequence of the solver - the instruction file, a stale stop request, the readers.
#pragma once
#include "torqad/core/solver.hpp"

#include <fstream>

namespace torqad {

// The input files of a run; they stay open while the readers need them.
struct InputFiles {
  std::ifstream instructions;
  std::ifstream reflections;
};

// Opens name.ins, deletes a stop-request file left from an earlier run without effect,
// reads the instructions, opens name.hkl unless the reflections follow in the instruction
// file, and reads the reflections. A file that cannot be opened ends the run (CannotOpenFile).
void read_input_data(Solver& s, InputFiles& files);

}  // namespace torqad
