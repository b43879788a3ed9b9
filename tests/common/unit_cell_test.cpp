// Unit cell: the reciprocal metric in both of its forms, the angle checks and the c-axis
// fractionalisation, against values worked by hand.
#include "common/unit_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace torqa {
namespace {

UnitCell cell_of(float a, float b, float c, float alpha, float beta, float gamma) {
  UnitCell cell;
  cell.a = a;
  cell.b = b;
  cell.c = c;
  cell.alpha = alpha;
  cell.beta = beta;
  cell.gamma = gamma;
  return cell;
}

TEST(UnitCell, ReciprocalMetricOfAMonoclinicCell) {
  // beta = 110: a*^2 = 1/(a sin b)^2, b*^2 = 1/b^2, c*^2 = 1/(c sin b)^2 and
  // 2a*c* cos beta* = -2 cos b / (a c sin^2 b); the other cross terms vanish. The degree
  // factor 0.0174533 is a little above pi/180, so the figures agree to about 1e-6 relative.
  const double sb = std::sin(110 * M_PI / 180), cb = std::cos(110 * M_PI / 180);
  for (ReciprocalMetricForm form : {ReciprocalMetricForm::RatioSquared, ReciprocalMetricForm::SquaredOverSquared}) {
    UnitCell cell = cell_of(10, 12, 14, 90, 110, 90);
    ASSERT_TRUE(complete_unit_cell(cell, form));
    const auto& r = cell.reciprocal_metric;
    EXPECT_NEAR(r[0], 1 / (100 * sb * sb), 1e-8);
    EXPECT_NEAR(r[1], 1 / 144.0, 1e-8);
    EXPECT_NEAR(r[2], 1 / (196 * sb * sb), 1e-8);
    EXPECT_NEAR(r[3], 0, 1e-7);
    EXPECT_NEAR(r[4], -2 * cb / (140 * sb * sb), 1e-7);
    EXPECT_NEAR(r[5], 0, 1e-7);
    EXPECT_NEAR(cell.metric[4], 2 * 10 * 14 * cb, 1e-3);
    EXPECT_NEAR(cell.volume, 10 * 12 * 14 * sb, 1e-2);
    EXPECT_NEAR(1 / std::sqrt(inverse_d_squared(cell, 0, 2, 0)), 6.0, 1e-5);
  }
}

TEST(UnitCell, TheTwoFormsAgreeToTheLastBitsOnly) {
  UnitCell ratio = cell_of(49.7f, 57.9f, 74.17f, 81.3f, 97.2f, 103.9f);
  UnitCell squares = ratio;
  ASSERT_TRUE(complete_unit_cell(ratio, ReciprocalMetricForm::RatioSquared));
  ASSERT_TRUE(complete_unit_cell(squares, ReciprocalMetricForm::SquaredOverSquared));
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(ratio.reciprocal_metric[i], squares.reciprocal_metric[i], 4e-7 * std::fabs(ratio.reciprocal_metric[i]));
  }
}

TEST(UnitCell, HexagonalMetricAndOrthogonalisation) {
  UnitCell cell = cell_of(63.4f, 63.4f, 83.8f, 90, 90, 120);
  ASSERT_TRUE(complete_unit_cell(cell));
  EXPECT_NEAR(cell.volume, 63.4 * 63.4 * 83.8 * std::sqrt(3.0) / 2, 1.0);
  // d of (1,0,0) in a hexagonal cell is a sin(gamma).
  EXPECT_NEAR(1 / std::sqrt(inverse_d_squared(cell, 1, 0, 0)), 63.4 * std::sqrt(3.0) / 2, 1e-3);
  // Orthogonalisation followed by fractionalisation is the identity.
  const auto& m = cell.orthogonalisation;
  const auto& f = cell.fractionalisation;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += f[static_cast<size_t>(3 * i + k)] * m[static_cast<size_t>(3 * k + j)];
      EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-5f);
    }
  }
}

TEST(UnitCell, CAxisFractionalisationTakesTheEdgesHome) {
  // With c along Z and b in the YZ plane, b = (0, b sin alpha, b cos alpha) and c = (0, 0, c)
  // must come out as the fractional (0, 1, 0) and (0, 0, 1).
  UnitCell cell = cell_of(30, 40, 50, 100, 95, 85);
  ASSERT_TRUE(complete_unit_cell(cell));
  const auto w = c_axis_fractionalisation(cell);
  const float sa = std::sin(100 * kRadiansPerDegree), ca = std::cos(100 * kRadiansPerDegree);
  const float y = 40 * sa, z = 40 * ca;
  EXPECT_NEAR(w[2] * y, 1.0f, 1e-6f);
  EXPECT_NEAR(w[4] * y + w[5] * z, 0.0f, 1e-6f);
  EXPECT_NEAR(w[5] * 50, 1.0f, 1e-6f);
  UnitCell box = cell_of(10, 20, 25, 90, 90, 90);
  ASSERT_TRUE(complete_unit_cell(box));
  const auto v = c_axis_fractionalisation(box);
  EXPECT_NEAR(v[0], 0.1f, 1e-7f);
  EXPECT_NEAR(v[2], 0.05f, 1e-7f);
  EXPECT_NEAR(v[5], 0.04f, 1e-7f);
  EXPECT_NEAR(v[1], 0.0f, 1e-7f);
}

TEST(UnitCell, PdbScaleMatrixIsTheFractionalisation) {
  // Monoclinic, beta = 110: s13 = -cos b / (a sin b), s33 = 1 / (c sin b).
  UnitCell mono = cell_of(10, 12, 14, 90, 110, 90);
  ASSERT_TRUE(complete_unit_cell(mono));
  const ScaleMatrix m = pdb_scale_matrix(mono);
  const double sb = std::sin(110 * M_PI / 180), cb = std::cos(110 * M_PI / 180);
  EXPECT_NEAR(m.s11, 0.1, 1e-7);
  EXPECT_NEAR(m.s13, -cb / (10 * sb), 1e-6);
  EXPECT_NEAR(m.s22, 1 / 12.0, 1e-7);
  EXPECT_NEAR(m.s33, 1 / (14 * sb), 1e-6);
  // Triclinic: the same matrix as the cell's own fractionalisation, formed another way.
  UnitCell tri = cell_of(31, 37.5f, 44.2f, 61, 117, 103.5f);
  ASSERT_TRUE(complete_unit_cell(tri));
  const ScaleMatrix t = pdb_scale_matrix(tri);
  const auto& f = tri.fractionalisation;
  const float got[6] = {t.s11, t.s12, t.s13, t.s22, t.s23, t.s33};
  const float want[6] = {f[0], f[1], f[2], f[4], f[5], f[8]};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f * std::fabs(want[0])) << i;
}

TEST(UnitCell, ConstantsThatCannotFormACellAreRefused) {
  const struct {
    float a, b, c, alpha, beta, gamma;
  } cases[] = {
      {10, 10, 10, 60, 60, 150},   // the angles do not close
      {10, 10, 10, 100, 100, 170}, // two obtuse angles too wide for the third
      {0, 10, 10, 90, 90, 90},     // no edge
      {10, 10, 10, 90, 180, 90},   // a straight angle
      {10, 10, 20000, 90, 90, 90}, // beyond the longest edge
  };
  for (const auto& c : cases) {
    UnitCell cell = cell_of(c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
    EXPECT_FALSE(complete_unit_cell(cell)) << c.a << " " << c.alpha << " " << c.beta << " " << c.gamma;
    EXPECT_EQ(cell.volume, 0);
    EXPECT_EQ(cell.reciprocal_metric[0], 0);
  }
}

}  // namespace
}  // namespace torqa
