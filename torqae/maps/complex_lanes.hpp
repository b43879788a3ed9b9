// Complex lanes - four points of the complex slab (real and imaginary parts interleaved) in one SSE2 register.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace torqae {

// The real parts of the four complex points from point (words 0, 2, 4 and 6).
inline __m128 load_real_parts(const float* point) {
  return _mm_shuffle_ps(_mm_loadu_ps(point), _mm_loadu_ps(point + 4), _MM_SHUFFLE(2, 0, 2, 0));
}

// The four complex points from point written from their real and imaginary parts.
inline void store_complex_points(float* point, __m128 real, __m128 imaginary) {
  _mm_storeu_ps(point, _mm_unpacklo_ps(real, imaginary));
  _mm_storeu_ps(point + 4, _mm_unpackhi_ps(real, imaginary));
}

}  // namespace torqae
#endif
