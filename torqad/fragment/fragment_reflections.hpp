// Search reflections of the fragment search - the selected reflections with one block per symmetry operator.
#pragma once
#include "common/symmetry_operator.hpp"

#include <cstdint>
#include <vector>

namespace torqad {

// The unique reflections as the search driver leaves them, 1-based columns of the reflection
// arrays: indices, resolution (negative for a centric reflection), observed E and the square
// root of the multiplicity term.
struct UniqueReflectionColumns {
  std::int32_t n = 0;
  const std::int32_t* h = nullptr;
  const std::int32_t* k = nullptr;
  const std::int32_t* l = nullptr;
  const float* d = nullptr;
  const float* e = nullptr;
  const float* sqrt_multiplicity = nullptr;
};

// The reflections the fragment search works on: the strong ones first, then the weak ones,
// each in the order of the unique reflections. Reflection r owns the n_ops consecutive
// operator blocks r * n_ops + j, block j for operator j, the identity first. The rotated
// index of a block is stored times 10000, so that the phase index of a fractional position
// is the nearest integer to one dot product.
struct FragmentReflections {
  std::int32_t n_ops = 0;
  std::int32_t n_strong = 0;
  std::int32_t n_search = 0;
  std::vector<float> e;              // per reflection: observed E
  std::vector<std::int32_t> shift;   // per block: phase index 0..9999 of the translation
  std::vector<float> rh, rk, rl;     // per block: 10000 h R_j, column by column
  std::vector<float> a, b;           // per block: operator j's part of the fragment's F
  // Sums over the n_search observed E values that every correlation coefficient needs.
  float sum_e = 0;
  float spread_e = 0;                // N sum E^2 - (sum E)^2
};

// Selects the reflections with |d| >= d_limit: strong when E >= e_limit times the square root
// of the multiplicity, weak otherwise, and fills their operator blocks. Throws std::bad_alloc
// when the work area cannot be had.
void select_search_reflections(const UniqueReflectionColumns& refl,
                               const std::vector<torqa::SymmetryOperator>& ops, float e_limit,
                               float d_limit, FragmentReflections& out);

}  // namespace torqad
