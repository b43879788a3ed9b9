// Patterson grid: storing layers and the minimum-function look-up.
#include "torqad/maps/patterson.hpp"
#include "torqad/run/solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace torqad {
namespace {

// A grid of nu x nv x nw zeros with chosen values set afterwards.
PattersonGrid make_grid(int nu, int nv, int nw, float z_multiplier) {
  PattersonGrid g;
  float r = z_multiplier;
  const std::int32_t dims[3] = {nu, nv, nw};
  patterson_store(g, 0, kPattersonAllocate, r, 0, nullptr, nullptr, nullptr, nullptr, dims);
  std::vector<std::int32_t> layer(static_cast<size_t>(nu * nv), 0);
  for (int i = 0; i < nw; ++i)
    patterson_store(g, 0, kPattersonAppendLayer, r, 0, nullptr, nullptr, nullptr, nullptr, layer.data());
  return g;
}

void set_value(PattersonGrid& g, int iu, int iv, int iw, int value) {
  g.values[static_cast<size_t>(iu + g.nu * (iv + g.nv * iw))] = static_cast<std::int16_t>(value);
}

float look_up(const PattersonGrid& g, float u, float v, float w) {
  float out = 0;
  return patterson_minimum_function(g, 1, 0.0f, &u, &v, &w, &out);
}

TEST(PattersonStore, AllocateAndAppendLayersInOrder) {
  PattersonGrid g;
  float r = 4.0f;
  const std::int32_t dims[3] = {2, 2, 3};
  patterson_store(g, 0, kPattersonAllocate, r, 0, nullptr, nullptr, nullptr, nullptr, dims);
  EXPECT_FALSE(g.complete());
  for (int layer = 0; layer < 3; ++layer) {
    const std::int32_t values[4] = {layer * 10 + 1, layer * 10 + 2, layer * 10 + 3, layer * 10 + 4};
    patterson_store(g, 0, kPattersonAppendLayer, r, 0, nullptr, nullptr, nullptr, nullptr, values);
  }
  EXPECT_TRUE(g.complete());
  EXPECT_EQ(g.z_multiplier, 4.0f);
  EXPECT_EQ(g.values[0], 1);
  EXPECT_EQ(g.values[11], 24);
  // A fourth layer has no room.
  const std::int32_t more[4] = {};
  EXPECT_THROW(patterson_store(g, 0, kPattersonAppendLayer, r, 0, nullptr, nullptr, nullptr, nullptr, more),
               FatalError);
  patterson_store(g, 0, kPattersonRelease, r, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(g.values.empty());
}

TEST(PattersonStore, LookUpReducesInvertsAndRounds) {
  PattersonGrid g = make_grid(64, 10, 9, 16.0f);  // z from 0 to 1/2 in 8 steps
  set_value(g, 0, 0, 0, 32000);
  set_value(g, 48, 0, 0, 100);     // (0.75, 0, 0)
  // The origin looks up as 999.005, -16000 as -249.75.
  EXPECT_NEAR(look_up(g, 0, 0, 0), 999.005f, 0.001f);
  // w' = 0.75 > 1/2: only z up to 1/2 is stored, so (0.25, 0.1, 0.75) looks up its inverse
  // (0.75, 0.9, 0.25).
  set_value(g, 48, 9, 4, -16000);
  EXPECT_NEAR(look_up(g, 0.25f, 0.1f, 0.75f), -249.75f, 0.01f);
  // A negative component is brought into [0, 1): -0.25 is 0.75.
  const float expected = (100 * 0.00098772f) * (100 * 0.00098772f);
  EXPECT_FLOAT_EQ(look_up(g, -0.25f, 0, 0), expected);
  // u' = 0.999 rounds to 64, which wraps to 0.
  EXPECT_NEAR(look_up(g, 0.999f, 0, 0), 999.005f, 0.001f);
  EXPECT_EQ(look_up(g, 0.5f, 0.5f, 0.5f), 0.0f);
  // Components far outside the cell (a long random search direction) look up their image in it;
  // ones that are not finite look up the origin.
  const struct {
    float u, expected;
  } far[] = {{-10000.25f, expected}, {-99.25f, expected}, {2500000.75f, expected}, {-3.0e9f, 999.005f},
             {std::numeric_limits<float>::infinity(), 999.005f}, {std::nanf(""), 999.005f}};
  for (const auto& f : far) EXPECT_NEAR(look_up(g, f.u, 0, 0), f.expected, 0.001f) << f.u;
}

TEST(PattersonStore, SumOfTheLowestValues) {
  // A 1 x 5 x 1 grid holding chosen values at v = 0, 0.2, 0.4, 0.6, 0.8.
  PattersonGrid g = make_grid(1, 5, 1, 0.0f);
  auto stored = [](float value) {  // the 16-bit value whose look-up is value
    const float p = std::sqrt(std::fabs(value)) / 0.00098772f;
    return static_cast<int>(std::lround(value < 0 ? -p : p));
  };
  struct Case {
    std::vector<float> values;
    float fraction;
    float expected;
  };
  const Case cases[] = {
      {{-5, -3, 0, -1}, 0.34f, -8},     // k = INT(1.36) + 1 = 2: more negatives than k
      {{-5, -3, 0, -1}, 0.5f, -9},      // k = 3: exactly the negatives
      {{4, 1, 9, 2, 16}, 0.34f, 3},     // k = 2: all positive, the two smallest
      {{-4, 1, 9, 2}, 0.5f, -1},        // k = 3: one negative and the two smallest others
      {{7}, 0.34f, 7},                  // N = 1: the value itself
      {{-4, -1, 9, 2}, 1.0f, 6},        // k beyond N: all values
      {{-4, -1, 9, 2}, 3.0e9f, 6},      // a fraction of any size sums all values
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.values.size());
    std::vector<float> u(static_cast<size_t>(n), 0), v(static_cast<size_t>(n)), w(static_cast<size_t>(n), 0), out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      set_value(g, 0, i, 0, stored(c.values[static_cast<size_t>(i)]));
      v[static_cast<size_t>(i)] = 0.2f * static_cast<float>(i);
    }
    float r = 12345;
    patterson_store(g, n, kPattersonLookUp, r, c.fraction, u.data(), v.data(), w.data(), out.data(), nullptr);
    EXPECT_NEAR(r, c.expected, 0.02f) << "fraction " << c.fraction;
  }
  // N = 10 with 0.34 sums the 4 lowest.
  std::vector<float> u(10, 0), v(10, 0), w(10, 0), out(10);
  set_value(g, 0, 0, 0, stored(1.0f));
  float r = 0;
  patterson_store(g, 10, kPattersonLookUp, r, 0.34f, u.data(), v.data(), w.data(), out.data(), nullptr);
  EXPECT_NEAR(r, 4.0f, 0.01f);
  // No vectors: nothing to sum.
  patterson_store(g, 0, kPattersonLookUp, r, 0.34f, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(r, 0.0f);
}

TEST(PattersonStore, LookUpWithoutAStoredMapIsFatal) {
  PattersonGrid g;
  float u = 0, out = 0;
  EXPECT_THROW(patterson_minimum_function(g, 1, 0.34f, &u, &u, &u, &out), FatalError);
}

}  // namespace
}  // namespace torqad
