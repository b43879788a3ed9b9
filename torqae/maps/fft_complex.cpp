// Complex FFT - in-place, unscaled two-dimensional transform of one layer of torqae's map.
#include "torqae/maps/fft_complex.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>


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

void make_axis(torqa::FftAxisTables& axis, int len, int direction) {
  torqa::start_fft_axis(axis, len);
  for (int s = 1; s < len; s *= 2) {
    const SpanRecurrence rec = span_recurrence(s, direction);
    double wr = 1.0, wi = 0.0;
    for (int j = 0; j < s; ++j) {
      torqa::set_twiddle(axis, s, j, static_cast<float>(wr), static_cast<float>(wi));
      advance_twiddle(wr, wi, rec);
    }
  }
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
  plan.scratch.assign(torqa::fft_scratch_floats(n1, n2), 0.0f);
  // Every span through the general butterflies: the results equal those of the plain form.
  plan.kernels = {.wide = torqa::wide_fft_supported(), .unit_first_spans = false};
}

void fft_complex(float* data, int n1, int n2, int direction, FftPlan& plan) {
  assert(n1 == plan.n1 && n2 == plan.n2);
  assert(direction == 1 || direction == -1);
  const int d = direction > 0 ? 1 : 0;
  if (n1 > 1) torqa::transform_first_dimension(data, n1, n2, plan.first[d], plan.scratch.data(), plan.kernels);
  if (n2 > 1) torqa::transform_second_dimension(data, n1, n2, plan.second[d], plan.kernels);
}

}  // namespace torqae
