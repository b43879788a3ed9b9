// Complex FFT - in-place, unscaled two-dimensional transform of one layer of torqae's map.
#include "torqae/maps/fft_complex.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TORQAE_FFT_AVX 1
#endif

namespace torqae {
namespace {

constexpr float kTwoPiSingle = 6.2831855f;

bool is_power_of_two(int n) { return n >= 1 && (n & (n - 1)) == 0; }

// The angle terms of one span: theta = 2 pi / (direction 2 s) in single precision, and the
// recurrence constants wpr = -2 sin^2(theta / 2) and wpi = sin theta, also single precision.
struct SpanRecurrence {
  float wpr, wpi;
};

SpanRecurrence span_recurrence(int span, int direction) {
  const float theta = kTwoPiSingle / static_cast<float>(direction * 2 * span);
  const float half = std::sin(0.5f * theta);
  return {-2.0f * half * half, std::sin(theta)};
}

// Advances the running twiddle (carried in double) by one offset: w := w e^(i theta).
inline void advance_twiddle(double& wr, double& wi, SpanRecurrence r) {
  const double old = wr;
  wr = wr + (wr * r.wpr - wi * r.wpi);
  wi = wi + (wi * r.wpr + old * r.wpi);
}

// One dimension of length len, `lines` lines; element e of line l at float offset
// 2 (e element_stride + l line_stride).
void transform_dimension(float* data, int len, int lines, std::size_t element_stride,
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
    const SpanRecurrence rec = span_recurrence(s, direction);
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
      advance_twiddle(wr, wi, rec);
    }
  }
}

void make_axis(FftAxisTables& axis, int len, int direction) {
  axis.length = len;
  axis.twiddles.assign(len > 1 ? static_cast<std::size_t>(4) * (len - 1) : 0, 0.0f);
  for (int s = 1; s < len; s *= 2) {
    const SpanRecurrence rec = span_recurrence(s, direction);
    double wr = 1.0, wi = 0.0;
    float* re = axis.twiddles.data() + 4 * (s - 1);
    float* im = re + 2 * s;
    for (int j = 0; j < s; ++j) {
      const float fwr = static_cast<float>(wr), fwi = static_cast<float>(wi);
      re[2 * j] = re[2 * j + 1] = fwr;
      im[2 * j] = -fwi;
      im[2 * j + 1] = fwi;
      advance_twiddle(wr, wi, rec);
    }
  }
  axis.swaps.clear();
  axis.reversed.assign(static_cast<std::size_t>(len), 0);
  int bits = 0;
  while ((1 << bits) < len) ++bits;
  for (int j = 0; j < len; ++j) {
    int r = 0;
    for (int b = 0; b < bits; ++b)
      if (j & (1 << b)) r |= 1 << (bits - 1 - b);
    axis.reversed[static_cast<std::size_t>(j)] = r;
    if (j < r) {
      axis.swaps.push_back(j);
      axis.swaps.push_back(r);
    }
  }
}

// The twiddle of offset j of span s: (wr, wr) and (-wi, wi).
inline const float* twiddle_re(const float* tw, int s, int j) { return tw + 4 * (s - 1) + 2 * j; }
inline const float* twiddle_im(const float* tw, int s, int j) { return tw + 4 * (s - 1) + 2 * s + 2 * j; }

// Butterfly a, b := a + w b, a - w b over `count` floats of two rows. The complex product is
// b w = (br wr + bi (-wi), bi wr + br wi): the same products and sums as wr br - wi bi and
// wr bi + wi br, so every lane gives the value of the plain form.
inline void butterfly_rows(float* __restrict a, float* __restrict b, std::size_t count,
                           const float* wre, const float* wim) {
  std::size_t i = 0;
  const float wr = wre[0], nwi = wim[0], wi = wim[1];
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr);
  const __m128 vi = _mm_setr_ps(nwi, wi, nwi, wi);
  for (; i + 4 <= count; i += 4) {
    const __m128 va = _mm_loadu_ps(a + i);
    const __m128 vb = _mm_loadu_ps(b + i);
    const __m128 t = _mm_add_ps(_mm_mul_ps(vb, vr), _mm_mul_ps(_mm_shuffle_ps(vb, vb, 0xB1), vi));
    _mm_storeu_ps(a + i, _mm_add_ps(va, t));
    _mm_storeu_ps(b + i, _mm_sub_ps(va, t));
  }
#endif
  for (; i < count; i += 2) {
    const float br = b[i], bi = b[i + 1];
    const float tr = br * wr + bi * nwi;
    const float ti = bi * wr + br * wi;
    const float ar = a[i], ai = a[i + 1];
    a[i] = ar + tr;
    a[i + 1] = ai + ti;
    b[i] = ar - tr;
    b[i + 1] = ai - ti;
  }
}

// Spans h and 2h on four rows at once (positions q, q + h, q + 2h, q + 3h of a block of 4h):
// exactly the butterflies of the two radix-2 spans, with one load and store of each value.
inline void radix4_rows(float* __restrict r0, float* __restrict r1, float* __restrict r2,
                        float* __restrict r3, std::size_t count, const float* tw, int h, int q) {
  const float* w1r = twiddle_re(tw, h, q);
  const float* w1i = twiddle_im(tw, h, q);
  const float* w2r = twiddle_re(tw, 2 * h, q);
  const float* w2i = twiddle_im(tw, 2 * h, q);
  const float* w3r = twiddle_re(tw, 2 * h, q + h);
  const float* w3i = twiddle_im(tw, 2 * h, q + h);
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 v1r = _mm_set1_ps(w1r[0]), v1i = _mm_setr_ps(w1i[0], w1i[1], w1i[0], w1i[1]);
  const __m128 v2r = _mm_set1_ps(w2r[0]), v2i = _mm_setr_ps(w2i[0], w2i[1], w2i[0], w2i[1]);
  const __m128 v3r = _mm_set1_ps(w3r[0]), v3i = _mm_setr_ps(w3i[0], w3i[1], w3i[0], w3i[1]);
  auto times = [](__m128 b, __m128 wr, __m128 wi) {
    return _mm_add_ps(_mm_mul_ps(b, wr), _mm_mul_ps(_mm_shuffle_ps(b, b, 0xB1), wi));
  };
  for (; i + 4 <= count; i += 4) {
    const __m128 a0 = _mm_loadu_ps(r0 + i), a1 = _mm_loadu_ps(r1 + i);
    const __m128 a2 = _mm_loadu_ps(r2 + i), a3 = _mm_loadu_ps(r3 + i);
    const __m128 t1 = times(a1, v1r, v1i), t3 = times(a3, v1r, v1i);
    const __m128 b0 = _mm_add_ps(a0, t1), b1 = _mm_sub_ps(a0, t1);
    const __m128 b2 = _mm_add_ps(a2, t3), b3 = _mm_sub_ps(a2, t3);
    const __m128 u2 = times(b2, v2r, v2i), u3 = times(b3, v3r, v3i);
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

#if defined(TORQAE_FFT_AVX)
// The same radix-4 sweep on eight floats at a time, for processors with AVX: the same
// elementwise products and sums, so the results do not depend on the machine.
__attribute__((target("avx"))) void radix4_rows_avx(float* __restrict r0, float* __restrict r1,
                                                    float* __restrict r2, float* __restrict r3,
                                                    std::size_t count, const float* tw, int h,
                                                    int q) {
  const float* w1i = twiddle_im(tw, h, q);
  const float* w2i = twiddle_im(tw, 2 * h, q);
  const float* w3i = twiddle_im(tw, 2 * h, q + h);
  const __m256 v1r = _mm256_set1_ps(*twiddle_re(tw, h, q));
  const __m256 v2r = _mm256_set1_ps(*twiddle_re(tw, 2 * h, q));
  const __m256 v3r = _mm256_set1_ps(*twiddle_re(tw, 2 * h, q + h));
  const __m256 v1i = _mm256_setr_ps(w1i[0], w1i[1], w1i[0], w1i[1], w1i[0], w1i[1], w1i[0], w1i[1]);
  const __m256 v2i = _mm256_setr_ps(w2i[0], w2i[1], w2i[0], w2i[1], w2i[0], w2i[1], w2i[0], w2i[1]);
  const __m256 v3i = _mm256_setr_ps(w3i[0], w3i[1], w3i[0], w3i[1], w3i[0], w3i[1], w3i[0], w3i[1]);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 a0 = _mm256_loadu_ps(r0 + i), a1 = _mm256_loadu_ps(r1 + i);
    const __m256 a2 = _mm256_loadu_ps(r2 + i), a3 = _mm256_loadu_ps(r3 + i);
    const __m256 t1 = _mm256_add_ps(_mm256_mul_ps(a1, v1r), _mm256_mul_ps(_mm256_permute_ps(a1, 0xB1), v1i));
    const __m256 t3 = _mm256_add_ps(_mm256_mul_ps(a3, v1r), _mm256_mul_ps(_mm256_permute_ps(a3, 0xB1), v1i));
    const __m256 b0 = _mm256_add_ps(a0, t1), b1 = _mm256_sub_ps(a0, t1);
    const __m256 b2 = _mm256_add_ps(a2, t3), b3 = _mm256_sub_ps(a2, t3);
    const __m256 u2 = _mm256_add_ps(_mm256_mul_ps(b2, v2r), _mm256_mul_ps(_mm256_permute_ps(b2, 0xB1), v2i));
    const __m256 u3 = _mm256_add_ps(_mm256_mul_ps(b3, v3r), _mm256_mul_ps(_mm256_permute_ps(b3, 0xB1), v3i));
    _mm256_storeu_ps(r0 + i, _mm256_add_ps(b0, u2));
    _mm256_storeu_ps(r2 + i, _mm256_sub_ps(b0, u2));
    _mm256_storeu_ps(r1 + i, _mm256_add_ps(b1, u3));
    _mm256_storeu_ps(r3 + i, _mm256_sub_ps(b1, u3));
  }
  if (i < count) radix4_rows(r0 + i, r1 + i, r2 + i, r3 + i, count - i, tw, h, q);
}
#endif

// The butterflies of a dimension of length len whose elements are whole rows of row_floats
// floats, already in bit-reversed order; two spans per sweep, a last single span when the
// number of spans is odd.
void butterfly_spans(float* data, std::size_t row_floats, int len, const float* tw, bool wide) {
  int h = 1;
  for (; 2 * h < len; h *= 4) {
    for (int block = 0; block < len; block += 4 * h) {
      for (int q = 0; q < h; ++q) {
        float* r0 = data + row_floats * static_cast<std::size_t>(block + q);
        float* r1 = r0 + row_floats * static_cast<std::size_t>(h);
        float* r2 = r1 + row_floats * static_cast<std::size_t>(h);
        float* r3 = r2 + row_floats * static_cast<std::size_t>(h);
#if defined(TORQAE_FFT_AVX)
        if (wide) {
          radix4_rows_avx(r0, r1, r2, r3, row_floats, tw, h, q);
          continue;
        }
#endif
        radix4_rows(r0, r1, r2, r3, row_floats, tw, h, q);
      }
    }
  }
  (void)wide;
  for (; h < len; h *= 2) {
    for (int block = 0; block < len; block += 2 * h) {
      for (int q = 0; q < h; ++q) {
        float* a = data + row_floats * static_cast<std::size_t>(block + q);
        butterfly_rows(a, a + row_floats * static_cast<std::size_t>(h), row_floats,
                       twiddle_re(tw, h, q), twiddle_im(tw, h, q));
      }
    }
  }
}

// Rows transformed together along the first dimension: a block of them is transposed, in
// bit-reversed order, into the scratch, transformed there as whole rows and copied back.
constexpr int kRowBlock = 16;

void transform_first(float* data, int n1, int n2, const FftAxisTables& axis, float* scratch,
                     bool wide) {
  const int block = n2 < kRowBlock ? n2 : kRowBlock;
  const std::size_t width = static_cast<std::size_t>(2) * block;
  const std::size_t row = static_cast<std::size_t>(2) * n1;
  const std::int32_t* rev = axis.reversed.data();
  for (int row0 = 0; row0 < n2; row0 += block) {
    float* rows = data + row * static_cast<std::size_t>(row0);
    for (int b = 0; b < block; ++b) {
      const float* from = rows + row * static_cast<std::size_t>(b);
      for (int j = 0; j < n1; ++j) {
        float* to = scratch + width * static_cast<std::size_t>(rev[j]) + 2 * b;
        to[0] = from[2 * j];
        to[1] = from[2 * j + 1];
      }
    }
    butterfly_spans(scratch, width, n1, axis.twiddles.data(), wide);
    for (int b = 0; b < block; ++b) {
      float* to = rows + row * static_cast<std::size_t>(b);
      for (int j = 0; j < n1; ++j) {
        const float* from = scratch + width * static_cast<std::size_t>(j) + 2 * b;
        to[2 * j] = from[0];
        to[2 * j + 1] = from[1];
      }
    }
  }
}

void transform_second(float* data, int n1, int n2, const FftAxisTables& axis, bool wide) {
  const std::size_t row = static_cast<std::size_t>(2) * n1;
  for (std::size_t s = 0; s < axis.swaps.size(); s += 2) {
    float* a = data + row * static_cast<std::size_t>(axis.swaps[s]);
    float* b = data + row * static_cast<std::size_t>(axis.swaps[s + 1]);
    for (std::size_t i = 0; i < row; ++i) std::swap(a[i], b[i]);
  }
  butterfly_spans(data, row, n2, axis.twiddles.data(), wide);
}

}  // namespace

void fft_complex(float* data, int n1, int n2, int direction) {
  assert(is_power_of_two(n1) && is_power_of_two(n2));
  assert(direction == 1 || direction == -1);
  transform_dimension(data, n1, n2, 1, static_cast<std::size_t>(n1), direction);
  transform_dimension(data, n2, n1, static_cast<std::size_t>(n1), 1, direction);
}

void make_fft_plan(FftPlan& plan, int n1, int n2) {
  assert(is_power_of_two(n1) && is_power_of_two(n2));
  plan.n1 = n1;
  plan.n2 = n2;
  for (int d = 0; d < 2; ++d) {
    make_axis(plan.first[d], n1, d == 0 ? -1 : 1);
    make_axis(plan.second[d], n2, d == 0 ? -1 : 1);
  }
  plan.scratch.assign(static_cast<std::size_t>(2) * n1 * (n2 < kRowBlock ? n2 : kRowBlock), 0.0f);
#if defined(TORQAE_FFT_AVX)
  plan.wide = __builtin_cpu_supports("avx");
#endif
}

void fft_complex(float* data, int n1, int n2, int direction, FftPlan& plan) {
  assert(n1 == plan.n1 && n2 == plan.n2);
  assert(direction == 1 || direction == -1);
  const int d = direction > 0 ? 1 : 0;
  if (n1 > 1) transform_first(data, n1, n2, plan.first[d], plan.scratch.data(), plan.wide);
  if (n2 > 1) transform_second(data, n1, n2, plan.second[d], plan.wide);
}

}  // namespace torqae
