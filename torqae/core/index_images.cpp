// Index images - the table's operators formed once, whole-number images through common's index functions.
#include "torqae/core/index_images.hpp"

#include "common/numeric.hpp"

namespace torqae {

namespace {

// Rotation elements up to which the integer images of indices within -1999..1999 stay exact.
constexpr float kLargestWholeRotationElement = 4.0f;

}  // namespace

IndexImages index_images(const CellSymmetryTable& table) { return index_images(symmetry_operators(table)); }

IndexImages index_images(std::span<const torqa::SymmetryOperator> operators) {
  IndexImages images;
  images.operators.assign(operators.begin(), operators.end());
  images.whole = torqa::whole_index_rotations(images.operators, kLargestWholeRotationElement, images.rotations);
  if (!images.whole) images.rotations = torqa::index_rotations(images.operators);  // for the translations
  return images;
}

torqa::MillerIndex IndexImages::image(std::size_t op, const torqa::MillerIndex& h) const {
  if (whole) return torqa::index_image(rotations[op], h);
  const torqa::SymmetryOperator& o = operators[op];
  const float fh = static_cast<float>(h[0]), fk = static_cast<float>(h[1]), fl = static_cast<float>(h[2]);
  return {torqa::nint(fh * o.r(0, 0) + fk * o.r(1, 0) + fl * o.r(2, 0)),
          torqa::nint(fh * o.r(0, 1) + fk * o.r(1, 1) + fl * o.r(2, 1)),
          torqa::nint(fh * o.r(0, 2) + fk * o.r(1, 2) + fl * o.r(2, 2))};
}

float IndexImages::phase_shift(std::size_t op, const torqa::MillerIndex& h) const {
  return torqa::phase_shift(rotations[op], h);
}

}  // namespace torqae
