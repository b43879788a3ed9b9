// Row FFT - in-place radix-2 two-dimensional complex transform of one map layer.
#include "torqad/maps/fft.hpp"

#include <cmath>

#include "common/angle_units.hpp"

namespace torqad {
namespace {

// Twiddles by the usual trigonometric recurrence, carried in double precision.
void make_axis(torqa::FftAxisTables& axis, int len, int isign) {
  torqa::start_fft_axis(axis, len);
  for (int h = 1; h < len; h *= 2) {
    const double theta = torqa::kPiD * isign / h;
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int q = 0; q < h; ++q) {
      torqa::set_twiddle(axis, h, q, static_cast<float>(wr), static_cast<float>(wi));
      const double old = wr;
      wr = wr + wr * wpr - wi * wpi;
      wi = wi + wi * wpr + old * wpi;
    }
  }
}

}  // namespace

void make_fft_tables(FftTables& tables, int n, int m, int isign) {
  tables.n = n;
  tables.m = m;
  tables.isign = isign;
  make_axis(tables.x, n, isign);
  make_axis(tables.y, m, isign);
  // The first two half blocks (factors 1 and +-i) are additions only in this program's maps.
  tables.kernels = {.wide = torqa::wide_fft_supported(), .unit_first_spans = true};
  tables.scratch.assign(torqa::fft_scratch_floats(n, m), 0.0f);
}

void fft_rows(float* data, int n, int m, int, const FftTables& tables) {
  torqa::transform_first_dimension(data, n, m, tables.x, tables.scratch.data(), tables.kernels);
  torqa::transform_second_dimension(data, n, m, tables.y, tables.kernels);
}

void fft_rows(float* data, int n, int m, int isign) {
  FftTables tables;
  make_fft_tables(tables, n, m, isign);
  fft_rows(data, n, m, isign, tables);
}

}  // namespace torqad
