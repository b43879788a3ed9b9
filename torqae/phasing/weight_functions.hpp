// Figure-of-merit functions of the phasing run - acentric and centric weights and the resolution profile look-up.
#pragma once
#include <cmath>
#include <span>

namespace torqae {

// Acentric figure of merit for the argument X >= 0: the smaller of the cubic
// X(0.5658 - 0.1304X + 0.0106X^2) and the rational X/(0.56 + X); the cubic holds at low X,
// the rational one (which tends to 1) above X of about 5.12.
float acentric_weight(float x);

// Centric figure of merit tanh(y/2) = (e^y - 1)/(e^y + 1), with y capped at 12 so that e^y
// stays finite.
float centric_weight(float y);

// The value of a correlation profile at the resolution s2 (1/d^2): the profile holds its
// point scale in word 0 and the values of eleven resolution points in words 1..11; the
// reflection lies between two points and takes their linear interpolation.
float profile_value(std::span<const float> profile, float s2);

// Degrees of an angle brought into 0 <= phase < 360 by adding 720 and reducing.
inline float reduce_degrees(float phase) { return std::fmod(phase + 720.0f, 360.0f); }

}  // namespace torqae
