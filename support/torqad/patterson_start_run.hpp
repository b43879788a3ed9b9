// Patterson start on a whole run - the first try's search vectors and a seeded start with the map service, for tests and benchmarks.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/maps/fourier.hpp"
#include "torqad/trial/patterson_start.hpp"
#include "torqad/trial/patterson_vectors.hpp"

#include <cstdint>

namespace torqad::testing {

// The first try's Patterson map and search vectors, as a try selects them.
inline void select_search_vectors_of(Solver& s, std::int32_t entries_in_use) {
  select_search_vectors(s.run, s.atoms, s.par, s.cell, s.symmetry, s.refl.reals(kArrAtomFactor), s.out,
                        [&s, entries_in_use] { fourier_peak_search(s, entries_in_use, kMapPatterson); });
}

// A Patterson-seeded start with its PSMF, as a try makes it.
inline bool seed_from_patterson_of(Solver& s, std::int32_t entries_in_use, std::int32_t atoms_wanted) {
  return seed_from_patterson(s.run, s.atoms, s.par, s.site_images, s.patterson,
                             s.refl.reals(kArrRestrictCos), s.out, atoms_wanted,
                             [&s, entries_in_use] { fourier_peak_search(s, entries_in_use, kMapMinimumFunction); });
}

}  // namespace torqad::testing
