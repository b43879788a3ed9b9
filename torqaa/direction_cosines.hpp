// Direction-cosine check - the metric of the crystal-fixed axes fitted from the beam
// directions, and the transformation of every cosine triple into a Cartesian unit vector.
#pragma once
#include <ostream>
#include <string>

#include "torqaa/reflection_input.hpp"

namespace torqaa {

// Upper-triangular factor T of the fitted metric G (T^T T = G).
struct CosineTransform {
  float t11 = 1.0f, t12 = 0.0f, t13 = 0.0f, t22 = 1.0f, t23 = 0.0f, t33 = 1.0f;

  BeamDirection apply(const BeamDirection& c) const {
    return {t11 * c.x + t12 * c.y + t13 * c.z, t22 * c.y + t23 * c.z, t33 * c.z};
  }
};

// What the check found, as it is printed.
struct CosineCheckResult {
  CosineTransform transform;
  float mean_error = 0.0f;
  float max_error = 0.0f;
  float max_two_theta = 0.0f;  // degrees
};

// sin^2(theta) of a reflection from its two beams in Cartesian components.
inline float sin_squared_theta(const BeamDirection& u, const BeamDirection& v) {
  return (1.0f + (u.x * v.x + u.y * v.y + u.z * v.z)) / 2.0f;
}

// Fits the metric for which every beam has unit length, transforms the beams of raw in place
// and prints the consistency of the cosines. Ends the run when the beams do not determine
// the metric (file_name names the raw file in that message).
CosineCheckResult check_direction_cosines(RawReflections& raw, const std::string& file_name, std::ostream& out);

}  // namespace torqaa
