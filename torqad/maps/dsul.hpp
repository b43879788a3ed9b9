// DSUL pair resolution - single E-map peaks explained as two atoms a bond length apart.
#pragma once
#include "torqad/maps/fourier.hpp"
#include "torqad/maps/peaks.hpp"
#include "torqad/run/solver.hpp"

namespace torqad {

// E-maps with DSUL: splits single peaks into pairs of atoms dss apart on the stored layers
// (grid z index -3 .. nz + 3, nx ny reals each).
void resolve_pairs(Solver& s, const PeakSearch& ps, const MapGrid& grid, const float* store);

}  // namespace torqad
