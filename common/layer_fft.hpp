// Layer FFT engine - the radix-2 butterflies of a two-dimensional complex transform done on
// whole rows at once, shared by the programs that transform map layers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torqa {

// The tables of one axis: its bit-reversal exchanges and the twiddle factors of every half
// block. For half block h = 1, 2, 4, ..., length / 2 the factors w_q, q = 0..h-1, lie at offset
// 4 (h - 1): first (wr, wr) per q, then (-wi, wi) per q, the form in which a pair of complex
// numbers is multiplied at once. Each program computes its own factors (their arithmetic is
// part of its results) and stores them with set_twiddle.
struct FftAxisTables {
  int length = 0;
  std::vector<float> twiddles;
  std::vector<std::int32_t> swaps;     // pairs (i, j), i < j
  std::vector<std::int32_t> reversed;  // bit-reversed position of each position
};

// Sizes the tables of an axis of length len (a power of two, at least 1): the bit reversal
// filled, the twiddle factors zero.
void start_fft_axis(FftAxisTables& axis, int len);

// Stores the factor w = (wr, wi) of offset q of half block h.
inline void set_twiddle(FftAxisTables& axis, int h, int q, float wr, float wi) {
  float* re = axis.twiddles.data() + 4 * (h - 1);
  float* im = re + 2 * h;
  re[2 * q] = re[2 * q + 1] = wr;
  im[2 * q] = -wi;
  im[2 * q + 1] = wi;
}

// How the butterflies run. `wide`: eight floats at a time (AVX), with the same results.
// `unit_first_spans`: the first two half blocks (factors 1 and +-i) done with additions only,
// dropping the products with the factors' rounding residue, which can change the last bit of
// a value; only a program whose results are defined that way sets it.
struct FftKernels {
  bool wide = false;
  bool unit_first_spans = false;
};

// Whether this processor runs the eight-float butterflies.
bool wide_fft_supported();

// Floats of the scratch that transform_first_dimension needs for n1 x n2 layers.
std::size_t fft_scratch_floats(int n1, int n2);

// The transform along the first dimension (n1 points, contiguous) of each of the n2 rows of
// data (complex values, real and imaginary parts interleaved), with the axis tables of n1;
// scratch holds fft_scratch_floats(n1, n2) floats.
void transform_first_dimension(float* data, int n1, int n2, const FftAxisTables& axis, float* scratch,
                               FftKernels kernels);

// The transform along the second dimension (n2 points a whole row of n1 apart), with the axis
// tables of n2.
void transform_second_dimension(float* data, int n1, int n2, const FftAxisTables& axis,
                                FftKernels kernels);

}  // namespace torqa
