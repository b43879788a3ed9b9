// Search reflections of a whole solver - one search call's reflection preparation on the run's blocks, for tests and benchmarks.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/search/reflection_preparation.hpp"

namespace torqad::testing {

// The search's reflection preparation on the blocks of the whole run, as a search call makes it.
inline bool prepare_search_reflections(Solver& s) {
  return prepare_reflections(s.refl, s.run, s.par, s.search, s.atoms, s.symmetry, s.cosine_weights, s.timers,
                             s.clock, s.out);
}

}  // namespace torqad::testing
