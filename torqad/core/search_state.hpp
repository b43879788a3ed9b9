// Search state - the counts a call of the search fixes for its tries and what it keeps for the run.
#pragma once
#include <cstdint>
#include <vector>

namespace torqad {

// Values the reflection preparation fixes at every call of the search and hands to each try,
// and what the search keeps from its first call for the rest of the run.
struct SearchState {
  // Leading reflection-array entries in use: the unique reflections followed by the
  // symmetry-expanded strong entries.
  std::int32_t n_entries_in_use = 0;
  std::int32_t n_cycles = 0;        // recycling cycles of every try of this call
  std::int32_t n_early_cycles = 0;  // of them, the early cycles that refine phases by triplets
  std::int32_t n_atoms_wanted = 0;  // FIND number of atoms (its absolute value)

  // Set on the first call that builds the triplet relations: for each unique reflection
  // (index 1..n_reflections) whether its expanded entries survived into the list the
  // relations point into. Every later call expands exactly these reflections, so that the
  // stored partner positions keep naming the same reflections for the whole run.
  std::vector<std::uint8_t> kept_expanded;
  // Number of target reflections and of stored relations of the triplet list.
  std::int32_t n_triplet_targets = 0;
  std::int32_t n_triplet_relations = 0;
};

}  // namespace torqad
