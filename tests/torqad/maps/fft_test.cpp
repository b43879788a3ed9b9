// Row FFT against a direct discrete Fourier transform.
#include "torqad/maps/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace torqad {
namespace {

// Reference 2-D DFT computed straight from its definition, costing O((n*m)^2). Values are complex
// and stored as interleaved real/imaginary floats, with j1 running fastest along a row of n and j2
// over m rows. Sums are kept in double so the reference adds little error.
std::vector<float> direct_transform(const std::vector<float>& in, int n, int m, int isign) {
  std::vector<float> out(in.size());
  const double two_pi = 6.283185307179586;
  for (int k2 = 0; k2 < m; ++k2) {
    for (int k1 = 0; k1 < n; ++k1) {
      std::complex<double> sum = 0;
      for (int j2 = 0; j2 < m; ++j2) {
        for (int j1 = 0; j1 < n; ++j1) {
          const size_t at = 2 * static_cast<size_t>(j1 + n * j2);
          // The exponent's sign follows isign, and no 1/(n*m) factor is applied, so fft_rows must
          // likewise be unscaled.
          const double arg = two_pi * isign * (double(j1) * k1 / n + double(j2) * k2 / m);
          sum += std::complex<double>(in[at], in[at + 1]) * std::polar(1.0, arg);
        }
      }
      out[2 * static_cast<size_t>(k1 + n * k2)] = static_cast<float>(sum.real());
      out[2 * static_cast<size_t>(k1 + n * k2) + 1] = static_cast<float>(sum.imag());
    }
  }
  return out;
}

TEST(FftRows, MatchesDirectTransformOnSmallSizes) {
  struct Case {
    int n, m, isign;
  };
  // The sizes cover length 1 along either axis, non-square shapes both ways, and both transform
  // signs.
  const Case cases[] = {{1, 1, 1}, {2, 2, 1}, {2, 1, -1}, {1, 4, 1}, {4, 8, 1}, {8, 4, -1},
                        {16, 2, 1}, {32, 32, 1}, {64, 16, -1}};
  // A fixed seed makes a failing case repeat with the same data.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const Case& c : cases) {
    std::vector<float> data(2 * static_cast<size_t>(c.n) * c.m);
    for (float& v : data) v = value(random);
    const std::vector<float> expected = direct_transform(data, c.n, c.m, c.isign);
    fft_rows(data.data(), c.n, c.m, c.isign);
    // The tolerance grows with the point count, since each output sums n*m terms; for example,
    // 64x16 gives 2e-6*1024 ≈ 2.0e-3.
    const double tolerance = 2e-6 * c.n * c.m;
    for (size_t i = 0; i < data.size(); ++i)
      ASSERT_NEAR(data[i], expected[i], tolerance) << c.n << "x" << c.m << " at " << i;
  }
}

TEST(FftRows, TwoByTwoSpikes) {
  // 1 at (0, 0) spreads to all points; 1 at (1, 0) alternates along x.
  std::vector<float> origin = {1, 0, 0, 0, 0, 0, 0, 0};
  fft_rows(origin.data(), 2, 2, 1);
  // With n = m = 2 every twiddle is ±1, so the results are exact and EXPECT_EQ on floats holds.
  EXPECT_EQ(origin, (std::vector<float>{1, 0, 1, 0, 1, 0, 1, 0}));
  std::vector<float> x1 = {0, 0, 1, 0, 0, 0, 0, 0};
  fft_rows(x1.data(), 2, 2, 1);
  EXPECT_EQ(x1, (std::vector<float>{1, 0, -1, 0, 1, 0, -1, 0}));
}

TEST(FftRows, ReusedTablesGiveTheSameResult) {
  FftTables tables;
  make_fft_tables(tables, 16, 8, 1);
  std::vector<float> a(2 * 16 * 8), b;
  for (size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.37f * static_cast<float>(i));
  b = a;
  // The second call on each array catches any change that the first call left in the reused
  // tables.
  fft_rows(a.data(), 16, 8, 1, tables);
  fft_rows(a.data(), 16, 8, 1, tables);
  fft_rows(b.data(), 16, 8, 1);
  fft_rows(b.data(), 16, 8, 1);
  EXPECT_EQ(a, b);
}

TEST(FftRows, WideAndNarrowKernelsAgreeBitForBit) {
  for (int n : {2, 8, 64}) {
    for (int m : {1, 4, 32}) {
      FftTables wide, narrow;
      make_fft_tables(wide, n, m, 1);
      make_fft_tables(narrow, n, m, 1);
      // The wide kernels only where the processor has them.
      wide.kernels.wide = torqa::wide_fft_supported();
      // Where the wide kernels are absent, both copies take the narrow path and the equality holds
      // trivially.
      narrow.kernels.wide = false;
      std::vector<float> a(2 * static_cast<size_t>(n) * m);
      // The expression i*i % 101 gives irregular but deterministic values.
      for (size_t i = 0; i < a.size(); ++i) a[i] = std::cos(0.123f * static_cast<float>(i * i % 101));
      std::vector<float> b = a;
      fft_rows(a.data(), n, m, 1, wide);
      fft_rows(b.data(), n, m, 1, narrow);
      EXPECT_EQ(a, b) << n << " x " << m;
    }
  }
}

}  // namespace
}  // namespace torqad
