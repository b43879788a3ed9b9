// Map coefficients of a trial - tangent expansion, weighted coefficients, weight refinement.
#pragma once
#include "torqad/run/solver.hpp"

namespace torqad {

void tangent_expansion(Solver& s);
void weighted_coefficients(Solver& s);
void allocate_work_arrays(Solver& s);
void refine_weights(Solver& s);
void release_work_arrays(Solver& s);

}  // namespace torqad
