// Angle units - the degree factor the programs convert angles and phases with, in single precision.
#pragma once

namespace torqa {

// Radians per degree and degrees per radian, as the programs have always written them (five
// and six significant figures): their results are made with these values, not with pi to
// full precision.
inline constexpr float kRadiansPerDegree = 0.0174533f;
inline constexpr float kDegreesPerRadian = 57.2958f;

// Degrees per radian to seven significant figures, as the substructure search and the data
// preparation's alpha have always turned their phases into degrees; a different float from
// kDegreesPerRadian in the last bits, so those phases keep their own value.
inline constexpr float kDegreesPerRadianSevenFigures = 57.29578f;

}  // namespace torqa
