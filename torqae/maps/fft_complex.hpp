// Complex FFT - in-place, unscaled two-dimensional transform of one layer of torqae's map.
#pragma once
#include "torqae/core/fft_plan.hpp"

namespace torqae {

// The transform: data, n1 x n2 complex values (real and imaginary parts interleaved, the first
// index running fastest), replaced by X(m, n) = sum over p, q of x(p, q) exp(direction 2 pi i
// (p m / n1 + q n / n2)). n1 and n2 are powers of two (1 leaves that dimension untouched);
// direction is +1 or -1; no scaling in either direction. Radix-2 along the first dimension and
// then the second; the twiddle factors of each span come from a recurrence that starts from
// single-precision angle terms and is carried in double precision, the butterflies are single
// precision.

// The angle terms of one span: theta = 2 pi / (direction 2 span) in single precision, and the
// recurrence constants wpr = -2 sin^2(theta / 2) and wpi = sin theta, also single precision.
struct SpanRecurrence {
  float wpr, wpi;
};
SpanRecurrence span_recurrence(int span, int direction);

// Advances the running twiddle (carried in double) by one offset: w := w e^(i theta).
inline void advance_twiddle(double& wr, double& wi, SpanRecurrence r) {
  const double old = wr;
  wr = wr + (wr * r.wpr - wi * r.wpi);
  wi = wi + (wi * r.wpr + old * r.wpi);
}

// Prepares the plan for n1 x n2 layers (powers of two, at least 1).
void make_fft_plan(FftPlan& plan, int n1, int n2);

// The transform with the plan's tables: whole rows are combined by each butterfly so that the
// inner loops run over contiguous memory.
void fft_complex(float* data, int n1, int n2, int direction, FftPlan& plan);

}  // namespace torqae
