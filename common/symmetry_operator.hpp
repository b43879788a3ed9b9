// Symmetry operators - rotation and translation of fractional coordinates, and their text form.
#pragma once
#include <array>
#include <string>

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

// The text form of one operator as instruction files and CIF files write it, for example
// "-X,-Y,1/2+Z" or "Y,X-Y,Z+1/3" style: each row its translation as a fraction with a
// denominator of 2, 3, 4 or 6 when it is one (else a decimal), then the signed axes.
std::string format_symmetry_operator(const SymmetryOperator& op);

}  // namespace torqa
