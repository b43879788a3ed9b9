// Map coefficients of a trial - tangent expansion, weighted coefficients, weight refinement.
#include "common/program_error.hpp"
#include "torqad/trial/map_coefficients.hpp"
#include "common/numeric.hpp"
#include "torqad/trial/structure_factors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace torqad {

namespace {

template <typename T>
void ensure_size(std::vector<T>& v, std::int64_t n) {
  if (static_cast<std::int64_t>(v.size()) < n) v.resize(static_cast<size_t>(n));
}

// Gives each expanded entry of reflection j the magnitude e (or 0) with which it enters the
// triplet sums.
void set_expanded_magnitudes(const TrialReflections& r, std::int32_t j, bool with_e) {
  const std::int32_t* chain = r.chain;
  for (std::int32_t c = std::abs(chain[j]); c > r.n; c = chain[c]) r.a[c] = with_e ? r.e[c] : 0.0f;
}

// Marks (by a negative chain entry) the reflections whose calculated phases the expansion
// keeps: about the fraction fex of those in use with the largest calculated amplitudes, found
// from a histogram of 1000 bins. Without any calculated amplitude (no atoms) nothing is kept
// and the triplets have nothing to work from.
void mark_kept_phases(const TrialReflections& r, float fex) {
  const std::int32_t nr = r.n;
  std::int32_t* chain = r.chain;
  const float* a = r.a;
  const float* b = r.b;
  float* amplitude = r.amplitude;
  float a_max = -1.0f;
  std::int32_t n_s = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] <= 0) continue;
    amplitude[j] = std::sqrt(a[j] * a[j] + b[j] * b[j]);
    a_max = std::max(a_max, amplitude[j]);
    ++n_s;
  }
  if (!(a_max > 0)) return;
  std::array<std::int32_t, 1003> histogram{};
  const float scale = 1000.0f / a_max;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] <= 0) continue;
    std::int32_t bin = std::clamp(torqa::int_trunc(amplitude[j] * scale + 2.5f), 2, 1002);
    ++histogram[static_cast<size_t>(bin)];
  }
  std::int32_t remaining = torqa::int_trunc(std::fabs(fex) * static_cast<float>(n_s));
  histogram[1] = remaining;
  std::int32_t k = 1002;
  for (; k >= 1; --k) {
    remaining -= histogram[static_cast<size_t>(k)];
    if (remaining <= 0) break;
  }
  k = std::max(k, 1);
  const float threshold = static_cast<float>(k - 3) / scale;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] > 0 && amplitude[j] > threshold) chain[j] = -chain[j];
  }
}

// Starting coefficients: the observed E with the calculated phase.
void start_from_calculated_phases(const TrialReflections& r) {
  const std::int32_t nr = r.n;
  const std::int32_t* chain = r.chain;
  float* a = r.a;
  float* b = r.b;
  const float* e = r.e;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] == 0) {
      a[j] = 0;
      b[j] = 0;
      continue;
    }
    const float sq = a[j] * a[j] + b[j] * b[j];
    if (sq < 1.0e-6f) b[j] = -1.0e-4f;
    const float f = e[j] / std::sqrt(std::max(sq, 1.0e-8f));
    a[j] *= f;
    b[j] *= f;
    set_integer_phases(r, j, std::atan2(b[j], a[j]));
    set_expanded_magnitudes(r, j, chain[j] < 0);
  }
}

// One tangent pass in the order of the strong list; each reflection sees the phases the pass
// has already given to the reflections before it.
void tangent_pass(const TrialReflections& r, const TripletLists& t, const float* table,
                  float sine_switch) {
  std::int32_t* chain = r.chain;
  float* a = r.a;
  float* b = r.b;
  const float* e = r.e;
  const std::int32_t* strong = t.targets;
  const std::int32_t* ends = t.ends;
  const std::int32_t* pa = t.a;
  const std::int32_t* pb = t.b;
  const std::int32_t* phase = r.phase;
  std::int32_t first = 1;
  for (std::int32_t p = 1; strong[p] != 0; ++p) {
    const std::int32_t target = strong[p];
    if (chain[target] >= 0) {
      float c = 0, sn = 0;
      for (std::int32_t q = first; q <= ends[p]; ++q) {
        const float product = a[pa[q]] * a[pb[q]];
        const std::int32_t sum = phase[pa[q]] + phase[pb[q]];
        c += product * table[sum];
        sn += product * table[sum + 270];
      }
      sn *= sine_switch;
      const float sq = c * c + sn * sn;
      if (sq >= 1.0e-4f) {
        const float f = e[target] / std::sqrt(sq);
        a[target] = c * f;
        b[target] = sn * f;
        set_integer_phases(r, target, std::atan2(sn, c));
        set_expanded_magnitudes(r, target, true);
      }
    }
    chain[target] = std::abs(chain[target]);
    first = ends[p] + 1;
  }
}

}  // namespace

void tangent_expansion(const TrialReflections& r, const TripletLists& t,
                       const CosineWeightTable& cosine_weights, float fex, float sine_switch) {
  mark_kept_phases(r, fex);
  start_from_calculated_phases(r);
  tangent_pass(r, t, cosine_weights.values.get(), sine_switch);
}

void weighted_coefficients(const TrialReflections& r, bool all_centric) {
  const std::int32_t nr = r.n;
  const std::int32_t* chain = r.chain;
  float* a = r.a;
  float* b = r.b;
  const float* e = r.e;
  const float* root_eps = r.root_epsilon;
  const float* d = r.d;
  float num = 0, den = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] == 0) continue;
    const float eo = e[j] / root_eps[j];
    // An observed E below 1 (possible only with a low ESEL Emin) adds nothing.
    num += std::sqrt(std::max(eo * eo - 1.0f, 0.0f));
    den += std::sqrt(a[j] * a[j] + b[j] * b[j]) / root_eps[j];
  }
  const float k = den > 0 ? num / den : 0.0f;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] == 0) {
      a[j] = 0;
      b[j] = 0;
      continue;
    }
    const float amp = std::sqrt(std::max(a[j] * a[j] + b[j] * b[j], 1.0e-8f));
    const float x = std::fabs(2.0f * e[j] * k * amp / (root_eps[j] * root_eps[j]));
    float c;
    if (d[j] < 0 || all_centric) {
      float m = 1.0f;
      if (!(x > 12.0f)) {
        const float ex = std::exp(x);
        m = (ex - 1.0f) / (ex + 1.0f);
      }
      c = m * e[j];
    } else {
      const float m = std::min(x * (0.5658f - 0.1304f * x + 0.0106f * x * x), x / (0.56f + x));
      c = 2.0f * m * e[j] - k * amp;
    }
    a[j] = a[j] * c / amp;
    b[j] = b[j] * c / amp;
  }
}

void allocate_work_arrays(TrialWorkspace& ws, std::int32_t n_reflections, std::int32_t n_atoms) {
  const std::int64_t size =
      std::max<std::int64_t>(static_cast<std::int64_t>(n_reflections) * n_atoms, 0);
  try {
    ensure_size(ws.work_cos, size);
    ensure_size(ws.work_sin, size);
  } catch (const std::bad_alloc&) {
    torqa::fail("NOT ENOUGH MEMORY TO ALLOCATE WORKING SPACE");
  } catch (const std::length_error&) {
    torqa::fail("NOT ENOUGH MEMORY TO ALLOCATE WORKING SPACE");
  }
  ws.work_arrays_held = true;
}

void release_work_arrays(TrialWorkspace& ws) {
  // The storage is kept for the next late cycle; only the contents lose their meaning.
  ws.work_arrays_held = false;
}

namespace {

// Weight of each reflection in the fit, 0-based in u; a sigma of 0 with no CCWT term would
// give an infinite weight.
void reflection_weights(const TrialReflections& r, float ccwt, float* u) {
  const float* sigma = r.sigma;
  for (std::int32_t j = 1; j <= r.n; ++j) {
    u[static_cast<size_t>(j - 1)] = 1.0f / std::max(sigma[j] * sigma[j] + ccwt, 1.0e-4f);
  }
}

// Straight-line fit of E^2 against |Fc|^2: the intercept becomes the background weight
// w[n + 1] and the root of the slope scales the atom weights. False when the two hardly
// correlate, leaving the weights as they are.
bool fit_scale_and_background(const TrialReflections& r, const float* u, float* w,
                              std::int32_t n) {
  const float* a = r.a;
  const float* b = r.b;
  const float* e = r.e;
  float sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (std::int32_t j = 1; j <= r.n; ++j) {
    const float uj = u[static_cast<size_t>(j - 1)];
    const float x = a[j] * a[j] + b[j] * b[j];
    const float y = e[j] * e[j];
    sw += uj;
    sx += uj * x;
    sy += uj * y;
    sxx += uj * x * x;
    syy += uj * y * y;
    sxy += uj * x * y;
  }
  const float dd = sxy * sw - sx * sy;
  if (dd <= 0 || dd * dd < 0.0025f * (syy * sw - sy * sy) * (sxx * sw - sx * sx)) return false;
  const float v = std::max(sxx * sw - sx * sx, 1.0e-4f);
  w[n + 1] = (sxx * sy - sx * sxy) / v;
  const float slope_root = std::sqrt(dd / v);
  for (std::int32_t i = 1; i <= n; ++i) w[i] *= slope_root;
  return true;
}

// The per-atom contributions f_i C_ij and f_i S_ij (atom-major, nr to an atom) with their
// reflection weights, and the sums of the current weights over them.
struct WeightFit {
  std::int32_t nr, n;
  const float* cw;
  const float* sn;
  const float* u;
  float* ac;
  float* bc;
  float* res;
};

// ac, bc := sum over the atoms of w_i f_i C_ij, w_i f_i S_ij: each reflection's sums over
// the atoms in order, the loop over contiguous reflections vectorised (even in a build at
// -O2, where the compiler would leave it scalar).
[[gnu::optimize("tree-vectorize")]] void sum_weighted_atoms(const WeightFit& f, const float* w) {
  const size_t stride = static_cast<size_t>(f.nr);
  float* __restrict ac = f.ac;
  float* __restrict bc = f.bc;
  std::fill_n(ac, f.nr, 0.0f);
  std::fill_n(bc, f.nr, 0.0f);
  for (std::int32_t i = 1; i <= f.n; ++i) {
    const float wi = w[i];
    const float* ci = f.cw + static_cast<size_t>(i - 1) * stride;
    const float* si = f.sn + static_cast<size_t>(i - 1) * stride;
    for (std::int32_t q = 0; q < f.nr; ++q) {
      ac[q] += ci[q] * wi;
      bc[q] += si[q] * wi;
    }
  }
}

// The diagonal h and gradient g of atoms first..first + count - 1 (count at most 4), each a
// sum over the reflections in order; the sums of four atoms run side by side, independent of
// one another. Atoms beyond count repeat the last one, their sums not kept.
void atom_gradients(const WeightFit& f, std::int32_t first, std::int32_t count, float* g, float* h) {
  const size_t stride = static_cast<size_t>(f.nr);
  auto row = [&](const float* column, std::int32_t t) {
    return column + static_cast<size_t>(first - 1 + std::min(t, count - 1)) * stride;
  };
  const float *c0 = row(f.cw, 0), *c1 = row(f.cw, 1), *c2 = row(f.cw, 2), *c3 = row(f.cw, 3);
  const float *s0 = row(f.sn, 0), *s1 = row(f.sn, 1), *s2 = row(f.sn, 2), *s3 = row(f.sn, 3);
  const float* u = f.u;
  float h0 = 0, h1 = 0, h2 = 0, h3 = 0, g0 = 0, g1 = 0, g2 = 0, g3 = 0;
  for (std::int32_t q = 0; q < f.nr; ++q) {
    const float uq = u[static_cast<size_t>(q)], aq = f.ac[q], bq = f.bc[q], rq = f.res[q];
    const float d0 = 2.0f * (aq * c0[q] + bq * s0[q]);
    const float d1 = 2.0f * (aq * c1[q] + bq * s1[q]);
    const float d2 = 2.0f * (aq * c2[q] + bq * s2[q]);
    const float d3 = 2.0f * (aq * c3[q] + bq * s3[q]);
    h0 += d0 * d0 * uq;
    h1 += d1 * d1 * uq;
    h2 += d2 * d2 * uq;
    h3 += d3 * d3 * uq;
    g0 += d0 * rq;
    g1 += d1 * rq;
    g2 += d2 * rq;
    g3 += d3 * rq;
  }
  const float hs[4] = {h0, h1, h2, h3}, gs[4] = {g0, g1, g2, g3};
  for (std::int32_t t = 0; t < count; ++t) {
    h[first - 1 + t] = hs[t];
    g[first - 1 + t] = gs[t];
  }
}

// One round of the weight refinement: the weighted residuals of E^2, the gradient g and the
// diagonal h of the normal matrix (0-based: atom i at i - 1, background at n), then five
// conjugate-gradient steps on the weights, none below zero.
void refinement_round(const WeightFit& f, const float* e, float* w, float* g, float* h,
                      float* p) {
  const std::int32_t nr = f.nr, n = f.n;
  const float* u = f.u;
  std::fill_n(g, n + 1, 0.0f);
  std::fill_n(h, n + 1, 0.0f);
  const float b0 = w[n + 1];
  sum_weighted_atoms(f, w);
  for (std::int32_t q = 0; q < nr; ++q) {
    const float y = e[q + 1] * e[q + 1];
    f.res[q] = (y - b0 - f.ac[q] * f.ac[q] - f.bc[q] * f.bc[q]) * u[static_cast<size_t>(q)];
  }
  for (std::int32_t i = 1; i <= n; i += 4) atom_gradients(f, i, std::min(4, n - i + 1), g, h);
  for (std::int32_t q = 0; q < nr; ++q) {
    h[n] += u[static_cast<size_t>(q)];
    g[n] += f.res[q];
  }
  float gamma = 0;
  for (std::int32_t i = 0; i <= n; ++i) {
    p[i] = g[i];
    gamma += g[i] * g[i];
  }
  for (int step = 0; step < 5; ++step) {
    float qsum = 0;
    for (std::int32_t i = 0; i <= n; ++i) qsum += p[i] * p[i] * h[i];
    // A flat direction has nothing left to improve in this round.
    if (!(qsum > 0) || !(gamma > 0)) break;
    const float alpha = gamma / qsum;
    float gamma_new = 0;
    for (std::int32_t i = 0; i <= n; ++i) {
      w[i + 1] = std::max(0.0f, w[i + 1] + 0.7f * alpha * p[i]);
      g[i] -= alpha * h[i] * p[i];
      gamma_new += g[i] * g[i];
    }
    for (std::int32_t i = 0; i <= n; ++i) p[i] = g[i] + (gamma_new / gamma) * p[i];
    gamma = gamma_new;
  }
}

}  // namespace

void refine_weights(const TrialReflections& r, float ccwt, float* w, std::int32_t n_atoms,
                    TrialWorkspace& ws) {
  const std::int32_t nr = r.n;
  const std::int32_t n = n_atoms;
  float* u = ws.sh.data();
  reflection_weights(r, ccwt, u);
  if (!fit_scale_and_background(r, u, w, n)) {
    release_work_arrays(ws);
    return;
  }

  const WeightFit fit{nr,
                      n,
                      ws.work_cos.data(),
                      ws.work_sin.data(),
                      u,
                      ws.sum_a.data(),
                      ws.sum_b.data(),
                      ws.atom_a.data()};
  ensure_size(ws.image_x, n + 1);
  ensure_size(ws.image_y, n + 1);
  ensure_size(ws.image_z, n + 1);
  float* g = ws.image_x.data();  // gradient
  float* h = ws.image_y.data();  // diagonal
  float* p = ws.image_z.data();  // search direction
  for (int round = 0; round < 3; ++round) refinement_round(fit, r.e, w, g, h, p);

  // The map coefficients from the refined weights: the same sums into A and B.
  WeightFit coefficients = fit;
  coefficients.ac = r.a + 1;
  coefficients.bc = r.b + 1;
  sum_weighted_atoms(coefficients, w);
  release_work_arrays(ws);
}

}  // namespace torqad
