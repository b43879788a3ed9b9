// Normalisation - resolution shells, epsilon and centric flags, E values and their statistics.
#include "common/program_error.hpp"
#include "torqad/input/normalisation.hpp"
#include "common/index_images.hpp"
#include "common/operator_list.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/unit_cell.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/core/solver_columns.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

namespace torqad {

namespace {

constexpr int kShellHistogramBins = 2000;
constexpr int kIntensityPoints = 20;
constexpr int kETableCounters = 20;

// Images of indices under operators that are not whole numbers (an instruction file may give
// coefficients such as 2X or 1/2X) are taken INT(1.001 x), so that products that should be
// whole numbers are not truncated one below.
constexpr torqa::ImageRounding kImageRounding = torqa::ImageRounding::TruncateScaled;

// Ten shells of about equal population from a histogram of d in 0.01-A bins, taken from low
// to high resolution, so the data never need sorting on d.
// The histogram lives in bins (array 1, 1..2000).
void make_shell_boundaries(const float* d, std::int32_t n, std::int32_t* bins,
                           ShellBoundaries& shells) {
  for (int b = 1; b <= kShellHistogramBins; ++b) bins[b] = 0;
  float dmax = 0, dmin = 999;
  for (std::int32_t i = 1; i <= n; ++i) {
    float a = std::fabs(d[i]);
    dmax = std::max(dmax, a);
    dmin = std::min(dmin, a);
    std::int32_t b = kShellHistogramBins - torqa::int_trunc(100.0f * a);
    ++bins[std::clamp(b, 1, kShellHistogramBins)];
  }

  float limits[12];
  limits[1] = dmax;
  limits[11] = dmin;
  std::int64_t count = 0;
  int j = 0;
  for (int k = 1; k <= 9; ++k) {
    const std::int64_t target = static_cast<std::int64_t>(k) * n / 10;
    // Every boundary takes at least one further bin; the walk stops at the last bin.
    do {
      if (j == kShellHistogramBins) break;
      ++j;
      count += bins[j];
    } while (count < target);
    limits[k + 1] = static_cast<float>(kShellHistogramBins - j) / 100.0f;
  }
  for (int k = 1; k <= 11; ++k) {
    shells.limits[static_cast<size_t>(k)] = 1.0f / std::max(limits[k] * limits[k], 0.0001f);
  }
}

// Epsilon counts the operators that leave h unchanged; with a centrosymmetric lattice the
// inversion doubles it, while in a non-centrosymmetric structure an operator that turns h
// into -h makes the reflection centric, shown by a negative d. Lattice centring does not
// enter. The result goes to sqrt_eps as sqrt(epsilon).
void make_epsilon_and_centric_flags(const MillerColumns& hkl, std::int32_t n,
                                    std::span<const torqa::SymmetryOperator> ops, float latt, float* d,
                                    float* sqrt_eps) {
  const torqa::IndexImages images(ops);
  for (std::int32_t i = 1; i <= n; ++i) {
    const torqa::MillerIndex h = {hkl.h[i], hkl.k[i], hkl.l[i]};
    const torqa::ReflectionClass c = torqa::classify_reflection(
        h, images.size(), [&](std::size_t op) { return images.image(op, h, kImageRounding); },
        [&](std::size_t op) { return images.phase_shift(op, h); }, latt > 0, torqa::PhaseShiftTest::HalfTurnWindow);
    // A LATT code of 0 makes a reflection neither centric nor of doubled epsilon.
    if (c.centric && latt < 0) d[i] = -std::fabs(d[i]);
    sqrt_eps[i] = std::sqrt(static_cast<float>(c.epsilon));
  }
}

// Point coordinate s = c/d^2 of a reflection on the 20-point intensity curve, with the two
// points around it and the share of the upper one.
struct CurvePosition {
  int j;
  float t;
};
inline CurvePosition curve_position(float c, float d) {
  float sp = std::max(c / (d * d), 1.0001f);
  int j = std::min(torqa::int_trunc(sp), kIntensityPoints - 1);
  return {j, sp - static_cast<float>(j)};
}

// The reflections as their E values are made: F, d and sqrt(epsilon) are read, sigma of F
// becomes the sigma of E and E is written. The intensity curve sums in array 20 (1..20
// weighted sums, 21..40 weights, 41..60 thresholds), the E table counts in array 1 (1..20).
struct EValueColumns {
  std::int32_t n;
  const float* f;
  float* sigma;
  const float* d;
  const float* root_epsilon;
  float* e;
  float* curve_sums;
  std::int32_t* counters;
};

using IntensityCurve = std::array<float, kIntensityPoints + 1>;

// Mean F^2/epsilon on the 20 points, each reflection shared linearly between its two; returns
// the normalising factor (the square of the scale) of each point.
IntensityCurve intensity_curve(const EValueColumns& r, float c) {
  const float* f = r.f;
  const float* d = r.d;
  const float* sqrt_eps = r.root_epsilon;
  float* sums = r.curve_sums;
  for (int p = 1; p <= 2 * kIntensityPoints; ++p) sums[p] = 0;
  for (int p = 41; p <= 60; ++p) sums[p] = 0.8f + 0.1f * static_cast<float>(p - 41);

  float* sum_q = sums;                      // S(p) = sum_q[p]
  float* sum_w = sums + kIntensityPoints;   // W(p) = sum_w[p]
  for (std::int32_t i = 1; i <= r.n; ++i) {
    CurvePosition pos = curve_position(c, d[i]);
    float q = f[i] / sqrt_eps[i];
    q = q * q;
    sum_q[pos.j] += (1 - pos.t) * q;
    sum_q[pos.j + 1] += pos.t * q;
    sum_w[pos.j] += 1 - pos.t;
    sum_w[pos.j + 1] += pos.t;
  }
  IntensityCurve v{};
  for (int p = 1; p <= kIntensityPoints; ++p) v[p] = sum_w[p] / std::max(sum_q[p], 0.0001f);
  return v;
}

// E values, softly limited below 4, and the counts of the E table: counter f counts the
// reflections with E >= (7 + f)/10. Returns Mean|E^2-1| of the acentric reflections of
// epsilon 1.
float set_e_values(const EValueColumns& r, float c, const IntensityCurve& v) {
  const float* f = r.f;
  float* sigma = r.sigma;
  const float* d = r.d;
  const float* sqrt_eps = r.root_epsilon;
  float* e = r.e;
  std::int32_t* counters = r.counters;
  std::int64_t e_histogram[kETableCounters + 1] = {};
  float e2_sum = 0;
  std::int64_t e2_count = 0;
  for (std::int32_t i = 1; i <= r.n; ++i) {
    CurvePosition pos = curve_position(c, d[i]);
    const float m = std::sqrt((1 - pos.t) * v[pos.j] + pos.t * v[pos.j + 1]);
    sigma[i] = sigma[i] * m;
    const float e0 = std::max(m * f[i], 0.01f);
    const float ei = soft_limited_e(e0);
    e[i] = ei;
    const std::int32_t top = std::min(torqa::int_trunc(10.0f * ei - 7.0f), 18);
    if (top > 0) ++e_histogram[top];
    if (d[i] >= 0 && sqrt_eps[i] <= 1.1f) {
      e2_sum += std::fabs(ei * ei - 1.0f);
      ++e2_count;
    }
  }
  for (int k = 1; k <= kETableCounters; ++k) counters[k] = 0;
  std::int64_t above = 0;
  for (int k = 18; k >= 1; --k) {
    above += e_histogram[k];
    counters[k] = static_cast<std::int32_t>(above);
  }
  // No acentric reflection of epsilon 1: the mean is reported as 0.
  return e2_count > 0 ? e2_sum / static_cast<float>(e2_count) : 0.0f;
}

// The "unique data" line and the table of E counts.
void print_e_statistics(const torqa::Printer& out, std::int32_t n, const MergeStatistics& merge,
                        float mean_e2, const std::int32_t* counters) {
  const std::string line = torqa::format_int(n, 8) + " unique data;  R(int) =" +
                           torqa::format_fixed(merge.r_int, 6, 3) + ";  R(sigma) =" +
                           torqa::format_fixed(merge.r_sigma, 6, 3) + ";  Mean|E^2-1| =" +
                           torqa::format_fixed(mean_e2, 6, 3);
  out.to_listing("");
  out.to_listing(line);
  out.to_listing("    Friedel opposites merged");
  out.to_listing("");
  out.to_console(line);

  std::string thresholds = " E >";
  std::string numbers = "  N ";
  for (int k = 3; k <= 13; ++k) {
    thresholds += torqa::format_fixed(0.1 * (7 + k), 6, 1);
    numbers += torqa::format_int(counters[k], 6);
  }
  thresholds += torqa::format_fixed(2.5, 7, 1);
  numbers += torqa::format_int(counters[18], 7);
  out.to_listing(thresholds);
  out.to_listing(numbers);
  out.to_listing("");
}

// E values on the intensity curve sampled up to the smallest d of the data, with their
// statistics.
void make_e_values(const EValueColumns& r, float smallest_d, const MergeStatistics& merge,
                   const torqa::Printer& out) {
  const float c = static_cast<float>(kIntensityPoints) * smallest_d * smallest_d;
  const IntensityCurve v = intensity_curve(r, c);
  const float mean_e2 = set_e_values(r, c, v);
  print_e_statistics(out, r.n, merge, mean_e2, r.counters);
}

// The unique reflections as their triclinic images are appended behind them: indices, F,
// sigma and E copied from the reflection, and array 19 cleared for an image.
struct TriclinicImageColumns {
  std::int32_t* h;
  std::int32_t* k;
  std::int32_t* l;
  float* f;
  float* sigma;
  float* e;
  float* unique;
  std::int32_t capacity;
};

// Appends the images of the unique reflections 1..n_unique under the operators other than
// the identity, taken into the triclinic hemisphere (first non-zero index of l, k, h
// positive), each distinct index of a reflection once and none equal to the reflection
// itself. n counts the reflections: the unique ones on entry, every image as it is appended
// (so that it is right when the arrays run out).
void append_triclinic_images(const TriclinicImageColumns& c, std::span<const torqa::SymmetryOperator> ops,
                             std::int32_t& n) {
  std::int32_t* h = c.h;
  std::int32_t* k = c.k;
  std::int32_t* l = c.l;
  const torqa::IndexImages images(ops);
  const std::int32_t n_unique = n;
  for (std::int32_t i = 1; i <= n_unique; ++i) {
    const std::int32_t first_image = n + 1;
    for (std::size_t op = 1; op < images.size(); ++op) {
      const torqa::MillerIndex t = torqa::canonical_index(images.image(op, {h[i], k[i], l[i]}, kImageRounding)).index;
      bool seen = t[0] == h[i] && t[1] == k[i] && t[2] == l[i];
      for (std::int32_t j = first_image; !seen && j <= n; ++j) {
        seen = t[0] == h[j] && t[1] == k[j] && t[2] == l[j];
      }
      if (seen) continue;
      if (n >= c.capacity) torqa::fail("ARRAYS TOO SMALL - INCREASE LD");
      const std::int32_t m = ++n;
      h[m] = t[0];
      k[m] = t[1];
      l[m] = t[2];
      c.f[m] = c.f[i];
      c.sigma[m] = c.sigma[i];
      c.e[m] = c.e[i];
      c.unique[m] = 0;
    }
  }
}

// d of every reflection from its indices and the reciprocal metric, with epsilon 1.
void set_triclinic_spacings(const MillerColumns& hkl, std::int32_t n, const torqa::UnitCell& cell,
                            float* d, float* sqrt_eps) {
  const std::int32_t* h = hkl.h;
  const std::int32_t* k = hkl.k;
  const std::int32_t* l = hkl.l;
  for (std::int32_t i = 1; i <= n; ++i) {
    const float hf = static_cast<float>(h[i]), kf = static_cast<float>(k[i]),
                lf = static_cast<float>(l[i]);
    d[i] = 1.0f / std::sqrt(torqa::inverse_d_squared_coefficient_first(cell, hf, kf, lf));
    sqrt_eps[i] = 1;
  }
}

// Only the identity remains; the SFAC entries follow the operators, so they move down behind
// it.
void keep_only_identity(ParameterBlock& p, RunState& run) {
  const int first_sfac = run.last_symmetry_word + kWordsPerOperator;
  if (run.last_sfac_word < first_sfac) {
    run.last_sfac_word = kWordFirstOperator + 10;
  } else {
    const int target = kWordFirstOperator + kWordsPerOperator;
    const int n_words = run.last_sfac_word + 1 - first_sfac + 1;
    for (int w = 0; w < n_words; ++w) p.word(target + w) = p.word(first_sfac + w);
    run.last_sfac_word = target + n_words - 2;
  }
  run.last_symmetry_word = kWordFirstOperator;
}

// TRIC and TRIK: the unique set is expanded by its symmetry images into the triclinic
// hemisphere, and only the identity remains, without the inversion.
void expand_to_triclinic(ParameterBlock& p, RunState& run, const torqa::UnitCell& cell,
                         torqa::OperatorList& symmetry, ReflectionArrays& r,
                         const torqa::Printer& out) {
  p.word(kWordVolume) = std::fabs(p.word(kWordVolume));
  const float latt = std::fabs(p.word(kWordLatt));
  p.word(kWordLatt) = -latt;
  p.word(kWordEquivalentPositions) = latt <= 4.5f ? latt : 2.0f;

  const TriclinicImageColumns images{r.ints(kArrH),   r.ints(kArrK),    r.ints(kArrL),
                                     r.reals(kArrF),  r.reals(kArrSigma), r.reals(kArrE),
                                     r.reals(kArrUniqueNumber), r.ld()};
  append_triclinic_images(images, symmetry.operators, run.n_reflections);

  // F, sigma, E and array 19 travel with the indices; d is worked out afresh below.
  sort_on_indices(run.n_reflections,
                  {r.ints(kArrChain),
                   images.h,
                   images.k,
                   images.l,
                   {images.f, images.sigma, images.e, images.unique},
                   {r.reals(kArrRestrictCos), r.reals(kArrRestrictSin), r.reals(kArrCalcA)},
                   {r.reals(kArrCalcB), r.reals(kArrD), r.reals(kArrSqrtEpsilon),
                    r.reals(kArrAtomFactor)}});
  set_triclinic_spacings(miller_columns(r), run.n_reflections, cell, r.reals(kArrD),
                         r.reals(kArrSqrtEpsilon));
  keep_only_identity(p, run);
  symmetry = torqa::make_operator_list(torqa::nint(p.word(kWordLatt)), {torqa::SymmetryOperator{}});

  out.both(" Expanded to triclinic hemisphere of" + torqa::format_int(run.n_reflections, 8) +
             " reflections");
}

}  // namespace

float soft_limited_e(float e0) { return std::pow(std::pow(e0, -4.0f) + 1.0f / 256.0f, -0.25f); }

void normalise_reflections(ReflectionArrays& r, RunState& run, ParameterBlock& par, ShellBoundaries& shells,
                           const torqa::UnitCell& cell, torqa::OperatorList& symmetry, const torqa::Printer& out,
                           const MergeStatistics& merge) {
  // The shell histogram and the E-table counters live in array 1.
  if (r.ld() < kShellHistogramBins) torqa::fail("ARRAYS TOO SMALL - INCREASE LD");
  const std::int32_t n = run.n_reflections;
  make_shell_boundaries(r.reals(kArrD), n, r.ints(kArrPhase), shells);
  make_epsilon_and_centric_flags(miller_columns(r), n,
                                 symmetry.operators,
                                 par.word(kWordLatt), r.reals(kArrD),
                                 r.reals(kArrSqrtEpsilon));
  const EValueColumns columns{n,
                              r.reals(kArrF),
                              r.reals(kArrSigma),
                              r.reals(kArrD),
                              r.reals(kArrSqrtEpsilon),
                              r.reals(kArrE),
                              r.reals(kArrAtomFactor),
                              r.ints(kArrPhase)};
  make_e_values(columns, par.word(kWordMinDistanceMeasured), merge, out);
  if (!(par.word(kWordVolume) > 0)) expand_to_triclinic(par, run, cell, symmetry, r, out);
}

}  // namespace torqad
