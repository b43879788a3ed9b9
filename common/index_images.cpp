// Index images - the operators and their integer rotations formed once for a list.
#include "common/index_images.hpp"

namespace torqa {

IndexImages::IndexImages(std::span<const SymmetryOperator> operators)
    : operators_(operators.begin(), operators.end()) {
  whole_ = whole_index_rotations(operators, kLargestWholeRotationElement, rotations_);
  // The translations serve the phase shifts either way.
  if (!whole_) rotations_ = index_rotations(operators);
}

}  // namespace torqa
