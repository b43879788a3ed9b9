// Input stages of a run - header, sites and reflections by input mode, the merge, and the map grid.
#pragma once
#include "torqae/core/torqae_run.hpp"

namespace torqae {

// Reads the header file, the sites and the reflection files of the input mode in their
// order, sets the unique setting, sorts and merges, and reports each step. Leaves N and
// d_min in the run.
void read_inputs(TorqaeRun& run);

// Fixes the extrapolation limit, fills in the missing reflections (M), chooses the slab and
// the grid, sets up the net, allocates the map work arrays and finds the equivalent points.
void set_up_map_grid(TorqaeRun& run);

}  // namespace torqae
