// The circle constant and the degree factors: each precision and short form is the very float
// or double the phases were made with, and the short forms stay floats of their own.
#include "common/angle_units.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <numbers>

namespace torqa {
namespace {

// Units in the last place from b to a, for floats of one sign and binade.
std::int64_t units_apart(float a, float b) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(a)) -
         static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(b));
}

TEST(AngleUnits, EachFormIsTheFloatItsPhasesWereMadeWith) {
  // The single-precision 2 pi: the float nearest to 2 pi, whichever digits it was written with.
  EXPECT_EQ(kTwoPiF, 6.2831853f);
  EXPECT_EQ(kTwoPiF, 6.2831855f);
  EXPECT_EQ(kTwoPiF, static_cast<float>(2.0 * std::numbers::pi));
  EXPECT_EQ(kPiD, 3.14159265358979323846);

  // The short forms sit beside the nearest floats, not on them: changing one to the nearest
  // float changes the phases made with it.
  const struct {
    const char* name;
    float value;
    float nearest;
    std::int64_t units;
  } shorts[] = {
      {"pi to seven figures", kPiSevenFigures, std::numbers::pi_v<float>, 1},
      {"2 pi to seven figures", kTwoPiSevenFigures, kTwoPiF, -1},
      {"2 pi to six figures", kTwoPiSixFigures, kTwoPiF, 9},
      {"degrees per radian to six figures", kDegreesPerRadian, kDegreesPerRadianSevenFigures, 5},
      {"radians per degree to six figures", kRadiansPerDegree,
       static_cast<float>(std::numbers::pi / 180.0), 4},
  };
  for (const auto& c : shorts) EXPECT_EQ(units_apart(c.value, c.nearest), c.units) << c.name;
  // The torqae map pass's 2 pi was a double of seven figures taken to single precision.
  EXPECT_EQ(kTwoPiSevenFigures, static_cast<float>(6.283185));
  EXPECT_EQ(kDegreesPerRadianSevenFigures, static_cast<float>(180.0 / std::numbers::pi));
}

}  // namespace
}  // namespace torqa
