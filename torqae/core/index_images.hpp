// Index images - the images of a reflection index under the operators of the cell and symmetry table.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "common/operator_list.hpp"
#include "common/reflection_symmetry.hpp"
#include "torqae/core/cell_symmetry_table.hpp"

namespace torqae {

// The table's operators as values, formed once for a pass over the reflections. Every
// crystallographic operator has a whole-number rotation and its images are exact integers;
// a header may also give coefficients such as 1/2X, whose images are the products formed in
// single precision and rounded to the nearest integer, as the phasing program has always
// formed them.
struct IndexImages {
  std::vector<torqa::SymmetryOperator> operators;  // identity first
  std::vector<torqa::IndexRotation> rotations;     // the rounded rotations and the translations
  bool whole = false;                              // every rotation a whole number: images exact

  std::size_t size() const { return operators.size(); }
  // h R under operator op.
  torqa::MillerIndex image(std::size_t op, const torqa::MillerIndex& h) const;
  // h.t of operator op, in turns.
  float phase_shift(std::size_t op, const torqa::MillerIndex& h) const;
};

// The images of the table's operators, or of a list of operators, the identity first.
IndexImages index_images(const CellSymmetryTable& table);
IndexImages index_images(std::span<const torqa::SymmetryOperator> operators);

}  // namespace torqae
