// Cell and lattice - whether the cell constants have the shape that the lattice of the space
// group demands (equal edges, right angles, the 120 degrees of hexagonal axes).
#include "torqac/cell_lattice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/operator_list.hpp"

namespace torqac {

namespace {

using Rotation = std::array<int, 9>;

bool has_rotation(std::span<const torqa::IndexRotation> rotations, const Rotation& wanted) {
  return std::any_of(rotations.begin(), rotations.end(),
                     [&](const torqa::IndexRotation& rotation) { return rotation.r == wanted; });
}

// Hexagonal axes show as a row that mixes two axes (x - y).
bool mixes_axes(const torqa::IndexRotation& rotation) {
  const Rotation& r = rotation.r;
  for (size_t row = 0; row < 3; ++row) {
    if ((r[3 * row] != 0) + (r[3 * row + 1] != 0) + (r[3 * row + 2] != 0) > 1) return true;
  }
  return false;
}

constexpr Rotation kThreefoldBodyDiagonal = {0, 0, 1, 1, 0, 0, 0, 1, 0};  // z, x, y
constexpr Rotation kTwofoldAlongC = {-1, 0, 0, 0, -1, 0, 0, 0, 1};        // -x, -y, z
constexpr Rotation kFourfoldAlongC = {0, -1, 0, 1, 0, 0, 0, 0, 1};        // -y, x, z

bool edges_equal(float a, float b) { return std::fabs(a - b) <= kEdgeTolerance * std::max(a, b); }
bool angle_is(float angle, float fixed) { return std::fabs(angle - fixed) <= kAngleTolerance; }

}  // namespace

LatticeShape lattice_shape(std::span<const torqa::SymmetryOperator> operators) {
  LatticeShape shape;
  if (operators.size() <= 1) return shape;
  const std::vector<torqa::IndexRotation> rotations = torqa::index_rotations(operators);
  if (std::any_of(rotations.begin(), rotations.end(), mixes_axes)) {
    shape.system = LatticeSystem::kHexagonal;
  } else if (has_rotation(rotations, kThreefoldBodyDiagonal)) {
    shape.system = has_rotation(rotations, kTwofoldAlongC) ? LatticeSystem::kCubic : LatticeSystem::kRhombohedral;
  } else if (has_rotation(rotations, kFourfoldAlongC)) {
    shape.system = LatticeSystem::kTetragonal;
  } else if (rotations.size() == 2) {
    shape.system = LatticeSystem::kMonoclinic;
    // The twofold axis is the one its rotation leaves in place.
    const Rotation& r = rotations[1].r;
    for (int axis = 0; axis < 3; ++axis) {
      if (r[static_cast<size_t>(4 * axis)] == 1) shape.unique_axis = axis;
    }
  } else {
    shape.system = LatticeSystem::kOrthorhombic;
  }
  return shape;
}

bool cell_fits_lattice(const torqa::UnitCell& cell, const LatticeShape& shape) {
  const bool right_angles = angle_is(cell.alpha, 90.0f) && angle_is(cell.beta, 90.0f) && angle_is(cell.gamma, 90.0f);
  switch (shape.system) {
    case LatticeSystem::kTriclinic:
      return true;
    case LatticeSystem::kMonoclinic: {
      // The two angles that meet the twofold axis are right angles.
      const std::array<float, 3> angles{cell.alpha, cell.beta, cell.gamma};
      for (int axis = 0; axis < 3; ++axis) {
        if (axis != shape.unique_axis && !angle_is(angles[static_cast<size_t>(axis)], 90.0f)) return false;
      }
      return true;
    }
    case LatticeSystem::kOrthorhombic:
      return right_angles;
    case LatticeSystem::kTetragonal:
      return right_angles && edges_equal(cell.a, cell.b);
    case LatticeSystem::kHexagonal:
      return edges_equal(cell.a, cell.b) && angle_is(cell.alpha, 90.0f) && angle_is(cell.beta, 90.0f) &&
             angle_is(cell.gamma, 120.0f);
    case LatticeSystem::kRhombohedral: {
      const float edge_low = std::min({cell.a, cell.b, cell.c}), edge_high = std::max({cell.a, cell.b, cell.c});
      const float angle_low = std::min({cell.alpha, cell.beta, cell.gamma});
      const float angle_high = std::max({cell.alpha, cell.beta, cell.gamma});
      return edges_equal(edge_low, edge_high) && angle_high - angle_low <= kAngleTolerance;
    }
    case LatticeSystem::kCubic:
      return right_angles && edges_equal(std::min({cell.a, cell.b, cell.c}), std::max({cell.a, cell.b, cell.c}));
  }
  return false;
}

}  // namespace torqac
