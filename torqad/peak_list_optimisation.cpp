// Peak-list optimisation - placeholder until the optimisation is built.
#include "torqad/search.hpp"

namespace torqad {

void optimise_peak_list(Solver&) { fatal_error("PEAK-LIST OPTIMISATION NOT AVAILABLE"); }

}  // namespace torqad
