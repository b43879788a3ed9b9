// Layer FFT engine - butterflies on whole rows, the transposed first dimension, bit reversal.
#include "common/layer_fft.hpp"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace torqa {
namespace {

// The twiddle w_q of half block h as (wr, wi).
inline float twiddle_re(const float* tw, int h, int q) { return tw[4 * (h - 1) + 2 * q]; }
inline float twiddle_im(const float* tw, int h, int q) { return tw[4 * (h - 1) + 2 * h + 2 * q + 1]; }

// The butterfly a, b := a + w b, a - w b on `count` floats (count / 2 complex numbers) of two
// rows with one twiddle w = (wr, wi).
inline void butterfly_rows(float* __restrict a, float* __restrict b, size_t count, float wr, float wi) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr);
  const __m128 vi = _mm_setr_ps(-wi, wi, -wi, wi);
  for (; i + 4 <= count; i += 4) {
    const __m128 va = _mm_loadu_ps(a + i);
    const __m128 vb = _mm_loadu_ps(b + i);
    const __m128 swapped = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 t = _mm_add_ps(_mm_mul_ps(vb, vr), _mm_mul_ps(swapped, vi));
    _mm_storeu_ps(a + i, _mm_add_ps(va, t));
    _mm_storeu_ps(b + i, _mm_sub_ps(va, t));
  }
#endif
  for (; i < count; i += 2) {
    const float br = b[i], bi = b[i + 1];
    const float tr = br * wr + bi * -wi;
    const float ti = bi * wr + br * wi;
    const float ar = a[i], ai = a[i + 1];
    a[i] = ar + tr;
    a[i + 1] = ai + ti;
    b[i] = ar - tr;
    b[i + 1] = ai - ti;
  }
}

// Two butterfly stages on four rows at once: (r0, r1) and (r2, r3) with w1, then (r0, r2)
// with w2 and (r1, r3) with w3; the same operations as two radix-2 stages, with one load and
// one store of each value.
inline void radix4_rows(float* __restrict r0, float* __restrict r1, float* __restrict r2,
                        float* __restrict r3, size_t count, float w1r, float w1i, float w2r,
                        float w2i, float w3r, float w3i) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 v1r = _mm_set1_ps(w1r), v1i = _mm_setr_ps(-w1i, w1i, -w1i, w1i);
  const __m128 v2r = _mm_set1_ps(w2r), v2i = _mm_setr_ps(-w2i, w2i, -w2i, w2i);
  const __m128 v3r = _mm_set1_ps(w3r), v3i = _mm_setr_ps(-w3i, w3i, -w3i, w3i);
  auto times = [](__m128 b, __m128 wr, __m128 wi) {
    const __m128 swapped = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_add_ps(_mm_mul_ps(b, wr), _mm_mul_ps(swapped, wi));
  };
  for (; i + 4 <= count; i += 4) {
    const __m128 a0 = _mm_loadu_ps(r0 + i), a1 = _mm_loadu_ps(r1 + i);
    const __m128 a2 = _mm_loadu_ps(r2 + i), a3 = _mm_loadu_ps(r3 + i);
    const __m128 t1 = times(a1, v1r, v1i);
    const __m128 t3 = times(a3, v1r, v1i);
    const __m128 b0 = _mm_add_ps(a0, t1), b1 = _mm_sub_ps(a0, t1);
    const __m128 b2 = _mm_add_ps(a2, t3), b3 = _mm_sub_ps(a2, t3);
    const __m128 u2 = times(b2, v2r, v2i);
    const __m128 u3 = times(b3, v3r, v3i);
    _mm_storeu_ps(r0 + i, _mm_add_ps(b0, u2));
    _mm_storeu_ps(r2 + i, _mm_sub_ps(b0, u2));
    _mm_storeu_ps(r1 + i, _mm_add_ps(b1, u3));
    _mm_storeu_ps(r3 + i, _mm_sub_ps(b1, u3));
  }
#endif
  if (i < count) {
    butterfly_rows(r0 + i, r1 + i, count - i, w1r, w1i);
    butterfly_rows(r2 + i, r3 + i, count - i, w1r, w1i);
    butterfly_rows(r0 + i, r2 + i, count - i, w2r, w2i);
    butterfly_rows(r1 + i, r3 + i, count - i, w3r, w3i);
  }
}

// The first two stages (half blocks 1 and 2) of four rows, where the twiddles are 1 and
// isign i: additions only, with the values of the general kernel.
inline void radix4_rows_first(float* __restrict r0, float* __restrict r1, float* __restrict r2,
                              float* __restrict r3, size_t count, float w3i) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 v3i = _mm_setr_ps(-w3i, w3i, -w3i, w3i);
  for (; i + 4 <= count; i += 4) {
    const __m128 a0 = _mm_loadu_ps(r0 + i), a1 = _mm_loadu_ps(r1 + i);
    const __m128 a2 = _mm_loadu_ps(r2 + i), a3 = _mm_loadu_ps(r3 + i);
    const __m128 b0 = _mm_add_ps(a0, a1), b1 = _mm_sub_ps(a0, a1);
    const __m128 b2 = _mm_add_ps(a2, a3), b3 = _mm_sub_ps(a2, a3);
    const __m128 u3 = _mm_mul_ps(_mm_shuffle_ps(b3, b3, _MM_SHUFFLE(2, 3, 0, 1)), v3i);
    _mm_storeu_ps(r0 + i, _mm_add_ps(b0, b2));
    _mm_storeu_ps(r2 + i, _mm_sub_ps(b0, b2));
    _mm_storeu_ps(r1 + i, _mm_add_ps(b1, u3));
    _mm_storeu_ps(r3 + i, _mm_sub_ps(b1, u3));
  }
#endif
  for (; i < count; i += 2) {
    const float b0r = r0[i] + r1[i], b0i = r0[i + 1] + r1[i + 1];
    const float b1r = r0[i] - r1[i], b1i = r0[i + 1] - r1[i + 1];
    const float b2r = r2[i] + r3[i], b2i = r2[i + 1] + r3[i + 1];
    const float b3r = r2[i] - r3[i], b3i = r2[i + 1] - r3[i + 1];
    const float ur = b3i * -w3i, ui = b3r * w3i;
    r0[i] = b0r + b2r;
    r0[i + 1] = b0i + b2i;
    r2[i] = b0r - b2r;
    r2[i + 1] = b0i - b2i;
    r1[i] = b1r + ur;
    r1[i + 1] = b1i + ui;
    r3[i] = b1r - ur;
    r3[i + 1] = b1i - ui;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same kernels on eight floats at a time, for processors with AVX: the same elementwise
// products and sums as the four-float kernels, so the results do not depend on the machine.
#define TORQA_FFT_AVX 1
__attribute__((target("avx"))) void radix4_rows_avx(float* __restrict r0, float* __restrict r1,
                                                    float* __restrict r2, float* __restrict r3,
                                                    size_t count, float w1r, float w1i, float w2r,
                                                    float w2i, float w3r, float w3i) {
  size_t i = 0;
  const __m256 v1r = _mm256_set1_ps(w1r), v1i = _mm256_setr_ps(-w1i, w1i, -w1i, w1i, -w1i, w1i, -w1i, w1i);
  const __m256 v2r = _mm256_set1_ps(w2r), v2i = _mm256_setr_ps(-w2i, w2i, -w2i, w2i, -w2i, w2i, -w2i, w2i);
  const __m256 v3r = _mm256_set1_ps(w3r), v3i = _mm256_setr_ps(-w3i, w3i, -w3i, w3i, -w3i, w3i, -w3i, w3i);
  for (; i + 8 <= count; i += 8) {
    const __m256 a0 = _mm256_loadu_ps(r0 + i), a1 = _mm256_loadu_ps(r1 + i);
    const __m256 a2 = _mm256_loadu_ps(r2 + i), a3 = _mm256_loadu_ps(r3 + i);
    const __m256 t1 = _mm256_add_ps(_mm256_mul_ps(a1, v1r), _mm256_mul_ps(_mm256_shuffle_ps(a1, a1, 0xB1), v1i));
    const __m256 t3 = _mm256_add_ps(_mm256_mul_ps(a3, v1r), _mm256_mul_ps(_mm256_shuffle_ps(a3, a3, 0xB1), v1i));
    const __m256 b0 = _mm256_add_ps(a0, t1), b1 = _mm256_sub_ps(a0, t1);
    const __m256 b2 = _mm256_add_ps(a2, t3), b3 = _mm256_sub_ps(a2, t3);
    const __m256 u2 = _mm256_add_ps(_mm256_mul_ps(b2, v2r), _mm256_mul_ps(_mm256_shuffle_ps(b2, b2, 0xB1), v2i));
    const __m256 u3 = _mm256_add_ps(_mm256_mul_ps(b3, v3r), _mm256_mul_ps(_mm256_shuffle_ps(b3, b3, 0xB1), v3i));
    _mm256_storeu_ps(r0 + i, _mm256_add_ps(b0, u2));
    _mm256_storeu_ps(r2 + i, _mm256_sub_ps(b0, u2));
    _mm256_storeu_ps(r1 + i, _mm256_add_ps(b1, u3));
    _mm256_storeu_ps(r3 + i, _mm256_sub_ps(b1, u3));
  }
  if (i < count) radix4_rows(r0 + i, r1 + i, r2 + i, r3 + i, count - i, w1r, w1i, w2r, w2i, w3r, w3i);
}

__attribute__((target("avx"))) void radix4_rows_first_avx(float* __restrict r0, float* __restrict r1,
                                                          float* __restrict r2, float* __restrict r3,
                                                          size_t count, float w3i) {
  size_t i = 0;
  const __m256 v3i = _mm256_setr_ps(-w3i, w3i, -w3i, w3i, -w3i, w3i, -w3i, w3i);
  for (; i + 8 <= count; i += 8) {
    const __m256 a0 = _mm256_loadu_ps(r0 + i), a1 = _mm256_loadu_ps(r1 + i);
    const __m256 a2 = _mm256_loadu_ps(r2 + i), a3 = _mm256_loadu_ps(r3 + i);
    const __m256 b0 = _mm256_add_ps(a0, a1), b1 = _mm256_sub_ps(a0, a1);
    const __m256 b2 = _mm256_add_ps(a2, a3), b3 = _mm256_sub_ps(a2, a3);
    const __m256 u3 = _mm256_mul_ps(_mm256_shuffle_ps(b3, b3, 0xB1), v3i);
    _mm256_storeu_ps(r0 + i, _mm256_add_ps(b0, b2));
    _mm256_storeu_ps(r2 + i, _mm256_sub_ps(b0, b2));
    _mm256_storeu_ps(r1 + i, _mm256_add_ps(b1, u3));
    _mm256_storeu_ps(r3 + i, _mm256_sub_ps(b1, u3));
  }
  if (i < count) radix4_rows_first(r0 + i, r1 + i, r2 + i, r3 + i, count - i, w3i);
}
#endif

// The butterflies of a transform of length m whose elements are rows of row_floats floats,
// already in bit-reversed order: whole rows are combined at once, so every inner loop runs
// over contiguous memory. Two block lengths are done per sweep.
void butterfly_stages(float* data, size_t row_floats, int m, const float* tw, FftKernels kernels) {
  [[maybe_unused]] const bool wide = kernels.wide;
  const size_t row = row_floats;
  int h = 1;
  for (; 2 * h < m; h *= 4) {
    // Half blocks h and 2h: rows r0..r3 at q, q + h, q + 2h, q + 3h of each block of 4h.
    for (int blk = 0; blk < m; blk += 4 * h) {
      for (int q = 0; q < h; ++q) {
        float* r0 = data + row * static_cast<size_t>(blk + q);
        float* r1 = r0 + row * static_cast<size_t>(h);
        float* r2 = r1 + row * static_cast<size_t>(h);
        float* r3 = r2 + row * static_cast<size_t>(h);
        const float w1r = twiddle_re(tw, h, q), w1i = twiddle_im(tw, h, q);
        const float w2r = twiddle_re(tw, 2 * h, q), w2i = twiddle_im(tw, 2 * h, q);
        const float w3r = twiddle_re(tw, 2 * h, q + h), w3i = twiddle_im(tw, 2 * h, q + h);
#if defined(TORQA_FFT_AVX)
        if (wide) {
          if (h == 1 && kernels.unit_first_spans)
            radix4_rows_first_avx(r0, r1, r2, r3, row, w3i);
          else
            radix4_rows_avx(r0, r1, r2, r3, row, w1r, w1i, w2r, w2i, w3r, w3i);
          continue;
        }
#endif
        if (h == 1 && kernels.unit_first_spans)
          radix4_rows_first(r0, r1, r2, r3, row, w3i);
        else
          radix4_rows(r0, r1, r2, r3, row, w1r, w1i, w2r, w2i, w3r, w3i);
      }
    }
  }
  for (; h < m; h *= 2) {
    for (int blk = 0; blk < m; blk += 2 * h) {
      for (int q = 0; q < h; ++q) {
        float* a = data + row * static_cast<size_t>(blk + q);
        float* b = a + row * static_cast<size_t>(h);
        butterfly_rows(a, b, row, twiddle_re(tw, h, q), twiddle_im(tw, h, q));
      }
    }
  }
}

// Rows transformed together along x: a block of them is transposed, in bit-reversed order,
// into the scratch, transformed there as columns and transposed back.
constexpr int kRowBlock = 8;

// The transform along x of each of the m rows of n points.
void transform_rows(float* data, int n, int m, const FftAxisTables& axis, float* scratch,
                    FftKernels kernels) {
  const int block = m < kRowBlock ? m : kRowBlock;
  const size_t width = static_cast<size_t>(2) * block;  // floats per scratch row
  float* t = scratch;
  const std::int32_t* rev = axis.reversed.data();
  for (int row0 = 0; row0 < m; row0 += block) {
    const float* from = data + static_cast<size_t>(2) * n * row0;
    float* back = data + static_cast<size_t>(2) * n * row0;
    int b = 0;
#if defined(__SSE2__)
    // Two rows and two points at a time: a 2 x 2 transpose of complex numbers.
    for (; b + 2 <= block; b += 2) {
      const float* ra = from + static_cast<size_t>(2) * n * b;
      const float* rb = ra + static_cast<size_t>(2) * n;
      for (int j = 0; j + 2 <= n; j += 2) {
        const __m128 va = _mm_loadu_ps(ra + 2 * j);
        const __m128 vb = _mm_loadu_ps(rb + 2 * j);
        _mm_storeu_ps(t + width * static_cast<size_t>(rev[j]) + 2 * b, _mm_movelh_ps(va, vb));
        _mm_storeu_ps(t + width * static_cast<size_t>(rev[j + 1]) + 2 * b, _mm_movehl_ps(vb, va));
      }
      if (n == 1) {
        float* to = t + 2 * b;
        to[0] = ra[0];
        to[1] = ra[1];
        to[2] = rb[0];
        to[3] = rb[1];
      }
    }
#endif
    for (; b < block; ++b) {
      const float* r = from + static_cast<size_t>(2) * n * b;
      for (int j = 0; j < n; ++j) {
        float* to = t + width * static_cast<size_t>(rev[j]) + 2 * b;
        to[0] = r[2 * j];
        to[1] = r[2 * j + 1];
      }
    }
    butterfly_stages(t, width, n, axis.twiddles.data(), kernels);
    b = 0;
#if defined(__SSE2__)
    for (; b + 2 <= block; b += 2) {
      float* ra = back + static_cast<size_t>(2) * n * b;
      float* rb = ra + static_cast<size_t>(2) * n;
      for (int j = 0; j + 2 <= n; j += 2) {
        const __m128 p0 = _mm_loadu_ps(t + width * static_cast<size_t>(j) + 2 * b);
        const __m128 p1 = _mm_loadu_ps(t + width * static_cast<size_t>(j + 1) + 2 * b);
        _mm_storeu_ps(ra + 2 * j, _mm_movelh_ps(p0, p1));
        _mm_storeu_ps(rb + 2 * j, _mm_movehl_ps(p1, p0));
      }
      if (n == 1) {
        const float* f = t + 2 * b;
        ra[0] = f[0];
        ra[1] = f[1];
        rb[0] = f[2];
        rb[1] = f[3];
      }
    }
#endif
    for (; b < block; ++b) {
      float* r = back + static_cast<size_t>(2) * n * b;
      for (int j = 0; j < n; ++j) {
        const float* f = t + width * static_cast<size_t>(j) + 2 * b;
        r[2 * j] = f[0];
        r[2 * j + 1] = f[1];
      }
    }
  }
}

// The transform along y of each of the n columns of m points, whose elements lie a whole row
// apart.
void transform_columns(float* data, int n, int m, const FftAxisTables& axis, FftKernels kernels) {
  const size_t row = static_cast<size_t>(2) * n;
  for (size_t s = 0; s < axis.swaps.size(); s += 2) {
    float* __restrict a = data + row * static_cast<size_t>(axis.swaps[s]);
    float* __restrict b = data + row * static_cast<size_t>(axis.swaps[s + 1]);
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= row; i += 4) {
      const __m128 va = _mm_loadu_ps(a + i);
      _mm_storeu_ps(a + i, _mm_loadu_ps(b + i));
      _mm_storeu_ps(b + i, va);
    }
#endif
    for (; i < row; ++i) std::swap(a[i], b[i]);
  }
  butterfly_stages(data, row, m, axis.twiddles.data(), kernels);
}

}  // namespace

void start_fft_axis(FftAxisTables& axis, int len) {
  axis.length = len;
  axis.twiddles.assign(len > 1 ? static_cast<size_t>(4 * (len - 1)) : 0, 0.0f);
  axis.swaps.clear();
  axis.reversed.assign(static_cast<size_t>(len), 0);
  int bits = 0;
  while ((1 << bits) < len) ++bits;
  for (int i = 0; i < len; ++i) {
    int j = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (1 << b)) j |= 1 << (bits - 1 - b);
    axis.reversed[static_cast<size_t>(i)] = j;
    if (i < j) {
      axis.swaps.push_back(i);
      axis.swaps.push_back(j);
    }
  }
}

bool wide_fft_supported() {
#if defined(TORQA_FFT_AVX)
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

std::size_t fft_scratch_floats(int n1, int n2) {
  return static_cast<std::size_t>(2) * n1 * (n2 < kRowBlock ? n2 : kRowBlock);
}

void transform_first_dimension(float* data, int n1, int n2, const FftAxisTables& axis, float* scratch,
                               FftKernels kernels) {
  transform_rows(data, n1, n2, axis, scratch, kernels);
}

void transform_second_dimension(float* data, int n1, int n2, const FftAxisTables& axis,
                                FftKernels kernels) {
  transform_columns(data, n1, n2, axis, kernels);
}

}  // namespace torqa
