// Map grid set-up - the z slab, the Fourier grid, the 92-point net, the work arrays and the equivalent points.
#pragma once
#include <cstdint>
#include <string>

#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/fourier_grid.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

struct ZSlab {
  float z_min = 0.0f;
  float z_max = 1.0f;
};

// The part of the cell along c from which the operators generate the rest.
ZSlab z_slab(const CellSymmetryTable& table);

// The grid for the measured reflections 1..n: nx and ny the powers of two that hold the
// largest |h'| and |k'| of all equivalents times |r|, nz from the largest |l'| over the slab
// (at least 2 layers). extra_layers is left for the net.
FourierGrid fourier_grid(const ReflectionColumns& c, std::int64_t n, const CellSymmetryTable& table, float r,
                         const ZSlab& slab);

// True when every equivalent of the reflections 1..m has |h'| < nx and |k'| < ny, so that
// each falls inside a layer of the map.
bool grid_holds_reflections(const ReflectionColumns& c, std::int64_t m, const CellSymmetryTable& table,
                            const FourierGrid& grid);

// Empty when the map work arrays can hold the grid with its halo layers (set by sphere_net);
// else the message that ends the run, naming the limit and the switch that lowers the
// resolution. Decided from the grid's numbers alone, before anything is allocated for it.
std::string grid_size_refusal(const FourierGrid& grid);

// " Fourier grid = ..." (the console only).
std::string fourier_grid_line(const FourierGrid& grid);

// The 92 points of a sphere of radius 2.42 A in grid units; sets the grid's extra_layers
// (at least 1).
SphereNet sphere_net(const torqa::UnitCell& cell, FourierGrid& grid);

// The second line of the net report: the number of extra layers.
std::string extra_layers_line(const FourierGrid& grid);

// Sizes the map work arrays to the grid (the slab map, and the slab with its halo layers)
// and allocates them; false when the memory is not there or the number of points cannot be
// counted in 32 bits.
bool allocate_map_work_arrays(const FourierGrid& grid, MapWorkArrays& maps);

// For every point of the slab and its halo layers, the lowest-numbered slab point that an
// operator with a centring translation maps onto it (its own number for a slab point when
// none is lower; work_dim for a halo point that no slab point reaches).
void equivalent_points(const FourierGrid& grid, const CellSymmetryTable& table, MapWorkArrays& maps);

}  // namespace torqae
