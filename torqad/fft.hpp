// Row FFT - in-place radix-2 two-dimensional complex transform of one map layer.
#pragma once
#include <cstdint>
#include <vector>

namespace torqad {

// Bit-reversal permutations and twiddle factors of one layer size and direction, computed
// once per map so that no layer allocates or evaluates a trigonometric function.
struct FftTables {
  int n = 0, m = 0, isign = 0;
  // Per length (n along x, m along y): the twiddles of every block length, half block after
  // half block (block length 2 first), real and imaginary interleaved; 2 (len - 1) values.
  std::vector<float> twiddles_x, twiddles_y;
  // Pairs (i, j), i < j, of positions exchanged by the bit reversal of each length.
  std::vector<std::int32_t> swaps_x, swaps_y;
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
