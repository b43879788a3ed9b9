// Tests of the spherical-harmonic terms, the normal equations and the absorption fit.
#include "torqaa/absorption_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/program_error.hpp"
#include "torqaa/cholesky.hpp"

namespace torqaa {
namespace {

// Checks the absorption model from its smallest parts up: how many spherical-harmonic terms each
// pair of orders gives, their values at chosen directions, the design row built from two beams,
// and the packed normal equations. The tests rely on one term layout: even orders 2, 4, 6, 8 come
// first, then odd orders 1, 3, 5, 7. Each order l fills 2l+1 slots, with the zonal term first and
// then Re/Im pairs for m = 1..l. constant_ratio_reflections builds the synthetic reflections that
// the fit tests share, and its ratio Fc^2/I is the answer they expect back.
TEST(HarmonicTerms, CountsForEachOrder) {
  struct Case {
    int odd, even, count;
  };
  // Even orders add 5, 9, 13 and 17 terms, so the totals are 5, 14, 27 and 44; odd orders add 3,
  // 7, 11 and 15, giving 3, 10, 21 and 36. An order between two included orders counts as the
  // lower one, orders stop at 8 and 7, and negative orders give zero; for example {3, 6} gives 10
  // + 27 = 37.
  const Case cases[] = {
      {0, 0, 0},   {-3, -1, 0}, {0, 1, 0},   {0, 2, 5},   {0, 3, 5},   {0, 4, 14},  {0, 5, 14},
      {0, 6, 27},  {0, 7, 27},  {0, 8, 44},  {0, 10, 44}, {1, 0, 3},   {2, 0, 3},   {3, 0, 10},
      {4, 0, 10},  {5, 0, 21},  {6, 0, 21},  {7, 0, 36},  {9, 0, 36},  {3, 6, 37},  {7, 8, 80},
  };
  double terms[kMaxHarmonicTerms];
  for (const auto& c : cases) {
    EXPECT_EQ(harmonic_term_count(c.odd, c.even), c.count) << c.odd << " " << c.even;
    EXPECT_EQ(harmonic_terms(c.odd, c.even, 0.6f, 0.0f, 0.8f, terms), c.count) << c.odd << " " << c.even;
  }
}

TEST(HarmonicTerms, OrderTwoAtTheFirstAxis) {
  double terms[kMaxHarmonicTerms];
  ASSERT_EQ(harmonic_terms(0, 2, 1.0f, 0.0f, 0.0f, terms), 5);
  // At x = 1 the order-2 closed forms give 1.5*0 - 0.5, xz = 0, yz = 0, 3(x^2 - y^2) = 3 and 6xy =
  // 0.
  const double expected[] = {-0.5, 0.0, 0.0, 3.0, 0.0};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(terms[j], expected[j]) << j;
}

TEST(HarmonicTerms, OnlyTheZonalTermsSurviveOnTheThirdAxis) {
  double terms[kMaxHarmonicTerms];
  // At z = 1 each zonal term is P_l(1) = 1, and every m > 0 term carries a factor of x or y, so it
  // is exactly zero.
  ASSERT_EQ(harmonic_terms(7, 8, 0.0f, 0.0f, 1.0f, terms), 80);
  int j = 0;
  for (int l : {2, 4, 6, 8, 1, 3, 5, 7}) {
    EXPECT_FLOAT_EQ(static_cast<float>(terms[j]), 1.0f) << "P_" << l << "(1)";
    for (int t = 1; t <= 2 * l; ++t) EXPECT_EQ(terms[j + t], 0.0) << l << " " << t;
    j += 2 * l + 1;
  }
}

TEST(HarmonicTerms, ClosedFormsAtAGeneralDirection) {
  // 0.48^2 + 0.6^2 + 0.64^2 = 0.2304 + 0.36 + 0.4096 = 1.
  const float x = 0.48f, y = -0.6f, z = 0.64f;  // unit length
  double t[kMaxHarmonicTerms];
  // Even order 6 and odd order 3: order 2 first, then 4, 6, then 1, 3.
  ASSERT_EQ(harmonic_terms(3, 6, x, y, z, t), 37);
  const double order2[] = {1.5 * z * z - 0.5, 3 * x * z, 3 * y * z, 3 * (x * x - y * y), 6 * x * y};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(t[j], order2[j], 1e-6) << j;
  // The 5 order-2 terms and 9 order-4 terms come first, then order 6's zonal term and its pairs
  // for m = 1..5 (11 slots), so slot 25 holds Re of m = 6. The 2e-2 tolerance allows for the 10395
  // factor magnifying float rounding.
  const int m6 = 5 + 9 + 11;  // the m = 6 pair of order 6
  EXPECT_NEAR(t[m6], 10395.0 * (std::pow(x, 6) - 15 * std::pow(x, 4) * y * y + 15 * x * x * std::pow(y, 4) - std::pow(y, 6)),
              2e-2);
  EXPECT_NEAR(t[m6 + 1], 10395.0 * (6 * std::pow(x, 5) * y - 20 * std::pow(x, 3) * std::pow(y, 3) + 6 * x * std::pow(y, 5)),
              2e-2);
  const double order1[] = {z, x, y};
  // The odd block starts after the 5 + 9 + 13 = 27 even terms.
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(t[27 + j], order1[j], 1e-7) << j;
  const double order3[] = {2.5 * z * z * z - 1.5 * z, (7.5 * z * z - 1.5) * x,     (7.5 * z * z - 1.5) * y,
                           15 * z * (x * x - y * y),  30 * x * y * z,              15 * x * (x * x - 3 * y * y),
                           15 * y * (3 * x * x - y * y)};
  for (int j = 0; j < 7; ++j) EXPECT_NEAR(t[30 + j], order3[j], 1e-5) << j;
}

TEST(HarmonicTerms, HighestTermOfEachOrderIsTheDoubleFactorialTimesThePower) {
  // D^l P_l = (2l-1)!!, so the last pair of order l is (2l-1)!! Re and Im of (x+iy)^l.
  const float x = 0.6f, y = 0.8f, z = 0.0f;
  double t[kMaxHarmonicTerms];
  ASSERT_EQ(harmonic_terms(7, 8, x, y, z, t), 80);
  struct Case {
    int l;
    double factor;
    int last_pair;  // position of the Re term of m = l
  };
  // Each last pair sits two slots before its order's block ends; for l = 4 that is 5 + 9 - 2 = 12.
  // The odd blocks continue after slot 44, so l = 1 sits at 44 + 3 - 2 = 45.
  const Case cases[] = {{2, 3, 3},        {4, 105, 12},      {6, 10395, 25},  {8, 2027025, 42},
                        {1, 1, 45},       {3, 15, 52},       {5, 945, 63},    {7, 135135, 78}};
  for (const auto& c : cases) {
    // (0.6 + 0.8i)^l = e^{i l phi} with cos(phi) = 0.6.
    const double phi = std::atan2(0.8, 0.6);
    // With z = 0 and x^2 + y^2 = 1, Re and Im of (x+iy)^l are cos(l phi) and sin(l phi). The
    // tolerance scales with the factor, which reaches 2027025.
    EXPECT_NEAR(t[c.last_pair], c.factor * std::cos(c.l * phi), 1e-6 * c.factor) << c.l;
    EXPECT_NEAR(t[c.last_pair + 1], c.factor * std::sin(c.l * phi), 1e-6 * c.factor) << c.l;
  }
}

TEST(HarmonicTerms, OrdersBetweenTwoIncludedOrdersActAsTheLowerOne) {
  double a[kMaxHarmonicTerms], b[kMaxHarmonicTerms];
  // 0.09 + 0.16 + 0.75 = 1. Odd order 2 behaves as 1 and even order 7 as 6, so the two calls must
  // agree bit for bit.
  const int na = harmonic_terms(2, 7, 0.3f, 0.4f, std::sqrt(0.75f), a);
  const int nb = harmonic_terms(1, 6, 0.3f, 0.4f, std::sqrt(0.75f), b);
  ASSERT_EQ(na, nb);
  for (int j = 0; j < na; ++j) EXPECT_EQ(a[j], b[j]);
}

TEST(DesignRow, HarmonicSumThenTheFourAngleTerms) {
  // The incident direction is -u, so cos 2theta = -u.v = 0.28, and design_row's s = sin^2 theta =
  // (1 - 0.28)/2 = 0.36.
  const BeamDirection u{0.0f, 0.6f, -0.8f}, v{0.0f, 0.6f, 0.8f};  // u.v = -0.28, s = 0.36
  double row[kMaxParameters], tu[kMaxHarmonicTerms], tv[kMaxHarmonicTerms];
  const float s = design_row(3, 6, u, v, row);
  EXPECT_FLOAT_EQ(s, 0.36f);
  const int nh = harmonic_terms(3, 6, u.x, u.y, u.z, tu);
  harmonic_terms(3, 6, v.x, v.y, v.z, tv);
  // Each harmonic slot holds the sum of the terms of both beams.
  for (int j = 0; j < nh; ++j) EXPECT_EQ(row[j], tu[j] + tv[j]);
  // After the harmonics come s, 1, 1/s and 1/s^2, in that order.
  EXPECT_DOUBLE_EQ(row[nh], static_cast<double>(s));
  EXPECT_EQ(row[nh + 1], 1.0);
  EXPECT_DOUBLE_EQ(row[nh + 2], 1.0 / s);
  EXPECT_DOUBLE_EQ(row[nh + 3], 1.0 / (static_cast<double>(s) * s));
}

TEST(NormalEquations, BlockedAccumulationEqualsOneReflectionAtATime) {
  // 11 rows split into blocks of 4, 4 and 3. EXPECT_EQ on the whole packed matrix demands the
  // blocked path adds each product in the same order as single-row calls.
  const int n = 9, count = 11;  // two blocks of four and a remainder
  std::vector<double> rows(static_cast<size_t>(n * count)), targets(static_cast<size_t>(count));
  for (int i = 0; i < n * count; ++i) rows[static_cast<size_t>(i)] = std::sin(0.37 * i) * (1 + i % 5);
  for (int r = 0; r < count; ++r) targets[static_cast<size_t>(r)] = std::cos(1.3 * r);
  NormalEquations blocked(n), single(n);
  accumulate_normal_equations(blocked, rows.data(), targets.data(), count);
  for (int r = 0; r < count; ++r) {
    accumulate_normal_equations(single, rows.data() + r * n, targets.data() + r, 1);
  }
  EXPECT_EQ(blocked.matrix, single.matrix);
  EXPECT_EQ(blocked.rhs, single.rhs);
  double expected = 0.0;
  // The packed entry for (7, 3) must be the sum over rows of row[7]*row[3].
  for (int r = 0; r < count; ++r) expected += rows[static_cast<size_t>(r * n + 7)] * rows[static_cast<size_t>(r * n + 3)];
  EXPECT_NEAR(blocked.matrix[static_cast<size_t>(packed_index(7, 3))], expected, 1e-12);
}

// Reflections spread over the sphere with a common ratio Fc^2 = c I.
RawReflections constant_ratio_reflections(int n, float ratio) {
  RawReflections raw;
  for (int i = 0; i < n; ++i) {
    // zc steps evenly from 1 - 1/n down to -1 + 1/n, which spreads the incident directions over
    // the sphere.
    const double a = 2.399963 * i, zc = 1.0 - (2.0 * i + 1.0) / n;
    const double rho = std::sqrt(1.0 - zc * zc);
    const BeamDirection u{static_cast<float>(rho * std::cos(a)), static_cast<float>(rho * std::sin(a)),
                          static_cast<float>(zc)};
    // Diffracted beam at 2theta from the incident direction -u, turned about u.
    const double two_theta = 0.2 + 1.2 * ((i * 37) % n) / n;
    const double b = 0.7 * i;
    // Any unit vector perpendicular to u.
    double px = -u.y, py = u.x, pz = 0.0;
    double pn = std::sqrt(px * px + py * py);
    if (pn < 1e-6) px = 1.0, py = 0.0, pn = 1.0;
    px /= pn, py /= pn;
    // q = u x p completes an orthonormal frame around u.
    const double qx = u.y * pz - u.z * py, qy = u.z * px - u.x * pz, qz = u.x * py - u.y * px;
    const double c = std::cos(two_theta), s = std::sin(two_theta);
    // v is a unit vector at angle 2theta from -u, rotated by b about u within the (p, q) plane.
    const BeamDirection v{static_cast<float>(-c * u.x + s * (std::cos(b) * px + std::sin(b) * qx)),
                          static_cast<float>(-c * u.y + s * (std::cos(b) * py + std::sin(b) * qy)),
                          static_cast<float>(-c * u.z + s * (std::cos(b) * pz + std::sin(b) * qz))};
    const float intensity = 100.0f + 7.0f * (i % 13);
    raw.intensity.push_back(intensity);
    // A fixed ratio makes ln(Fc^2/I) the same for every reflection.
    raw.fc_squared.push_back(ratio * intensity);
    raw.incident.push_back(u);
    raw.diffracted.push_back(v);
  }
  return raw;
}

TEST(FitAbsorptionModel, ConstantRatioGivesItsLogarithmAsTheConstantTerm) {
  const RawReflections raw = constant_ratio_reflections(600, 2.5f);
  std::ostringstream out;
  const TransmissionFit fit = fit_absorption_model(raw, 3, 6, "x.raw", out);
  // 37 harmonic terms plus 4 angle terms give 41 parameters. Slot 38 = nh + 1 is the constant term
  // (row value 1), so all of ln 2.5 must land there and every other parameter must be zero.
  ASSERT_EQ(fit.p.size(), 41u);
  for (size_t j = 0; j < fit.p.size(); ++j) {
    EXPECT_NEAR(fit.p[j], j == 38 ? std::log(2.5) : 0.0, 1e-5) << j;
  }
  EXPECT_NEAR(fit.e_min, std::log(2.5), 1e-5);
  EXPECT_NEAR(fit.e_max, std::log(2.5), 1e-5);
  EXPECT_EQ(out.str(),
            "\n     600 Reflections used to determine 41 parameters\n\n"
            " R1 =   0.0000  before parameter refinement\n"
            " R1 =   0.0000  after parameter refinement\n\n");
}

TEST(FitAbsorptionModel, ParameterCountFollowsTheOrders) {
  const RawReflections raw = constant_ratio_reflections(400, 1.0f);
  struct Case {
    int odd, even;
    const char* count;
  };
  // 0 + 4 = 4, 80 + 4 = 84, and 3 + 5 + 4 = 12 parameters.
  for (const Case& c : {Case{0, 0, "  4"}, Case{7, 8, " 84"}, Case{1, 2, " 12"}}) {
    std::ostringstream out;
    fit_absorption_model(raw, c.odd, c.even, "x.raw", out);
    EXPECT_NE(out.str().find(std::string(" Reflections used to determine") + c.count + " parameters"), std::string::npos)
        << out.str();
  }
}

TEST(FitAbsorptionModel, UndeterminedFitsEndTheRun) {
  // Too few reflections for 41 parameters.
  const RawReflections few = constant_ratio_reflections(30, 1.0f);
  std::ostringstream out;
  EXPECT_THROW(fit_absorption_model(few, 3, 6, "x.raw", out), torqa::ProgramError);
  // Every beam in the plane z = 0: P_2(z) is a constant, like the constant term.
  RawReflections flat = constant_ratio_reflections(500, 1.0f);
  for (int i = 0; i < flat.count(); ++i) {
    const double a = 0.1 * i, b = a + 0.3 + 0.002 * i;
    flat.incident[static_cast<size_t>(i)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0.0f};
    flat.diffracted[static_cast<size_t>(i)] = {static_cast<float>(-std::cos(b)), static_cast<float>(-std::sin(b)), 0.0f};
  }
  EXPECT_THROW(fit_absorption_model(flat, 0, 2, "x.raw", out), torqa::ProgramError);
}

TEST(FitAbsorptionModel, ExponentIsCappedAt15) {
  RawReflections raw = constant_ratio_reflections(200, 1.0f);
  // ln(1e8) is about 18.4, which lies above the cap. With orders 0 and 0 only the four angle terms
  // remain in the fit.
  for (int i = 0; i < raw.count(); ++i) raw.fc_squared[static_cast<size_t>(i)] = raw.intensity[static_cast<size_t>(i)] * 1.0e8f;
  std::ostringstream out;
  const TransmissionFit fit = fit_absorption_model(raw, 0, 0, "x.raw", out);
  EXPECT_EQ(fit.e_max, kExponentCap);
  EXPECT_EQ(fit.e_min, kExponentCap);
}

}  // namespace
}  // namespace torqaa
