// Search driver - placeholder that makes no try until the search is built.
#include "torqad/search.hpp"

namespace torqad {

void run_search(Solver&, const TrialRoutine&) {}

}  // namespace torqad
