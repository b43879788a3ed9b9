// Tests of torqae's normalisation by resolution shells and correlation by resolution.
#include <gtest/gtest.h>

#include <vector>

#include "torqae/phasing/normalisation.hpp"

namespace torqae {
namespace {

// Columns laid out like the reflection columns (element 0 unused); the routines get entries 1..n.
std::span<const float> entries(const std::vector<float>& v) { return std::span<const float>(v).subspan(1); }

struct Columns {
  std::vector<float> a, m, s, d, e;
  explicit Columns(size_t n) : a(n + 1, 0.0f), m(n + 1, 0.0f), s(n + 1, 0.0f), d(n + 1, 1.0f), e(n + 1, 123.0f) {}
  void normalise(std::int64_t n) {
    normalise_shells(n, entries(a), entries(m), entries(s), entries(d), std::span<float>(e).subspan(1));
  }
};

TEST(TorqaeNormalisation, SoftLimitValues) {
  // One entry at the largest 1/d^2 sits on point 20 with weight 1: t = A / rms = 1.
  Columns one(1);
  one.a[1] = 2.0f;
  one.s[1] = 0.1f;
  one.normalise(1);
  EXPECT_NEAR(one.e[1], 0.99903f, 5e-6f);
  // One amplitude of 4 among fifteen zeros at the same resolution: t = 4.
  Columns sixteen(16);
  for (int i = 1; i <= 16; ++i) sixteen.s[static_cast<size_t>(i)] = 0.2f;
  sixteen.a[1] = 4.0f;
  sixteen.normalise(16);
  EXPECT_NEAR(sixteen.e[1], 3.3636f, 5e-5f);
  EXPECT_FLOAT_EQ(sixteen.e[2], 0.01f);  // an amplitude of 0 is raised to 0.01
  // The divisor: A = 2, D = 2 gives (A/D)^2 = 1 and t = 1 again.
  Columns divided(1);
  divided.a[1] = 2.0f;
  divided.d[1] = 2.0f;
  divided.s[1] = 0.3f;
  divided.normalise(1);
  EXPECT_NEAR(divided.e[1], 0.99903f, 5e-6f);
}

TEST(TorqaeNormalisation, LargeValuesStayBelowFour) {
  // t = 100: one amplitude 100 among 9999 zeros at one resolution gives t = 100.
  Columns c(10000);
  for (size_t i = 1; i <= 10000; ++i) c.s[i] = 0.05f;
  c.a[1] = 100.0f;
  c.normalise(10000);
  EXPECT_NEAR(c.e[1], 3.999997f, 2e-6f);
  EXPECT_LT(c.e[1], 4.0f);
}

TEST(TorqaeNormalisation, InterpolationBetweenPoints) {
  // Entries at points 0, 10 and 20 (S = 0, 0.05, 0.1) with amplitudes 1, 2 and 4: each sits on
  // its own point, so each normalises to t = 1.
  Columns c(3);
  c.a = {0, 1.0f, 2.0f, 4.0f};
  c.s = {0, 0.0f, 0.05f, 0.1f};
  c.normalise(3);
  for (size_t i = 1; i <= 3; ++i) EXPECT_NEAR(c.e[i], 0.99903f, 5e-6f) << i;
  // An entry halfway between point 10 and 11 shares its weight: alone there it still gives t = 1.
  Columns half(2);
  half.a = {0, 3.0f, 1.0f};
  half.s = {0, 0.1f, 0.0525f};  // x = 10.5
  half.normalise(2);
  EXPECT_NEAR(half.e[2], 0.99903f, 5e-6f);
}

TEST(TorqaeNormalisation, MissingEntries) {
  Columns c(3);
  c.a = {0, 5.0f, 1000.0f, 5.0f};
  c.s = {0, 0.1f, 0.1f, 0.1f};
  c.m = {0, 0.0f, -99.0f, -98.0f};  // -98 still takes part
  c.normalise(3);
  EXPECT_EQ(c.e[2], -99.0f);
  EXPECT_NEAR(c.e[1], 0.99903f, 5e-6f);  // the missing 1000 does not enter the profile
  Columns none(2);
  none.m = {0, -99.0f, -999.0f};
  none.normalise(2);
  EXPECT_EQ(none.e[1], -99.0f);
  EXPECT_EQ(none.e[2], -99.0f);
  Columns empty(1);
  empty.normalise(0);
  EXPECT_EQ(empty.e[1], 123.0f);  // n = 0 touches nothing
}

struct Pairs {
  std::vector<float> x, y, w, s;
  explicit Pairs(size_t n) : x(n + 1, 0.0f), y(n + 1, 0.0f), w(n + 1, 0.0f), s(n + 1, 0.0f) {}
};

Pairs spread(size_t n, float sign) {
  Pairs p(n);
  for (size_t i = 1; i <= n; ++i) {
    p.s[i] = 0.2f * static_cast<float>(i - 1) / static_cast<float>(n - 1);
    p.x[i] = static_cast<float>(i % 7) + 1.0f;
    p.y[i] = sign * p.x[i];
  }
  return p;
}

TEST(TorqaeCorrelation, IdenticalAndOppositeColumns) {
  Pairs same = spread(400, 1.0f);
  CorrelationProfile profile;
  correlation_percent(400, entries(same.x), entries(same.y), entries(same.w), entries(same.s), profile);
  EXPECT_FLOAT_EQ(profile[0], 10.0f / 0.2f);
  EXPECT_NEAR(profile[1], 0.7f, 1e-4f);
  for (int k = 1; k <= 10; ++k) EXPECT_NEAR(profile[static_cast<size_t>(1 + k)], 1.0f, 1e-4f) << k;
  EXPECT_NEAR(profile[12], 100.0f, 1e-2f);

  Pairs opposite = spread(400, -1.0f);
  correlation_percent(400, entries(opposite.x), entries(opposite.y), entries(opposite.w), entries(opposite.s), profile);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(profile[static_cast<size_t>(1 + k)], 0.0f) << k;
  EXPECT_NEAR(profile[12], -100.0f, 1e-2f);
}

TEST(TorqaeCorrelation, EntriesLeftOutAndNoEntries) {
  Pairs p = spread(400, 1.0f);
  p.x.push_back(1000.0f);
  p.y.push_back(-1000.0f);
  p.w.push_back(-99.0f);  // the third column alone decides this one is left out
  p.s.push_back(0.5f);
  CorrelationProfile profile;
  correlation_percent(401, entries(p.x), entries(p.y), entries(p.w), entries(p.s), profile);
  EXPECT_FLOAT_EQ(profile[0], 50.0f);
  EXPECT_NEAR(profile[12], 100.0f, 1e-2f);

  Pairs none(3);
  none.x = {0, 1, -99.0f, 3};
  none.y = {0, -99.5f, 2, 3};
  none.w = {0, 0, 0, -1000.0f};
  correlation_percent(3, entries(none.x), entries(none.y), entries(none.w), entries(none.s), profile);
  EXPECT_FLOAT_EQ(profile[0], 100000.0f);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(profile[static_cast<size_t>(1 + k)], 0.0f);
  EXPECT_EQ(profile[12], 0.0f);
}

TEST(TorqaeCorrelation, PointWithoutEntriesReportsZero) {
  // All entries at the lowest resolution: only points 0 and 1 receive weight.
  Pairs p(40);
  for (size_t i = 1; i <= 40; ++i) {
    p.s[i] = (i % 2) ? 0.0f : 0.01f;  // points 0 and 10 of a largest S of 0.01
    p.x[i] = static_cast<float>(i % 5);
    p.y[i] = p.x[i];
  }
  CorrelationProfile profile;
  correlation_percent(40, entries(p.x), entries(p.y), entries(p.w), entries(p.s), profile);
  for (int k = 2; k <= 8; ++k) EXPECT_EQ(profile[static_cast<size_t>(1 + k)], 0.0f) << k;
  EXPECT_NEAR(profile[11], 1.0f, 1e-4f);  // point 10 is not reduced
  EXPECT_NEAR(profile[1], 0.7f, 1e-4f);
}

}  // namespace
}  // namespace torqae
