// Complex FFT - in-place, unscaled two-dimensional transform of one layer of torqae's map.
#include "torqae/maps/fft_complex.hpp"

#include <cassert>
#include <cmath>

#include "common/angle_units.hpp"

namespace torqae {
namespace {

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, while 6 & 5 is 4.
bool is_power_of_two(int n) { return n >= 1 && (n & (n - 1)) == 0; }

void make_axis(torqa::FftAxisTables& axis, int len, int direction) {
  torqa::start_fft_axis(axis, len);
  // Span s gets s twiddles, where entry j is w^j by the recurrence, with w = e^(i theta) and theta
  // = direction pi / s. For example, s = 2 with direction -1 gives 1 and -i.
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

SpanRecurrence span_recurrence(int span, int direction) {
  const float theta = torqa::kTwoPiF / static_cast<float>(direction * 2 * span);
  // wpr = -2 sin^2(theta / 2) equals cos theta - 1, but it keeps that small value accurate where
  // cos theta itself would round to 1.
  const float half = std::sin(0.5f * theta);
  return {-2.0f * half * half, std::sin(theta)};
}

void make_fft_plan(FftPlan& plan, int n1, int n2) {
  assert(is_power_of_two(n1) && is_power_of_two(n2));
  plan.n1 = n1;
  plan.n2 = n2;
  for (int d = 0; d < 2; ++d) {
    // Index 0 holds the tables for direction -1 and index 1 those for +1, the same choice
    // fft_complex makes with d.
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
