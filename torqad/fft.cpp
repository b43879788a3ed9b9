// Row FFT - in-place radix-2 two-dimensional complex transform of one map layer.
#include "torqad/fft.hpp"

#include <cmath>
#include <utility>

namespace torqad {
namespace {

// Twiddles of every block length of a transform of length len: for half block h = 1, 2, 4,
// ..., len/2 the factors w_q = exp(i pi isign q / h), q = 0..h-1, at offset 2 (h - 1). They
// follow the usual trigonometric recurrence, carried in double precision.
void make_twiddles(std::vector<float>& tw, int len, int isign) {
  tw.assign(len > 1 ? static_cast<size_t>(2 * (len - 1)) : 0, 0.0f);
  for (int h = 1; h < len; h *= 2) {
    const double theta = 3.14159265358979323846 * isign / h;
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    float* t = tw.data() + 2 * (h - 1);
    for (int q = 0; q < h; ++q) {
      t[2 * q] = static_cast<float>(wr);
      t[2 * q + 1] = static_cast<float>(wi);
      const double old = wr;
      wr = wr + wr * wpr - wi * wpi;
      wi = wi + wi * wpr + old * wpi;
    }
  }
}

void make_swaps(std::vector<std::int32_t>& swaps, int len) {
  swaps.clear();
  int bits = 0;
  while ((1 << bits) < len) ++bits;
  for (int i = 0; i < len; ++i) {
    int j = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (1 << b)) j |= 1 << (bits - 1 - b);
    if (i < j) {
      swaps.push_back(i);
      swaps.push_back(j);
    }
  }
}

// One-dimensional transform of each row: n complex points per row, m rows.
void transform_rows(float* data, int n, int m, int isign, const float* tw,
                    const std::vector<std::int32_t>& swaps) {
  const size_t nswaps = swaps.size();
  const std::int32_t* sw = swaps.data();
  const float sgn = static_cast<float>(isign);
  for (int row = 0; row < m; ++row) {
    float* d = data + static_cast<size_t>(2) * n * row;
    for (size_t s = 0; s < nswaps; s += 2) {
      float* a = d + 2 * sw[s];
      float* b = d + 2 * sw[s + 1];
      std::swap(a[0], b[0]);
      std::swap(a[1], b[1]);
    }
    int h = 1;
    if (n >= 4) {
      // Block lengths 2 and 4 together: the twiddles are 1 and isign i.
      for (int q = 0; q < 2 * n; q += 8) {
        float* p = d + q;
        const float r0 = p[0] + p[2], i0 = p[1] + p[3];
        const float r1 = p[0] - p[2], i1 = p[1] - p[3];
        const float r2 = p[4] + p[6], i2 = p[5] + p[7];
        const float r3 = p[4] - p[6], i3 = p[5] - p[7];
        // w = isign i times (r3, i3) is (-isign i3, isign r3).
        const float tr = -sgn * i3, ti = sgn * r3;
        p[0] = r0 + r2;
        p[1] = i0 + i2;
        p[4] = r0 - r2;
        p[5] = i0 - i2;
        p[2] = r1 + tr;
        p[3] = i1 + ti;
        p[6] = r1 - tr;
        p[7] = i1 - ti;
      }
      h = 4;
    } else if (n == 2) {
      const float r0 = d[0] + d[2], i0 = d[1] + d[3];
      d[2] = d[0] - d[2];
      d[3] = d[1] - d[3];
      d[0] = r0;
      d[1] = i0;
      h = 2;
    }
    for (; h < n; h *= 2) {
      const float* t = tw + 2 * (h - 1);
      for (int blk = 0; blk < n; blk += 2 * h) {
        float* a = d + 2 * blk;
        float* b = a + 2 * h;
        for (int q = 0; q < h; ++q) {
          const float wr = t[2 * q], wi = t[2 * q + 1];
          const float br = b[2 * q], bi = b[2 * q + 1];
          const float tr = wr * br - wi * bi;
          const float ti = wr * bi + wi * br;
          const float ar = a[2 * q], ai = a[2 * q + 1];
          b[2 * q] = ar - tr;
          b[2 * q + 1] = ai - ti;
          a[2 * q] = ar + tr;
          a[2 * q + 1] = ai + ti;
        }
      }
    }
  }
}

// One-dimensional transform of each column: m points per column whose elements lie a whole
// row apart. Whole rows are combined at once, so every inner loop runs over contiguous memory.
void transform_columns(float* data, int n, int m, const float* tw,
                       const std::vector<std::int32_t>& swaps) {
  const size_t row = static_cast<size_t>(2) * n;
  for (size_t s = 0; s < swaps.size(); s += 2) {
    float* a = data + row * static_cast<size_t>(swaps[s]);
    float* b = data + row * static_cast<size_t>(swaps[s + 1]);
    for (size_t i = 0; i < row; ++i) std::swap(a[i], b[i]);
  }
  for (int h = 1; h < m; h *= 2) {
    const float* t = tw + 2 * (h - 1);
    for (int blk = 0; blk < m; blk += 2 * h) {
      for (int q = 0; q < h; ++q) {
        float* __restrict a = data + row * static_cast<size_t>(blk + q);
        float* __restrict b = a + row * static_cast<size_t>(h);
        const float wr = t[2 * q], wi = t[2 * q + 1];
        if (q == 0) {
          for (size_t i = 0; i < row; ++i) {
            const float ai = a[i], bi = b[i];
            a[i] = ai + bi;
            b[i] = ai - bi;
          }
          continue;
        }
        for (size_t i = 0; i < row; i += 2) {
          const float br = b[i], bi = b[i + 1];
          const float tr = wr * br - wi * bi;
          const float ti = wr * bi + wi * br;
          const float ar = a[i], ai = a[i + 1];
          b[i] = ar - tr;
          b[i + 1] = ai - ti;
          a[i] = ar + tr;
          a[i + 1] = ai + ti;
        }
      }
    }
  }
}

}  // namespace

void make_fft_tables(FftTables& tables, int n, int m, int isign) {
  tables.n = n;
  tables.m = m;
  tables.isign = isign;
  make_twiddles(tables.twiddles_x, n, isign);
  make_twiddles(tables.twiddles_y, m, isign);
  make_swaps(tables.swaps_x, n);
  make_swaps(tables.swaps_y, m);
}

void fft_rows(float* data, int n, int m, int isign, const FftTables& tables) {
  transform_rows(data, n, m, isign, tables.twiddles_x.data(), tables.swaps_x);
  transform_columns(data, n, m, tables.twiddles_y.data(), tables.swaps_y);
}

void fft_rows(float* data, int n, int m, int isign) {
  FftTables tables;
  make_fft_tables(tables, n, m, isign);
  fft_rows(data, n, m, isign, tables);
}

}  // namespace torqad
