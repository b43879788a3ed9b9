// Reflection stage of the solver - the one call that takes a run from its reflection source to E values.
#pragma once
#include "torqad/core/solver.hpp"

namespace torqad {

// The whole reflection stage of a run, one call: reads the reflections from the open source
// (the reflection file, or the lines after a negative HKLF in the instruction file), reduces
// each to its unique representative, merges equivalents, turns amplitudes into E values with
// their statistics, expands to the triclinic hemisphere after TRIC or TRIK, prints the
// parameter echo, writes the centring records and fills the sine and cosine-weight tables,
// seeds the random generators and resets the run scores. Ends the run through torqa::fail on
// the overflow and condensed-data conditions.
void read_reflections(Solver& s);

}  // namespace torqad
