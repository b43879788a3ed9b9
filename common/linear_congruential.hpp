// Linear congruential generators - a state advanced as (multiplier x state + increment) mod modulus.
#pragma once
#include <cstdint>

namespace torqa {

struct LinearCongruentialGenerator {
  std::int32_t modulus;
  std::int32_t multiplier;
  std::int32_t increment;
};

// Advances a state (0 <= state < modulus) and returns the new state. The product stays below
// 2^31 for such states; it is formed in 64 bits so that any state stays defined.
inline std::int32_t advance_generator(std::int32_t& state, const LinearCongruentialGenerator& g) {
  std::int64_t next = (static_cast<std::int64_t>(g.multiplier) * state + g.increment) % g.modulus;
  state = static_cast<std::int32_t>(next);
  return state;
}

}  // namespace torqa
