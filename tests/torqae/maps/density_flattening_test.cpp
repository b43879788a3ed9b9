// Density flattening and flipping: the worked values of the molecule, solvent and crossover,
// and the truncation at the threshold.
#include "torqae/maps/density_flattening.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "torqae/maps/map_pass_fixture.hpp"

namespace torqae {
namespace {

TEST(DensityFlattening, NewDensityOfMoleculeSolventAndCrossover) {
  struct Case {
    float p, y, v, g;
    float expected;
  };
  const Case cases[] = {
      {1.0f, -2.0f, 1.5f, 1.1f, 6.6666667e-9f},  // negative density in the molecule vanishes
      {0.0f, 0.8f, 1.5f, 1.1f, -0.88f},          // solvent flipped and scaled
      {0.5f, 2.0f, 1.5f, 1.1f, -0.3f},           // crossover: 0.8 - 1.1
      {1.0f, 3.0f, 0.0f, 1.1f, 3.0f},            // v = 0: no low-density reduction
      {1.0f, -1.0f, 0.0f, 1.1f, 1.0e-4f},        // ... but negative density still clipped
      {0.0f, 0.8f, 1.5f, 0.0f, 0.0f},            // g = 0: flattening without flipping
  };
  for (const Case& c : cases)
    EXPECT_NEAR(flattened_density(c.p, c.y, c.v, c.g), c.expected, 1e-6f * std::max(1.0f, std::fabs(c.expected)) + 1e-15f)
        << c.p << " " << c.y;
  EXPECT_NEAR(flattened_density(1.0f, -2.0f, 1.5f, 1.1f), 6.6666667e-9f, 1e-13f);
}

TEST(DensityFlattening, FlippingReadsTheScaledMapFromTheHalo) {
  const FourierGrid grid = torqae_test::make_grid(2, 2, 2, 0.0f, 1.0f, 1);
  // Mask values minus 0.5 in the slab, scaled densities in the halo's slab layers (entry 5 on).
  std::vector<float> slab = {0.5f, 0, -0.5f, 0, 0.0f, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0.5f, 0, -0.5f, 0};
  std::vector<float> halo(1 + 16, 99.0f);
  const float y[8] = {-2.0f, 0.8f, 2.0f, 3.0f, 1.0f, 0.0f, 1.5f, -1.0f};
  for (int n = 0; n < 8; ++n) halo[static_cast<size_t>(5 + n)] = y[n];
  flatten_and_flip(slab.data(), halo.data(), grid, 1.5f, 1.1f);
  const float p[8] = {1, 0, 0.5f, 1, 0, 1, 1, 0};
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(slab[static_cast<size_t>(2 * n)], flattened_density(p[n], y[n], 1.5f, 1.1f)) << n;
    EXPECT_EQ(slab[static_cast<size_t>(2 * n + 1)], 0.0f);
  }
}

TEST(DensityFlattening, FourPointStepsGiveThePointValuesAndKeepTheImaginaryParts) {
  // Seven points (four together, three alone), densities at and around the floor, NaN, and
  // switch values that remove the reduction (v = 0) or the flipping (g = 0).
  const FourierGrid grid = torqae_test::make_grid(1, 7, 1, 0.0f, 1.0f, 0);
  const float mask[7] = {0.5f, -0.5f, 0.2f, 0.0f, -0.4999f, 0.5f, -0.1f};
  const float y[7] = {1.0e-4f, -1.0e-4f, 9.9e-5f, NAN, 7.3f, -0.0f, 0.31f};
  for (const auto& [v, g] : {std::pair{1.5f, 1.1f}, std::pair{0.0f, 1.1f}, std::pair{2.0f, 0.0f}}) {
    std::vector<float> slab(14), halo(8);
    for (size_t n = 0; n < 7; ++n) {
      slab[2 * n] = mask[n];
      slab[2 * n + 1] = static_cast<float>(n) + 0.25f;
      halo[n + 1] = y[n];
    }
    flatten_and_flip(slab.data(), halo.data(), grid, v, g);
    for (size_t n = 0; n < 7; ++n) {
      const float expected = flattened_density(mask[n] + 0.5f, y[n], v, g);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(slab[2 * n])) << n;
      } else {
        EXPECT_EQ(slab[2 * n], expected) << n << " v " << v << " g " << g;
      }
      EXPECT_EQ(slab[2 * n + 1], static_cast<float>(n) + 0.25f);
    }
  }
}

TEST(DensityFlattening, TruncationKeepsTheThresholdValue) {
  const FourierGrid grid = torqae_test::make_grid(2, 1, 2, 0.0f, 1.0f, 1);
  std::vector<float> slab = {1.0f, 0, 0.99999994f, 0, 2.0f, 0, -3.0f, 0};
  truncate_map(slab.data(), grid, 1.0f);
  EXPECT_EQ(slab, (std::vector<float>{1.0f, 0, 0.0f, 0, 2.0f, 0, 0.0f, 0}));
}

}  // namespace
}  // namespace torqae
