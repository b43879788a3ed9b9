// Cell images - symmetry operators and centring records of the parameter block, metric distances.
#pragma once
#include "common/unit_cell.hpp"
#include "torqad/core/solver.hpp"

#include <cmath>
#include <span>

namespace torqad {

// Number of symmetry operators (the identity first) stored from word 121 on.
inline int operator_count(const RunState& run) {
  return (run.last_symmetry_word - kWordFirstOperator) / kWordsPerOperator + 1;
}

// The twelve words of operator k (1-based): rotation row by row, then the translation.
inline const float* operator_words(const ParameterBlock& par, int k) {
  return &par.words[static_cast<size_t>(kWordFirstOperator + kWordsPerOperator * (k - 1))];
}

// Number of centring records (sign, translation + 99.5) stored from word 69 on.
inline int centring_record_count(const RunState& run) {
  return run.last_centring_word >= kWordCentringRecords
             ? (run.last_centring_word - kWordCentringRecords) / 4 + 1
             : 0;
}

// The four words of centring record k (1-based): sign, then tx, ty, tz each plus 99.5.
inline const float* centring_words(const ParameterBlock& par, int k) {
  return &par.words[static_cast<size_t>(kWordCentringRecords + 4 * (k - 1))];
}

// A coordinate difference carried with the 99.5 offset of a centring translation, reduced to
// [-0.5, 0.5): the offset keeps v positive, so truncation is the floor.
inline float reduce_offset_difference(float v) { return v - 0.5f - std::trunc(v); }

// The cell's direct metric as the words 8..13 keep it.
inline std::span<const float, 6> metric_words(const ParameterBlock& par) {
  return std::span<const float, 6>(&par.words[kWordMetric], 6);
}

// Squared length in A^2 of a reduced fractional difference, from the metric words 8..13.
inline float metric_distance_squared(const ParameterBlock& par, float d1, float d2, float d3) {
  return torqa::distance_squared(metric_words(par), d1, d2, d3);
}

// The cell and its symmetry as the parameter block holds them: the cell words, the operators
// from word 121 (identity first) and the centring records (sign, translation + 99.5) from
// word 69, with the number of each.
struct CellSymmetry {
  const ParameterBlock& par;
  int n_operators;
  int n_centrings;
};
inline CellSymmetry cell_symmetry(const ParameterBlock& par, const RunState& run) {
  return {par, operator_count(run), centring_record_count(run)};
}

}  // namespace torqad
