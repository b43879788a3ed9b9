// Unit cell - axes, angles and the derived direct and reciprocal metric, single precision.
#pragma once
#include <array>

#include "common/angle_units.hpp"

namespace torqa {

// Angles in degrees, turned into radians with kRadiansPerDegree.
struct UnitCell {
  float wavelength = 0;
  float a = 0, b = 0, c = 0;
  float alpha = 90, beta = 90, gamma = 90;  // degrees

  // Cosines and sines of alpha, beta, gamma, and the angle determinant
  // D = 1 + 2 cos a cos b cos g - cos^2 a - cos^2 b - cos^2 g.
  std::array<float, 3> cosines{};
  std::array<float, 3> sines{};
  float angle_determinant = 0;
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

// How the reciprocal metric is formed from the angles and D. Both are the same quantities;
// they differ in the last bit of a float, and every program keeps the one its printed
// figures were made with.
enum class ReciprocalMetricForm {
  // (sin a / a)^2 / D, and 2(cos b cos g - cos a)/(b c D): the substructure search and the
  // data preparation.
  RatioSquared,
  // sin^2 a / (a^2 D), and 2(cos b cos g - cos a)/(D b c): the phasing program.
  SquaredOverSquared,
};

// The longest cell edge a data set can have, in A.
constexpr float kMaxCellEdge = 10000.0f;

// The longest wavelength a diffraction experiment can use, in A.
constexpr float kMaxWavelength = 100.0f;

// A wavelength a data set can have been measured with: finite, above 0 and below kMaxWavelength.
inline bool wavelength_in_range(float wavelength) { return wavelength > 0.0f && wavelength < kMaxWavelength; }

// One cell edge a crystal can have: finite, above 0 and below kMaxCellEdge.
inline bool cell_edge_in_range(float edge) { return edge > 0.0f && edge < kMaxCellEdge; }
// One cell angle: strictly between 0 and 180 degrees.
inline bool cell_angle_in_range(float angle) { return angle > 0.0f && angle < 180.0f; }

// Cell constants a crystal can have: each edge and angle in its range. Whether the angles
// close a cell is a separate test.
bool cell_constants_in_range(float a, float b, float c, float alpha, float beta, float gamma);

// The determinant 1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g of the angles, in
// double precision; a cell can be formed only when it is positive.
double angle_determinant(float alpha, float beta, float gamma);

// Fill the derived fields from the axes and angles, once. Returns false (leaving them zero)
// when the constants are out of range or the angles cannot close a cell (D not above 0).
bool complete_unit_cell(UnitCell& cell, ReciprocalMetricForm form = ReciprocalMetricForm::RatioSquared);

// 1/d^2 of the reflection h, k, l.
float inverse_d_squared(const UnitCell& cell, float h, float k, float l);

// The fractionalisation for the Cartesian frame with c along Z and b in the YZ plane, the
// frame of the fragment coordinates of the substructure search: the six non-zero elements
// w1..w6 with x = w1 X, y = w2 X + w3 Y, z = w4 X + w5 Y + w6 Z.
std::array<float, 6> c_axis_fractionalisation(const UnitCell& cell);

// The SCALE matrix of a PDB file: the fractionalisation with a along x and b in the xy plane,
// upper triangular, in the order the substructure search's PDB files have always been
// written with. With V = sqrt(1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g):
// s11 = 1/a, s12 = -cos g/(a sin g), s13 = (cos a cos g - cos b)/(a V sin g),
// s22 = 1/(b sin g), s23 = (cos b cos g - cos a)/(b V sin g), s33 = sin g/(c V).
// The cell must have been completed.
struct ScaleMatrix {
  float s11, s12, s13, s22, s23, s33;
};
ScaleMatrix pdb_scale_matrix(const UnitCell& cell);

}  // namespace torqa
