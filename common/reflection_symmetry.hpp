// Reflection symmetry - the image of an index under an operator, its phase shift, its unique
// form and its class (epsilon, centric, systematically absent).
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "common/operator_list.hpp"

namespace torqa {

// h, k, l.
using MillerIndex = std::array<int, 3>;

// h R: the index as a row vector times the operator's rotation.
inline MillerIndex index_image(const IndexRotation& op, const MillerIndex& h) {
  MillerIndex image;
  op.rotate(h[0], h[1], h[2], image[0], image[1], image[2]);
  return image;
}

// h.t in turns: the phase shift, as a fraction of a cycle, that the operator's translation
// gives the image of h.
inline float phase_shift(const IndexRotation& op, const MillerIndex& h) {
  return op.t[0] * static_cast<float>(h[0]) + op.t[1] * static_cast<float>(h[1]) +
         op.t[2] * static_cast<float>(h[2]);
}

// The order of the unique setting: l first, then k, then h.
inline bool index_order_greater(const MillerIndex& a, const MillerIndex& b) {
  if (a[2] != b[2]) return a[2] > b[2];
  if (a[1] != b[1]) return a[1] > b[1];
  return a[0] > b[0];
}

// An index with the sign that puts it in the half of reciprocal space the programs keep: the
// first non-zero index, taken in the order l, k, h, positive. sign is -1 when h had to be
// negated (h is then the Friedel mate of the result), +1 otherwise.
struct SignedIndex {
  MillerIndex index;
  int sign = 1;
};
inline SignedIndex canonical_index(const MillerIndex& h) {
  const int deciding = h[2] != 0 ? h[2] : (h[1] != 0 ? h[1] : h[0]);
  if (deciding < 0) return {{-h[0], -h[1], -h[2]}, -1};
  return {h, 1};
}

// Whether a canonical image displaces the best so far as the unique representative: it comes
// later in the order, or it is the same index reached as an image rather than a Friedel mate.
inline bool displaces_representative(const SignedIndex& image, const SignedIndex& best) {
  return index_order_greater(image.index, best.index) ||
         (image.index == best.index && image.sign == 1 && best.sign == -1);
}

// The unique representative among start and the images image_of(op) under the operators, with
// their Friedel mates: the largest canonical index, comparing l, then k, then h. sign tells
// whether that index is one of them (+1) or a Friedel mate (-1); where both are, +1.
template <class Operators, class ImageOf>
SignedIndex unique_image(const MillerIndex& start, const Operators& operators, ImageOf image_of) {
  SignedIndex best = canonical_index(start);
  for (const auto& op : operators) {
    const SignedIndex image = canonical_index(image_of(op));
    if (displaces_representative(image, best)) best = image;
  }
  return best;
}

// The unique representative of h among its symmetry equivalents and their Friedel mates:
// the largest canonical image, comparing l, then k, then h. sign tells whether that index is
// an image of h (+1) or of its Friedel mate (-1); where both are, +1. The operators begin
// with the identity.
SignedIndex unique_index(std::span<const IndexRotation> operators, const MillerIndex& h);

// A phase shift in turns reduced to the nearest whole turn: the remainder in [-0.5, 0.5).
inline float centred_turns(float turns) {
  const float q = turns - std::trunc(turns) + 9.5f;
  return q - std::trunc(q) - 0.5f;
}

// How a phase shift that is not a whole turn is recognised.
enum class PhaseShiftTest {
  // The shift rounded to twelfths of a turn is not a whole turn (the data preparation).
  NearestTwelfth,
  // The shift modulo 1 lies in [0.5, 0.9) (the substructure search); over a whole group this
  // catches every screw axis and glide plane, since some power of the operator falls there.
  HalfTurnWindow,
  // The shift is more than a tenth of a turn from the nearest whole turn (the phasing).
  TenthOfATurn,
};
bool phase_shift_is_fractional(float turns, PhaseShiftTest test);

// What the space group makes of one reflection.
struct ReflectionClass {
  int epsilon = 1;       // operators that leave h unchanged (with the inversion in a
                         // centrosymmetric structure), the identity included
  bool centric = false;  // an operator turns h into -h (non-centrosymmetric structures only)
  bool absent = false;   // an operator that leaves h unchanged gives it a fractional phase shift
  // Of a centric reflection: the phase shift h.t of the operator that turns h into -h, reduced
  // to [-0.5, 0.5) turns (the last such operator; all give the same for a present h). The
  // phase of h is then restricted to half this shift or that plus half a turn.
  float centric_shift = 0.0f;
};

// The phase restriction of a centric reflection in degrees: 180 times its reduced shift (the
// other allowed phase is 180 degrees on).
inline float centric_phase_degrees(const ReflectionClass& c) { return 180.0f * c.centric_shift; }

// The class of h from its images and their phase shifts under operators 1 .. count-1 (operator
// 0 is the identity), given as image(j) and shift(j). With stop_at_absent the count stops at
// the first operator that shows h absent (epsilon and the centric shift are then partial).
template <class ImageOf, class ShiftOf>
ReflectionClass classify_reflection(const MillerIndex& h, std::size_t count, ImageOf image_of, ShiftOf shift_of,
                                    bool centrosymmetric, PhaseShiftTest test, bool stop_at_absent = false) {
  ReflectionClass c;
  const MillerIndex mate = {-h[0], -h[1], -h[2]};
  for (std::size_t j = 1; j < count; ++j) {
    const MillerIndex image = image_of(j);
    const bool same = image == h;
    const bool opposite = image == mate;
    if (!same && !opposite) continue;
    const float shift = shift_of(j);
    if (opposite && !centrosymmetric) {
      c.centric = true;
      c.centric_shift = centred_turns(shift);
    }
    if (same || (opposite && centrosymmetric)) {
      if (!c.absent && phase_shift_is_fractional(shift, test)) {
        c.absent = true;
        if (stop_at_absent) return c;
      }
      ++c.epsilon;
    }
  }
  return c;
}

// The class of h under the operators (identity first). In a centrosymmetric structure an
// operator that turns h into -h counts as one that leaves it unchanged. Lattice centring does
// not enter: that is centring_forbids.
ReflectionClass reflection_class(std::span<const IndexRotation> operators, const MillerIndex& h,
                                 bool centrosymmetric, PhaseShiftTest test);

}  // namespace torqa
