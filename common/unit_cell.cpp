// Unit cell - axes, angles and the derived direct and reciprocal metric, single precision.
#include "common/unit_cell.hpp"

#include <cmath>

namespace torqa {

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
}

bool cell_constants_in_range(float a, float b, float c, float alpha, float beta, float gamma) {
  for (float edge : {a, b, c}) {
    if (!(edge > 0.0f && edge < kMaxCellEdge)) return false;
  }
  for (float angle : {alpha, beta, gamma}) {
    if (!(angle > 0.0f && angle < 180.0f)) return false;
  }
  return true;
}

double angle_determinant(float alpha, float beta, float gamma) {
  double ca = std::cos(alpha * 0.017453292519943295);
  double cb = std::cos(beta * 0.017453292519943295);
  double cg = std::cos(gamma * 0.017453292519943295);
  return 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
}

bool complete_unit_cell(UnitCell& cell) {
  cell.metric = {};
  cell.reciprocal_metric = {};
  cell.orthogonalisation = {};
  cell.fractionalisation = {};
  cell.volume = 0;
  if (!cell_constants_in_range(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma)) return false;
  if (!(angle_determinant(cell.alpha, cell.beta, cell.gamma) > 0)) return false;
  float ca = std::cos(cell.alpha * kDegreesToRadians);
  float cb = std::cos(cell.beta * kDegreesToRadians);
  float cg = std::cos(cell.gamma * kDegreesToRadians);
  float sa = std::sin(cell.alpha * kDegreesToRadians);
  float sb = std::sin(cell.beta * kDegreesToRadians);
  float sg = std::sin(cell.gamma * kDegreesToRadians);
  float a = cell.a, b = cell.b, c = cell.c;
  cell.metric = {a * a, b * b, c * c, 2 * b * c * ca, 2 * a * c * cb, 2 * a * b * cg};
  float root = std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  cell.volume = a * b * c * root;
  float v = cell.volume;
  float as = b * c * sa / v, bs = a * c * sb / v, cs = a * b * sg / v;
  float cas = (cb * cg - ca) / (sb * sg);
  float cbs = (ca * cg - cb) / (sa * sg);
  float cgs = (ca * cb - cg) / (sa * sb);
  cell.reciprocal_metric = {as * as, bs * bs, cs * cs, 2 * bs * cs * cas, 2 * as * cs * cbs, 2 * as * bs * cgs};
  // a along x, b in the xy plane.
  cell.orthogonalisation = {a, b * cg, c * cb, 0, b * sg, -c * sb * cas, 0, 0, v / (a * b * sg)};
  const auto& m = cell.orthogonalisation;
  // Inverse of the upper-triangular matrix.
  float i00 = 1 / m[0], i11 = 1 / m[4], i22 = 1 / m[8];
  float i01 = -m[1] * i00 * i11;
  float i12 = -m[5] * i11 * i22;
  float i02 = -(m[2] * i00 + m[5] * i01) * i22;
  cell.fractionalisation = {i00, i01, i02, 0, i11, i12, 0, 0, i22};
  return true;
}

float inverse_d_squared(const UnitCell& cell, float h, float k, float l) {
  const auto& r = cell.reciprocal_metric;
  return h * h * r[0] + k * k * r[1] + l * l * r[2] + k * l * r[3] + h * l * r[4] + h * k * r[5];
}

}  // namespace torqa
