// Row FFT - in-place radix-2 two-dimensional complex transform of one map layer.
#pragma once
#include <vector>

#include "common/layer_fft.hpp"

namespace torqad {

// Tables of one layer size and direction, computed once per map so that no layer allocates
// or evaluates a trigonometric function.
struct FftTables {
  int n = 0, m = 0, isign = 0;
  torqa::FftAxisTables x, y;
  // Rows along x are transformed a few at a time, transposed into this small block.
  mutable std::vector<float> scratch;
  torqa::FftKernels kernels;
};

// Prepares the tables for n x m layers (both powers of two, at least 1) and the sign isign
// (+1 or -1) of the exponent.
void make_fft_tables(FftTables& tables, int n, int m, int isign);

// Replaces data, n x m complex values stored row by row with n points per row (real and
// imaginary parts interleaved), by its unnormalised two-dimensional discrete Fourier
// transform: value(k1, k2) = sum over j1, j2 of value(j1, j2) exp(2 pi i isign (j1 k1 / n +
// j2 k2 / m)). Transforms along x, then along y. The tables must match n, m and isign.
void fft_rows(float* data, int n, int m, int isign, const FftTables& tables);

// The same with tables made for this call only (tests and one-off transforms).
void fft_rows(float* data, int n, int m, int isign);

}  // namespace torqad
