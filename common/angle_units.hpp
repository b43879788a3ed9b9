// Angle units - the circle constant and the degree factors the programs turn angles and phases
// with, each in the precision and to the figures its results have always been made with.
#pragma once

#include <numbers>

namespace torqa {

// Pi in double precision.
inline constexpr double kPiD = std::numbers::pi;

// 2 pi in single precision: the float nearest to 2 pi (written 6.2831853 or 6.2831855 before,
// the same float).
inline constexpr float kTwoPiF = 2.0f * std::numbers::pi_v<float>;

// Pi and 2 pi written to fewer figures, as some single-precision phases have always been made:
// each is a float of its own, a few units in the last place from the nearest to pi or 2 pi, so
// those phases keep their own value.
inline constexpr float kPiSevenFigures = 3.141593f;     // one unit in the last place above the float nearest to pi
inline constexpr float kTwoPiSevenFigures = 6.283185f;  // one unit below kTwoPiF
inline constexpr float kTwoPiSixFigures = 6.28319f;     // nine units above kTwoPiF

// Radians per degree and degrees per radian, as the programs have always written them (six
// significant figures): their results are made with these values, not with pi to full precision.
inline constexpr float kRadiansPerDegree = 0.0174533f;
inline constexpr float kDegreesPerRadian = 57.2958f;

// Degrees per radian to seven significant figures, as the substructure search and the data
// preparation's alpha have always turned their phases into degrees; a different float from
// kDegreesPerRadian in the last bits (the float nearest to 180 / pi), so those phases keep
// their own value.
inline constexpr float kDegreesPerRadianSevenFigures = 57.29578f;

}  // namespace torqa
