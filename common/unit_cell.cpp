// Unit cell - axes, angles and the derived direct and reciprocal metric, single precision.
#include "common/unit_cell.hpp"

#include <cmath>

namespace torqa {

bool cell_constants_in_range(float a, float b, float c, float alpha, float beta, float gamma) {
  for (float edge : {a, b, c}) {
    if (!cell_edge_in_range(edge)) return false;
  }
  for (float angle : {alpha, beta, gamma}) {
    if (!cell_angle_in_range(angle)) return false;
  }
  return true;
}

bool measurable_at_wavelength(float s_squared, float wavelength) {
  // d >= (lambda/2)(1 - 1e-6), that is s^2 lambda^2 <= 4 / (1 - 1e-6)^2, formed in double so
  // that the test itself adds no rounding.
  constexpr double kRelativeRounding = 1e-6;
  constexpr double kLimit = 4.0 / ((1.0 - kRelativeRounding) * (1.0 - kRelativeRounding));
  const double w = wavelength;
  return static_cast<double>(s_squared) * w * w <= kLimit;
}

bool complete_unit_cell(UnitCell& cell, ReciprocalMetricForm form) {
  cell.cosines = {};
  cell.sines = {};
  cell.angle_determinant = 0;
  cell.metric = {};
  cell.reciprocal_metric = {};
  cell.orthogonalisation = {};
  cell.fractionalisation = {};
  cell.volume = 0;
  if (!cell_constants_in_range(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma)) return false;
  const float ca = std::cos(cell.alpha * kRadiansPerDegree);
  const float cb = std::cos(cell.beta * kRadiansPerDegree);
  const float cg = std::cos(cell.gamma * kRadiansPerDegree);
  const float sa = std::sin(cell.alpha * kRadiansPerDegree);
  const float sb = std::sin(cell.beta * kRadiansPerDegree);
  const float sg = std::sin(cell.gamma * kRadiansPerDegree);
  const float d = 1.0f + 2.0f * ca * cb * cg - ca * ca - cb * cb - cg * cg;
  // Angles that cannot close a cell leave no positive determinant; angles in one plane leave
  // only the rounding of single precision.
  if (!(d > kSmallestAngleDeterminant)) return false;
  const float a = cell.a, b = cell.b, c = cell.c;
  cell.cosines = {ca, cb, cg};
  cell.sines = {sa, sb, sg};
  cell.angle_determinant = d;
  cell.metric = {a * a, b * b, c * c, 2.0f * b * c * ca, 2.0f * a * c * cb, 2.0f * a * b * cg};
  auto& r = cell.reciprocal_metric;
  if (form == ReciprocalMetricForm::RatioSquared) {
    r[0] = (sa / a) * (sa / a) / d;
    r[1] = (sb / b) * (sb / b) / d;
    r[2] = (sg / c) * (sg / c) / d;
    r[3] = 2.0f * (cb * cg - ca) / (b * c * d);
    r[4] = 2.0f * (ca * cg - cb) / (a * c * d);
    r[5] = 2.0f * (ca * cb - cg) / (a * b * d);
  } else {
    r[0] = sa * sa / (a * a * d);
    r[1] = sb * sb / (b * b * d);
    r[2] = sg * sg / (c * c * d);
    r[3] = 2.0f * (cb * cg - ca) / (d * b * c);
    r[4] = 2.0f * (ca * cg - cb) / (d * a * c);
    r[5] = 2.0f * (ca * cb - cg) / (d * a * b);
  }
  const float v = a * b * c * std::sqrt(d);
  cell.volume = v;
  // a along x, b in the xy plane.
  const float cas = (cb * cg - ca) / (sb * sg);
  cell.orthogonalisation = {a, b * cg, c * cb, 0, b * sg, -c * sb * cas, 0, 0, v / (a * b * sg)};
  const auto& m = cell.orthogonalisation;
  // Inverse of the upper-triangular matrix.
  const float i00 = 1 / m[0], i11 = 1 / m[4], i22 = 1 / m[8];
  const float i01 = -m[1] * i00 * i11;
  const float i12 = -m[5] * i11 * i22;
  const float i02 = -(m[2] * i00 + m[5] * i01) * i22;
  cell.fractionalisation = {i00, i01, i02, 0, i11, i12, 0, 0, i22};
  return true;
}

std::array<float, 6> c_axis_fractionalisation(const UnitCell& cell) {
  const float ca = cell.cosines[0], cb = cell.cosines[1], cg = cell.cosines[2];
  const float sa = cell.sines[0], sb = cell.sines[1];
  const float a = cell.a, b = cell.b, c = cell.c;
  // gamma* from the direct angles; its sine is taken from the cosine.
  const float cgs = (ca * cb - cg) / (sa * sb);
  const float sgs = std::sqrt(std::fabs(1.0f - cgs * cgs));
  return {1.0f / (a * sb * sgs),
          cgs / (b * sa * sgs),
          1.0f / (b * sa),
          -(sb * ca * cgs + cb * sa) / (c * sa * sb * sgs),
          -ca / (c * sa),
          1.0f / c};
}

ScaleMatrix pdb_scale_matrix(const UnitCell& cell) {
  const float ca = cell.cosines[0], cb = cell.cosines[1], cg = cell.cosines[2];
  const float sg = cell.sines[2];
  const float a = cell.a, b = cell.b, c = cell.c;
  const float v = std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
  ScaleMatrix m;
  m.s11 = 1.0f / a;
  m.s12 = -cg / (a * sg);
  m.s13 = (ca * cg - cb) / (a * v * sg);
  m.s22 = 1.0f / (b * sg);
  m.s23 = (cb * cg - ca) / (b * v * sg);
  m.s33 = sg / (c * v);
  return m;
}

}  // namespace torqa
