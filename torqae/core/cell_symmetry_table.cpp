// Cell and symmetry table - the derived metric, the operator and centring look-ups.
#include "torqae/core/cell_symmetry_table.hpp"

namespace torqae {

// Writes the identity's rotation diagonal (words 21, 25, 29) and leaves its translation words at
// zero; the list-end markers give one operator, one centring and no element factors.
CellSymmetryTable initial_cell_symmetry_table() {
  CellSymmetryTable t;
  t.word(kWordLatt) = 1.0f;
  t.word(kWordFirstOperator) = 1.0f;
  t.word(kWordFirstOperator + 4) = 1.0f;
  t.word(kWordFirstOperator + 8) = 1.0f;
  // With last_operator at the first operator word, operator_count gives (21 - 21) / 12 + 1 = 1.
  t.last_operator = kWordFirstOperator;
  t.last_centring = t.first_centring();
  // Puts first_element_factor one word past this, so element_factor_count is (c + 2) - (c + 3) + 1
  // = 0.
  t.last_element_factor = t.last_centring + kCentringWords - 1;
  t.operators = {torqa::identity_operator()};
  return t;
}

torqa::UnitCell phasing_unit_cell(float wavelength, float a, float b, float c, float alpha, float beta, float gamma) {
  torqa::UnitCell cell{.wavelength = wavelength, .a = a, .b = b, .c = c, .alpha = alpha, .beta = beta, .gamma = gamma};
  torqa::complete_unit_cell(cell, torqa::ReciprocalMetricForm::SquaredOverSquared);
  return cell;
}

void set_cell(CellSymmetryTable& t, const torqa::UnitCell& cell) {
  t.unit_cell = cell;
  t.word(kWordWavelength) = cell.wavelength;
  const float constants[6] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
  for (int j = 0; j < 6; ++j) t.word(kWordA + j) = constants[j];
  // The six metric entries fill words 8-13 (squared edges, then direct cross terms); the next loop
  // fills words 14-19 in the same way.
  for (int j = 0; j < 6; ++j) t.word(kWordSquaredEdges + j) = cell.metric[static_cast<size_t>(j)];
  for (int j = 0; j < 6; ++j) t.word(kWordReciprocalSquares + j) = cell.reciprocal_metric[static_cast<size_t>(j)];
}

std::vector<torqa::SymmetryOperator> symmetry_operators(const CellSymmetryTable& table) {
  std::vector<torqa::SymmetryOperator> ops;
  ops.reserve(static_cast<size_t>(table.operator_count()));
  for (int i = 0; i < table.operator_count(); ++i) ops.push_back(table.symmetry_operator(i));
  return ops;
}

std::vector<std::array<float, 3>> centring_vectors(const CellSymmetryTable& table) {
  std::vector<std::array<float, 3>> centrings;
  for (int i = 0; i < table.centring_count(); ++i) centrings.push_back(table.centring(i));
  return centrings;
}

namespace {

// The centring words hold t + 99.5 and give back t; the site images add and take off the same
// 99.5, so their translations are these same floats.
void form_site_images(CellSymmetryTable& t) {
  t.site_images = torqa::SiteImages(t.unit_cell, t.operators, centring_vectors(t), false);
}

}  // namespace

void form_operators(CellSymmetryTable& t) {
  // The values must come first: form_site_images builds the images from t.operators, not from the
  // words.
  t.operators = symmetry_operators(t);
  form_site_images(t);
}

// Writes operators 0..n-1 only; last_operator is left as it is, so operator_count does not change
// until the list is closed.
int store_listed_operators(CellSymmetryTable& t, std::span<const torqa::WrittenOperator> listed) {
  const std::vector<torqa::SymmetryOperator> group = torqa::in_group_order(listed);
  for (size_t i = 0; i < group.size(); ++i) t.set_symmetry_operator(static_cast<int>(i), group[i]);
  return static_cast<int>(group.size());
}

void store_operator_values(CellSymmetryTable& t) {
  // Words follow the values here, the reverse of form_operators; the images are formed again
  // because they depend on the operators.
  for (size_t i = 0; i < t.operators.size(); ++i) t.set_symmetry_operator(static_cast<int>(i), t.operators[i]);
  form_site_images(t);
}

torqa::SymmetryOperator CellSymmetryTable::symmetry_operator(int i) const {
  torqa::SymmetryOperator op;
  // Operator i starts at word 21 + 12 i: for i = 2, the rotation is in words 45-53 and the
  // translation in words 54-56.
  const int w = kWordFirstOperator + kOperatorWords * i;
  for (int j = 0; j < 9; ++j) op.rotation[static_cast<size_t>(j)] = word(w + j);
  for (int j = 0; j < 3; ++j) op.translation[static_cast<size_t>(j)] = word(w + 9 + j);
  return op;
}

void CellSymmetryTable::set_symmetry_operator(int i, const torqa::SymmetryOperator& op) {
  const int w = kWordFirstOperator + kOperatorWords * i;
  for (int j = 0; j < 9; ++j) word(w + j) = op.rotation[static_cast<size_t>(j)];
  for (int j = 0; j < 3; ++j) word(w + 9 + j) = op.translation[static_cast<size_t>(j)];
}

std::array<float, 3> CellSymmetryTable::centring(int i) const {
  // Centring i starts three words per vector after first_centring; each stored component has the
  // 99.5 offset taken off.
  const int w = first_centring() + kCentringWords * i;
  return {word(w) - kCentringOffset, word(w + 1) - kCentringOffset, word(w + 2) - kCentringOffset};
}

}  // namespace torqae
