// Normalisation and correlation by resolution - E values from a 21-point profile, CCs at 11 points.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace torqae {

// The result of correlation_percent: [0] the point scale (10 over the largest 1/d^2),
// [1..11] the CC at points 0 to 10 (point 0 times 0.7), [12] the overall CC in percent,
// [13..22] the weight sums at points 1 to 10, [23..66] working sums.
using CorrelationProfile = std::array<float, 67>;

inline constexpr int kProfileScale = 0;
inline constexpr int kProfileFirstCc = 1;
inline constexpr int kProfileOverall = 12;

// Normalised magnitudes of the amplitudes a, for the first n entries of the columns whose
// presence value is at least -98 (the others get -99): a / d scaled by the reciprocal
// root-mean-square of a / d interpolated over 21 points of 1/d^2, limited softly to 4. The
// sums run in entry order, in single precision.
void normalise_shells(std::int64_t n, std::span<const float> a, std::span<const float> presence,
                      std::span<const float> s2, std::span<const float> divisor, std::span<float> e);

// Correlation of x and y over the first n entries where x, y and w are all present, overall
// (in percent) and at 11 points of 1/d^2.
void correlation_percent(std::int64_t n, std::span<const float> x, std::span<const float> y,
                         std::span<const float> w, std::span<const float> s2, CorrelationProfile& p);

}  // namespace torqae
