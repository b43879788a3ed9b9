// Patterson figure of merit - minimum-function values of the atom pairs of an accepted try.
#pragma once
#include "torqad/core/solver.hpp"

namespace torqad {

// PATFOM of the atoms 1..n_atoms: the mean minimum-function value of the pairs among the
// first FIND-na atoms, looked up in the Patterson map of the first try; prints it with the
// atom list and, when the try improves the best CC or PATFOM, the pair table. Rescales the
// weights so that the first atom has 99.9.
void compute_patfom(Solver& s);

}  // namespace torqad
