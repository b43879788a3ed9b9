// Search driver, dual-space trial and peak-list optimisation - the calls the run loop makes.
#pragma once
#include "torqad/solver.hpp"

namespace torqad {

// One pass of the search: prepares the reflections (and on the first call the triplet phase
// relations), runs tries until one passes the acceptance test and returns; returns at once
// when no search is asked for. Ends the run itself (RunFinished) at the NTRY limit or on a
// stop request after a rejected try.
void run_search(Solver& s);

// One dual-space try: advances try_number, builds its starting atoms, recycles them and
// hands back the atoms with their calculated A and B (arrays 17 and 18).
void run_trial(Solver& s);

// Peak-list optimisation of the accepted solution (or of the input atoms in a run without a
// search); rewrites the result files whenever a cycle reaches the best final CC.
void optimise_peak_list(Solver& s);

}  // namespace torqad
