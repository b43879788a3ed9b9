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
void set_expanded_magnitudes(Solver& s, std::int32_t j, bool with_e) {
  const std::int32_t* chain = s.refl.ints(kArrChain);
  const float* e = s.refl.reals(kArrE);
  float* a = s.refl.reals(kArrCalcA);
  const std::int32_t nr = s.run.n_reflections;
  for (std::int32_t c = std::abs(chain[j]); c > nr; c = chain[c]) a[c] = with_e ? e[c] : 0.0f;
}

}  // namespace

void tangent_expansion(Solver& s) {
  const std::int32_t nr = s.run.n_reflections;
  std::int32_t* chain = s.refl.ints(kArrChain);
  float* a = s.refl.reals(kArrCalcA);
  float* b = s.refl.reals(kArrCalcB);
  float* amplitude = s.refl.reals(kArrUniqueNumber);
  const float* e = s.refl.reals(kArrE);

  float a_max = -1.0f;
  std::int32_t n_s = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] <= 0) continue;
    amplitude[j] = std::sqrt(a[j] * a[j] + b[j] * b[j]);
    a_max = std::max(a_max, amplitude[j]);
    ++n_s;
  }

  // Keep the calculated phases of about the fraction fex of the reflections with the largest
  // calculated amplitudes, found from a histogram of 1000 bins. Without any calculated
  // amplitude (no atoms) nothing is kept and the triplets have nothing to work from.
  if (a_max > 0) {
    std::array<std::int32_t, 1003> histogram{};
    const float scale = 1000.0f / a_max;
    for (std::int32_t j = 1; j <= nr; ++j) {
      if (chain[j] <= 0) continue;
      std::int32_t bin = std::clamp(torqa::int_trunc(amplitude[j] * scale + 2.5f), 2, 1002);
      ++histogram[static_cast<size_t>(bin)];
    }
    std::int32_t remaining = torqa::int_trunc(std::fabs(s.par.word(kWordTangFex)) *
                                              static_cast<float>(n_s));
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
    set_integer_phases(s, j, std::atan2(b[j], a[j]));
    set_expanded_magnitudes(s, j, chain[j] < 0);
  }

  // One tangent pass in the order of the strong list; each reflection sees the phases the
  // pass has already given to the reflections before it.
  const std::int32_t* strong = s.refl.ints(kArrTripletTargets);
  const std::int32_t* ends = s.refl.ints(kArrTripletEnds);
  const std::int32_t* pa = s.refl.ints(kArrTripletA);
  const std::int32_t* pb = s.refl.ints(kArrTripletB);
  const std::int32_t* phase = s.refl.ints(kArrPhase);
  const float* table = s.cosine_weights.values.get();
  const float sine_switch = s.par.word(kWordSineSwitch);
  std::int32_t first = 1;
  for (std::int32_t p = 1; strong[p] != 0; ++p) {
    const std::int32_t r = strong[p];
    if (chain[r] >= 0) {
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
        const float f = e[r] / std::sqrt(sq);
        a[r] = c * f;
        b[r] = sn * f;
        set_integer_phases(s, r, std::atan2(sn, c));
        set_expanded_magnitudes(s, r, true);
      }
    }
    chain[r] = std::abs(chain[r]);
    first = ends[p] + 1;
  }
}

void weighted_coefficients(Solver& s) {
  const std::int32_t nr = s.run.n_reflections;
  const std::int32_t* chain = s.refl.ints(kArrChain);
  float* a = s.refl.reals(kArrCalcA);
  float* b = s.refl.reals(kArrCalcB);
  const float* e = s.refl.reals(kArrE);
  const float* root_eps = s.refl.reals(kArrSqrtEpsilon);
  const float* d = s.refl.reals(kArrD);
  float num = 0, den = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] == 0) continue;
    const float eo = e[j] / root_eps[j];
    // An observed E below 1 (possible only with a low ESEL Emin) adds nothing.
    num += std::sqrt(std::max(eo * eo - 1.0f, 0.0f));
    den += std::sqrt(a[j] * a[j] + b[j] * b[j]) / root_eps[j];
  }
  const float k = den > 0 ? num / den : 0.0f;
  const bool all_centric = s.par.word(kWordLatt) >= 0;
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

void allocate_work_arrays(Solver& s) {
  TrialWorkspace& ws = s.trial_work;
  const std::int64_t size =
      std::max<std::int64_t>(static_cast<std::int64_t>(s.run.n_reflections) * s.run.n_atoms, 0);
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

void release_work_arrays(Solver& s) {
  // The storage is kept for the next late cycle; only the contents lose their meaning.
  s.trial_work.work_arrays_held = false;
}

void refine_weights(Solver& s) {
  TrialWorkspace& ws = s.trial_work;
  const std::int32_t nr = s.run.n_reflections;
  const std::int32_t n = s.run.n_atoms;
  float* a = s.refl.reals(kArrCalcA);
  float* b = s.refl.reals(kArrCalcB);
  const float* e = s.refl.reals(kArrE);
  const float* sigma = s.refl.reals(kArrSigma);
  const float ccwt = s.par.word(kWordCcwt);
  float* w = s.atoms.w.get();

  // Reflection weights; a sigma of 0 with no CCWT term would give an infinite weight.
  std::vector<float>& u = ws.sh;
  for (std::int32_t j = 1; j <= nr; ++j) {
    u[static_cast<size_t>(j - 1)] = 1.0f / std::max(sigma[j] * sigma[j] + ccwt, 1.0e-4f);
  }

  float sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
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
  if (dd <= 0 || dd * dd < 0.0025f * (syy * sw - sy * sy) * (sxx * sw - sx * sx)) {
    release_work_arrays(s);
    return;
  }
  const float v = std::max(sxx * sw - sx * sx, 1.0e-4f);
  w[n + 1] = (sxx * sy - sx * sxy) / v;
  const float slope_root = std::sqrt(dd / v);
  for (std::int32_t i = 1; i <= n; ++i) w[i] *= slope_root;

  const size_t stride = static_cast<size_t>(nr);
  const float* cw = ws.work_cos.data();
  const float* sn = ws.work_sin.data();
  float* ac = ws.sum_a.data();
  float* bc = ws.sum_b.data();
  float* res = ws.atom_a.data();
  ensure_size(ws.image_x, n + 1);
  ensure_size(ws.image_y, n + 1);
  ensure_size(ws.image_z, n + 1);
  float* g = ws.image_x.data();  // gradient, 0-based: atom i at i - 1, background at n
  float* h = ws.image_y.data();  // diagonal
  float* p = ws.image_z.data();  // search direction

  for (int round = 0; round < 3; ++round) {
    std::fill_n(g, n + 1, 0.0f);
    std::fill_n(h, n + 1, 0.0f);
    const float b0 = w[n + 1];
    std::fill_n(ac, nr, 0.0f);
    std::fill_n(bc, nr, 0.0f);
    for (std::int32_t i = 1; i <= n; ++i) {
      const float wi = w[i];
      const float* ci = cw + static_cast<size_t>(i - 1) * stride;
      const float* si = sn + static_cast<size_t>(i - 1) * stride;
      for (std::int32_t q = 0; q < nr; ++q) {
        ac[q] += ci[q] * wi;
        bc[q] += si[q] * wi;
      }
    }
    for (std::int32_t q = 0; q < nr; ++q) {
      const float y = e[q + 1] * e[q + 1];
      res[q] = (y - b0 - ac[q] * ac[q] - bc[q] * bc[q]) * u[static_cast<size_t>(q)];
    }
    for (std::int32_t i = 1; i <= n; ++i) {
      const float* ci = cw + static_cast<size_t>(i - 1) * stride;
      const float* si = sn + static_cast<size_t>(i - 1) * stride;
      float hi = 0, gi = 0;
      for (std::int32_t q = 0; q < nr; ++q) {
        const float dq = 2.0f * (ac[q] * ci[q] + bc[q] * si[q]);
        hi += dq * dq * u[static_cast<size_t>(q)];
        gi += dq * res[q];
      }
      h[i - 1] = hi;
      g[i - 1] = gi;
    }
    for (std::int32_t q = 0; q < nr; ++q) {
      h[n] += u[static_cast<size_t>(q)];
      g[n] += res[q];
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

  std::fill(a + 1, a + nr + 1, 0.0f);
  std::fill(b + 1, b + nr + 1, 0.0f);
  for (std::int32_t i = 1; i <= n; ++i) {
    const float wi = w[i];
    const float* ci = cw + static_cast<size_t>(i - 1) * stride;
    const float* si = sn + static_cast<size_t>(i - 1) * stride;
    for (std::int32_t q = 0; q < nr; ++q) {
      a[q + 1] += ci[q] * wi;
      b[q + 1] += si[q] * wi;
    }
  }
  release_work_arrays(s);
}

}  // namespace torqad
