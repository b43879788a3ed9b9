// Rounding to the nearest integer: halves away from zero at every magnitude, the values next to
// a half, and saturation at the ends of the 32-bit range.
#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace torqa {
namespace {

TEST(Nint, HalvesNeighboursOfHalvesAndTheEndsOfTheRange) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    double x;
    std::int32_t n;
  } cases[] = {
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {-2.5, -3},
      {0.49999999999999994, 0},  // the largest double below a half
      {-0.49999999999999994, 0},
      {4503599627370495.5, kMax},
      {2147483646.4999998, 2147483646},
      {2147483646.5, kMax},
      {2147483647.0, kMax},
      {-2147483646.5, -2147483647},
      {-2147483647.0, -2147483647},
      {-2147483647.5, kMin},
      {-1e300, kMin},
      {HUGE_VAL, kMax},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(nint(c.x), c.n) << c.x;
  // Single-precision halves round the same way.
  EXPECT_EQ(nint(8388607.5f), 8388608);
  EXPECT_EQ(nint(-8388607.5f), -8388608);
  EXPECT_EQ(nint(0.49999997f), 0);
}

}  // namespace
}  // namespace torqa
