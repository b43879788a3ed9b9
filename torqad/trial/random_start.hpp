// Random starting atoms - positions drawn in the cell, kept apart from each other and from their own images.
#pragma once
#include "common/site_images.hpp"
#include "torqad/core/solver_columns.hpp"
#include "torqad/core/solver_data.hpp"
#include "torqad/trial/trial_cycle.hpp"

namespace torqad {

// Places |FIND na| carbon atoms of weight 1 at random (positions drawn from the run's three
// generators), each at least the MIND distance from those placed and 2.5 A from its own
// images; gives up after 2 na + 10 candidates. Sets run.n_atoms and t.atoms_wanted.
void place_random_atoms(const AtomColumns& atoms, const torqa::SiteImages& images, const ParameterBlock& par,
                        RunState& run, TrialCycle& t);

}  // namespace torqad
