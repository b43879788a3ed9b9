// Reflection stage - the one call that takes a run from its reflection source to E values.
#include "torqad/input/reflections.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/input/normalisation.hpp"
#include "torqad/input/parameter_echo.hpp"
#include "torqad/input/reflection_input.hpp"

namespace torqad {

void read_reflections(Solver& s) {
  input_reflections(s);
  const MergeStatistics merge = merge_equivalents(s.refl, s.run.n_reflections);
  normalise_reflections(s.refl, s.run, s.par, s.shells, s.cell, s.symmetry, s.out, merge);
  set_up_search(s.par, s.run, s.twin, s.refl, s.sine, s.cosine_weights, s.out);
}

}  // namespace torqad
