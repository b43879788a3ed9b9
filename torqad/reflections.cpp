// Reflection stage - the one call that takes a run from its reflection source to E values.
#include "torqad/reflections.hpp"

namespace torqad {

void read_reflections(Solver& s) {
  input_reflections(s);
  const MergeStatistics merge = merge_equivalents(s);
  normalise_reflections(s, merge);
  set_up_search(s);
}

}  // namespace torqad
