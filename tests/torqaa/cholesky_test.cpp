// Tests of the packed Cholesky solver.
#include "torqaa/cholesky.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace torqaa {
namespace {

// With a = 4 and b = 8 the solution is 2, and a[0] is left holding 1/sqrt(4) = 0.5, the reciprocal
// of the factor's diagonal.
TEST(CholeskySolve, OneByOne) {
  double a[] = {4.0};
  double b[] = {8.0};
  ASSERT_TRUE(cholesky_solve(1, b, a));
  EXPECT_DOUBLE_EQ(a[0], 0.5);
  EXPECT_DOUBLE_EQ(b[0], 2.0);
}

TEST(CholeskySolve, TwoByTwoLeavesFactorWithReciprocalDiagonal) {
  // Packed lower triangle by rows {a00, a10, a11}: A = [[4,2],[2,5]] factors to l00 = 2, l10 = 1,
  // l11 = sqrt(5 - 1) = 2, stored as 0.5, 1.0, 0.5; solving gives x = 0.75, y = 1.5.
  double a[] = {4.0, 2.0, 5.0};
  double b[] = {6.0, 9.0};
  ASSERT_TRUE(cholesky_solve(2, b, a));
  EXPECT_DOUBLE_EQ(a[0], 0.5);
  EXPECT_DOUBLE_EQ(a[1], 1.0);
  EXPECT_DOUBLE_EQ(a[2], 0.5);
  EXPECT_DOUBLE_EQ(b[0], 0.75);
  EXPECT_DOUBLE_EQ(b[1], 1.5);
}

TEST(CholeskySolve, IdentityLeavesEverythingUnchanged) {
  for (int n : {1, 3, 6, 84}) {
    // A packed matrix of order n holds n(n+1)/2 values, for example 6 for n = 3.
    std::vector<double> a(static_cast<size_t>(n * (n + 1) / 2), 0.0);
    std::vector<double> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      a[static_cast<size_t>(packed_index(i, i))] = 1.0;
      b[static_cast<size_t>(i)] = 0.25 * i - 3.0;
    }
    const auto a0 = a, b0 = b;
    ASSERT_TRUE(cholesky_solve(n, b.data(), a.data())) << n;
    EXPECT_EQ(a, a0) << n;
    EXPECT_EQ(b, b0) << n;
  }
}

TEST(CholeskySolve, AgreesWithTheProductOfAKnownSolution) {
  // A = M^T M + n I is positive definite; b = A x for a known x.
  const int n = 12;
  std::vector<double> full(static_cast<size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = (i == j) ? n : 0.0;
      // Each factor lies in -5..5; adding n on the diagonal keeps A positive definite.
      for (int k = 0; k < n; ++k) s += ((i * 7 + k * 3) % 11 - 5.0) * ((j * 7 + k * 3) % 11 - 5.0);
      full[static_cast<size_t>(i * n + j)] = s;
    }
  std::vector<double> x(static_cast<size_t>(n)), b(static_cast<size_t>(n), 0.0), a;
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 1.0 + 0.5 * i;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) b[static_cast<size_t>(i)] += full[static_cast<size_t>(i * n + j)] * x[static_cast<size_t>(j)];
    // Only j <= i is copied, row by row, which matches the packed order that packed_index
    // addresses.
    for (int j = 0; j <= i; ++j) a.push_back(full[static_cast<size_t>(i * n + j)]);
  }
  ASSERT_TRUE(cholesky_solve(n, b.data(), a.data()));
  for (int i = 0; i < n; ++i) EXPECT_NEAR(b[static_cast<size_t>(i)], x[static_cast<size_t>(i)], 1e-9);
}

TEST(CholeskySolve, RefusesMatricesThatAreNotPositiveDefinite) {
  struct Case {
    const char* name;
    std::vector<double> a;
  };
  // For {1,2,1} the determinant is 1 - 4 = -3. For {1,2,4} the second pivot is 4 - 4 = 0. The last
  // case's second pivot is zero in exact arithmetic, so rounding may leave a tiny value of either
  // sign, and that must still be refused.
  const Case cases[] = {
      {"zero pivot", {0.0}},
      {"negative pivot", {-4.0}},
      {"indefinite", {1.0, 2.0, 1.0}},
      {"dependent rows", {1.0, 2.0, 4.0}},
      {"dependent rows after rounding", {3.0, 0.1, 0.1 * 0.1 / 3.0}},
  };
  for (const auto& c : cases) {
    std::vector<double> a = c.a;
    // One value is a 1x1 matrix; three values are a packed 2x2.
    std::vector<double> b(c.a.size() == 1 ? 1 : 2, 1.0);
    EXPECT_FALSE(cholesky_solve(static_cast<int>(b.size()), b.data(), a.data())) << c.name;
  }
}

}  // namespace
}  // namespace torqaa
