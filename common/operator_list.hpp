// Operator lists - the symmetry operators of a space group with its LATT code and centring.
#pragma once
#include <array>
#include <span>
#include <vector>

#include "common/lattice_centring.hpp"
#include "common/symmetry_operator.hpp"

namespace torqa {

// The operators as an instruction file gives them (identity first, no centring and no
// inversion images), the LATT code and the centring vectors of its lattice type.
struct OperatorList {
  int latt = -1;  // sign: + centrosymmetric, - not; |latt| the lattice type
  std::vector<SymmetryOperator> operators{SymmetryOperator{}};
  std::vector<CentringVector> centrings{CentringVector{0, 0, 0}};

  LatticeType lattice() const { return lattice_type(latt); }
  bool centrosymmetric() const { return latt > 0; }
};

// The list of the LATT code and the operators, with the centring vectors of the lattice.
OperatorList make_operator_list(int latt, std::vector<SymmetryOperator> operators);

// An operator's rotation as integers, for index triples taken as row vectors (h' = h R),
// with the operator's translation kept for the phase shift of the image.
struct IndexRotation {
  std::array<int, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<float, 3> t{0, 0, 0};

  void rotate(int h, int k, int l, int& h2, int& k2, int& l2) const {
    h2 = h * r[0] + k * r[3] + l * r[6];
    k2 = h * r[1] + k * r[4] + l * r[7];
    l2 = h * r[2] + k * r[5] + l * r[8];
  }
};

// The integer rotations of the operators, in their order.
std::vector<IndexRotation> index_rotations(std::span<const SymmetryOperator> operators);

// The integer rotations, when every rotation element is a whole number of magnitude at most
// `largest` (every crystallographic operator): images of indices are then exact in whole
// numbers. False, with `rotations` cleared, when an element is not.
bool whole_index_rotations(std::span<const SymmetryOperator> operators, float largest,
                           std::vector<IndexRotation>& rotations);

}  // namespace torqa
