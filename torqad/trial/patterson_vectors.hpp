// First-try Patterson map - the map kept for the run, its peak table and the search vectors.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/trial/trial_cycle.hpp"

namespace torqad {

// Computes and keeps the Patterson map of the run, lists its peaks and stores the search
// vectors at the top of the atom list.
void select_search_vectors(Solver& s, const TrialCycle& t);

}  // namespace torqad
