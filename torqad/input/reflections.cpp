// Reflection stage - the one call that takes a run from its reflection source to E values.
#include "torqad/input/reflections.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/input/normalisation.hpp"
#include "torqad/input/parameter_echo.hpp"
#include "torqad/input/reflection_input.hpp"

namespace torqad {

void read_reflections(Solver& s) {
  // New reflections need new map grids.
  forget_map_grids(s.map_grids);
  input_reflections({s.reflections, s.reflection_source_name, s.reflection_source_line}, s.par, s.run, s.cell,
                    s.symmetry, s.refl, s.out);
  // The input is complete: the reflection source and the instruction file are let go (their
  // owner closes them).
  s.reflections = nullptr;
  s.instructions = nullptr;
  const MergeStatistics merge = merge_equivalents(s.refl, s.run.n_reflections);
  normalise_reflections(s.refl, s.run, s.par, s.shells, s.cell, s.symmetry, s.out, merge);
  // The group is final now (the expansion to the triclinic hemisphere keeps the identity alone).
  s.site_images = torqa::SiteImages(s.cell, s.symmetry);
  set_up_search(s.par, s.run, s.twin, s.refl, s.sine, s.cosine_weights, s.out);
}

}  // namespace torqad
