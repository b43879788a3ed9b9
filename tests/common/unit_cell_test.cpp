// Unit cell: the reciprocal metric in both of its forms, the angle checks and the c-axis
// fractionalisation, against values worked by hand; 1/d^2 and distances in each summing
// order, bit for bit against the sums the programs wrote out before the cell answered them.
#include "common/unit_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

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
      {10, 10, 10, 90, 30, 120},   // flat: gamma = alpha + beta, D a rounding above 0
      {10, 10, 10, 60, 60, 120},   // flat: the three axes in one plane
      {10, 10, 10, 90, 90, 179.95f}, // D = 7.6e-7: flat in single precision
  };
  for (const auto& c : cases) {
    UnitCell cell = cell_of(c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
    EXPECT_FALSE(complete_unit_cell(cell)) << c.a << " " << c.alpha << " " << c.beta << " " << c.gamma;
    EXPECT_EQ(cell.volume, 0);
    EXPECT_EQ(cell.reciprocal_metric[0], 0);
  }
  // A thin cell that single precision still resolves (D = 3.05e-6) keeps its volume.
  UnitCell thin = cell_of(10, 10, 10, 90, 90, 179.9f);
  ASSERT_TRUE(complete_unit_cell(thin));
  EXPECT_NEAR(thin.volume, 1000 * std::sin(0.1 * M_PI / 180), 0.03);  // cos near -1 in single precision
}

// Cells for the summing-order checks: completed in both reciprocal forms, and one whose metric
// is set directly, as a stored copy of the words can be.
std::vector<UnitCell> cells_for_the_forms() {
  std::vector<UnitCell> cells;
  const float constants[][6] = {
      {49.7f, 57.9f, 74.17f, 81.3f, 97.2f, 103.9f}, {63.4f, 63.4f, 83.8f, 90, 90, 120},
      {10, 12, 14, 90, 110, 90},                     {181.3f, 94.27f, 33.1f, 90, 90, 90},
      {31, 37.5f, 44.2f, 61, 117, 103.5f},
  };
  for (const auto& c : constants) {
    for (ReciprocalMetricForm form : {ReciprocalMetricForm::RatioSquared, ReciprocalMetricForm::SquaredOverSquared}) {
      UnitCell cell = cell_of(c[0], c[1], c[2], c[3], c[4], c[5]);
      EXPECT_TRUE(complete_unit_cell(cell, form));
      cells.push_back(cell);
    }
  }
  UnitCell set = cell_of(40, 50, 60, 90, 90, 90);
  set.metric = {1600.3f, 2500.7f, 3600.1f, -0.173f, 11.9f, 3.3e-5f};
  set.reciprocal_metric = {6.25e-4f, 4.0e-4f, 2.7777e-4f, -1.3e-6f, 7.1e-7f, 2.2e-8f};
  cells.push_back(set);
  return cells;
}

// Whole indices from a fixed pseudo-random walk within +-hmax, with the axes and a few
// large indices of a fine-sampled cell.
std::vector<std::array<float, 3>> indices_for_the_forms() {
  std::vector<std::array<float, 3>> hkl = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 1, -1}, {199, -151, 87}, {-255, 255, -255}};
  std::uint32_t seed = 12345;
  auto next = [&seed](int span) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(2 * span + 1)) - span;
  };
  for (int i = 0; i < 3000; ++i) {
    hkl.push_back({static_cast<float>(next(120)), static_cast<float>(next(120)), static_cast<float>(next(120))});
  }
  return hkl;
}

// Fractional differences: reduced ones, thirds and sixths of special positions, and a few
// beyond half a cell.
std::vector<std::array<float, 3>> differences_for_the_forms() {
  std::vector<std::array<float, 3>> d = {{0.5f, -0.5f, 0.49999997f}, {1.0f / 3, 2.0f / 3, -1.0f / 6}, {0, 0, 0},
                                         {1.75f, -0.9f, 3.1f}};
  std::uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  for (int i = 0; i < 3000; ++i) d.push_back({next(), next(), next()});
  return d;
}

TEST(UnitCellForms, EachSummingOrderIsTheSumTheProgramsWroteOut) {
  int products_and_coefficients_differ = 0;
  for (const UnitCell& cell : cells_for_the_forms()) {
    const auto& m = cell.reciprocal_metric;
    for (const auto& x : indices_for_the_forms()) {
      const float fh = x[0], fk = x[1], fl = x[2];
      // Index products first (the data preparation's shells and neighbours, the phasing).
      const float products = fh * fh * m[0] + fk * fk * m[1] + fl * fl * m[2] + fk * fl * m[3] + fh * fl * m[4] +
                             fh * fk * m[5];
      // Coefficients first (the substructure search's resolution limits and spacings).
      const float coefficients = m[0] * fh * fh + m[1] * fk * fk + m[2] * fl * fl + m[3] * fk * fl +
                                 m[4] * fh * fl + m[5] * fh * fk;
      ASSERT_EQ(inverse_d_squared(cell, fh, fk, fl), products) << fh << " " << fk << " " << fl;
      ASSERT_EQ(inverse_d_squared(m, fh, fk, fl), products);
      ASSERT_EQ(inverse_d_squared_coefficient_first(cell, fh, fk, fl), coefficients) << fh << " " << fk << " " << fl;
      ASSERT_EQ(inverse_d_squared_coefficient_first(m, fh, fk, fl), coefficients);
      if (products != coefficients) ++products_and_coefficients_differ;
    }
    const auto& g = cell.metric;
    for (const auto& d : differences_for_the_forms()) {
      const float dx = d[0], dy = d[1], dz = d[2];
      const float single = g[0] * dx * dx + g[1] * dy * dy + g[2] * dz * dz + g[3] * dy * dz + g[4] * dx * dz +
                           g[5] * dx * dy;
      const double wx = dx, wy = dy, wz = dz;
      const double wide = g[0] * wx * wx + g[1] * wy * wy + g[2] * wz * wz + g[3] * wy * wz + g[4] * wx * wz +
                          g[5] * wx * wy;
      ASSERT_EQ(distance_squared(cell, dx, dy, dz), single) << dx << " " << dy << " " << dz;
      ASSERT_EQ(distance_squared(g, dx, dy, dz), single);
      ASSERT_EQ(distance_squared_double(cell, wx, wy, wz), wide) << dx << " " << dy << " " << dz;
    }
  }
  // The two orders are different functions because they part in the last bit.
  EXPECT_GT(products_and_coefficients_differ, 0);
}

TEST(UnitCellForms, SpacingsAndDistancesOfAnOrthorhombicCell) {
  UnitCell cell = cell_of(40, 50, 60, 90, 90, 90);
  ASSERT_TRUE(complete_unit_cell(cell));
  // d(2,0,0) = 20, d(0,0,3) = 20; (0.5, 0.5, 0) spans half the face diagonal.
  EXPECT_NEAR(1 / std::sqrt(inverse_d_squared(cell, 2, 0, 0)), 20.0, 1e-4);
  EXPECT_NEAR(1 / std::sqrt(inverse_d_squared_coefficient_first(cell, 0, 0, 3)), 20.0, 1e-4);
  EXPECT_NEAR(std::sqrt(distance_squared(cell, 0.5f, 0.5f, 0)), 0.5 * std::sqrt(4100.0), 1e-3);
  EXPECT_NEAR(std::sqrt(distance_squared_double(cell, 0, -0.25, 0.5)), std::sqrt(12.5 * 12.5 + 30.0 * 30.0), 1e-3);
}

// Half the wavelength bounds what can have been measured, within single-precision rounding
// of d (relative 1e-6): at 2 A, 1/d^2 = 1 is exactly lambda/2 and d may lie up to 1e-6 below it.
// 1/d^2 = 1.000001 is d 5e-7 below; 1.000003 is 1.5e-6 below.
TEST(UnitCell, HalfTheWavelengthWithinRounding) {
  const struct {
    float s_squared, wavelength;
    bool measurable;
  } cases[] = {
      {1.0f, 2.0f, true},
      {1.000001f, 2.0f, true},
      {1.000003f, 2.0f, false},
      {0.999f, 2.0f, true},
      {4.0f / (0.9792f * 0.9792f), 0.9792f, true},            // as torqac formed its old bound
      {4.0f / (0.9792f * 0.9792f) * 1.000004f, 0.9792f, false},
      {1e6f, 0.0f, true},                                       // no wavelength: no bound
      {std::nanf(""), 2.0f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(measurable_at_wavelength(c.s_squared, c.wavelength), c.measurable) << c.s_squared << " " << c.wavelength;
  }
}

}  // namespace
}  // namespace torqa
