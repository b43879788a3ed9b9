// Cell images - the cell and space-group values as the coordinate stages walk them: operators,
// centring records carrying the inversion sign.
#pragma once
#include "common/operator_list.hpp"
#include "common/program_error.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_data.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace torqad {

// A coordinate difference carried with the 99.5 offset of a centring translation, reduced to
// [-0.5, 0.5): the offset keeps v positive, so truncation is the floor.
inline float reduce_offset_difference(float v) { return v - 0.5f - std::trunc(v); }

// A centring record: the sign of the inversion (+1, or -1 for the centrosymmetric images),
// then the three components of the centring translation, each carried with
// kCentringTranslationBias added so that differences formed with it stay positive.
using CentringRecord = std::array<float, kWordsPerCentringRecord>;
// The most records a lattice gives: four centrings, each with and without the inversion.
constexpr int kMaxCentringRecords = 8;

// The cell and its symmetry as the coordinate stages walk them: the completed cell, the
// operators (identity first) and the centring records, each centring with sign +1 and, for a
// centrosymmetric group, each again with sign -1.
struct CellSymmetry {
  const torqa::UnitCell& cell;
  const torqa::OperatorList& symmetry;
  int n_operators;
  int n_centrings;  // centring records
  std::array<CentringRecord, kMaxCentringRecords> records;

  // Operator k (1-based; operator 1 is the identity).
  const torqa::SymmetryOperator& op(int k) const { return symmetry.operators[static_cast<std::size_t>(k - 1)]; }
  // Centring record k (1-based).
  const CentringRecord& record(int k) const { return records[static_cast<std::size_t>(k - 1)]; }
};
inline CellSymmetry cell_symmetry(const torqa::UnitCell& cell, const torqa::OperatorList& symmetry) {
  CellSymmetry c{cell, symmetry, static_cast<int>(symmetry.operators.size()), 0, {}};
  const int n_signs = symmetry.centrosymmetric() ? 2 : 1;
  if (symmetry.centrings.size() * static_cast<std::size_t>(n_signs) > kMaxCentringRecords) {
    torqa::fail("TOO MANY LATTICE CENTRING VECTORS");
  }
  for (int sign = 0; sign < n_signs; ++sign) {
    for (const torqa::CentringVector& t : symmetry.centrings) {
      CentringRecord& r = c.records[static_cast<std::size_t>(c.n_centrings++)];
      r[0] = sign == 0 ? 1.0f : -1.0f;
      for (std::size_t i = 0; i < 3; ++i) r[i + 1] = t[i] + kCentringTranslationBias;
    }
  }
  return c;
}

}  // namespace torqad
