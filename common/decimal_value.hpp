// Decimal values - the double nearest to a decimal mantissa times a power of ten, without text.
#pragma once
#include <cstdint>
#include <optional>

namespace torqa {

// mantissa x 10^exponent when both the mantissa (at most 2^53) and the power of ten (10^0 to
// 10^22) are exact doubles: one multiplication or division of exact operands is then the
// correctly rounded value, the same that converting the decimal text gives. Nothing when the
// value cannot be had this way.
inline std::optional<double> exact_decimal(std::uint64_t mantissa, int exponent) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kLargestExactMantissa = std::uint64_t{1} << 53;
  if (mantissa > kLargestExactMantissa || exponent < -22 || exponent > 22) return std::nullopt;
  const double m = static_cast<double>(mantissa);
  return exponent >= 0 ? m * kPowersOfTen[exponent] : m / kPowersOfTen[-exponent];
}

}  // namespace torqa
