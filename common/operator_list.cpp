// Operator lists - the symmetry operators of a space group with its LATT code and centring.
#include "common/operator_list.hpp"

#include <cmath>

#include "common/numeric.hpp"

namespace torqa {

// The centrings are copied from the table of the code's lattice type, so an out-of-range code gets
// P's single zero vector.
OperatorList make_operator_list(int latt, std::vector<SymmetryOperator> operators) {
  OperatorList list;
  list.latt = latt;
  list.operators = std::move(operators);
  const auto centrings = centring_vectors(lattice_type(latt));
  list.centrings.assign(centrings.begin(), centrings.end());
  return list;
}

std::vector<IndexRotation> index_rotations(std::span<const SymmetryOperator> operators) {
  std::vector<IndexRotation> rotations;
  rotations.reserve(operators.size());
  for (const auto& op : operators) {
    IndexRotation rotation;
    // Each of the nine elements is rounded with halves away from zero; the translation stays
    // fractional.
    for (size_t i = 0; i < 9; ++i) rotation.r[i] = nint(op.rotation[i]);
    rotation.t = op.translation;
    rotations.push_back(rotation);
  }
  return rotations;
}

bool whole_index_rotations(std::span<const SymmetryOperator> operators, float largest,
                           std::vector<IndexRotation>& rotations) {
  rotations.clear();
  for (const auto& op : operators) {
    for (const float e : op.rotation) {
      // The negated comparison also rejects NaN. Any element that is not whole or exceeds largest
      // in size leaves rotations empty, as cleared above.
      if (!(std::fabs(e) <= largest) || e != std::trunc(e)) return false;
    }
  }
  rotations = index_rotations(operators);
  return true;
}

}  // namespace torqa
