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
// Translations that are one differ, beyond their margins, only by the rounding of single
// precision in the product of two operators: a few units in the last place of a number below 4.
constexpr float kSinglePrecisionSlack = 1.0e-5f;
// Two operators of a space group with one rotation differ by a centring vector, a half or a third
// of a cell along an axis: a file that writes 1/3 as 0.33 or 0.3333 stays far inside this, and a
// translation mistyped by a twelfth of a cell does not.
constexpr float kTranslationTolerance = 0.02f;

WrittenOperator product(const WrittenOperator& a, const WrittenOperator& b) {
  WrittenOperator p;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      p.op.rotation[static_cast<size_t>(3 * i + j)] =
          a.op.r(i, 0) * b.op.r(0, j) + a.op.r(i, 1) * b.op.r(1, j) + a.op.r(i, 2) * b.op.r(2, j);
    }
    p.margin[static_cast<size_t>(i)] = a.margin[static_cast<size_t>(i)] + std::fabs(a.op.r(i, 0)) * b.margin[0] +
                                       std::fabs(a.op.r(i, 1)) * b.margin[1] + std::fabs(a.op.r(i, 2)) * b.margin[2];
  }
  p.op.translation = apply(a.op, b.op.translation);
  return p;
}

bool same_rotation(const SymmetryOperator& a, const SymmetryOperator& b, float sign) {
  for (size_t i = 0; i < 9; ++i) {
    if (std::fabs(a.rotation[i] - sign * b.rotation[i]) > kRotationTolerance) return false;
  }
  return true;
}

bool same_operator(const WrittenOperator& a, const WrittenOperator& b, OperatorIdentity identity) {
  if (identity == OperatorIdentity::rotation_up_to_sign) {
    return same_rotation(a.op, b.op, 1.0f) || same_rotation(a.op, b.op, -1.0f);
  }
  return same_written_operator(a, b);
}

}  // namespace

bool same_translation_modulo_cells(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  for (size_t i = 0; i < 3; ++i) {
    const float d = a[i] - b[i];
    if (std::fabs(d - std::nearbyint(d)) > kTranslationTolerance) return false;
  }
  return true;
}

bool same_written_operator(const WrittenOperator& a, const WrittenOperator& b) {
  if (!same_rotation(a.op, b.op, 1.0f)) return false;
  for (size_t i = 0; i < 3; ++i) {
    const float d = a.op.translation[i] - b.op.translation[i];
    if (std::fabs(d - std::nearbyint(d)) > a.margin[i] + b.margin[i] + kSinglePrecisionSlack) return false;
  }
  return true;
}

bool is_listed(const WrittenOperator& op, std::span<const WrittenOperator> listed) {
  return std::any_of(listed.begin(), listed.end(), [&](const WrittenOperator& c) { return same_written_operator(op, c); });
}

bool operators_form_group(std::span<const WrittenOperator> operators, OperatorIdentity identity) {
  for (const WrittenOperator& a : operators) {
    for (const WrittenOperator& b : operators) {
      const WrittenOperator ab = product(a, b);
      const bool listed = std::any_of(operators.begin(), operators.end(),
                                      [&](const WrittenOperator& c) { return same_operator(ab, c, identity); });
      if (!listed) return false;
    }
  }
  return true;
}

std::vector<SymmetryOperator> in_group_order(std::span<const WrittenOperator> operators) {
  const WrittenOperator identity{identity_operator()};
  std::vector<WrittenOperator> kept;
  kept.reserve(operators.size());
  const auto first_identity = std::find_if(operators.begin(), operators.end(), [&](const WrittenOperator& op) {
    return same_written_operator(op, identity);
  });
  if (first_identity != operators.end()) kept.push_back(*first_identity);
  for (const WrittenOperator& op : operators) {
    if (!is_listed(op, kept)) kept.push_back(op);
  }
  std::vector<SymmetryOperator> ordered;
  ordered.reserve(kept.size());
  for (const WrittenOperator& op : kept) ordered.push_back(op.op);
  return ordered;
}

}  // namespace torqa
