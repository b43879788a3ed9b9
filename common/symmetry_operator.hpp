// Symmetry operators - rotation and translation of fractional coordinates.
#pragma once
#include <array>
#include <cstddef>

namespace torqa {

// A 3x3 rotation stored row by row, followed by the translation: twelve single-precision
// values, the layout every operator list of the suite uses. Lists begin with the identity.
struct SymmetryOperator {
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<float, 3> translation{0, 0, 0};

  float r(int row, int column) const { return rotation[static_cast<size_t>(3 * row + column)]; }
};

SymmetryOperator identity_operator();

// x' = R x + t, for fractional coordinates.
std::array<float, 3> apply(const SymmetryOperator& op, const std::array<float, 3>& x);

}  // namespace torqa
