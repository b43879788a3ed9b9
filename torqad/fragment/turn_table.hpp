// Turn table - sines and cosines of phases in ten-thousandths of a turn, looked up in the sine table.
#pragma once
#include <cmath>
#include <cstdint>

namespace torqad {

// Phase steps of the table in one turn.
constexpr std::int32_t kTurnSteps = 10000;
// Offset of the cosine in the table: cos 2 pi p = sin 2 pi (p + 1/4).
constexpr std::int32_t kQuarterTurn = 2500;

// The phase index of a phase of v ten-thousandths of a turn: the nearest integer to v
// (halves away from zero), reduced to 0..9999. A value beyond any sensible phase, or a NaN,
// gives 0, so that no conversion leaves the 32-bit range.
inline std::int32_t turn_index(float v) {
  if (!(std::fabs(v) < 2.0e9f)) return 0;
  // The integer part and the fraction are exact in single precision, so the rounding is too.
  std::int32_t m = static_cast<std::int32_t>(v);
  const float fraction = v - static_cast<float>(m);
  m += (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
  m %= kTurnSteps;
  if (m < 0) m += kTurnSteps;
  return m;
}

// The sine table seen from its first entry: entry m holds sin(2 pi m / 10000), m = 0..12500.
struct TurnTable {
  const float* sine = nullptr;

  float sin(std::int32_t m) const { return sine[m]; }
  float cos(std::int32_t m) const { return sine[m + kQuarterTurn]; }
};

}  // namespace torqad
