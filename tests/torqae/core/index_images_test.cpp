// Tests of the images of reflection indices under the cell and symmetry table's operators.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "torqae/core/index_images.hpp"
#include "support/torqae/header_table.hpp"
#include "torqae/input/header_input.hpp"

namespace torqae {
namespace {

CellSymmetryTable table_of(const std::string& symm_lines) {
  return testing::header_table("1.0 40 50 60 90 90 90", "-1", symm_lines);
}

TEST(TorqaeIndexImages, WholeRotationsGiveExactImagesAndPhaseShifts) {
  // P 31: the threefold screw along c turns h k l into k, -h-k, l (as a row vector times R).
  const IndexImages images = index_images(table_of("SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\n"));
  ASSERT_EQ(images.size(), 3u);
  EXPECT_TRUE(images.whole);
  const torqa::MillerIndex h = {3, -7, 5};
  EXPECT_EQ(images.image(0, h), h);
  EXPECT_EQ(images.image(1, h), (torqa::MillerIndex{-7, 4, 5}));
  EXPECT_EQ(images.image(2, h), (torqa::MillerIndex{4, 3, 5}));
  EXPECT_FLOAT_EQ(images.phase_shift(1, h), 5.0f / 3.0f);
  EXPECT_FLOAT_EQ(images.phase_shift(0, h), 0.0f);
}

TEST(TorqaeIndexImages, FractionalCoefficientsAreRoundedProducts) {
  // 2X, 1/2Y, Z has determinant 1 and is accepted; its images are the single-precision
  // products rounded half away from zero.
  const IndexImages images = index_images(table_of("SYMM 2X, 1/2Y, Z\n"));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_FALSE(images.whole);
  struct Case {
    torqa::MillerIndex h, image;
  };
  for (const Case& c : {Case{{1, 1, 1}, {2, 1, 1}}, Case{{1, -1, 0}, {2, -1, 0}}, Case{{-3, 3, 2}, {-6, 2, 2}},
                        Case{{0, 4, -1}, {0, 2, -1}}}) {
    EXPECT_EQ(images.image(1, c.h), c.image) << c.h[0] << " " << c.h[1] << " " << c.h[2];
  }
  EXPECT_EQ(images.image(0, {1, 1, 1}), (torqa::MillerIndex{1, 1, 1}));
}

}  // namespace
}  // namespace torqae
