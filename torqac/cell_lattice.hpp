// Cell and lattice - whether the cell constants have the shape that the lattice of the space
// group demands (equal edges, right angles, the 120 degrees of hexagonal axes).
#pragma once
#include <span>

#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"

namespace torqac {

// The lattice systems of the groups torqac knows, told apart by their rotations; hexagonal
// covers the trigonal groups and rhombohedral groups on hexagonal axes, rhombohedral the
// rhombohedral groups on rhombohedral axes.
enum class LatticeSystem { kTriclinic, kMonoclinic, kOrthorhombic, kTetragonal, kHexagonal, kRhombohedral, kCubic };

struct LatticeShape {
  LatticeSystem system = LatticeSystem::kTriclinic;
  int unique_axis = 1;  // monoclinic: the twofold axis, 0 = a, 1 = b, 2 = c
};

// The lattice system of a group from its operators (identity first).
LatticeShape lattice_shape(std::span<const torqa::SymmetryOperator> operators);

// Tolerances of the cell test: edges that the lattice makes equal may differ by 1 % of the
// longer one, angles by 1 degree from the value the lattice fixes or from each other.
constexpr float kEdgeTolerance = 0.01f;
constexpr float kAngleTolerance = 1.0f;

// True when the cell's edges and angles agree with the lattice within the tolerances.
bool cell_fits_lattice(const torqa::UnitCell& cell, const LatticeShape& shape);

}  // namespace torqac
