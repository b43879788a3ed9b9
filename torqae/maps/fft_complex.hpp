// Complex FFT - in-place, unscaled two-dimensional transform of one layer of torqae's map.
#pragma once
#include <cstdint>
#include <vector>

namespace torqae {

// Replaces data, n1 x n2 complex values (real and imaginary parts interleaved, the first
// index running fastest), by X(m, n) = sum over p, q of x(p, q) exp(direction 2 pi i (p m / n1
// + q n / n2)). n1 and n2 are powers of two (1 leaves that dimension untouched); direction is
// +1 or -1; no scaling in either direction. Radix-2 decimation in time along the first
// dimension and then the second; the twiddle factors of each span come from a recurrence that
// starts from single-precision angle terms and is carried in double precision, the butterflies
// are single precision. Needs no work array: the plain form, used where a layer size occurs
// once.
void fft_complex(float* data, int n1, int n2, int direction);

// The twiddle factors of one dimension exactly as the recurrence produces them, and its
// bit-reversal exchanges, for one direction.
struct FftAxisTables {
  int length = 0;
  // For span s = 1, 2, 4, ..., length / 2 the factors of the offsets j = 0..s-1 lie at entry
  // 4 (s - 1) + 2 j as (wr, wr) and at entry 4 (s - 1) + 2 s + 2 j as (-wi, wi): the form in
  // which two complex products are formed at once.
  std::vector<float> twiddles;
  std::vector<std::int32_t> swaps;     // pairs (j, r(j)) with j < r(j)
  std::vector<std::int32_t> reversed;  // r(j) for every position j
};

// Everything the fast form needs for layers of one size, both directions; made once before
// the passes so that no layer allocates or evaluates a sine.
struct FftPlan {
  int n1 = 0, n2 = 0;
  FftAxisTables first[2], second[2];  // index 0: direction -1, index 1: direction +1
  std::vector<float> scratch;         // a block of rows transposed for the first dimension
  bool wide = false;                  // eight floats at a time (AVX), same results
};

// Prepares the plan for n1 x n2 layers (powers of two, at least 1).
void make_fft_plan(FftPlan& plan, int n1, int n2);

// The same transform as the plain form, bit for bit, with the plan's tables: whole rows are
// combined by each butterfly so that the inner loops run over contiguous memory.
void fft_complex(float* data, int n1, int n2, int direction, FftPlan& plan);

}  // namespace torqae
