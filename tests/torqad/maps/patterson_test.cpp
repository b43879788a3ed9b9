// Patterson grid: storing layers and the minimum-function look-up.
#include "common/program_error.hpp"
#include "torqad/maps/patterson.hpp"
#include "torqad/core/solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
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
               torqa::ProgramError);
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
  EXPECT_THROW(patterson_minimum_function(g, 1, 0.34f, &u, &u, &u, &out), torqa::ProgramError);
}

// The sum of the k lowest values as the values below 0 summed in their order, then the
// largest of them taken off one by one, or the smallest of the others added one by one: the
// order of the single-precision sums that every evaluation must keep.
float sum_of_lowest_by_selection(std::vector<float> values, float fraction) {
  const std::int32_t n = static_cast<std::int32_t>(values.size());
  const std::int32_t k = std::min<std::int32_t>(n, static_cast<std::int32_t>(static_cast<float>(n) * fraction) + 1);
  float r = 0.0f;
  std::vector<float> negative, other;
  for (float v : values) {
    if (v < 0.0f) {
      r += v;
      negative.push_back(v);
    } else {
      other.push_back(v);
    }
  }
  while (static_cast<std::int32_t>(negative.size()) > k) {
    auto largest = std::max_element(negative.begin(), negative.end());
    r -= *largest;
    negative.erase(largest);
  }
  for (auto summed = static_cast<std::int32_t>(negative.size()); summed < k; ++summed) {
    auto smallest = std::min_element(other.begin(), other.end());
    r += *smallest;
    other.erase(smallest);
  }
  return r;
}

std::uint32_t bits(float v) {
  std::uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// A grid of random values of both signs, the origin the largest.
PattersonGrid random_grid(int nu, int nv, int nw, std::mt19937& random) {
  PattersonGrid g = make_grid(nu, nv, nw, 2.0f * static_cast<float>(nw - 1));
  std::uniform_int_distribution<int> value(-20000, 31999);
  for (auto& v : g.values) v = static_cast<std::int16_t>(value(random));
  g.values[0] = 32000;
  return g;
}

// Sets of up to 64 vectors with values of both signs and ties (a coarse grid repeats values):
// the minimum function sums exactly as the selection does, bit for bit.
TEST(PattersonStore, MinimumFunctionSumsInTheOrderOfTheSelection) {
  std::mt19937 random(7);
  PattersonGrid g = random_grid(6, 5, 4, random);
  std::uniform_real_distribution<float> component(-1.5f, 1.5f);
  for (std::int32_t n : {1, 2, 3, 12, 21, 64}) {
    for (float fraction : {0.0f, 0.1f, 0.34f, 0.6f, 0.99f, 2.0f}) {
      for (int set = 0; set < 20; ++set) {
        std::vector<float> u(static_cast<size_t>(n)), v(u), w(u), out(u), values(u);
        for (std::int32_t i = 0; i < n; ++i) {
          const size_t ui = static_cast<size_t>(i);
          u[ui] = component(random);
          v[ui] = component(random);
          w[ui] = component(random);
          values[ui] = look_up(g, u[ui], v[ui], w[ui]);
        }
        const float r = patterson_minimum_function(g, n, fraction, u.data(), v.data(), w.data(), out.data());
        EXPECT_EQ(bits(r), bits(sum_of_lowest_by_selection(values, fraction)))
            << "n " << n << " fraction " << fraction << " set " << set;
      }
    }
  }
}

// Every point of a minimum-function layer holds, bit for bit, the minimum function of its
// vectors to the seeds, stored downwards below the seed set as the map side stores them.
TEST(PattersonStore, MinimumFunctionLayerEqualsThePointByPointValues) {
  std::mt19937 random(11);
  PattersonGrid g = random_grid(16, 12, 9, random);
  std::uniform_real_distribution<float> coordinate(99.5f, 100.5f);
  struct Case {
    std::int32_t seeds, nx, ny;
    float fraction;
  };
  // Rows narrower than, as wide as and wider than the block of points formed side by side.
  const Case cases[] = {{1, 8, 4, 0.34f}, {2, 32, 3, 0.34f}, {12, 40, 6, 0.34f}, {21, 16, 5, 0.6f},
                        {40, 70, 2, 0.1f}, {5, 8, 8, 1.5f}};
  for (const Case& c : cases) {
    const size_t n = static_cast<size_t>(c.seeds);
    std::vector<float> x(n), y(n), z(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = coordinate(random);
      y[i] = coordinate(random);
      z[i] = coordinate(random);
    }
    // Coordinates on grid points and at half a layer: differences of whole and half cells.
    x[0] = 99.75f;
    y[0] = 100.0f;
    z[0] = 99.8f;
    const float dx = 1.0f / static_cast<float>(c.nx), dy = 1.0f / static_cast<float>(c.ny);
    MinimumFunctionMap map =
        prepare_minimum_function_map(g, c.seeds, c.fraction, x.data(), y.data(), z.data(), c.nx, c.ny, dx, dy);
    std::vector<float> layer(static_cast<size_t>(2 * c.nx * c.ny), -1.0f);
    std::vector<float> u(n), v(n), w(n), out(n);
    for (float zx : {0.0f, 0.3f, 0.8f, -0.0625f, 0.5f}) {
      minimum_function_layer(g, map, zx, layer.data());
      for (std::int32_t q = 0; q < c.ny; ++q) {
        for (std::int32_t p = 0; p < c.nx; ++p) {
          const float xx = static_cast<float>(p) * dx, yx = static_cast<float>(q) * dy;
          for (size_t i = 0; i < n; ++i) {
            const float d[3] = {x[i] - xx, y[i] - yx, z[i] - zx};
            u[n - 1 - i] = d[0] - 0.5f - std::trunc(d[0]);
            v[n - 1 - i] = d[1] - 0.5f - std::trunc(d[1]);
            w[n - 1 - i] = d[2] - 0.5f - std::trunc(d[2]);
          }
          const float expected =
              patterson_minimum_function(g, c.seeds, c.fraction, u.data(), v.data(), w.data(), out.data());
          const size_t at = 2 * static_cast<size_t>(p + c.nx * q);
          ASSERT_EQ(bits(layer[at]), bits(expected))
              << c.seeds << " seeds, z " << zx << ", point " << p << " " << q;
          ASSERT_EQ(layer[at + 1], 0.0f);
        }
      }
    }
  }
}

TEST(PattersonStore, MinimumFunctionMapWithoutAStoredMapIsFatal) {
  PattersonGrid g;
  float x = 99.5f;
  EXPECT_THROW(prepare_minimum_function_map(g, 1, 0.34f, &x, &x, &x, 4, 4, 0.25f, 0.25f), torqa::ProgramError);
}

}  // namespace
}  // namespace torqad
