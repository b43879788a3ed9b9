// CPU timers - CPU seconds charged to the component that is active between switches.
#pragma once
#include "torqad/run/solver.hpp"

namespace torqad {

// Charges the CPU time since the previous switch to the active component and makes
// component k active; k <= 0 first clears all components. Components: 1 data input and E
// values, 2 triplet relations, 3 PATS, 4 full symmetry PSMF, 5 FIND, 6 PLOP, 7 GROP, 8 all
// FFTs, 9 all peak searches, 10 rest.
void switch_timer(Solver& s, int k);

}  // namespace torqad
