// Synthetic absorption data - a crystal measured in many orientations, its intensities
// attenuated by a known smooth surface written in the absorption model's own terms.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "torqaa/absorption_model.hpp"
#include "torqaa/direction_cosines.hpp"

namespace torqaa::testing {

// The reflection loop of list code 4 by its data names: h k l Fc^2 Fo^2 sigma(Fo^2).
inline constexpr const char* kListCode4Loop =
    "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_calc\n_refln_F_squared_meas\n"
    "_refln_F_squared_sigma\n";

struct AbsorptionDataOptions {
  int unique_reflections = 300;
  int measurements_per_reflection = 10;
  double relative_noise = 0.01;    // Gaussian noise of the measured intensities
  double wavelength = 0.71073;     // molybdenum K-alpha
  double d_min = 0.8;              // resolution limit in A
  std::array<double, 3> cell{10.0, 12.0, 15.0};
  // Angles between the crystal-fixed axes of the direction cosines (degrees): oblique unless
  // all are 90.
  double alpha = 80.0, beta = 85.0, gamma = 75.0;
  std::int32_t odd_order = 3, even_order = 6;  // orders of the true surface
  std::uint64_t seed = 20261214;
};

struct AbsorptionData {
  std::string fcf_text;                  // list code 4, P2
  std::string raw_text;                  // one measurement a line
  std::vector<double> true_intensity;    // per raw line: the measurement without absorption
  std::vector<double> coefficients;      // the true surface, ln(Fc^2/I) = sum p_j row_j
};

// Deterministic generator independent of the standard library's distributions.
class TestRandom {
 public:
  explicit TestRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double normal() {
    double u1 = uniform(), u2 = uniform();
    if (u1 < 1e-300) u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
  int below(int n) { return static_cast<int>(uniform() * n); }

 private:
  std::uint64_t state_;
};

using Vector3 = std::array<double, 3>;

inline double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vector3 unit(const Vector3& a) {
  double n = std::sqrt(dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}

// Unit vectors of three axes with the given angles between them, in an orthonormal frame.
inline std::array<Vector3, 3> oblique_axes(double alpha, double beta, double gamma) {
  const double d = 3.141592653589793 / 180.0;
  const double ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d), sg = std::sin(gamma * d);
  const double a3y = (ca - cb * cg) / sg;
  return {Vector3{1.0, 0.0, 0.0}, Vector3{cg, sg, 0.0}, Vector3{cb, a3y, std::sqrt(1.0 - cb * cb - a3y * a3y)}};
}

// The upper-triangular transformation that makes Cartesian components of the cosines with
// these axes: the exact counterpart of what the direction-cosine check fits.
inline CosineTransform exact_transform(const std::array<Vector3, 3>& axes) {
  // Cosines c = A^T u with the axes as the columns of A, so |u|^2 = c^T (A^T A)^-1 c.
  double m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = dot(axes[static_cast<size_t>(i)], axes[static_cast<size_t>(j)]);
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  double g[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      g[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  CosineTransform t;
  const double t11 = std::sqrt(g[0][0]), t12 = g[0][1] / t11, t13 = g[0][2] / t11;
  const double t22 = std::sqrt(g[1][1] - t12 * t12), t23 = (g[1][2] - t12 * t13) / t22;
  const double t33 = std::sqrt(g[2][2] - t13 * t13 - t23 * t23);
  t.t11 = static_cast<float>(t11);
  t.t12 = static_cast<float>(t12);
  t.t13 = static_cast<float>(t13);
  t.t22 = static_cast<float>(t22);
  t.t23 = static_cast<float>(t23);
  t.t33 = static_cast<float>(t33);
  return t;
}

// A smooth surface: amplitudes falling with the order, each term scaled by its largest
// magnitude on the sphere so that no single term dominates.
inline std::vector<double> smooth_surface(std::int32_t odd_order, std::int32_t even_order, TestRandom& random) {
  const int nh = harmonic_term_count(odd_order, even_order);
  std::vector<double> largest(static_cast<size_t>(nh), 1e-30);
  double terms[kMaxHarmonicTerms];
  for (int i = 0; i < 2000; ++i) {
    Vector3 v = unit({random.normal(), random.normal(), random.normal()});
    harmonic_terms(odd_order, even_order, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                   terms);
    for (int j = 0; j < nh; ++j) largest[static_cast<size_t>(j)] = std::max(largest[static_cast<size_t>(j)], std::fabs(terms[j]));
  }
  std::vector<double> p(static_cast<size_t>(nh + kExtraTerms), 0.0);
  int j = 0;
  auto order_block = [&](int l) {
    for (int t = 0; t < 2 * l + 1; ++t, ++j) {
      p[static_cast<size_t>(j)] = (0.12 / l) * (2.0 * random.uniform() - 1.0) / largest[static_cast<size_t>(j)];
    }
  };
  for (int l = 2; l <= 8 && l <= even_order; l += 2) order_block(l);
  for (int l = 1; l <= 7 && l <= odd_order; l += 2) order_block(l);
  p[static_cast<size_t>(nh)] = 1.5;       // falls off with sin^2(theta), like a spherical crystal
  p[static_cast<size_t>(nh + 1)] = 0.4;   // overall scale
  return p;
}

inline std::string format_line(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

inline AbsorptionData make_absorption_data(const AbsorptionDataOptions& options) {
  TestRandom random(options.seed);
  AbsorptionData data;
  data.coefficients = smooth_surface(options.odd_order, options.even_order, random);
  const auto axes = oblique_axes(options.alpha, options.beta, options.gamma);
  const CosineTransform transform = exact_transform(axes);

  // Unique reflections of P2 (with Friedel opposites), as the largest of their equivalents.
  const int hmax = static_cast<int>(options.cell[0] / options.d_min);
  const int kmax = static_cast<int>(options.cell[1] / options.d_min);
  const int lmax = static_cast<int>(options.cell[2] / options.d_min);
  auto equivalents = [](int h, int k, int l) {
    return std::array<std::array<int, 3>, 4>{{{h, k, l}, {-h, k, -l}, {-h, -k, -l}, {h, -k, l}}};
  };
  std::set<std::array<int, 3>> unique;
  std::vector<std::array<int, 3>> chosen;
  while (static_cast<int>(chosen.size()) < options.unique_reflections) {
    int h = random.below(2 * hmax + 1) - hmax, k = random.below(2 * kmax + 1) - kmax, l = random.below(2 * lmax + 1) - lmax;
    if (h == 0 && k == 0 && l == 0) continue;
    double q2 = std::pow(h / options.cell[0], 2) + std::pow(k / options.cell[1], 2) + std::pow(l / options.cell[2], 2);
    if (q2 > 1.0 / (options.d_min * options.d_min)) continue;
    auto eq = equivalents(h, k, l);
    std::array<int, 3> representative = *std::max_element(eq.begin(), eq.end());
    if (!unique.insert(representative).second) continue;
    chosen.push_back(representative);
  }

  data.fcf_text = std::string("data_synthetic\n_torqa_refln_list_code 4\nloop_\n_symmetry_equiv_pos_as_xyz\n"
                               "'x, y, z'\n'-x, y, -z'\n") +
                   kListCode4Loop;
  std::vector<double> fc_squared;
  for (const auto& h : chosen) {
    double f2 = 40.0 + 3000.0 * -std::log(1.0 - random.uniform());
    f2 = std::min(f2, 20000.0);
    f2 = std::round(f2 * 10.0) / 10.0;
    fc_squared.push_back(f2);
    data.fcf_text += format_line("%4d%4d%4d %10.1f %10.1f %8.1f\n", h[0], h[1], h[2], f2, f2, 0.02 * f2 + 1.0);
  }

  double row[kMaxParameters];
  for (int m = 0; m < options.measurements_per_reflection; ++m) {
    for (size_t r = 0; r < chosen.size(); ++r) {
      auto eq = equivalents(chosen[r][0], chosen[r][1], chosen[r][2]);
      const auto& h = eq[static_cast<size_t>(random.below(4))];
      // Scattering vector in the orthonormal frame of the axes' coordinates, and the two beams
      // symmetric about the reflecting plane, turned about it at random.
      Vector3 q{h[0] / options.cell[0], h[1] / options.cell[1], h[2] / options.cell[2]};
      const double sin_theta = options.wavelength * std::sqrt(dot(q, q)) / 2.0;
      const double cos_theta = std::sqrt(1.0 - sin_theta * sin_theta);
      const Vector3 n = unit(q);
      const Vector3 w = unit(cross(n, unit({random.normal(), random.normal(), random.normal()})));
      Vector3 u, v;
      for (size_t i = 0; i < 3; ++i) {
        u[i] = -cos_theta * w[i] + sin_theta * n[i];
        v[i] = cos_theta * w[i] + sin_theta * n[i];
      }
      std::array<double, 6> c;
      for (size_t i = 0; i < 3; ++i) {
        c[2 * i] = std::round(dot(u, axes[i]) * 1e5) / 1e5;
        c[2 * i + 1] = std::round(dot(v, axes[i]) * 1e5) / 1e5;
      }
      const BeamDirection incident = transform.apply({static_cast<float>(c[0]), static_cast<float>(c[2]), static_cast<float>(c[4])});
      const BeamDirection diffracted = transform.apply({static_cast<float>(c[1]), static_cast<float>(c[3]), static_cast<float>(c[5])});
      design_row(options.odd_order, options.even_order, incident, diffracted, row);
      double a = 0.0;
      for (size_t j = 0; j < data.coefficients.size(); ++j) a += data.coefficients[j] * row[j];
      const double measured = fc_squared[r] * (1.0 + options.relative_noise * random.normal());
      const double intensity = std::round(measured * std::exp(-a) * 100.0) / 100.0;
      data.true_intensity.push_back(intensity * std::exp(a));
      const int batch = 1 + m;
      data.raw_text += format_line("%4d%4d%4d%8.2f%8.2f%4d%8.5f%8.5f%8.5f%8.5f%8.5f%8.5f\n", h[0], h[1], h[2],
                                   intensity, 0.02 * intensity + 0.5, batch, c[0], c[1], c[2], c[3], c[4], c[5]);
    }
  }
  return data;
}

// The options of the bundled example examples/torqaa (written by write_absorption_example).
inline AbsorptionDataOptions bundled_example_options() {
  AbsorptionDataOptions options;
  options.unique_reflections = 150;
  options.measurements_per_reflection = 6;
  options.even_order = 4;
  options.seed = 97;
  return options;
}

}  // namespace torqaa::testing
