// Search driver, dual-space trial and peak-list optimisation - the calls the run loop makes.
#pragma once
#include "torqad/solver.hpp"

#include <functional>

namespace torqad {

// One dual-space try: advances try_number, builds its starting atoms, recycles them and
// hands back the atoms with their calculated A and B (arrays 17 and 18). It reads the counts
// the search fixed for this call from s.search (n_entries_in_use, n_cycles, n_early_cycles,
// n_atoms_wanted).
void run_trial(Solver& s);

// The routine the search calls for every try; run_trial in the program, a stand-in in tests.
using TrialRoutine = std::function<void(Solver&)>;

// One pass of the search: prepares the reflections (and on the first call the triplet phase
// relations), runs tries until one passes the acceptance test and returns; returns at once
// when no search is asked for. Ends the run itself (RunFinished) at the NTRY limit or on a
// stop request after a rejected try.
void run_search(Solver& s, const TrialRoutine& trial = run_trial);

// CC(all) and CC(weak) in percent of the latest try into s.run.cc_all and s.run.cc_weak:
// weighted correlation of the observed E with |E calc| = sqrt(A^2 + B^2), over all unique
// reflections and over those whose array 2 is zero.
void score_try(Solver& s);

// Peak-list optimisation of the accepted solution (or of the input atoms in a run without a
// search); rewrites the result files whenever a cycle reaches the best final CC.
void optimise_peak_list(Solver& s);

}  // namespace torqad
