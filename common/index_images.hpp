// Index images - the images h R of a reflection index under a list of operators, their phase
// shifts h.t, and the rules by which a real image becomes an index.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/numeric.hpp"
#include "common/operator_list.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/symmetry_operator.hpp"

namespace torqa {

// Rotation elements up to which a list counts as having whole-number rotations: every
// crystallographic operator has elements 0 and +-1 (a setting may give 2), and the integer
// images of any index the programs hold stay exact.
inline constexpr float kLargestWholeRotationElement = 4.0f;

// An index as three reals (an index transformed by a real matrix need not be whole).
using RealIndex = std::array<float, 3>;

// h R formed in single precision, each component summed in the order h r1j + k r2j + l r3j:
// the image every program has always formed for rotations that are not whole numbers (an
// instruction file or a header may give coefficients such as 2X or 1/2X).
inline RealIndex real_index_image(const SymmetryOperator& op, const RealIndex& h) {
  const std::array<float, 9>& m = op.rotation;
  return {h[0] * m[0] + h[1] * m[3] + h[2] * m[6], h[0] * m[1] + h[1] * m[4] + h[2] * m[7],
          h[0] * m[2] + h[1] * m[5] + h[2] * m[8]};
}
inline RealIndex real_index_image(const SymmetryOperator& op, const MillerIndex& h) {
  const std::array<float, 9>& m = op.rotation;
  const float fh = static_cast<float>(h[0]), fk = static_cast<float>(h[1]), fl = static_cast<float>(h[2]);
  return {fh * m[0] + fk * m[3] + fl * m[6], fh * m[1] + fk * m[4] + fl * m[7], fh * m[2] + fk * m[5] + fl * m[8]};
}

// How a real image becomes an index. Each program keeps the rule it has always used, since the
// rule decides which reflections a non-whole operator counts as equivalent.
enum class ImageRounding {
  // NINT: nearest, halves away from zero (data preparation, the substructure search's
  // multiplicities and twin partners, the phasing).
  Nearest,
  // INT(1.001 x): truncation after a scaling by 1.001, so that a product that should be a
  // whole number but came out just below it is not truncated one below (the substructure
  // program's normalisation and its Fourier coefficient list).
  TruncateScaled,
  // INT(1.0001 x): the same with a ten times finer scaling (the substructure program's
  // Fourier grid extent).
  TruncateFinelyScaled,
};

// INT of a scaled image: the plain conversion for the magnitudes indices have, the saturating
// one beyond them (the same value, taken quickly on the hot paths).
inline std::int32_t truncate_image(float x) {
  return std::fabs(x) < 1.0e9f ? static_cast<std::int32_t>(x) : int_trunc(x);
}

inline std::int32_t round_image_component(float x, ImageRounding rule) {
  switch (rule) {
    case ImageRounding::Nearest: return nint(x);
    case ImageRounding::TruncateScaled: return truncate_image(1.001f * x);
    case ImageRounding::TruncateFinelyScaled: return truncate_image(1.0001f * x);
  }
  return nint(x);
}

inline MillerIndex round_image(const RealIndex& x, ImageRounding rule) {
  return {round_image_component(x[0], rule), round_image_component(x[1], rule), round_image_component(x[2], rule)};
}

// The images of indices under a list of operators (identity first), formed once for a pass over
// the reflections. Whole-number rotations give exact integer images; other rotations give the
// single-precision image, which a rule turns into an index.
class IndexImages {
 public:
  IndexImages() = default;
  explicit IndexImages(std::span<const SymmetryOperator> operators);

  std::size_t size() const { return operators_.size(); }
  // Every rotation element is a whole number of magnitude at most kLargestWholeRotationElement.
  bool whole() const { return whole_; }
  std::span<const SymmetryOperator> operators() const { return operators_; }
  // The rotations as integers (rounded when not whole) with the translations.
  std::span<const IndexRotation> rotations() const { return rotations_; }

  // h R of operator op, exact (whole-number rotations only).
  MillerIndex image(std::size_t op, const MillerIndex& h) const { return index_image(rotations_[op], h); }

  // h R of operator op as an index: exact from whole-number rotations, else the
  // single-precision image turned into an index by the rule.
  MillerIndex image(std::size_t op, const MillerIndex& h, ImageRounding rule) const {
    if (whole_) return image(op, h);
    return round_image(real_index_image(operators_[op], h), rule);
  }

  // h R of operator op in single precision: the exact image as reals for whole-number
  // rotations, else the single-precision products.
  RealIndex real_image(std::size_t op, const MillerIndex& h) const {
    if (whole_) {
      const MillerIndex m = image(op, h);
      return {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2])};
    }
    return real_index_image(operators_[op], h);
  }

  // h.t of operator op, in turns.
  float phase_shift(std::size_t op, const MillerIndex& h) const { return torqa::phase_shift(rotations_[op], h); }

 private:
  std::vector<SymmetryOperator> operators_;
  std::vector<IndexRotation> rotations_;
  bool whole_ = false;
};

}  // namespace torqa
