// Normalisation - resolution shells, epsilon and centric flags, E values and their statistics.
#pragma once
#include "torqad/input/merging.hpp"
#include "common/operator_list.hpp"
#include "common/printer.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_data.hpp"

namespace torqad {

// Shell boundaries, epsilon and the centric sign of d, E values and the sigma of E, the
// "unique data" lines and the E statistics table, and the expansion to the triclinic
// hemisphere after TRIC or TRIK (which leaves the identity alone in the words and in symmetry).
void normalise_reflections(ReflectionArrays& r, RunState& run, ParameterBlock& par, ShellBoundaries& shells,
                           const torqa::UnitCell& cell, torqa::OperatorList& symmetry, const torqa::Printer& out,
                           const MergeStatistics& merge);

// E of a normalised amplitude E0, limited softly below 4: (E0^-4 + 1/256)^(-1/4).
float soft_limited_e(float e0);

}  // namespace torqad
