// Dual-space trial - placeholder until the trial is built.
#include "torqad/search.hpp"

namespace torqad {

void run_trial(Solver&) { fatal_error("DUAL-SPACE TRIAL NOT AVAILABLE"); }

}  // namespace torqad
