// Patterson figure of merit - minimum-function values of the atom pairs of an accepted try.
#pragma once
#include "common/printer.hpp"
#include "common/site_images.hpp"
#include "torqad/core/patterson_grid.hpp"
#include "torqad/core/solver_data.hpp"

namespace torqad {

// PATFOM of the atoms 1..n_atoms: the mean minimum-function value of the pairs among the
// first FIND-na atoms, looked up in the Patterson map of the first try; prints it with the
// atom list and, when the try improves the best CC or PATFOM, the pair table. Rescales the
// weights so that the first atom has 99.9. The PATFOM goes into run.patfom; the best CC and
// PATFOM on record decide on the pair table.
void compute_patfom(AtomList& at, const ReflectionArrays& refl, const ParameterBlock& par,
                    const torqa::SiteImages& images, const PattersonGrid& patterson, RunState& run,
                    const torqa::Printer& out);

}  // namespace torqad
