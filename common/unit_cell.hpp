// Unit cell - axes, angles and the derived direct and reciprocal metric, single precision.
#pragma once
#include <array>

namespace torqa {

struct UnitCell {
  float wavelength = 0;
  float a = 0, b = 0, c = 0;
  float alpha = 90, beta = 90, gamma = 90;  // degrees

  // Direct metric: a^2, b^2, c^2, 2bc cos(alpha), 2ac cos(beta), 2ab cos(gamma).
  std::array<float, 6> metric{};
  // Reciprocal metric: a*^2, b*^2, c*^2, 2b*c* cos(alpha*), 2a*c* cos(beta*), 2a*b* cos(gamma*),
  // so that 1/d^2 = h^2 a*^2 + k^2 b*^2 + l^2 c*^2 + kl(..) + hl(..) + hk(..).
  std::array<float, 6> reciprocal_metric{};
  float volume = 0;
  // Orthogonalisation (fractional to Cartesian, a along x, b in the xy plane), row by row,
  // and its inverse.
  std::array<float, 9> orthogonalisation{};
  std::array<float, 9> fractionalisation{};
};

// The longest cell edge a data set can have, in A.
constexpr float kMaxCellEdge = 10000.0f;

// Cell constants a crystal can have: finite edges above 0 and below kMaxCellEdge, angles
// strictly between 0 and 180 degrees. Whether the angles close a cell is a separate test.
bool cell_constants_in_range(float a, float b, float c, float alpha, float beta, float gamma);

// The determinant 1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g of the angles;
// a cell can be formed only when it is positive.
double angle_determinant(float alpha, float beta, float gamma);

// Fill the derived fields from the axes and angles. Returns false (leaving them zero) when
// the axes are not positive or the angles cannot form a cell.
bool complete_unit_cell(UnitCell& cell);

// 1/d^2 of the reflection h, k, l.
float inverse_d_squared(const UnitCell& cell, float h, float k, float l);

}  // namespace torqa
