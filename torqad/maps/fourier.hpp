// Fourier service - Patterson map, E-map, Patterson superposition minimum function and the
// map of the peak-list optimisation, each followed by its peak search.
#pragma once
#include "common/operator_list.hpp"
#include "torqad/core/map_grid.hpp"
#include "torqad/core/solver.hpp"
#include "torqad/core/solver_columns.hpp"

#include <cstdint>

namespace torqad {

// Modes of fourier_peak_search.
constexpr int kMapPatterson = 1;      // Patterson map of F^2 (or super-sharp), kept in the PattersonGrid
constexpr int kMapE = 2;              // E-map of a recycling cycle from A, B (arrays 17, 18)
constexpr int kMapMinimumFunction = 3;  // PSMF of the seed set at the top of the AtomList
constexpr int kMapPeakList = 4;       // map of the peak-list optimisation from A, B

// The slab and grid of a map of the mode for reflections 1..n_reflections: the smallest z
// range that the operators allow, nx and ny powers of two (fineness: FRES, or PSMF for the
// Patterson map). Ends the run when the grid is too coarse for the indices of the data.
MapGrid choose_map_grid(const torqa::OperatorList& symmetry, float fineness, const MillerColumns& hkl,
                        std::int32_t n_reflections, int mode);
// The fineness the grid of a map of the mode is chosen with: PSMF for the Patterson map, FRES
// for the others.
float map_fineness(const ParameterBlock& par, int mode);
// The grid of a map of the mode for reflections 1..n_reflections: chosen at the first such map
// of the run and kept in grids; chosen again only when the reflections, the fineness or the
// space group it was chosen from have changed.
const MapGrid& run_map_grid(MapGridChoices& grids, const torqa::OperatorList& symmetry, float fineness,
                            const MillerColumns& hkl, std::int32_t n_reflections, int mode);

// Computes the map of the mode on its grid, searches it for peaks and returns them as the
// peak list: AtomList entries n_fixed_atoms + 1 to n_atoms, strongest first, with heights in
// rms units in w, the multiplicity factor 1/m in array 20 at the atom index, the curvature in
// array 21 at n_entries_in_use + atom index, and type 51 (in mode 4 the SFAC element).
// Works behind the first n_entries_in_use entries of the reflection arrays, which belong to
// the caller (array 1 is overwritten from entry 1 in mode 1). Mode 1 also fills s.patterson.
// Returns with CPU-time component 9 active. Ends the run through torqa::fail when the grid,
// the arrays or the memory do not suffice.
void fourier_peak_search(Solver& s, std::int32_t n_entries_in_use, int mode);

}  // namespace torqad
