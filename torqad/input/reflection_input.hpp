// Reflection input - records and condensed data, index transformation, absences, representatives.
#pragma once
#include "torqad/core/solver.hpp"

#include <cstdint>

namespace torqad {

// Counts of the input, for the listing.
struct ReflectionInputCounts {
  std::int64_t read = 0;      // kept plus rejected
  std::int64_t rejected = 0;  // non-integral, absent or outside SHEL
  std::int64_t bad_absences = 0;
};

// Reads the reflections of the source into arrays 3, 4, 5 (representative h, k, l), 11 (F),
// 12 (sigma of F), 15 (d) and 19 (0), sets n_reflections and word 61, prints the counts to
// the listing and lets go of the input streams.
ReflectionInputCounts input_reflections(Solver& s);

}  // namespace torqad
