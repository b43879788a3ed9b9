// The images of indices under the operators: exact from whole-number rotations, single
// precision from others, and the phase shift of the translation.
#include "torqad/core/index_images.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace torqad {
namespace {

torqa::SymmetryOperator op(std::array<float, 9> rotation, std::array<float, 3> translation) {
  torqa::SymmetryOperator o;
  o.rotation = rotation;
  o.translation = translation;
  return o;
}

// P61's -Y, X-Y, 1/3+Z turns (2, 1, 3) into (1, -3, 3) (h R with R by rows 0 -1 0 / 1 -1 0 /
// 0 0 1) with a phase shift of one turn; the identity keeps it.
TEST(OperatorIndexImages, WholeRotationsGiveExactImagesAndTheirShifts) {
  const std::vector<torqa::SymmetryOperator> ops = {
      torqa::SymmetryOperator{}, op({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 1.0f / 3.0f})};
  const OperatorIndexImages images(ops);
  ASSERT_TRUE(images.whole());
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images.image(0, {2, 1, 3}), (torqa::MillerIndex{2, 1, 3}));
  EXPECT_EQ(images.image(1, {2, 1, 3}), (torqa::MillerIndex{1, -3, 3}));
  EXPECT_EQ(images.real_image(1, {2, 1, 3}), (std::array<float, 3>{1, -3, 3}));
  EXPECT_NEAR(images.phase_shift(1, {2, 1, 3}), 1.0f, 1e-6f);
  EXPECT_EQ(images.phase_shift(0, {2, 1, 3}), 0.0f);
}

// 2X, 1/2Y, Z: the images are real numbers, and the translations still give the shifts.
TEST(OperatorIndexImages, RotationsThatAreNotWholeGiveRealImages) {
  const std::vector<torqa::SymmetryOperator> ops = {torqa::SymmetryOperator{},
                                                    op({2, 0, 0, 0, 0.5f, 0, 0, 0, 1}, {0.5f, 0, 0})};
  const OperatorIndexImages images(ops);
  EXPECT_FALSE(images.whole());
  EXPECT_EQ(images.real_image(1, {1, 3, -2}), (std::array<float, 3>{2, 1.5f, -2}));
  EXPECT_EQ(images.phase_shift(1, {3, 1, 0}), 1.5f);
}

}  // namespace
}  // namespace torqad
