// Direction-cosine check - the metric of the crystal-fixed axes fitted from the beam
// directions, and the transformation of every cosine triple into a Cartesian unit vector.
#include "torqaa/direction_cosines.hpp"

#include <algorithm>
#include <cmath>

#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "torqaa/cholesky.hpp"

namespace torqaa {

namespace {

constexpr int kMetricTerms = 6;  // g11, g22, g33, g23, g13, g12

// The terms of the metric's quadratic form for one beam; the cross terms carry no factor 2.
void metric_terms(const BeamDirection& c, double* d) {
  double x = c.x, y = c.y, z = c.z;
  d[0] = x * x;
  d[1] = y * y;
  d[2] = z * z;
  d[3] = y * z;
  d[4] = x * z;
  d[5] = x * y;
}

float length_error(const BeamDirection& c) { return std::fabs(1.0f - (c.x * c.x + c.y * c.y + c.z * c.z)); }

}  // namespace

CosineCheckResult check_direction_cosines(RawReflections& raw, const std::string& file_name, std::ostream& out) {
  const std::string undetermined = " ** Direction cosines in " + file_name + " do not determine the crystal axes **";
  double a[kMetricTerms * (kMetricTerms + 1) / 2] = {};
  double b[kMetricTerms] = {};
  const int n = raw.count();
  for (int r = 0; r < n; ++r) {
    double d[kMetricTerms], e[kMetricTerms];
    metric_terms(raw.incident[static_cast<size_t>(r)], d);
    metric_terms(raw.diffracted[static_cast<size_t>(r)], e);
    for (int j = 0; j < kMetricTerms; ++j) {
      b[j] += d[j] + e[j];
      for (int k = 0; k <= j; ++k) a[packed_index(j, k)] += d[j] * d[k] + e[j] * e[k];
    }
  }
  if (!cholesky_solve(kMetricTerms, b, a)) torqa::fail(undetermined);
  const float g11 = static_cast<float>(b[0]), g22 = static_cast<float>(b[1]), g33 = static_cast<float>(b[2]);
  const float g23 = static_cast<float>(b[3]), g13 = static_cast<float>(b[4]), g12 = static_cast<float>(b[5]);

  CosineTransform t;
  if (!(g11 > 0.0f)) torqa::fail(undetermined);
  t.t11 = std::sqrt(g11);
  t.t12 = 0.5f * g12 / t.t11;
  t.t13 = 0.5f * g13 / t.t11;
  const float r22 = g22 - t.t12 * t.t12;
  if (!(r22 > 0.0f)) torqa::fail(undetermined);
  t.t22 = std::sqrt(r22);
  t.t23 = (0.5f * g23 - t.t12 * t.t13) / t.t22;
  const float r33 = g33 - t.t13 * t.t13 - t.t23 * t.t23;
  if (!(r33 > 0.0f) || !std::isfinite(r33) || !std::isfinite(t.t23)) torqa::fail(undetermined);
  t.t33 = std::sqrt(r33);

  double error_sum = 0.0;
  float max_error = 0.0f, max_s = 0.0f;
  for (int r = 0; r < n; ++r) {
    BeamDirection& u = raw.incident[static_cast<size_t>(r)];
    BeamDirection& v = raw.diffracted[static_cast<size_t>(r)];
    u = t.apply(u);
    v = t.apply(v);
    const float eu = length_error(u), ev = length_error(v);
    error_sum += static_cast<double>(eu) + static_cast<double>(ev);
    max_error = std::max({max_error, eu, ev});
    max_s = std::max(max_s, sin_squared_theta(u, v));
  }

  CosineCheckResult result;
  result.transform = t;
  result.mean_error = static_cast<float>(error_sum / (2.0 * n));
  result.max_error = max_error;
  // Inconsistent cosines can put s a little above 1; the angle is then taken as 180 degrees.
  result.max_two_theta = std::atan2(std::sqrt(max_s), std::sqrt(std::max(0.0f, 1.0f - max_s))) * 114.59156f;

  out << "\n";
  out << " Mean and maximum errors in direction cosine check function =" << torqa::format_fixed(result.mean_error, 7, 3)
      << torqa::format_fixed(result.max_error, 7, 3) << "\n";
  out << " The mean error should not exceed 0.005, and is usually caused by matrix\n";
  out << " changes during data processing.  Maximum 2-theta =" << torqa::format_fixed(result.max_two_theta, 8, 2)
      << " degrees\n";
  return result;
}

}  // namespace torqaa
