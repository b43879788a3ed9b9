// Index images - the image h R of an index under each of the space group's operators and
// its phase shift h.t, for the stages that expand reflections over the operators.
#pragma once
#include "common/operator_list.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/symmetry_operator.hpp"
#include "torqad/core/solver_data.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace torqad {

// Crystallographic operators have whole-number rotations, and the images of an index are
// then exact integers. An instruction file may also give coefficients such as 2X or 1/2X:
// their images are real numbers h R, formed in single precision in the order
// h r11 + k r21 + l r31, which each stage rounds by its own rule.
class OperatorIndexImages {
 public:
  explicit OperatorIndexImages(std::span<const torqa::SymmetryOperator> operators)
      : operators_(operators.begin(), operators.end()) {
    whole_ = torqa::whole_index_rotations(operators, kLargestWholeRotationElement, rotations_);
    // The translations serve the phase shifts either way.
    if (!whole_) rotations_ = torqa::index_rotations(operators);
  }

  std::size_t size() const { return operators_.size(); }
  // True when every rotation element is a whole number: image() then holds.
  bool whole() const { return whole_; }

  // The integer rotations with their translations (whole-number rotations only).
  std::span<const torqa::IndexRotation> rotations() const { return rotations_; }

  // h R of operator op, exact (whole-number rotations only).
  torqa::MillerIndex image(std::size_t op, const torqa::MillerIndex& h) const {
    return torqa::index_image(rotations_[op], h);
  }

  // h R of operator op in single precision: the exact image for whole-number rotations,
  // else the products summed in the order h r11 + k r21 + l r31.
  std::array<float, 3> real_image(std::size_t op, const torqa::MillerIndex& h) const {
    if (whole_) {
      const torqa::MillerIndex m = image(op, h);
      return {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2])};
    }
    const std::array<float, 9>& m = operators_[op].rotation;
    const float fh = static_cast<float>(h[0]), fk = static_cast<float>(h[1]), fl = static_cast<float>(h[2]);
    return {fh * m[0] + fk * m[3] + fl * m[6], fh * m[1] + fk * m[4] + fl * m[7],
            fh * m[2] + fk * m[5] + fl * m[8]};
  }

  // h.t of operator op in turns.
  float phase_shift(std::size_t op, const torqa::MillerIndex& h) const {
    return torqa::phase_shift(rotations_[op], h);
  }

 private:
  std::vector<torqa::SymmetryOperator> operators_;
  std::vector<torqa::IndexRotation> rotations_;
  bool whole_ = false;
};

}  // namespace torqad
