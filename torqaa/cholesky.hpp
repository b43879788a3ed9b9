// Packed Cholesky solver - the normal equations of torqaa's least-squares fits, solved in place.
#pragma once

namespace torqaa {

// Position of element (i, j), j <= i, of a lower triangle packed row by row (0-based).
constexpr int packed_index(int i, int j) { return i * (i + 1) / 2 + j; }

// Solves A x = b for a symmetric positive-definite A of order n (n >= 1), given as its lower
// triangle packed row by row. On return b holds x and a holds the factor L of A = L L^T with
// the reciprocal 1/l_ii on each diagonal position. Returns false, with a and b spoilt, when a
// pivot is not positive or has lost every significant digit, so that no singular system yields
// coefficients.
bool cholesky_solve(int n, double* b, double* a);

}  // namespace torqaa
