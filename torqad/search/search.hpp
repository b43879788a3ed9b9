// Search driver - tries until one passes the CC acceptance test, with the Try line and the scores.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/trial/trial.hpp"

#include <functional>

namespace torqad {

// The routine the search calls for every try; run_trial in the program, a stand-in in tests.
using TrialRoutine = std::function<RunProgress(Solver&)>;

// One pass of the search: prepares the reflections (and on the first call the triplet phase
// relations), runs tries until one passes the acceptance test and returns; returns at once
// when no search is asked for. Ends the run itself after a rejected try at the NTRY limit, on
// a stop request or at the largest try number, and when a try ends it.
RunProgress run_search(Solver& s, const TrialRoutine& trial = run_trial);

// CC(all) and CC(weak) of a try, in percent.
struct TryScores {
  float all = 0;
  float weak = 0;
};

// The scores of the latest try: weighted correlation (weights 1 / (sigma^2 + ccwt)) of the
// observed E with |E calc| = sqrt(A^2 + B^2), over the unique reflections 1..n_reflections
// and over those whose array 2 is zero.
TryScores score_try(const ReflectionArrays& refl, std::int32_t n_reflections, float ccwt);

}  // namespace torqad
