// Figure-of-merit functions of the phasing run - acentric and centric weights and the resolution profile look-up.
#include "torqae/phasing/weight_functions.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace torqae {

float acentric_weight(float x) {
  float cubic = x * (0.5658f - 0.1304f * x + 0.0106f * x * x);
  float rational = x / (0.56f + x);
  return std::min(cubic, rational);
}

float centric_weight(float y) {
  float e = std::exp(std::min(y, 12.0f));
  return (e - 1.0f) / (e + 1.0f);
}

float profile_value(std::span<const float> profile, float s2) {
  float x = s2 * profile[0];
  int j = std::min(torqa::int_trunc(x), 9);
  if (j < 0) j = 0;
  float f = x - static_cast<float>(j);
  return (1.0f - f) * profile[static_cast<size_t>(1 + j)] + f * profile[static_cast<size_t>(2 + j)];
}

}  // namespace torqae
