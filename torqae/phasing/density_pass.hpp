// Density-modification passes of the phasing run - the run's request turned into a call of the map pass.
#pragma once
#include "torqae/phasing/phasing_run.hpp"

namespace torqae {

// The passes as the program makes them: `modify_density` on the run's columns, map work
// arrays and statistics, with fom as weights, phase as phases and map_a, map_b as results.
MapPass density_modification_pass();

}  // namespace torqae
