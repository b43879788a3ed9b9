// Numeric conversions - truncation and rounding of user numbers to 32-bit integers.
#pragma once
#include <cstdint>

namespace torqa {

// INT: truncation toward zero, saturated to the 32-bit range; NaN gives 0.
std::int32_t int_trunc_general(double x);
inline std::int32_t int_trunc(double x) {
  // Within the 32-bit range the conversion truncates exactly; far values and NaN saturate.
  if (x > -2147483648.0 && x < 2147483648.0) return static_cast<std::int32_t>(x);
  return int_trunc_general(x);
}

// NINT: rounding to the nearest integer with halves away from zero, saturated; NaN gives 0.
std::int32_t nint_general(double x);
inline std::int32_t nint(double x) {
  // Within the 32-bit range the truncated value and the remaining fraction are both exact,
  // so the fraction alone decides the rounding; everything else (far values, NaN) saturates.
  if (x > -2147483647.0 && x < 2147483647.0) {
    const auto truncated = static_cast<std::int32_t>(x);
    const double fraction = x - static_cast<double>(truncated);
    if (fraction >= 0.5) return truncated + 1;
    if (fraction <= -0.5) return truncated - 1;
    return truncated;
  }
  return nint_general(x);
}

// Float versions keep single-precision arithmetic exact where the value is already a float.
inline std::int32_t int_trunc(float x) { return int_trunc(static_cast<double>(x)); }
inline std::int32_t nint(float x) { return nint(static_cast<double>(x)); }

}  // namespace torqa
