// Index images: exact images from whole-number rotations, the single-precision image of other
// rotations and the rules that turn it into an index, and the phase shifts.
#include "common/index_images.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "common/numeric.hpp"
#include "support/operator_texts.hpp"

namespace torqa {
namespace {

using torqa_test::operators_of;

SymmetryOperator rotation_of(std::array<float, 9> rotation, std::array<float, 3> translation = {0, 0, 0}) {
  SymmetryOperator o;
  o.rotation = rotation;
  o.translation = translation;
  return o;
}

// Each rule against a value worked by hand and against the expression the programs wrote out
// before the rule had a name: halves, values just below a whole number, negative values, and
// the magnitudes where the scaled truncations move one up.
TEST(IndexImages, RoundingRulesKeepTheProgramsExpressions) {
  const struct {
    float x;
    int nearest, scaled, finely_scaled;
  } cases[] = {
      {0.0f, 0, 0, 0},         {2.5f, 3, 2, 2},         {-2.5f, -3, -2, -2},     {1.5f, 2, 1, 1},
      {-0.5f, -1, 0, 0},       {0.4999f, 0, 0, 0},      {-1.4995f, -1, -1, -1},  {3.0f, 3, 3, 3},
      {-3.0f, -3, -3, -3},     {2.999f, 3, 3, 2},       {-2.999f, -3, -3, -2},   {0.9995f, 1, 1, 0},
      {-0.9995f, -1, -1, 0},   {999.0f, 999, 999, 999}, {-999.0f, -999, -999, -999},
      {1000.0f, 1000, 1001, 1000},                      {9999.0f, 9999, 10008, 10000},
      {-9999.0f, -9999, -10008, -10000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_image_component(c.x, ImageRounding::Nearest), c.nearest) << c.x;
    EXPECT_EQ(round_image_component(c.x, ImageRounding::TruncateScaled), c.scaled) << c.x;
    EXPECT_EQ(round_image_component(c.x, ImageRounding::TruncateFinelyScaled), c.finely_scaled) << c.x;
    EXPECT_EQ(round_image_component(c.x, ImageRounding::Nearest), nint(c.x)) << c.x;
    EXPECT_EQ(round_image_component(c.x, ImageRounding::TruncateScaled), int_trunc(1.001f * c.x)) << c.x;
    EXPECT_EQ(round_image_component(c.x, ImageRounding::TruncateFinelyScaled), int_trunc(1.0001f * c.x)) << c.x;
  }
  EXPECT_EQ(round_image({2.5f, -2.999f, 0.9995f}, ImageRounding::Nearest), (MillerIndex{3, -3, 1}));
  EXPECT_EQ(round_image({2.5f, -2.999f, 0.9995f}, ImageRounding::TruncateFinelyScaled), (MillerIndex{2, -2, 0}));
}

// P61's -Y, X-Y, 1/3+Z turns (2, 1, 3) into (1, -3, 3) (h R with R by rows 0 -1 0 / 1 -1 0 /
// 0 0 1) with a phase shift of one turn; the identity keeps it.
TEST(IndexImages, WholeRotationsGiveExactImagesAndTheirShifts) {
  const IndexImages images(operators_of({"X,Y,Z", "-Y,X-Y,1/3+Z"}));
  ASSERT_TRUE(images.whole());
  ASSERT_EQ(images.size(), 2u);
  const MillerIndex h = {2, 1, 3};
  EXPECT_EQ(images.image(0, h), h);
  EXPECT_EQ(images.image(1, h), (MillerIndex{1, -3, 3}));
  for (const ImageRounding rule : {ImageRounding::Nearest, ImageRounding::TruncateScaled})
    EXPECT_EQ(images.image(1, h, rule), (MillerIndex{1, -3, 3}));
  EXPECT_EQ(images.real_image(1, h), (RealIndex{1, -3, 3}));
  EXPECT_NEAR(images.phase_shift(1, h), 1.0f, 1e-6f);
  EXPECT_EQ(images.phase_shift(0, h), 0.0f);
}

// 2X, 1/2Y, -1/3Z: the images are single-precision products, which each rule turns into an
// index of its own; the translations still give the shifts.
TEST(IndexImages, RotationsThatAreNotWholeGoThroughTheRule) {
  const IndexImages images(std::vector<SymmetryOperator>{
      SymmetryOperator{}, rotation_of({2, 0, 0, 0, 0.5f, 0, 0, 0, -1.0f / 3.0f}, {0.5f, 0, 0})});
  ASSERT_FALSE(images.whole());
  const struct {
    MillerIndex h;
    MillerIndex nearest, scaled;
  } cases[] = {
      // 1/2 of an odd k is a half: nearest goes away from zero, the truncation towards it.
      {{1, 3, -2}, {2, 2, 1}, {2, 1, 0}},
      {{-1, -3, 6}, {-2, -2, -2}, {-2, -1, -2}},
      {{0, 4, 9}, {0, 2, -3}, {0, 2, -3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(images.image(1, c.h, ImageRounding::Nearest), c.nearest) << c.h[1] << " " << c.h[2];
    EXPECT_EQ(images.image(1, c.h, ImageRounding::TruncateScaled), c.scaled) << c.h[1] << " " << c.h[2];
  }
  EXPECT_EQ(images.real_image(1, {1, 3, -3}), (RealIndex{2, 1.5f, 1}));
  EXPECT_EQ(images.phase_shift(1, {3, 1, 0}), 1.5f);
  // An element beyond the whole-number bound is not whole either.
  EXPECT_FALSE(IndexImages(std::vector<SymmetryOperator>{rotation_of({5, 0, 0, 0, 1, 0, 0, 0, 1})}).whole());
}

// The single-precision image sums h r1j + k r2j + l r3j in that order, also for an index that
// is itself real (one transformed by a real matrix).
TEST(IndexImages, RealImageOfARealIndex) {
  const SymmetryOperator op = rotation_of({0, -1, 0, 1, -1, 0, 0, 0, 1});
  EXPECT_EQ(real_index_image(op, RealIndex{2.0f, 0.999f, -3.0f}), (RealIndex{0.999f, -2.0f - 0.999f, -3.0f}));
  EXPECT_EQ(round_image(real_index_image(op, RealIndex{2.0f, 0.999f, -3.0f}), ImageRounding::Nearest),
            (MillerIndex{1, -3, -3}));
}

// The programs that used to take the single-precision image even of whole rotations rounded it
// by a rule that gives the exact image back over their index range: the phasing's indices
// (within +-1999, nearest) and the substructure map's coefficient list (within +-999, INT(1.001 x)).
TEST(IndexImages, RulesGiveTheExactImagesOfWholeRotationsOverTheIndexRange) {
  const IndexImages images(operators_of({"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z", "Y,X,-Z"}));
  ASSERT_TRUE(images.whole());
  for (int h = -1999; h <= 1999; h += 7) {
    for (int k = -1999; k <= 1999; k += 13) {
      const MillerIndex index = {h, k, (h - k) / 3};
      for (std::size_t op = 0; op < images.size(); ++op) {
        const MillerIndex exact = images.image(op, index);
        const RealIndex x = real_index_image(images.operators()[op], index);
        ASSERT_EQ(round_image(x, ImageRounding::Nearest), exact);
        bool within = true;
        for (const int e : exact) within = within && e >= -999 && e <= 999;
        if (within) {
          ASSERT_EQ(round_image(x, ImageRounding::TruncateScaled), exact);
        }
      }
    }
  }
}

}  // namespace
}  // namespace torqa
