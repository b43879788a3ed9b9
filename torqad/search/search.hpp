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

// CC(all) and CC(weak) in percent of the latest try into s.run.cc_all and s.run.cc_weak:
// weighted correlation of the observed E with |E calc| = sqrt(A^2 + B^2), over all unique
// reflections and over those whose array 2 is zero.
void score_try(Solver& s);

}  // namespace torqad
