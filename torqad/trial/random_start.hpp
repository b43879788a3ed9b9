// Random starting atoms - positions drawn in the cell, kept apart from each other and from their own images.
#pragma once
#include "torqad/run/solver.hpp"
#include "torqad/trial/trial_cycle.hpp"

namespace torqad {

void place_random_atoms(Solver& s, TrialCycle& t);

}  // namespace torqad
