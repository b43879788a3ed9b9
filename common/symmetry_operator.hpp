// Symmetry operators - rotation and translation of fractional coordinates.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace torqa {

// A 3x3 rotation stored row by row, followed by the translation: twelve single-precision
// values, the layout every operator list of the suite uses. Lists begin with the identity.
struct SymmetryOperator {
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<float, 3> translation{0, 0, 0};

  float r(int row, int column) const { return rotation[static_cast<size_t>(3 * row + column)]; }
};

SymmetryOperator identity_operator();

// Determinant of a rotation stored row by row (the first nine values of an operator's twelve):
// +1 or -1 for a symmetry operator, near 0 for a text that maps the cell onto a plane.
template <typename T>
constexpr T rotation_determinant_of(std::span<const T, 9> m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}
inline float rotation_determinant(std::span<const float, 9> m) { return rotation_determinant_of(m); }
// The same for a rotation of whole numbers (an index rotation), exact.
inline int rotation_determinant(std::span<const int, 9> m) { return rotation_determinant_of(m); }

// x' = R x + t, for fractional coordinates.
std::array<float, 3> apply(const SymmetryOperator& op, const std::array<float, 3>& x);

// Whether two translations are one modulo whole cells, as a file's fractions (0.3333 for 1/3)
// give them.
bool same_translation_modulo_cells(const std::array<float, 3>& a, const std::array<float, 3>& b);

// Per row of an operator, how far the translation its writer meant may lie from the one read
// (a decimal is exact only to half a unit of its last place); zero for a fraction.
using TranslationMargin = std::array<float, 3>;

// An operator as a file writes it: its value and the margin of its translation.
struct WrittenOperator {
  SymmetryOperator op;
  TranslationMargin margin{0, 0, 0};
};

// Whether two written operators are one: the same rotation, and translations that differ,
// modulo whole cells, by no more than their two margins and the rounding of single precision.
bool same_written_operator(const WrittenOperator& a, const WrittenOperator& b);

// Whether the operator is one of the list's (a copy of an operator listed before it).
bool is_listed(const WrittenOperator& op, std::span<const WrittenOperator> listed);

// How two operators of a list are told apart when the list is checked for a group.
enum class OperatorIdentity {
  // Rotation and translation, translations modulo whole cells within their margins.
  rotation_and_translation,
  // The rotation alone, up to its sign (a list that keeps one of R and -R, as Friedel pairs
  // make them one for intensities).
  rotation_up_to_sign,
};

// Whether the operators form a group: the product of any two of them is in the list. The
// margins are carried through the product (each multiplied by the rotation element it meets),
// so a translation written as a decimal off the group's own value by more than its last place
// allows makes no group. An operator listed twice is no fault. A list written with an operator
// lost or mistyped is no group, and read as it stands it would be read as another space group.
bool operators_form_group(std::span<const WrittenOperator> operators, OperatorIdentity identity);

// The operators of a list in the order of a group's table: the identity first (where the list
// holds it; its first appearance), the others in the list's order, and an operator that is one
// with an operator before it left out. A list written in another order or with an operator
// twice then reads as the same list written identity first, each once.
std::vector<SymmetryOperator> in_group_order(std::span<const WrittenOperator> operators);

}  // namespace torqa
