// Reflection input - records and condensed data, index transformation, absences, representatives.
#pragma once
#include "common/operator_list.hpp"
#include "common/printer.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_data.hpp"

#include <cstdint>
#include <istream>
#include <string>

namespace torqad {

// Counts of the input, for the listing.
struct ReflectionInputCounts {
  std::int64_t read = 0;      // kept plus rejected
  std::int64_t rejected = 0;  // non-integral, absent or outside SHEL
  std::int64_t bad_absences = 0;
};

// Where the reflections come from: the stream, its name and the number of its lines read
// before the first reflection line (the instruction lines up to HKLF for inline
// reflections), so that a warning can say where the data ended.
struct ReflectionSource {
  std::istream* in = nullptr;
  std::string name;
  std::int32_t lines_before = 0;
};

// Reads the reflections of the source into arrays 3, 4, 5 (representative h, k, l), 11 (F),
// 12 (sigma of F), 15 (d) and 19 (0), sets n_reflections and word 61 and prints the counts
// to the listing.
ReflectionInputCounts input_reflections(const ReflectionSource& source, ParameterBlock& par, RunState& run,
                                        const torqa::UnitCell& cell, const torqa::OperatorList& symmetry,
                                        ReflectionArrays& refl, const torqa::Printer& out);

}  // namespace torqad
