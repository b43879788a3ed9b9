// File phases - a phase as a reflection file writes it, taken as the angle it is, in 0 to below 360 degrees.
#pragma once
#include <cmath>

namespace torqae {

// Writers give phases in the range they prefer (0 to 360, or -180 to 180 and the like): a phase
// is an angle, so one below 0 is the same angle brought into 0 to below 360. The turn is added
// in double, before the value becomes a float, so that -125.7 gives the very float that 234.3
// gives. A phase of 0 or above, and a value that is no number at all, is taken as it stands.
// The program's own no-phase marks are never taken from a file.
inline float phase_read_from_file(double degrees) {
  if (!(degrees < 0.0) || !std::isfinite(degrees)) return static_cast<float>(degrees);
  double angle = std::fmod(degrees, 360.0);
  if (angle < 0.0) angle += 360.0;
  const float phase = static_cast<float>(angle);
  // A whole number of turns, or an angle a hair below a whole turn that rounds to 360, is 0.
  return phase > 0.0f && phase < 360.0f ? phase : 0.0f;
}

}  // namespace torqae
