// Peak-list scoring - structure factors of the list, the scale-and-background fit, the CC and the removal of peaks.
#pragma once
#include "common/site_images.hpp"
#include "torqad/core/solver_data.hpp"

#include <cstdint>
#include <vector>

namespace torqad {

// The atom list as the scoring sees it: entries 1..n_atoms (1-based columns), the first
// n_fixed of them fixed, the rest the cycle's peaks strongest first. Entries above n_atoms
// receive the symmetry images (coordinates here, weights in the factor column).
struct ScoredAtoms {
  std::int32_t* type = nullptr;  // positive: active; a removed peak is negated
  float* x = nullptr;
  float* y = nullptr;
  float* z = nullptr;
  float* factor = nullptr;       // occupancy factor; image weights above n_atoms
  std::int32_t n_atoms = 0;
  std::int32_t n_fixed = 0;
};

// The working reflections: the unique ones, followed with TWIN by the twin partner of each.
struct ScoredReflections {
  std::int32_t n_unique = 0;
  std::int32_t n_work = 0;           // n_unique, or twice that with TWIN
  const float* h = nullptr;          // indices as reals, 0-based, n_work each
  const float* k = nullptr;
  const float* l = nullptr;
  const float* e = nullptr;          // observed E, 1-based, unique reflections
  const float* sigma = nullptr;      // sig(E), 1-based
  float* a = nullptr;                // out: A and B of the final list, 1-based, n_work
  float* b = nullptr;
  float* delta_a = nullptr;          // scratch: a candidate's contribution, 1-based, n_work
  float* delta_b = nullptr;
};

// The symmetry and the data model of the scoring.
struct ScoringModel {
  const torqa::SiteImages* images = nullptr;  // the group's operators, the identity first
  float sine_switch = 0;         // 1 for a non-centrosymmetric structure, else 0
  float ccwt = 0;                // g of the weight 1/(s^2 + g)
  bool twin = false;
  float basf = 0;                // fraction of the second twin domain
  std::int32_t operator_count() const { return images->operator_count(); }
};

// Scratch of the scoring, sized once per optimisation and reused.
struct ScoringWorkspace {
  std::vector<float> weight;     // 1/(s^2 + g) per unique reflection
  std::vector<float> intensity;  // calculated (or trial) intensity per unique reflection
  std::vector<float> ones;       // unit weights of a candidate's images
  void prepare(std::int32_t n_unique, std::int32_t n_operators);
};

// The weighted sums of one fit over the unique reflections (accumulated in double).
struct FitSums {
  double w = 0, i = 0, ii = 0, e = 0, ee = 0, iee = 0;
};

// E^2 = K I + BG by weighted least squares; when the determinant, the slope or the background
// is not strictly positive, K is the ratio of the weighted means and BG is 0. No
// calculated intensity at all gives K = BG = 0.
struct ScaleFit {
  float k = 0;
  float bg = 0;
};
ScaleFit fit_scale_and_background(const FitSums& sums);

// The weighted CC between the observed E and sqrt(K I + BG), as a fraction; false when it is
// undefined (no spread of the observed or the calculated values).
bool correlation_of_fit(const float* e, const float* weight, const float* intensity, std::int32_t n,
                        const FitSums& sums, ScaleFit fit, float& cc);

// The trial removal of a candidate whose contribution is in delta_a and delta_b: the CC of the
// list without it, fitted without fallback. False (keep the peak) when the trial fit is
// degenerate or its CC undefined.
bool peak_removal_trial(const ScoredReflections& refl, const ScoringModel& model, ScoringWorkspace& ws,
                        const FitSums& full, float& cc_trial);

struct PeakListScore {
  float cc = 0;              // fraction
  float bg = 0;              // background of the last fit
  std::int32_t count = 0;    // active atoms left, fixed ones included
};

// Three passes: each recomputes the structure factors of the active atoms and fits them;
// passes 1 and 2 then remove, weakest first, every peak whose removal does not lower the CC,
// while more than min_kept atoms are active. Returns the CC, BG and count of pass 3 and leaves
// A and B of the final list in refl.a and refl.b.
PeakListScore score_peak_list(ScoredAtoms& atoms, const ScoredReflections& refl, const ScoringModel& model,
                              ScoringWorkspace& ws, std::int32_t min_kept);

}  // namespace torqad
