// Peak-list scoring - structure factors of the list, the scale-and-background fit, the CC and the removal of peaks.
#include "torqad/plop/peak_list_scoring.hpp"
#include "torqad/trial/structure_factors.hpp"


#include <algorithm>
#include <cmath>

namespace torqad {

namespace {

// The images of one position under every operator, identity first, written from entry
// `first` of the coordinate columns; returns the entry after the last.
inline std::int32_t write_images(const ScoringModel& model, ScoredAtoms& at, float x, float y, float z,
                                 std::int32_t first) {
  const torqa::SiteImages& images = *model.images;
  const std::int32_t n_ops = images.operator_count();
  for (std::int32_t o = 0; o < n_ops; ++o) {
    const torqa::SitePosition image = images.rotated(o, {x, y, z});
    at.x[first] = image[0];
    at.y[first] = image[1];
    at.z[first] = image[2];
    ++first;
  }
  return first;
}

inline float atom_weight(const ScoredAtoms& at, std::int32_t i) {
  return static_cast<float>(at.type[i] + 9) * at.factor[i];
}

bool with_sine_parts(const ScoringModel& model) { return model.sine_switch > 0.1f; }

// Structure factors of all working reflections from the images of the active atoms; returns
// the number of active atoms.
std::int32_t full_structure_factors(ScoredAtoms& at, const ScoredReflections& refl, const ScoringModel& model) {
  std::int32_t count = 0;
  std::int32_t e = at.n_atoms + 1;
  for (std::int32_t i = 1; i <= at.n_atoms; ++i) {
    if (at.type[i] <= 0) continue;
    ++count;
    const float weight = atom_weight(at, i);
    const std::int32_t first = e;
    e = write_images(model, at, at.x[i], at.y[i], at.z[i], e);
    std::fill(at.factor + first, at.factor + e, weight);
  }
  std::fill(refl.a + 1, refl.a + refl.n_work + 1, 0.0f);
  std::fill(refl.b + 1, refl.b + refl.n_work + 1, 0.0f);
  const std::int32_t n_images = e - (at.n_atoms + 1);
  const std::int32_t base = at.n_atoms + 1;
  accumulate_structure_factors(at.x + base, at.y + base, at.z + base, at.factor + base, n_images, refl.h, refl.k,
                               refl.l, refl.n_work, refl.a + 1, with_sine_parts(model) ? refl.b + 1 : nullptr);
  return count;
}

// The intensities of the unique reflections (twin-mixed with TWIN) into the workspace and the
// six weighted sums of the fit.
FitSums intensity_sums(const ScoredReflections& refl, const ScoringModel& model, ScoringWorkspace& ws) {
  FitSums s;
  const std::int32_t nu = refl.n_unique;
  const float keep = 1.0f - model.basf;
  for (std::int32_t j = 1; j <= nu; ++j) {
    refl.b[j] *= model.sine_switch;
    float intensity = refl.a[j] * refl.a[j] + refl.b[j] * refl.b[j];
    if (model.twin) {
      const float ap = refl.a[nu + j], bp = refl.b[nu + j];
      intensity = keep * intensity + model.basf * (ap * ap + model.sine_switch * bp * bp);
    }
    ws.intensity[static_cast<size_t>(j - 1)] = intensity;
    const double w = ws.weight[static_cast<size_t>(j - 1)];
    const double i = intensity, e = refl.e[j];
    s.w += w;
    s.i += w * i;
    s.ii += w * i * i;
    s.e += w * e;
    s.ee += w * e * e;
    s.iee += w * i * e * e;
  }
  return s;
}

// The candidate's contribution: W times the sums of cos and sin over its images, for every
// working reflection.
void candidate_contribution(ScoredAtoms& at, std::int32_t i, const ScoredReflections& refl,
                            const ScoringModel& model, const ScoringWorkspace& ws) {
  const std::int32_t base = at.n_atoms + 1;
  write_images(model, at, at.x[i], at.y[i], at.z[i], base);
  std::fill(refl.delta_a + 1, refl.delta_a + refl.n_work + 1, 0.0f);
  std::fill(refl.delta_b + 1, refl.delta_b + refl.n_work + 1, 0.0f);
  const bool sine = with_sine_parts(model);
  accumulate_structure_factors(at.x + base, at.y + base, at.z + base, ws.ones.data(), model.operator_count(),
                               refl.h, refl.k, refl.l, refl.n_work, refl.delta_a + 1,
                               sine ? refl.delta_b + 1 : nullptr);
  const float weight = atom_weight(at, i);
  for (std::int32_t j = 1; j <= refl.n_work; ++j) refl.delta_a[j] *= weight;
  if (sine)
    for (std::int32_t j = 1; j <= refl.n_work; ++j) refl.delta_b[j] *= weight;
}

void remove_contribution(const ScoredReflections& refl) {
  for (std::int32_t j = 1; j <= refl.n_work; ++j) {
    refl.a[j] -= refl.delta_a[j];
    refl.b[j] -= refl.delta_b[j];
  }
}

}  // namespace

void ScoringWorkspace::prepare(std::int32_t n_unique, std::int32_t n_operators) {
  weight.resize(static_cast<size_t>(n_unique));
  intensity.resize(static_cast<size_t>(n_unique));
  ones.assign(static_cast<size_t>(n_operators), 1.0f);
}

ScaleFit fit_scale_and_background(const FitSums& s) {
  ScaleFit fit;
  if (!(s.i > 0)) return fit;  // no calculated intensity: nothing to scale
  fit.k = static_cast<float>(s.ee / s.i);
  const double d = s.w * s.ii - s.i * s.i;
  if (d > 0) {
    const double k = (s.w * s.iee - s.i * s.ee) / d;
    if (k > 0) {
      const double b = (s.ii * s.ee - s.i * s.iee) / d;
      if (b > 0) {
        fit.k = static_cast<float>(k);
        fit.bg = static_cast<float>(b);
      }
    }
  }
  return fit;
}

bool correlation_of_fit(const float* e, const float* weight, const float* intensity, std::int32_t n,
                        const FitSums& s, ScaleFit fit, float& cc) {
  double tc = 0, tcc = 0, tec = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    const float ec = std::sqrt(fit.k * intensity[j] + fit.bg);
    const double w = weight[j];
    tc += w * ec;
    tcc += w * ec * ec;
    tec += w * e[j + 1] * ec;
  }
  const double spread = (s.w * tcc - tc * tc) * (s.w * s.ee - s.e * s.e);
  if (!(spread > 0) || !std::isfinite(spread)) return false;
  cc = static_cast<float>((s.w * tec - s.e * tc) / std::sqrt(spread));
  return std::isfinite(cc);
}

bool peak_removal_trial(const ScoredReflections& refl, const ScoringModel& model, ScoringWorkspace& ws,
                        const FitSums& full, float& cc_trial) {
  const std::int32_t nu = refl.n_unique;
  const float keep = 1.0f - model.basf;
  FitSums s = full;
  s.i = s.ii = s.iee = 0;
  for (std::int32_t j = 1; j <= nu; ++j) {
    const float a = refl.a[j] - refl.delta_a[j], b = refl.b[j] - refl.delta_b[j];
    float intensity = a * a + b * b;
    if (model.twin) {
      const float ap = refl.a[nu + j] - refl.delta_a[nu + j], bp = refl.b[nu + j] - refl.delta_b[nu + j];
      intensity = keep * intensity + model.basf * (ap * ap + bp * bp);
    }
    ws.intensity[static_cast<size_t>(j - 1)] = intensity;
    const double w = ws.weight[static_cast<size_t>(j - 1)];
    const double i = intensity, e = refl.e[j];
    s.i += w * i;
    s.ii += w * i * i;
    s.iee += w * i * e * e;
  }
  // The trial fit has no fallback: negative numerators count as 0. A determinant that is not
  // positive (the last active atom, or rounding) leaves the decision undefined.
  const double d = s.w * s.ii - s.i * s.i;
  if (!(d > 0)) return false;
  ScaleFit fit;
  fit.k = static_cast<float>(std::max(0.0, s.w * s.iee - s.i * s.ee) / d);
  fit.bg = static_cast<float>(std::max(0.0, s.ii * s.ee - s.i * s.iee) / d);
  return correlation_of_fit(refl.e, ws.weight.data(), ws.intensity.data(), nu, s, fit, cc_trial);
}

PeakListScore score_peak_list(ScoredAtoms& at, const ScoredReflections& refl, const ScoringModel& model,
                              ScoringWorkspace& ws, std::int32_t min_kept) {
  for (std::int32_t j = 1; j <= refl.n_unique; ++j) {
    // A zero sigma with no CCWT would give an infinite weight; the floor keeps it finite.
    const float denominator = std::max(refl.sigma[j] * refl.sigma[j] + model.ccwt, 1.0e-4f);
    ws.weight[static_cast<size_t>(j - 1)] = 1.0f / denominator;
  }
  if (!with_sine_parts(model)) {
    std::fill(refl.delta_b + 1, refl.delta_b + refl.n_work + 1, 0.0f);
  }

  PeakListScore score;
  for (int pass = 1; pass <= 3; ++pass) {
    std::int32_t count = full_structure_factors(at, refl, model);
    const FitSums sums = intensity_sums(refl, model, ws);
    const ScaleFit fit = fit_scale_and_background(sums);
    float cc = 0;
    // No active atom, or no spread: CC 0 and BG 0.
    const bool defined = count > 0 && correlation_of_fit(refl.e, ws.weight.data(), ws.intensity.data(),
                                                         refl.n_unique, sums, fit, cc);
    score.cc = defined ? cc : 0.0f;
    score.bg = defined ? fit.bg : 0.0f;
    score.count = count;
    if (pass == 3) break;

    // Elimination from the weak end; a peak whose removal does not lower the CC goes.
    float current = score.cc;
    for (std::int32_t i = at.n_atoms; i > at.n_fixed && count > min_kept; --i) {
      if (at.type[i] <= 0) continue;
      candidate_contribution(at, i, refl, model, ws);
      float trial = 0;
      if (!peak_removal_trial(refl, model, ws, sums, trial)) continue;
      if (trial >= current) {
        remove_contribution(refl);
        at.type[i] = -at.type[i];
        --count;
        current = trial;
      }
    }
  }
  return score;
}

}  // namespace torqad
