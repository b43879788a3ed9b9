// Resolution-shell scaling - calculated amplitudes put onto the observed ones with a scale piecewise linear in 1/d^2.
#include "torqad/plop/shell_scale.hpp"

#include <algorithm>
#include <cmath>

namespace torqad {

namespace {

// The interval of 1/d^2 = s: the upper point k (2..11) and the fraction f of the way from
// point k - 1 to point k; outside the boundaries f extrapolates. Two equal boundaries (very
// few data) put the reflection on the lower point.
inline void interval_of(float s, const std::array<float, 12>& b, int& k, float& f) {
  k = kShellScalePoints;
  for (int m = 2; m <= 10; ++m) {
    if (s < b[static_cast<size_t>(m)]) {
      k = m;
      break;
    }
  }
  const float lower = b[static_cast<size_t>(k - 1)];
  const float span = b[static_cast<size_t>(k)] - lower;
  f = span != 0.0f ? (s - lower) / span : 0.0f;
}

}  // namespace

void shell_scale(std::int32_t n, const ShellScaleColumns& c, const ShellBoundaries& bounds, float* work) {
  std::fill(work, work + kShellScaleWorkWords, 0.0f);
  float* sw = work;
  float* sr = work + kShellScalePoints;
  float* sc = work + 2 * kShellScalePoints;
  float* scc = work + 3 * kShellScalePoints;
  float* src = work + 4 * kShellScalePoints;
  const auto& b = bounds.limits;

  for (std::int32_t i = 1; i <= n; ++i) {
    if (c.participation[i] < 0.0f) continue;
    const float s = 1.0f / (c.resolution[i] * c.resolution[i]);
    const float ratio = c.observed[i] / c.divisor[i];
    const float r = ratio * ratio;
    const float calc = (c.calc_a[i] * c.calc_a[i] + c.calc_b[i] * c.calc_b[i]) / (c.divisor[i] * c.divisor[i]);
    c.scaled[i] = calc;
    int k;
    float f;
    interval_of(s, b, k, f);
    const float weights[2] = {1.0f - f, f};
    for (int side = 0; side < 2; ++side) {
      const size_t p = static_cast<size_t>(k - 2 + side);
      const float w = weights[side];
      sw[p] += w;
      sr[p] += w * r;
      sc[p] += w * calc;
      scc[p] += w * calc * calc;
      src[p] += w * r * calc;
    }
  }

  // The slope of r = K c + b0 at each point; an empty or anticorrelated point gets 0.
  for (size_t p = 0; p < kShellScalePoints; ++p) {
    const float covariance = std::max(sw[p] * src[p] - sr[p] * sc[p], 0.0f);
    const float variance = std::max(sw[p] * scc[p] - sc[p] * sc[p], 1.0e-8f);
    sw[p] = covariance / variance;
  }

  for (std::int32_t i = 1; i <= n; ++i) {
    if (c.participation[i] < 0.0f) continue;
    const float s = 1.0f / (c.resolution[i] * c.resolution[i]);
    int k;
    float f;
    interval_of(s, b, k, f);
    const float scale = (1.0f - f) * sw[k - 2] + f * sw[k - 1];
    c.scaled[i] = c.divisor[i] * std::sqrt(std::max(scale * c.scaled[i], 1.0e-6f));
  }
}

}  // namespace torqad
