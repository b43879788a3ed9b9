// Normalisation and correlation by resolution - E values from a 21-point profile, CCs at 11 points.
#include "torqae/phasing/normalisation.hpp"

#include <algorithm>
#include <cmath>

#include "torqae/core/reflection_columns.hpp"

namespace torqae {

namespace {
// Eleven points would be too coarse for the E normalisation: these 21 points run from s2 = 0 to
// the largest present s2, spaced s_max / 20 apart.
constexpr int kShellPoints = 21;
constexpr int kCcPoints = 11;
constexpr float kSmallestS = 0.0001f;
constexpr float kVarianceFloor = 0.0001f;
// Each end point of the CC profile adds 0.7 of its inner neighbour's sums, because it receives
// shares from one interval only while the inner points receive from two.
constexpr float kEndPointShare = 0.7f;
}  // namespace

// Works in two passes. The first spreads each present reflection's (a/divisor)^2 and its unit
// weight over the two neighbouring points. The second interpolates the reciprocal mean square back
// to each reflection. Example: s2 = 0.35 s_max gives x = 7.0, j = 7, f = 0, so the whole share
// goes to point 7.
void normalise_shells(std::int64_t n, std::span<const float> a, std::span<const float> presence,
                      std::span<const float> s2, std::span<const float> divisor, std::span<float> e) {
  float s_max = 0.0f;
  for (std::int64_t i = 0; i < n; ++i) {
    if (is_present(presence[static_cast<size_t>(i)])) s_max = std::max(s_max, s2[static_cast<size_t>(i)]);
  }
  // With no present reflection, or all of them at s2 near 0, this floor keeps scale finite (it is
  // then at most 200000).
  if (s_max <= kSmallestS) s_max = kSmallestS;
  const float scale = static_cast<float>(kShellPoints - 1) / s_max;
  float q2[kShellPoints] = {};
  float q0[kShellPoints] = {};
  for (std::int64_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (!is_present(presence[k])) continue;
    const float x = s2[k] * scale;
    // The largest s2 gives x = 20; clamping j to 19 puts it on point 20 with f = 1, so j + 1 never
    // passes the array.
    const int j = std::min(static_cast<int>(x), kShellPoints - 2);
    const float f = x - static_cast<float>(j);
    const float ratio = a[k] / divisor[k];
    const float r = ratio * ratio;
    q2[j] += (1.0f - f) * r;
    q2[j + 1] += f * r;
    q0[j] += 1.0f - f;
    q0[j + 1] += f;
  }
  // The reciprocal mean square at each point; 0 where nothing arrived.
  for (int p = 0; p < kShellPoints; ++p) q2[p] = q0[p] / std::max(q2[p], kVarianceFloor);
  for (std::int64_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (!is_present(presence[k])) {
      e[k] = kMissingValue;
      continue;
    }
    const float x = s2[k] * scale;
    const int j = std::min(static_cast<int>(x), kShellPoints - 2);
    const float f = x - static_cast<float>(j);
    const float g = (1.0f - f) * q2[j] + f * q2[j + 1];
    float t = a[k] * std::sqrt(g) / divisor[k];
    // The floor keeps e at about 0.01 or more, also for a zero amplitude. For example t = 1 gives
    // e ≈ 0.999, and t = 4 gives (1/(2/256))^(1/4) = 128^(1/4) ≈ 3.36.
    t = std::max(t, 0.01f);
    const float t2 = t * t;
    // Large values approach 4 softly.
    e[k] = std::sqrt(std::sqrt(1.0f / (1.0f / (t2 * t2) + 1.0f / 256.0f)));
  }
}

// Accumulates six sums at 11 points and then turns them into per-point CCs and one overall CC.
void correlation_percent(std::int64_t n, std::span<const float> x, std::span<const float> y,
                         std::span<const float> w, std::span<const float> s2, CorrelationProfile& p) {
  p.fill(0.0f);
  // Starting at the floor keeps the scale finite when no entry takes part.
  float s_max = kSmallestS;
  // The minimum tests all three values with one presence call.
  auto takes_part = [&](size_t k) { return is_present(std::min({x[k], y[k], w[k]})); };
  for (std::int64_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (takes_part(k)) s_max = std::max(s_max, s2[k]);
  }
  p[kProfileScale] = static_cast<float>(kCcPoints - 1) / s_max;
  // The six sums are consecutive 11-float blocks inside p. The sxy block later holds the CCs, and
  // sw[0] is p[12], which the overall CC overwrites at the end.
  float* sxy = &p[1];
  float* sw = &p[12];
  float* sx = &p[23];
  float* sy = &p[34];
  float* sxx = &p[45];
  float* syy = &p[56];
  for (std::int64_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (!takes_part(k)) continue;
    const float pos = s2[k] * p[kProfileScale];
    const int j = std::min(static_cast<int>(pos), kCcPoints - 2);
    const float f = pos - static_cast<float>(j);
    const float g = 1.0f - f;
    const float xv = x[k], yv = y[k];
    sxy[j] += g * (xv * yv);
    sw[j] += g;
    sx[j] += g * xv;
    sy[j] += g * yv;
    sxx[j] += g * (xv * xv);
    syy[j] += g * (yv * yv);
    sxy[j + 1] += f * (xv * yv);
    sw[j + 1] += f;
    sx[j + 1] += f * xv;
    sy[j + 1] += f * yv;
    sxx[j + 1] += f * (xv * xv);
    syy[j + 1] += f * (yv * yv);
  }
  // The end points borrow from their neighbours.
  for (float* s : {sxy, sw, sx, sy, sxx, syy}) {
    s[0] += kEndPointShare * s[1];
    s[kCcPoints - 1] += kEndPointShare * s[kCcPoints - 2];
  }
  // The totals are summed after the borrowing, so the overall CC counts each end point's borrowed
  // sums as well.
  float t_xy = 0.0f, t_w = 0.0f, t_x = 0.0f, t_y = 0.0f, t_xx = 0.0f, t_yy = 0.0f;
  for (int j = 0; j < kCcPoints; ++j) {
    t_xy += sxy[j];
    t_w += sw[j];
    t_x += sx[j];
    t_y += sy[j];
    t_xx += sxx[j];
    t_yy += syy[j];
    // A negative covariance is clamped, so an anticorrelated point shows 0. An empty point has
    // zero sums and, through the variance floor, also gives 0.
    const float covariance = std::max(sw[j] * sxy[j] - sx[j] * sy[j], 0.0f);
    const float vx = std::max(sw[j] * sxx[j] - sx[j] * sx[j], kVarianceFloor);
    const float vy = std::max(sw[j] * syy[j] - sy[j] * sy[j], kVarianceFloor);
    // Overwrites sxy[j] only after this iteration has read it. Per-point values are fractions;
    // only the overall value is in percent.
    sxy[j] = covariance / std::sqrt(vx * vy);
  }
  const float vx = std::max(t_w * t_xx - t_x * t_x, kVarianceFloor);
  const float vy = std::max(t_w * t_yy - t_y * t_y, kVarianceFloor);
  // Not clamped, so the overall CC can be negative.
  p[kProfileOverall] = 100.0f * (t_w * t_xy - t_x * t_y) / std::sqrt(vx * vy);
  // The damping of point 0 is applied after the overall value, so it does not affect that value.
  p[kProfileFirstCc] *= kEndPointShare;
}

}  // namespace torqae
