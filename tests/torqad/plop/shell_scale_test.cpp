// Resolution-shell scaling: the interpolated least-squares scale and its floors.
#include "torqad/plop/shell_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torqad {
namespace {

// Reflections spread over 1/d^2 = 0.01 .. 0.20 with their columns, 1-based.
struct Columns {
  std::vector<float> a, g, p, q, d, y, t;
  // Filled with -1 so that a test can tell which work words the routine wrote.
  std::vector<float> work = std::vector<float>(kShellScaleWorkWords, -1.0f);
  ShellBoundaries bounds;

  explicit Columns(int n) {
    for (auto* v : {&a, &g, &p, &q, &d, &y, &t}) v->assign(static_cast<size_t>(n) + 1, 0.0f);
    // Eleven boundaries in 1/d^2, from limits[1] = 0 to limits[11] = 0.20 in steps of 0.02.
    for (int m = 1; m <= 11; ++m) bounds.limits[static_cast<size_t>(m)] = 0.02f * static_cast<float>(m - 1);
    for (int i = 1; i <= n; ++i) {
      // s runs evenly from 0.01 at i = 1 to 0.20 at i = n, so n must be at least 2 or the division
      // is by zero.
      const float s = 0.01f + 0.19f * static_cast<float>(i - 1) / static_cast<float>(n - 1);
      // Every third d is negative; the sign drops out once 1/d^2 is taken, as the test of
      // boundaries does too.
      d[static_cast<size_t>(i)] = (i % 3 == 0 ? -1.0f : 1.0f) / std::sqrt(s);
      // p is at least 1, so amplitude(i) is never zero and the division by it in the floor test
      // stays finite.
      p[static_cast<size_t>(i)] = 1.0f + static_cast<float>((i * 7) % 11);
      q[static_cast<size_t>(i)] = 0.5f * static_cast<float>((i * 5) % 7);
      // Every fourth reflection has t = sqrt(2), which the floor test sees as a floor of 0.001 *
      // 1.4142135.
      t[static_cast<size_t>(i)] = i % 4 == 0 ? 1.4142135f : 1.0f;
      // -5 marks an output that the routine has not written.
      y[static_cast<size_t>(i)] = -5.0f;
    }
  }
  ShellScaleColumns view() {
    return {a.data(), g.data(), p.data(), q.data(), d.data(), t.data(), y.data()};
  }
  float amplitude(int i) const {
    return std::hypot(p[static_cast<size_t>(i)], q[static_cast<size_t>(i)]);
  }
};

TEST(ShellScale, ProportionalDataGiveTheObservedAmplitudesBack) {
  const int n = 400;
  Columns c(n);
  for (int i = 1; i <= n; ++i) c.a[static_cast<size_t>(i)] = 3.0f * c.amplitude(i);
  // A negative g keeps reflection 5 out of the fit, so its y must stay -5.
  c.g[5] = -1.0f;
  shell_scale(n, c.view(), c.bounds, c.work.data());
  for (int i = 1; i <= n; ++i) {
    if (i == 5) continue;
    EXPECT_NEAR(c.y[static_cast<size_t>(i)], c.a[static_cast<size_t>(i)], 2e-3f * c.a[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(c.y[5], -5.0f);  // not taking part: untouched
  // With a three times the amplitude everywhere, each of the first 11 work words holds 9, the
  // square of that factor.
  for (int m = 0; m < 11; ++m) EXPECT_NEAR(c.work[static_cast<size_t>(m)], 9.0f, 1e-2f) << m;
}

TEST(ShellScale, AnticorrelatedDataAndEmptyPointsFallToTheFloor) {
  const int n = 200;
  Columns c(n);
  // a falls as the amplitude rises, so no shell has a positive fit and every output drops to 0.001
  // * t.
  for (int i = 1; i <= n; ++i) c.a[static_cast<size_t>(i)] = 30.0f / c.amplitude(i);
  shell_scale(n, c.view(), c.bounds, c.work.data());
  for (int i = 1; i <= n; ++i)
    EXPECT_FLOAT_EQ(c.y[static_cast<size_t>(i)], 0.001f * c.t[static_cast<size_t>(i)]) << i;
}

TEST(ShellScale, NoReflectionsClearsTheWorkArea) {
  Columns c(3);
  // Zero reflections on columns built for three: the work area must be all zeros and no output
  // touched.
  shell_scale(0, c.view(), c.bounds, c.work.data());
  for (float w : c.work) EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(c.y[1], -5.0f);
}

TEST(ShellScale, InnerBoundaryBelongsToTheIntervalAbove) {
  // Points 3 and 4 (1/d^2 0.04 and 0.06) get slopes 1 and 4 from reflections on them; a
  // reflection exactly on 0.04 takes the scale of point 3 alone.
  Columns c(4);
  const float s_values[4] = {0.04f, 0.04f, 0.06f, 0.06f};
  for (int i = 1; i <= 4; ++i) {
    c.d[static_cast<size_t>(i)] = 1.0f / std::sqrt(s_values[i - 1]);
    c.t[static_cast<size_t>(i)] = 1.0f;
    c.q[static_cast<size_t>(i)] = 0.0f;
    c.p[static_cast<size_t>(i)] = static_cast<float>(i);
    c.a[static_cast<size_t>(i)] = (i <= 2 ? 1.0f : 2.0f) * static_cast<float>(i);
  }
  // Recompute 1/d^2 exactly as the routine will, so that the reflections sit on the boundaries.
  for (int i = 1; i <= 4; ++i) {
    const float dd = c.d[static_cast<size_t>(i)];
    const float s = 1.0f / (dd * dd);
    // Each boundary is set twice to the same value, since both reflections on it share s.
    c.bounds.limits[i <= 2 ? 3 : 4] = s;
  }
  shell_scale(4, c.view(), c.bounds, c.work.data());
  EXPECT_NEAR(c.y[1], 1.0f, 1e-4f);
  EXPECT_NEAR(c.y[2], 2.0f, 1e-4f);
  EXPECT_NEAR(c.y[3], 6.0f, 1e-3f);
  EXPECT_NEAR(c.y[4], 8.0f, 1e-3f);
}

TEST(ShellScale, EqualBoundariesGiveNoNan) {
  Columns c(50);
  for (int i = 1; i <= 50; ++i) c.a[static_cast<size_t>(i)] = 2.0f * c.amplitude(i);
  // Equal boundaries make every interval zero wide, which must not yield a division by zero in the
  // outputs.
  for (int m = 1; m <= 11; ++m) c.bounds.limits[static_cast<size_t>(m)] = 0.1f;
  shell_scale(50, c.view(), c.bounds, c.work.data());
  for (int i = 1; i <= 50; ++i) EXPECT_TRUE(std::isfinite(c.y[static_cast<size_t>(i)])) << i;
}

}  // namespace
}  // namespace torqad
