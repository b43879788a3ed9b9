// Reflection symmetry - the image of an index under an operator, its phase shift, its unique
// form and its class (epsilon, centric, systematically absent).
#include "common/reflection_symmetry.hpp"

#include <cmath>

#include "common/numeric.hpp"

namespace torqa {

SignedIndex unique_index(std::span<const IndexRotation> operators, const MillerIndex& h) {
  // A plain loop rather than unique_image: the unique setting of every observation passes
  // here, and the loop over the rotations compiles tighter.
  SignedIndex best = canonical_index(h);
  for (const IndexRotation& op : operators) {
    const SignedIndex image = canonical_index(index_image(op, h));
    if (displaces_representative(image, best)) best = image;
  }
  return best;
}

bool phase_shift_is_fractional(float turns, PhaseShiftTest test) {
  if (test == PhaseShiftTest::NearestTwelfth) {
    // Offset by a whole number of turns so that the remainder of a negative shift is positive.
    return (nint(12.0f * turns) + 3000) % 12 != 0;
  }
  if (test == PhaseShiftTest::TenthOfATurn) return std::fabs(centred_turns(turns)) > 0.1f;
  const float p = turns + 999.5f;
  return p - std::trunc(p) < 0.4f;
}

ReflectionClass reflection_class(std::span<const IndexRotation> operators, const MillerIndex& h,
                                 bool centrosymmetric, PhaseShiftTest test) {
  return classify_reflection(
      h, operators.size(), [&](std::size_t j) { return index_image(operators[j], h); },
      [&](std::size_t j) { return phase_shift(operators[j], h); }, centrosymmetric, test);
}

}  // namespace torqa
