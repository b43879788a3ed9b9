// Angle units - the degree factor the programs convert angles and phases with, in single precision.
#pragma once

namespace torqa {

// Radians per degree and degrees per radian, as the programs have always written them (five
// and six significant figures): their results are made with these values, not with pi to
// full precision.
inline constexpr float kRadiansPerDegree = 0.0174533f;
inline constexpr float kDegreesPerRadian = 57.2958f;

}  // namespace torqa
