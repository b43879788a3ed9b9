// Figure-of-merit functions: the switch between the cubic and the rational acentric weight, the centric cap and the profile look-up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "torqae/phasing/weight_functions.hpp"

namespace {

TEST(WeightFunctions, AcentricWeightTakesTheSmallerExpression) {
  struct Case {
    float x, expected;
  };
  // Below X of about 5.12 the cubic is the smaller, above it the rational expression.
  for (Case c : {Case{0.0f, 0.0f}, Case{0.5f, 0.2516f}, Case{8.0f, 0.9346f}, Case{5.0f, 0.894f}}) {
    EXPECT_NEAR(torqae::acentric_weight(c.x), c.expected, 5e-4f) << "X = " << c.x;
  }
}

TEST(WeightFunctions, CentricWeightIsCappedAtTwelve) {
  float capped = (std::exp(12.0f) - 1.0f) / (std::exp(12.0f) + 1.0f);
  EXPECT_EQ(torqae::centric_weight(30.0f), capped);
  EXPECT_EQ(torqae::centric_weight(12.0f), capped);
  EXPECT_NEAR(torqae::centric_weight(1.0f), std::tanh(0.5f), 1e-6f);
  EXPECT_FALSE(std::isnan(torqae::centric_weight(1e30f)));
}

TEST(WeightFunctions, ProfileValueInterpolatesBetweenPoints) {
  std::vector<float> p(67, 0.0f);
  p[0] = 10.0f;  // x = 10 s2
  for (size_t j = 1; j <= 11; ++j) p[j] = 0.1f * static_cast<float>(j - 1);
  EXPECT_NEAR(torqae::profile_value(p, 0.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(torqae::profile_value(p, 0.25f), 0.25f, 1e-6f);
  // The last interval is used up to and beyond the highest point.
  EXPECT_NEAR(torqae::profile_value(p, 1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(torqae::profile_value(p, 1.05f), 1.05f, 1e-5f);
}

TEST(WeightFunctions, PhasesReduceIntoOneTurn) {
  EXPECT_FLOAT_EQ(torqae::reduce_degrees(-90.0f), 270.0f);
  EXPECT_FLOAT_EQ(torqae::reduce_degrees(360.0f), 0.0f);
  EXPECT_FLOAT_EQ(torqae::reduce_degrees(450.0f), 90.0f);
}

}  // namespace
