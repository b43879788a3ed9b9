// Complex layer FFT: direct transforms, the hand-worked small cases, and the fast form bit for
// bit against the plain form.
#include "support/torqae/plain_fft.hpp"
#include "torqae/maps/fft_complex.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace torqae {
namespace {

// Fills n1·n2 interleaved real and imaginary floats uniformly in [-1, 1). A fixed seed makes every
// failing size reproducible.
std::vector<float> random_layer(int n1, int n2, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> data(2 * static_cast<size_t>(n1) * n2);
  for (float& v : data) v = value(random);
  return data;
}

// Reference DFT computed term by term in double, with no scaling. Point (p, q) sits at float 2·(p
// + n1·q), so the first index varies fastest. The exponent's sign follows direction. It costs
// (n1·n2)² products, which keeps the sizes below at 64×16 or smaller.
std::vector<float> direct_transform(const std::vector<float>& in, int n1, int n2, int direction) {
  std::vector<float> out(in.size());
  const double two_pi = 6.283185307179586;
  for (int n = 0; n < n2; ++n) {
    for (int m = 0; m < n1; ++m) {
      std::complex<double> sum = 0;
      for (int q = 0; q < n2; ++q) {
        for (int p = 0; p < n1; ++p) {
          const size_t at = 2 * static_cast<size_t>(p + n1 * q);
          // The phase is 2π·direction·(pm/n1 + qn/n2). For example, p = 1, m = 1, n1 = 4 and q = 0
          // give ±π/2, a factor of ±i.
          const double arg = two_pi * direction * (double(p) * m / n1 + double(q) * n / n2);
          sum += std::complex<double>(in[at], in[at + 1]) * std::polar(1.0, arg);
        }
      }
      out[2 * static_cast<size_t>(m + n1 * n)] = static_cast<float>(sum.real());
      out[2 * static_cast<size_t>(m + n1 * n) + 1] = static_cast<float>(sum.imag());
    }
  }
  return out;
}

// One layer shape and transform direction (+1 or -1) to test.
struct Size {
  int n1, n2, direction;
};

TEST(FftComplex, BothFormsMatchTheDirectTransform) {
  const Size sizes[] = {{1, 1, 1},  {2, 2, 1},   {2, 2, -1}, {1, 8, 1},  {8, 1, -1}, {4, 8, 1},
                        {8, 4, -1}, {16, 2, 1},  {2, 32, -1}, {32, 32, 1}, {64, 16, -1}};
  unsigned seed = 1;
  for (const Size& c : sizes) {
    const std::vector<float> input = random_layer(c.n1, c.n2, seed++);
    const std::vector<float> expected = direct_transform(input, c.n1, c.n2, c.direction);
    std::vector<float> plain = input, fast = input;
    testing::plain_fft(plain.data(), c.n1, c.n2, c.direction);
    FftPlan plan;
    make_fft_plan(plan, c.n1, c.n2);
    fft_complex(fast.data(), c.n1, c.n2, c.direction, plan);
    // Float rounding grows with the number of summed points, so the tolerance scales with the
    // layer size. At 32×32 it is about 3.1e-3.
    const double tolerance = 3e-6 * c.n1 * c.n2;
    for (size_t i = 0; i < input.size(); ++i) {
      ASSERT_NEAR(plain[i], expected[i], tolerance) << c.n1 << "x" << c.n2 << " at " << i;
      ASSERT_NEAR(fast[i], expected[i], tolerance) << c.n1 << "x" << c.n2 << " at " << i;
    }
  }
}

// The plan's tables, vector kernels and transposed blocks change only the order of independent
// butterflies, never a product or a sum: the fast form must equal the plain form exactly.
TEST(FftComplex, FastFormIsBitIdenticalToThePlainForm) {
  unsigned seed = 100;
  for (int n1 : {1, 2, 4, 8, 16, 64, 128}) {
    for (int n2 : {1, 2, 8, 32, 256}) {
      for (int direction : {1, -1}) {
        for (bool wide : {false, true}) {
          FftPlan plan;
          make_fft_plan(plan, n1, n2);
          // Wide kernels are tried only where the plan offers them. Setting wide to false then
          // forces the narrow kernels on the same plan, so both kernel paths are compared.
          if (wide && !plan.kernels.wide) continue;
          plan.kernels.wide = wide;
          const std::vector<float> input = random_layer(n1, n2, seed++);
          std::vector<float> plain = input, fast = input;
          testing::plain_fft(plain.data(), n1, n2, direction);
          fft_complex(fast.data(), n1, n2, direction, plan);
          // The same plan twice in a row: nothing of the first call is left in the scratch.
          testing::plain_fft(plain.data(), n1, n2, direction);
          fft_complex(fast.data(), n1, n2, direction, plan);
          // Whole vectors are compared with exact float equality, not a tolerance.
          ASSERT_EQ(plain, fast) << n1 << "x" << n2 << " direction " << direction << " wide " << wide;
        }
      }
    }
  }
}

TEST(FftComplex, DeltaAtTheOriginGivesOnesInEitherDirection) {
  for (int direction : {1, -1}) {
    std::vector<float> data(2 * 16 * 8, 0.0f);
    // With only x(0, 0) = 1, every output is one term with phase 0. Each point is therefore
    // exactly 1 + 0i in both directions.
    data[0] = 1.0f;
    testing::plain_fft(data.data(), 16, 8, direction);
    for (size_t i = 0; i < data.size(); i += 2) {
      ASSERT_EQ(data[i], 1.0f) << i;
      ASSERT_EQ(data[i + 1], 0.0f) << i;
    }
  }
}

TEST(FftComplex, DeltaAtOneZeroGivesThePhaseRampAlongTheFirstIndex) {
  const int n1 = 16, n2 = 4;
  for (int direction : {1, -1}) {
    std::vector<float> data(2 * n1 * n2, 0.0f);
    // Float 2 is the real part of point (1, 0). Output (m, n) is then e^(i·direction·2πm/n1),
    // which is constant along the second index.
    data[2] = 1.0f;
    testing::plain_fft(data.data(), n1, n2, direction);
    for (int n = 0; n < n2; ++n) {
      for (int m = 0; m < n1; ++m) {
        const double arg = direction * 6.283185307179586 * m / n1;
        const size_t at = 2 * static_cast<size_t>(m + n1 * n);
        EXPECT_NEAR(data[at], std::cos(arg), 1e-6) << m << "," << n;
        EXPECT_NEAR(data[at + 1], std::sin(arg), 1e-6) << m << "," << n;
      }
    }
  }
}

// Neither direction scales, so a round trip multiplies each value by n1·n2. A 32×16 layer comes
// back 512 times larger.
TEST(FftComplex, ForwardThenBackwardGivesTheInputTimesTheSize) {
  for (const Size& c : {Size{32, 16, 1}, Size{2, 64, -1}, Size{128, 4, 1}}) {
    const std::vector<float> input = random_layer(c.n1, c.n2, 9);
    std::vector<float> data = input;
    testing::plain_fft(data.data(), c.n1, c.n2, c.direction);
    testing::plain_fft(data.data(), c.n1, c.n2, -c.direction);
    const float size = static_cast<float>(c.n1 * c.n2);
    // The tolerance scales with the size too. For 32×16 that allows 0.0512 on values of at most
    // 512.
    for (size_t i = 0; i < data.size(); ++i) ASSERT_NEAR(data[i], size * input[i], 1e-4f * size) << i;
  }
}

TEST(FftComplex, TwoByTwoIsSumsAndDifferences) {
  // x00, x10, x01, x11 as complex values with distinct parts.
  const float x00r = 1, x00i = 2, x10r = 3, x10i = 5, x01r = 7, x01i = 11, x11r = 13, x11i = 17;
  for (int direction : {1, -1}) {
    // The order x00, x10, x01, x11 follows from the first index varying fastest.
    std::vector<float> data = {x00r, x00i, x10r, x10i, x01r, x01i, x11r, x11i};
    // At size 2 every twiddle is ±1. The results are plain sums and differences, exact in float
    // and the same for both directions.
    testing::plain_fft(data.data(), 2, 2, direction);
    const std::vector<float> expected = {
        x00r + x10r + x01r + x11r, x00i + x10i + x01i + x11i,  // X(0, 0)
        x00r - x10r + x01r - x11r, x00i - x10i + x01i - x11i,  // X(1, 0)
        x00r + x10r - x01r - x11r, x00i + x10i - x01i - x11i,  // X(0, 1)
        x00r - x10r - x01r + x11r, x00i - x10i - x01i + x11i,  // X(1, 1)
    };
    EXPECT_EQ(data, expected) << direction;
  }
}

TEST(FftComplex, ALengthOneDimensionIsLeftAlone) {
  // 1 x 1 is the identity; 1 x n and n x 1 transform only the other dimension.
  std::vector<float> single = {0.25f, -3.5f};
  testing::plain_fft(single.data(), 1, 1, 1);
  EXPECT_EQ(single, (std::vector<float>{0.25f, -3.5f}));
  // One set of eight complex values read as a 1×8 and as an 8×1 layer. Both run the same 8-point
  // transform over the same memory order, so they must match bit for bit.
  const std::vector<float> column = random_layer(1, 8, 3);
  std::vector<float> as_column = column, as_row = column;
  testing::plain_fft(as_column.data(), 1, 8, -1);
  testing::plain_fft(as_row.data(), 8, 1, -1);
  EXPECT_EQ(as_column, as_row);
}

}  // namespace
}  // namespace torqae
