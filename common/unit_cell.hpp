// Unit cell - axes, angles and the derived direct and reciprocal metric, single precision.
#pragma once
#include <array>
#include <span>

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

// Whether a reflection of this 1/d^2 can have been measured with the wavelength: its d is not
// below half the wavelength by more than single-precision rounding (relative 1e-6), so a
// reflection at exactly lambda/2 is kept whatever order its 1/d^2 was summed in. A 1/d^2 that
// is not a number cannot have been measured; a wavelength of 0 (none known) limits nothing.
bool measurable_at_wavelength(float s_squared, float wavelength);

// One cell edge a crystal can have: finite, above 0 and below kMaxCellEdge.
inline bool cell_edge_in_range(float edge) { return edge > 0.0f && edge < kMaxCellEdge; }
// One cell angle: strictly between 0 and 180 degrees.
inline bool cell_angle_in_range(float angle) { return angle > 0.0f && angle < 180.0f; }

// Cell constants a crystal can have: each edge and angle in its range. Whether the angles
// close a cell is a separate test.
bool cell_constants_in_range(float a, float b, float c, float alpha, float beta, float gamma);

// The smallest angle determinant D = 1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g
// (the squared volume of the cell over a^2 b^2 c^2) that a cell of these angles can have. Angles
// that lie in one plane, such as 90, 30, 120, give D = 0, which single precision can turn
// into a few 1e-8 of either sign; such a flat cell has no volume and no reciprocal lattice.
constexpr float kSmallestAngleDeterminant = 1.0e-6f;

// Fill the derived fields from the axes and angles, once. Returns false (leaving them zero)
// when the constants are out of range or the angles cannot close a cell (D, in single
// precision, not above kSmallestAngleDeterminant). This is the one test of every cell reader.
bool complete_unit_cell(UnitCell& cell, ReciprocalMetricForm form = ReciprocalMetricForm::RatioSquared);

// 1/d^2 of an index and the squared length of a fractional difference are the quadratic forms
// of the reciprocal and the direct metric, g0 x x + g1 y y + g2 z z + g3 y z + g4 x z + g5 x y
// with the six coefficients in the order the cell keeps them. The programs have always summed
// the terms left to right, but formed each term in one of two ways that differ in the last bit
// of a float, and every printed figure depends on which; so each way is its own function, and
// the cell's metrics are the only place the forms are written. The forms over six coefficients
// serve the stored copies of a cell's metric (parameter words, a program's table).

// Each term's coordinate product first, then its coefficient: (h h) a*^2 + ... + (h k) 2a*b* cos(gamma*).
// For whole indices the products are exact and each term is rounded once.
inline float quadratic_form_products_first(std::span<const float, 6> g, float x, float y, float z) {
  return x * x * g[0] + y * y * g[1] + z * z * g[2] + y * z * g[3] + x * z * g[4] + x * y * g[5];
}

// Each term's coefficient times its first coordinate, then times its second:
// (a^2 dx) dx + ... + (2ab cos(gamma) dx) dy.
inline float quadratic_form_coefficient_first(std::span<const float, 6> g, float x, float y, float z) {
  return g[0] * x * x + g[1] * y * y + g[2] * z * z + g[3] * y * z + g[4] * x * z + g[5] * x * y;
}

// The coefficient-first form in double precision, the coefficients widened.
inline double quadratic_form_coefficient_first_double(std::span<const float, 6> g, double x, double y, double z) {
  return g[0] * x * x + g[1] * y * y + g[2] * z * z + g[3] * y * z + g[4] * x * z + g[5] * x * y;
}

// 1/d^2 of the reflection h, k, l, index products first: the data preparation and the phasing.
inline float inverse_d_squared(std::span<const float, 6> reciprocal_metric, float h, float k, float l) {
  return quadratic_form_products_first(reciprocal_metric, h, k, l);
}
inline float inverse_d_squared(const UnitCell& cell, float h, float k, float l) {
  return inverse_d_squared(cell.reciprocal_metric, h, k, l);
}

// 1/d^2 of the reflection h, k, l, coefficients first: the substructure search.
inline float inverse_d_squared_coefficient_first(std::span<const float, 6> reciprocal_metric, float h, float k,
                                                 float l) {
  return quadratic_form_coefficient_first(reciprocal_metric, h, k, l);
}
inline float inverse_d_squared_coefficient_first(const UnitCell& cell, float h, float k, float l) {
  return inverse_d_squared_coefficient_first(cell.reciprocal_metric, h, k, l);
}

// Squared length in A^2 of the fractional difference dx, dy, dz, coefficients first: every
// program's distances.
inline float distance_squared(std::span<const float, 6> metric, float dx, float dy, float dz) {
  return quadratic_form_coefficient_first(metric, dx, dy, dz);
}
inline float distance_squared(const UnitCell& cell, float dx, float dy, float dz) {
  return distance_squared(cell.metric, dx, dy, dz);
}

// The squared length in double precision, coefficients first.
inline double distance_squared_double(const UnitCell& cell, double dx, double dy, double dz) {
  return quadratic_form_coefficient_first_double(cell.metric, dx, dy, dz);
}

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
