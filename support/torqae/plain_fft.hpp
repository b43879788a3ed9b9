// Plain layer FFT - torqae's layer transform without tables, one butterfly at a time: the
// reference the tests hold the planned transform to, bit for bit, and a benchmark baseline.
#pragma once
#include <cstddef>
#include <utility>

#include "torqae/maps/fft_complex.hpp"

namespace torqae::testing {

// One dimension of length len, `lines` lines; element e of line l at float offset
// 2 (e element_stride + l line_stride).
inline void transform_dimension(float* data, int len, int lines, std::size_t element_stride,
                                std::size_t line_stride, int direction) {
  if (len < 2) return;
  // Bit reversal: the reversed counter r follows j by the carry from the top bit down.
  int r = 0;
  for (int j = 0; j < len; ++j) {
    if (j < r) {
      for (int l = 0; l < lines; ++l) {
        float* a = data + 2 * (static_cast<std::size_t>(j) * element_stride + l * line_stride);
        float* b = data + 2 * (static_cast<std::size_t>(r) * element_stride + l * line_stride);
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
      }
    }
    int bit = len / 2;
    while (bit >= 1 && (r & bit) != 0) {
      r ^= bit;
      bit /= 2;
    }
    r |= bit;
  }
  for (int s = 1; s < len; s *= 2) {
    const SpanRecurrence rec = torqae::span_recurrence(s, direction);
    double wr = 1.0, wi = 0.0;
    for (int j = 0; j < s; ++j) {
      const float fwr = static_cast<float>(wr), fwi = static_cast<float>(wi);
      for (int k1 = j; k1 < len; k1 += 2 * s) {
        const int k2 = k1 + s;
        for (int l = 0; l < lines; ++l) {
          float* x1 = data + 2 * (static_cast<std::size_t>(k1) * element_stride + l * line_stride);
          float* x2 = data + 2 * (static_cast<std::size_t>(k2) * element_stride + l * line_stride);
          const float tr = fwr * x2[0] - fwi * x2[1];
          const float ti = fwr * x2[1] + fwi * x2[0];
          x2[0] = x1[0] - tr;
          x2[1] = x1[1] - ti;
          x1[0] = x1[0] + tr;
          x1[1] = x1[1] + ti;
        }
      }
      torqae::advance_twiddle(wr, wi, rec);
    }
  }
}

// The transform of torqae::fft_complex, formed with the same twiddle recurrence and the same
// single-precision butterflies, but without a plan: first dimension, then second.
inline void plain_fft(float* data, int n1, int n2, int direction) {
  transform_dimension(data, n1, n2, 1, static_cast<std::size_t>(n1), direction);
  transform_dimension(data, n2, n1, static_cast<std::size_t>(n1), 1, direction);
}

}  // namespace torqae::testing
