// Cell and symmetry table - the derived metric, the operator and centring look-ups.
#include "torqae/core/cell_symmetry_table.hpp"

#include <cmath>

namespace torqae {

namespace {
constexpr float kRadiansPerDegree = 0.0174533f;
}

CellSymmetryTable initial_cell_symmetry_table() {
  CellSymmetryTable t;
  t.word(kWordLatt) = 1.0f;
  t.word(kWordFirstOperator) = 1.0f;
  t.word(kWordFirstOperator + 4) = 1.0f;
  t.word(kWordFirstOperator + 8) = 1.0f;
  t.last_operator = kWordFirstOperator;
  t.last_centring = t.first_centring();
  t.last_element_factor = t.last_centring + kCentringWords - 1;
  return t;
}

void set_cell(CellSymmetryTable& t, float wavelength, float a, float b, float c, float alpha,
              float beta, float gamma) {
  t.word(kWordWavelength) = wavelength;
  t.word(kWordA) = a;
  t.word(kWordA + 1) = b;
  t.word(kWordA + 2) = c;
  t.word(kWordAlpha) = alpha;
  t.word(kWordAlpha + 1) = beta;
  t.word(kWordAlpha + 2) = gamma;
  const float ca = std::cos(alpha * kRadiansPerDegree);
  const float cb = std::cos(beta * kRadiansPerDegree);
  const float cg = std::cos(gamma * kRadiansPerDegree);
  const float sa = std::sin(alpha * kRadiansPerDegree);
  const float sb = std::sin(beta * kRadiansPerDegree);
  const float sg = std::sin(gamma * kRadiansPerDegree);
  const float d = 1.0f + 2.0f * ca * cb * cg - ca * ca - cb * cb - cg * cg;
  t.word(kWordSquaredEdges) = a * a;
  t.word(kWordSquaredEdges + 1) = b * b;
  t.word(kWordSquaredEdges + 2) = c * c;
  t.word(kWordDirectCross) = 2.0f * b * c * ca;
  t.word(kWordDirectCross + 1) = 2.0f * a * c * cb;
  t.word(kWordDirectCross + 2) = 2.0f * a * b * cg;
  t.word(kWordReciprocalSquares) = sa * sa / (a * a * d);
  t.word(kWordReciprocalSquares + 1) = sb * sb / (b * b * d);
  t.word(kWordReciprocalSquares + 2) = sg * sg / (c * c * d);
  t.word(kWordReciprocalCross) = 2.0f * (cb * cg - ca) / (d * b * c);
  t.word(kWordReciprocalCross + 1) = 2.0f * (ca * cg - cb) / (d * a * c);
  t.word(kWordReciprocalCross + 2) = 2.0f * (ca * cb - cg) / (d * a * b);
}

torqa::SymmetryOperator CellSymmetryTable::symmetry_operator(int i) const {
  torqa::SymmetryOperator op;
  const int w = kWordFirstOperator + kOperatorWords * i;
  for (int j = 0; j < 9; ++j) op.rotation[static_cast<size_t>(j)] = word(w + j);
  for (int j = 0; j < 3; ++j) op.translation[static_cast<size_t>(j)] = word(w + 9 + j);
  return op;
}

std::array<float, 3> CellSymmetryTable::centring(int i) const {
  const int w = first_centring() + kCentringWords * i;
  return {word(w) - kCentringOffset, word(w + 1) - kCentringOffset, word(w + 2) - kCentringOffset};
}

float CellSymmetryTable::inverse_d_squared(float h, float k, float l) const {
  return h * h * word(kWordReciprocalSquares) + k * k * word(kWordReciprocalSquares + 1) +
         l * l * word(kWordReciprocalSquares + 2) + k * l * word(kWordReciprocalCross) +
         h * l * word(kWordReciprocalCross + 1) + h * k * word(kWordReciprocalCross + 2);
}

}  // namespace torqae
