// Symmetry operators - rotation and translation of fractional coordinates.
#include "common/symmetry_operator.hpp"

#include <algorithm>
#include <cmath>

namespace torqa {

SymmetryOperator identity_operator() { return SymmetryOperator{}; }

std::array<float, 3> apply(const SymmetryOperator& op, const std::array<float, 3>& x) {
  std::array<float, 3> y{};
  for (int i = 0; i < 3; ++i) {
    y[static_cast<size_t>(i)] = op.r(i, 0) * x[0] + op.r(i, 1) * x[1] + op.r(i, 2) * x[2] + op.translation[static_cast<size_t>(i)];
  }
  return y;
}

namespace {

// The elements of a symmetry operator's rotation are whole numbers; a file's rotation is one
// when it agrees to this.
constexpr float kRotationTolerance = 0.1f;
// Two operators of a space group with one rotation differ by a centring vector, a half or a third
// of a cell along an axis: a file that writes 1/3 as 0.33 or 0.3333 stays far inside this, and a
// translation mistyped by a twelfth of a cell does not.
constexpr float kTranslationTolerance = 0.02f;

SymmetryOperator product(const SymmetryOperator& a, const SymmetryOperator& b) {
  SymmetryOperator p;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      p.rotation[static_cast<size_t>(3 * i + j)] = a.r(i, 0) * b.r(0, j) + a.r(i, 1) * b.r(1, j) + a.r(i, 2) * b.r(2, j);
    }
  }
  p.translation = apply(a, b.translation);
  return p;
}

bool same_rotation(const SymmetryOperator& a, const SymmetryOperator& b, float sign) {
  for (size_t i = 0; i < 9; ++i) {
    if (std::fabs(a.rotation[i] - sign * b.rotation[i]) > kRotationTolerance) return false;
  }
  return true;
}

bool same_operator(const SymmetryOperator& a, const SymmetryOperator& b, OperatorIdentity identity) {
  if (identity == OperatorIdentity::rotation_up_to_sign) return same_rotation(a, b, 1.0f) || same_rotation(a, b, -1.0f);
  return same_rotation(a, b, 1.0f) && same_translation_modulo_cells(a.translation, b.translation);
}

}  // namespace

bool same_translation_modulo_cells(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  for (size_t i = 0; i < 3; ++i) {
    const float d = a[i] - b[i];
    if (std::fabs(d - std::nearbyint(d)) > kTranslationTolerance) return false;
  }
  return true;
}

bool operators_form_group(std::span<const SymmetryOperator> operators, OperatorIdentity identity) {
  for (const SymmetryOperator& a : operators) {
    for (const SymmetryOperator& b : operators) {
      const SymmetryOperator ab = product(a, b);
      const bool listed = std::any_of(operators.begin(), operators.end(),
                                      [&](const SymmetryOperator& c) { return same_operator(ab, c, identity); });
      if (!listed) return false;
    }
  }
  return true;
}

std::vector<SymmetryOperator> in_group_order(std::span<const SymmetryOperator> operators) {
  const SymmetryOperator identity = identity_operator();
  std::vector<SymmetryOperator> ordered;
  ordered.reserve(operators.size());
  const auto first_identity = std::find_if(operators.begin(), operators.end(), [&](const SymmetryOperator& op) {
    return same_operator(op, identity, OperatorIdentity::rotation_and_translation);
  });
  if (first_identity != operators.end()) ordered.push_back(*first_identity);
  for (const SymmetryOperator& op : operators) {
    const bool listed = std::any_of(ordered.begin(), ordered.end(), [&](const SymmetryOperator& kept) {
      return same_operator(op, kept, OperatorIdentity::rotation_and_translation);
    });
    if (!listed) ordered.push_back(op);
  }
  return ordered;
}

}  // namespace torqa
