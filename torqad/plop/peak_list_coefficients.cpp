// Map coefficients between peak-list cycles - twin split of E, shell scaling and the weighted coefficients.
#include "torqad/plop/peak_list_coefficients.hpp"

#include "torqad/plop/shell_scale.hpp"

#include <algorithm>
#include <cmath>

namespace torqad {

// P weights the calculated intensity of reflection j by 1 - basf, and Q weights that of its
// partner at n + j by basf. With basf 0.3, |F|² 4 and partner 2, P = 2.8 and Q = 0.6, so the share
// is 0.82 and the split E is 0.91 E.
void split_twinned_e(const CoefficientColumns& c, float basf) {
  const std::int32_t n = c.n_unique;
  for (std::int32_t j = 1; j <= n; ++j) {
    const float p = (1.0f - basf) * (c.a[j] * c.a[j] + c.b[j] * c.b[j]);
    const float q = basf * (c.a[n + j] * c.a[n + j] + c.b[n + j] * c.b[n + j]);
    // Neither domain calculated: the share expected for equal intensities.
    const float share = p + q != 0.0f ? p / (p + q) : 1.0f - basf;
    c.e[n + j] = c.e[j] * std::sqrt(std::max(share, 0.0f));
  }
}

void form_map_coefficients(const CoefficientColumns& c, CoefficientKind kind, bool centrosymmetric) {
  // The offset n_work - n_unique is n_unique with TWIN, so e_split[j] is the split E at n + j;
  // without TWIN the offset is 0 and e_split is the observed E.
  const float* e_split = c.e + (c.n_work - c.n_unique);
  for (std::int32_t j = 1; j <= c.n_unique; ++j) {
    const float f = std::sqrt(c.a[j] * c.a[j] + c.b[j] * c.b[j]);
    // The negated test also skips a NaN amplitude; a skipped reflection keeps its A and B
    // unchanged.
    if (!(f >= 1.0e-8f)) continue;
    const float e = c.e[j];
    const float y = c.scaled[j];
    const float half = e / 2.0f;
    // Example of q = (E/2)^4 / ((E/2)^4 + sig^4): E 2 and sig 1 give 1 / (1 + 1) = 0.5.
    const float e4 = half * half * half * half;
    const float s2 = c.sigma[j] * c.sigma[j];
    const float s4 = s2 * s2;
    // No E and no sigma: the reflection says nothing and stays out of the map.
    const float q = e4 + s4 > 0.0f ? e4 / (e4 + s4) : 0.0f;
    const float t = c.sqrt_epsilon[j];
    const float x = 2.0f * e * y / (t * t);
    const bool centric = c.resolution[j] < 0.0f || centrosymmetric;
    float m;
    if (centric) {
      // (e^x - 1) / (e^x + 1) is tanh(x/2); beyond x 12 it lies within about 1e-5 of 1, so exp is
      // not taken.
      if (x <= 12.0f) {
        const float ex = std::exp(x);
        m = (ex - 1.0f) / (ex + 1.0f);
      } else {
        m = 1.0f;
      }
    } else {
      m = std::min(x * (0.5658f - 0.1304f * x + 0.0106f * x * x), x / (0.56f + x));
    }
    float amplitude;
    if (kind == CoefficientKind::cycle) {
      if (centric) {
        amplitude = m * e_split[j] * q;
      } else {
        if (x > 12.0f) m = 1.0f;
        amplitude = (2.0f * m * e_split[j] - y) * q;
      }
    } else {
      amplitude = (m * e_split[j] - y) * q;
    }
    // Dividing by f keeps the calculated phase and gives A and B the amplitude as length, sign
    // included.
    c.a[j] = c.a[j] * amplitude / f;
    c.b[j] = c.b[j] * amplitude / f;
  }
}

void peak_list_map_coefficients(const CoefficientColumns& c, CoefficientKind kind, const ShellBoundaries& shells,
                                float* shell_work, float basf, bool centrosymmetric) {
  const std::int32_t n_work = c.n_work;
  const bool twin = n_work > c.n_unique;
  if (twin) split_twinned_e(c, basf);

  ShellScaleColumns columns;
  columns.observed = c.e + (n_work - c.n_unique);
  columns.participation = c.sigma;
  columns.calc_a = c.a;
  columns.calc_b = c.b;
  columns.resolution = c.resolution;
  columns.divisor = c.sqrt_epsilon;
  columns.scaled = c.scaled;
  // Fills Y (scaled) from the split E, which form_map_coefficients then reads, so the scaling must
  // come first.
  shell_scale(c.n_unique, columns, shells, shell_work);

  form_map_coefficients(c, kind, centrosymmetric);
}

}  // namespace torqad
