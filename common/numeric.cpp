// Numeric conversions - truncation and rounding of user numbers to 32-bit integers.
#include "common/numeric.hpp"

#include <cmath>
#include <limits>

namespace torqa {

namespace {
std::int32_t saturate(double t) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(t)) return 0;
  if (t <= lo) return std::numeric_limits<std::int32_t>::min();
  if (t >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(t);
}
}  // namespace

std::int32_t int_trunc_general(double x) { return saturate(std::trunc(x)); }

std::int32_t nint_general(double x) { return saturate(std::round(x)); }

}  // namespace torqa
