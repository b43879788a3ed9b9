// Reflection symmetry - the image of an index under an operator, its phase shift, its unique
// form and its class (epsilon, centric, systematically absent).
#include "common/reflection_symmetry.hpp"

#include <cmath>

#include "common/numeric.hpp"

namespace torqa {

SignedIndex unique_index(std::span<const IndexRotation> operators, const MillerIndex& h) {
  SignedIndex best = canonical_index(h);
  for (const IndexRotation& op : operators) {
    const SignedIndex image = canonical_index(index_image(op, h));
    if (index_order_greater(image.index, best.index) ||
        (image.index == best.index && image.sign == 1 && best.sign == -1)) {
      best = image;
    }
  }
  return best;
}

bool phase_shift_is_fractional(float turns, PhaseShiftTest test) {
  if (test == PhaseShiftTest::NearestTwelfth) {
    // Offset by a whole number of turns so that the remainder of a negative shift is positive.
    return (nint(12.0f * turns) + 3000) % 12 != 0;
  }
  const float p = turns + 999.5f;
  return p - std::trunc(p) < 0.4f;
}

ReflectionClass reflection_class(std::span<const IndexRotation> operators, const MillerIndex& h,
                                 bool centrosymmetric, PhaseShiftTest test) {
  ReflectionClass c;
  const MillerIndex mate = {-h[0], -h[1], -h[2]};
  for (size_t j = 1; j < operators.size(); ++j) {
    const MillerIndex image = index_image(operators[j], h);
    const bool same = image == h;
    const bool opposite = image == mate;
    if (opposite && !centrosymmetric) c.centric = true;
    if (same || (opposite && centrosymmetric)) {
      ++c.epsilon;
      if (!c.absent && phase_shift_is_fractional(phase_shift(operators[j], h), test)) c.absent = true;
    }
  }
  return c;
}

}  // namespace torqa
