// Extrapolation - the resolution limit of the run and the missing reflections filled in up to it.
#pragma once
#include <cstdint>
#include <string>

#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

// e of 0 or below means the data resolution + 0.2 A; never finer than min(d_min, 0.5).
float extrapolation_limit(float e_switch, float d_min);

struct AddedReflections {
  std::int64_t near = 0;   // d of at least d_min + 0.2
  std::int64_t beyond = 0; // d_min + 0.2 > d >= e
  std::int64_t n_total = 0;  // M: the measured and the added reflections
};

// Appends after entry n_measured every unique, allowed, not absent reflection with d >= e
// that the sorted merged list lacks, in the order l, k, h; their columns start at zero (1/d^2,
// sqrt(epsilon) and the centric phase set, the phases missing). The run ends with the
// too-many-reflections message when M + 4029 would exceed the capacity: at once, before the
// walk, where the cell, e and the group surely give that many (the merged list leaving room
// for the 4029), else when the walk gets there.
AddedReflections add_missing_reflections(ReflectionColumns& c, std::int64_t n_measured, const CellSymmetryTable& table,
                                         float d_min, float e);

// The line that reports the added reflections.
std::string added_reflections_line(const AddedReflections& added, float d_min, float e);

}  // namespace torqae
