// Spherical-harmonic absorption model - the terms of both beam directions, the normal
// equations of the unweighted fit of ln(Fc^2/I), and the fitted transmission surface.
#include "torqaa/absorption_model.hpp"

#include <algorithm>
#include <cmath>

#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "torqaa/cholesky.hpp"
#include "torqaa/direction_cosines.hpp"

namespace torqaa {

namespace {

constexpr int kHighestOrder = 8;

// Coefficients (ascending powers of z) of the m-th derivative of the Legendre polynomial
// P_l, for l and m up to 8, built once in double precision. All are integers or halves,
// quarters, ... so single precision holds them exactly.
struct LegendreDerivatives {
  float c[kHighestOrder + 1][kHighestOrder + 1][kHighestOrder + 1] = {};  // [l][m][power]

  LegendreDerivatives() {
    double p[kHighestOrder + 1][kHighestOrder + 1] = {};
    p[0][0] = 1.0;
    p[1][1] = 1.0;
    // Bonnet: (l+1) P_{l+1} = (2l+1) z P_l - l P_{l-1}
    for (int l = 1; l < kHighestOrder; ++l) {
      for (int k = 0; k <= l + 1; ++k) {
        double zp = k > 0 ? p[l][k - 1] : 0.0;
        p[l + 1][k] = ((2 * l + 1) * zp - l * p[l - 1][k]) / (l + 1);
      }
    }
    for (int l = 0; l <= kHighestOrder; ++l) {
      double d[kHighestOrder + 1];
      for (int k = 0; k <= kHighestOrder; ++k) d[k] = p[l][k];
      for (int m = 0; m <= l; ++m) {
        for (int k = 0; k + m <= l; ++k) c[l][m][k] = static_cast<float>(d[k]);
        for (int k = 0; k + m < l; ++k) d[k] = d[k + 1] * (k + 1);  // the next derivative
      }
    }
  }
};

const LegendreDerivatives& coefficients() {
  static const LegendreDerivatives table;
  return table;
}

}  // namespace

int harmonic_term_count(std::int32_t odd_order, std::int32_t even_order) {
  int count = 0;
  for (int l = 2; l <= kHighestOrder && l <= even_order; l += 2) count += 2 * l + 1;
  for (int l = 1; l < kHighestOrder && l <= odd_order; l += 2) count += 2 * l + 1;
  return count;
}

int harmonic_terms(std::int32_t odd_order, std::int32_t even_order, float x, float y, float z, double* terms) {
  const LegendreDerivatives& table = coefficients();
  // Re and Im of (x + iy)^m for every m that can occur.
  float re[kHighestOrder + 1], im[kHighestOrder + 1];
  re[0] = 1.0f;
  im[0] = 0.0f;
  for (int m = 1; m <= kHighestOrder; ++m) {
    re[m] = re[m - 1] * x - im[m - 1] * y;
    im[m] = im[m - 1] * x + re[m - 1] * y;
  }
  int count = 0;
  auto add_order = [&](int l) {
    for (int m = 0; m <= l; ++m) {
      const float* c = table.c[l][m];
      float d = c[l - m];
      for (int k = l - m - 1; k >= 0; --k) d = d * z + c[k];
      if (m == 0) {
        terms[count++] = d;
      } else {
        terms[count++] = d * re[m];
        terms[count++] = d * im[m];
      }
    }
  };
  for (int l = 2; l <= kHighestOrder && l <= even_order; l += 2) add_order(l);
  for (int l = 1; l < kHighestOrder && l <= odd_order; l += 2) add_order(l);
  return count;
}

float design_row(std::int32_t odd_order, std::int32_t even_order, const BeamDirection& incident,
                 const BeamDirection& diffracted, double* row) {
  double second[kMaxHarmonicTerms];
  const int nh = harmonic_terms(odd_order, even_order, incident.x, incident.y, incident.z, row);
  harmonic_terms(odd_order, even_order, diffracted.x, diffracted.y, diffracted.z, second);
  for (int j = 0; j < nh; ++j) row[j] += second[j];
  const float s = sin_squared_theta(incident, diffracted);
  const double sd = s;
  row[nh] = sd;
  row[nh + 1] = 1.0;
  row[nh + 2] = 1.0 / sd;
  row[nh + 3] = 1.0 / (sd * sd);
  return s;
}

// Two doubles handled as one SSE2 register; unaligned, and free to alias the double arrays.
typedef double DoublePair __attribute__((vector_size(16), aligned(8), may_alias));

void accumulate_normal_equations(NormalEquations& equations, const double* rows, const double* targets, int count) {
  const int n = equations.n;
  double* matrix = equations.matrix.data();
  double* rhs = equations.rhs.data();
  int r = 0;
  // Four reflections at a time: each matrix value is loaded and stored once per four
  // contributions, which are still added one after another in reflection order, so the sums
  // are those of one reflection at a time. Pairs of neighbouring values go through together.
  for (; r + 4 <= count; r += 4) {
    const double* r0 = rows + static_cast<size_t>(r) * static_cast<size_t>(n);
    const double* r1 = r0 + n;
    const double* r2 = r1 + n;
    const double* r3 = r2 + n;
    for (int j = 0; j < n; ++j) {
      const double x0 = r0[j], x1 = r1[j], x2 = r2[j], x3 = r3[j];
      const DoublePair p0 = {x0, x0}, p1 = {x1, x1}, p2 = {x2, x2}, p3 = {x3, x3};
      double* a = matrix + packed_index(j, 0);
      int k = 0;
      for (; k + 2 <= j + 1; k += 2) {
        DoublePair v = *reinterpret_cast<const DoublePair*>(a + k);
        v += p0 * *reinterpret_cast<const DoublePair*>(r0 + k);
        v += p1 * *reinterpret_cast<const DoublePair*>(r1 + k);
        v += p2 * *reinterpret_cast<const DoublePair*>(r2 + k);
        v += p3 * *reinterpret_cast<const DoublePair*>(r3 + k);
        *reinterpret_cast<DoublePair*>(a + k) = v;
      }
      for (; k <= j; ++k) {
        double v = a[k];
        v += x0 * r0[k];
        v += x1 * r1[k];
        v += x2 * r2[k];
        v += x3 * r3[k];
        a[k] = v;
      }
      double v = rhs[j];
      v += targets[r] * x0;
      v += targets[r + 1] * x1;
      v += targets[r + 2] * x2;
      v += targets[r + 3] * x3;
      rhs[j] = v;
    }
  }
  for (; r < count; ++r) {
    const double* r0 = rows + static_cast<size_t>(r) * static_cast<size_t>(n);
    for (int j = 0; j < n; ++j) {
      const double x0 = r0[j];
      double* a = matrix + packed_index(j, 0);
      for (int k = 0; k <= j; ++k) a[k] += x0 * r0[k];
      rhs[j] += targets[r] * x0;
    }
  }
}

double fitted_exponent(const TransmissionFit& fit, const double* row) {
  double e = 0.0;
  for (size_t j = 0; j < fit.p.size(); ++j) e += fit.p[j] * row[j];
  return e;
}

TransmissionFit fit_absorption_model(const RawReflections& raw, std::int32_t odd_order, std::int32_t even_order,
                                     const std::string& file_name, std::ostream& out) {
  const int n = raw.count();
  // Scale and starting agreement.
  double sum_fc_squared = 0.0, sum_intensity = 0.0;
  for (int r = 0; r < n; ++r) {
    sum_fc_squared += raw.fc_squared[static_cast<size_t>(r)];
    sum_intensity += raw.intensity[static_cast<size_t>(r)];
  }
  const double k = sum_fc_squared / sum_intensity;
  double sum_difference = 0.0, sum_fc = 0.0;
  for (int r = 0; r < n; ++r) {
    const double fc = std::sqrt(static_cast<double>(raw.fc_squared[static_cast<size_t>(r)]));
    sum_difference += std::fabs(std::sqrt(k * raw.intensity[static_cast<size_t>(r)]) - fc);
    sum_fc += fc;
  }
  const double r1_before = sum_difference / sum_fc;

  const int nh = harmonic_term_count(odd_order, even_order);
  const int n_params = nh + kExtraTerms;
  out << "\n" << torqa::format_int(n, 8) << " Reflections used to determine" << torqa::format_int(n_params, 3)
      << " parameters\n\n";
  out << " R1 =" << torqa::format_fixed(r1_before, 9, 4) << "  before parameter refinement\n";

  const std::string undetermined = " ** Absorption parameters not determined by the data in " + file_name +
                                   " - use lower orders (-e, -o) or more reflections **";
  if (n < n_params) torqa::fail(undetermined);

  // Normal equations, a block of design rows at a time.
  constexpr int kBlock = 64;
  NormalEquations equations(n_params);
  std::vector<double> rows(static_cast<size_t>(kBlock) * static_cast<size_t>(n_params));
  double targets[kBlock];
  for (int start = 0; start < n; start += kBlock) {
    const int count = std::min(kBlock, n - start);
    for (int i = 0; i < count; ++i) {
      const size_t r = static_cast<size_t>(start + i);
      design_row(odd_order, even_order, raw.incident[r], raw.diffracted[r],
                 rows.data() + static_cast<size_t>(i) * static_cast<size_t>(n_params));
      targets[i] = std::log(raw.fc_squared[r] / raw.intensity[r]);
    }
    accumulate_normal_equations(equations, rows.data(), targets, count);
  }
  TransmissionFit fit;
  fit.odd_order = odd_order;
  fit.even_order = even_order;
  fit.p = equations.rhs;
  if (!cholesky_solve(n_params, fit.p.data(), equations.matrix.data())) torqa::fail(undetermined);

  // Final agreement and the range of the fitted exponents.
  double row[kMaxParameters];
  sum_difference = 0.0;
  for (int r = 0; r < n; ++r) {
    const size_t i = static_cast<size_t>(r);
    design_row(odd_order, even_order, raw.incident[i], raw.diffracted[i], row);
    const double e = std::min(fitted_exponent(fit, row), kExponentCap);
    fit.e_max = std::max(fit.e_max, e);
    fit.e_min = std::min(fit.e_min, e);
    const float fo = std::sqrt(std::exp(static_cast<float>(e)) * raw.intensity[i]);
    sum_difference += std::fabs(static_cast<double>(fo) - std::sqrt(static_cast<double>(raw.fc_squared[i])));
  }
  const double r1_after = sum_difference / sum_fc;
  if (!std::isfinite(r1_after) || !std::isfinite(fit.e_min)) torqa::fail(undetermined);
  out << " R1 =" << torqa::format_fixed(r1_after, 9, 4) << "  after parameter refinement\n\n";
  return fit;
}

}  // namespace torqaa
