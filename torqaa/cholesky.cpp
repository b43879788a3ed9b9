// Packed Cholesky solver - the normal equations of torqaa's least-squares fits, solved in place.
#include "torqaa/cholesky.hpp"

#include <cmath>

namespace torqaa {

namespace {
// A pivot this small beside its diagonal element means the row is a combination of the rows
// before it within rounding: the parameters are not determined by the data.
constexpr double kSingularPivotRatio = 1.0e-14;
}  // namespace

bool cholesky_solve(int n, double* b, double* a) {
  // Factorisation row by row, with the forward substitution merged into it.
  for (int i = 0; i < n; ++i) {
    double* row_i = a + packed_index(i, 0);
    for (int j = 0; j < i; ++j) {
      const double* row_j = a + packed_index(j, 0);
      double v = row_i[j];
      for (int m = 0; m < j; ++m) v -= row_i[m] * row_j[m];
      row_i[j] = v * row_j[j];
      b[i] -= row_i[j] * b[j];
    }
    double diagonal = row_i[i];
    double d = diagonal;
    for (int m = 0; m < i; ++m) d -= row_i[m] * row_i[m];
    if (!(d > 0.0) || !(d > kSingularPivotRatio * diagonal) || !std::isfinite(d)) return false;
    row_i[i] = 1.0 / std::sqrt(d);
    b[i] *= row_i[i];
  }
  // Back substitution with the transposed factor.
  for (int i = n - 1; i >= 0; --i) {
    double v = b[i];
    for (int j = i + 1; j < n; ++j) v -= a[packed_index(j, i)] * b[j];
    b[i] = v * a[packed_index(i, i)];
  }
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(b[i])) return false;
  }
  return true;
}

}  // namespace torqaa
