// Random generators - the solver's three linear congruential generators kept in the run state.
#pragma once
#include "common/linear_congruential.hpp"
#include "torqad/core/solver_data.hpp"

#include <bit>
#include <cstdint>

namespace torqad {

using torqa::LinearCongruentialGenerator;
using torqa::advance_generator;

// The generators whose states are seed1, seed2 and seed3 of the RunState.
constexpr LinearCongruentialGenerator kGenerator1{139968, 3877, 29573};
constexpr LinearCongruentialGenerator kGenerator2{214326, 3613, 45289};
constexpr LinearCongruentialGenerator kGenerator3{714025, 1366, 150889};

// The reciprocal of the third generator's modulus as the weeding of a try multiplies by it:
// 1/714025 written to seven digits. It lies two units in the last place below the float
// nearest to 1/714025, and which atoms a try drops depends on every bit of it, so it is kept
// exactly as written rather than computed.
constexpr float kGenerator3WrittenReciprocal = 1.400511e-06f;
static_assert(std::bit_cast<std::uint32_t>(kGenerator3WrittenReciprocal) == 0x35bbf931u,
              "the weeding factor must keep its written value");

// Advances a state and draws the fraction new state / modulus in [0, 1), single precision
// (the state times the single-precision reciprocal of the modulus).
inline float draw_fraction(std::int32_t& state, const LinearCongruentialGenerator& g) {
  advance_generator(state, g);
  return static_cast<float>(state) * (1.0f / static_cast<float>(g.modulus));
}

inline float draw_generator1(RunState& run) { return draw_fraction(run.seed1, kGenerator1); }
inline float draw_generator2(RunState& run) { return draw_fraction(run.seed2, kGenerator2); }
inline float draw_generator3(RunState& run) { return draw_fraction(run.seed3, kGenerator3); }

// Seeds the generators after the data input: seed3 keeps the SEED value, or takes the clock
// seed in seed1 when it is 0; seed1 becomes seed3 mod 139968 and seed2 starts at 0. A run
// with SEED thus repeats its random sequence; a run without one starts from the time of day.
inline void seed_random_generators(RunState& run) {
  if (run.seed3 == 0) run.seed3 = run.seed1;
  run.seed1 = run.seed3 % kGenerator1.modulus;
  run.seed2 = 0;
}

}  // namespace torqad
