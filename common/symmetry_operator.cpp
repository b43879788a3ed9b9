// Symmetry operators - rotation and translation of fractional coordinates.
#include "common/symmetry_operator.hpp"


namespace torqa {

SymmetryOperator identity_operator() { return SymmetryOperator{}; }

std::array<float, 3> apply(const SymmetryOperator& op, const std::array<float, 3>& x) {
  std::array<float, 3> y{};
  for (int i = 0; i < 3; ++i) {
    y[static_cast<size_t>(i)] = op.r(i, 0) * x[0] + op.r(i, 1) * x[1] + op.r(i, 2) * x[2] + op.translation[static_cast<size_t>(i)];
  }
  return y;
}

}  // namespace torqa
