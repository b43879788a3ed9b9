// Dual-space trial - one try: start, recycling cycles with omission, E-maps and figures of merit.
#include "torqad/trial/trial.hpp"
#include "common/numeric.hpp"
#include "torqad/fragment/place_fragment.hpp"
#include "torqad/maps/fourier.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/core/listing_check.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/trial/patterson_start.hpp"
#include "torqad/trial/patterson_vectors.hpp"
#include "torqad/trial/map_coefficients.hpp"
#include "torqad/trial/random_start.hpp"
#include "torqad/trial/structure_factors.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace torqad {

std::int32_t keep_count(std::int32_t n, float weed_fraction) {
  return std::max(torqa::nint(static_cast<float>(n) * (1.0f - weed_fraction)), 3);
}

std::int32_t atom_cap(std::int32_t last_symmetry_word) {
  return kWordsPerOperator * (kLM / operator_words(last_symmetry_word));
}

std::int32_t full_peak_count(float find_atoms) {
  const float a = std::fabs(find_atoms);
  return std::min(std::max(torqa::nint(a) + 2, torqa::nint(1.4f * a)), kLM - 1000);
}

std::int32_t cycle_peak_count(float find_atoms, float weed_fraction) {
  const float a = std::fabs(find_atoms);
  return torqa::nint(a / std::max(1.0f - weed_fraction, 0.1f));
}

bool omits_atoms(std::int32_t cycle, std::int32_t cycle_count, float weed_fraction) {
  return weed_fraction >= 0.0001f && cycle != 1 && cycle < cycle_count - 1;
}

bool is_fom_point(std::int32_t cycle, std::int32_t cycle_count) {
  return cycle % 20 == 0 || cycle >= cycle_count;
}

std::int32_t omit_atoms(const AtomColumns& atoms, std::int32_t n_atoms, float weed_fraction,
                        std::int32_t& seed3) {
  const std::int32_t n = std::max(n_atoms, 0);
  const float fraction = weed_fraction;
  const std::int32_t keep = keep_count(n, fraction);
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    advance_generator(seed3, kGenerator3);
    // The last atom stays when all before it have gone, so that a cycle always has an atom.
    bool drop = i < kept + keep && static_cast<float>(seed3) * kGenerator3WrittenReciprocal < fraction &&
                !(i == n && kept == 0);
    if (drop) continue;
    ++kept;
    if (kept != i) atoms.set_row(kept, atoms.row(i));
  }
  return kept;
}

std::int32_t drop_first_peak(const AtomColumns& atoms, std::int32_t n_atoms, float skip,
                             const TrialCycle& t, float* height) {
  const float* w = atoms.w;
  for (std::int32_t i = 1; i <= n_atoms; ++i) height[i] = w[i];
  if (n_atoms < 2) return n_atoms;
  const std::int32_t drop = skip * w[1] > w[2] ? 1 : 0;
  if (drop == 1) {
    n_atoms -= 1;
    height[1] = -height[1];
  }
  const bool before_last = t.cycle < t.cycle_count;
  for (std::int32_t i = 1; i <= n_atoms; ++i) {
    if (drop == 1) atoms.set_row(i, atoms.row(i + 1));
    if (before_last) atoms.w[i] = std::sqrt(std::max(atoms.w[i], 0.0f));
  }
  return n_atoms;
}

void sort_by_weight(const AtomColumns& atoms, std::int32_t n_atoms) {
  float* x = atoms.x;
  float* y = atoms.y;
  float* z = atoms.z;
  float* w = atoms.w;
  float* factor = atoms.factor;
  const std::int32_t n = n_atoms;
  std::int32_t gap = n;
  for (;;) {
    gap = static_cast<std::int32_t>(static_cast<float>(gap) / 1.3f);
    if (gap < 1) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    bool exchanged = false;
    for (std::int32_t i = 1; i <= n - gap; ++i) {
      const std::int32_t j = i + gap;
      if (w[i] < w[j]) {
        std::swap(x[i], x[j]);
        std::swap(y[i], y[j]);
        std::swap(z[i], z[j]);
        std::swap(w[i], w[j]);
        std::swap(factor[i], factor[j]);
        exchanged = true;
      }
    }
    if (gap == 1 && !exchanged) break;
  }
}

namespace {

FiguresOfMerit trial_figures_of_merit(ReflectionArrays& refl, const RunState& run,
                                      const CosineWeightTable& cosine_weights, const TrialCycle& t) {
  return figures_of_merit(trial_reflections(refl, run.n_reflections), triplet_lists(refl), cosine_weights,
                          run.tpr_weight_sum, t);
}

// The try line and the figures of merit of the cycle's peaks after the fixed atoms.
void print_trial_fom_lines(const ReflectionArrays& refl, const RunState& run, const torqa::Printer& out,
                           const TrialCycle& t, const FiguresOfMerit& fom) {
  const PeakHeights peaks{refl.reals(kArrRestrictCos), run.n_fixed_atoms + 1, run.n_atoms};
  print_fom_lines(out, run.try_number, t, peaks, fom);
}

// Structure factors and figures of merit of a FOM point; true when the try ends there.
bool fom_point(const TrialStructure& structure, ReflectionArrays& refl, const RunState& run,
               const ParameterBlock& par, const CosineWeightTable& cosine_weights, TrialWorkspace& work,
               const torqa::Printer& out, const TrialCycle& t) {
  structure_factors_fom(structure, t, torqa::nint(par.word(kWordDsulNss)), calculated_factors(refl, run.n_reflections),
                        work);
  if (t.atoms_wanted == 0) return true;
  FiguresOfMerit fom = trial_figures_of_merit(refl, run, cosine_weights, t);
  if (t.cycle >= 1) print_trial_fom_lines(refl, run, out, t, fom);
  return t.cycle >= t.cycle_count;
}

// The end of a try whose last cycle refined the weights: no E-map, the atoms sorted by
// their refined weights and scored with the refinement's structure factors.
void end_after_refinement(AtomList& atoms, ReflectionArrays& refl, RunState& run,
                          const CosineWeightTable& cosine_weights, const torqa::Printer& out, const TrialCycle& t) {
  sort_by_weight(atom_columns(atoms, refl), run.n_atoms);
  float* height = refl.reals(kArrRestrictCos);
  for (std::int32_t i = 1; i <= run.n_atoms; ++i) height[i] = atoms.w[i];
  run.n_fixed_atoms = 0;
  if (t.atoms_wanted == 0) return;
  FiguresOfMerit fom = trial_figures_of_merit(refl, run, cosine_weights, t);
  print_trial_fom_lines(refl, run, out, t, fom);
}

// Makes the starting atoms of a try; returns the cycle the start counts as (-1 for a try
// abandoned for want of peaks), or nothing when a stop request ends the run during the start.
std::optional<std::int32_t> make_start(Solver& s, TrialCycle& t) {
  const std::int32_t start_mode = torqa::nint(s.par.word(kWordPatsCount));
  if (start_mode == 0) {
    switch_timer(s.timers, s.clock, TimerComponent::find);
    place_random_atoms(atom_columns(s.atoms, s.refl), s.site_images, s.par, s.run, t);
    return 0;
  }
  switch_timer(s.timers, s.clock, TimerComponent::pats);
  if (start_mode < 0) {
    if (place_fragment(s) == RunProgress::ends) return std::nullopt;
    return 0;
  }
  // The PSMF start counts as the first cycle; -1 marks a try abandoned for want of peaks.
  const auto psmf_peak_search = [&s, &t] { fourier_peak_search(s, t.entries_in_use, kMapMinimumFunction); };
  if (seed_from_patterson(s.run, s.atoms, s.par, s.site_images, s.patterson,
                          s.refl.reals(kArrRestrictCos), s.out, t.atoms_wanted, psmf_peak_search)) {
    return 1;
  }
  switch_timer(s.timers, s.clock, TimerComponent::find);
  return -1;
}

// A cycle starts from cleared A and B, with no phase marked as kept.
void clear_cycle_sums(const TrialReflections& r) {
  std::int32_t* chain = r.chain;
  float* a = r.a;
  float* b = r.b;
  for (std::int32_t j = 1; j <= r.n; ++j) {
    a[j] = 0;
    b[j] = 0;
    chain[j] = std::abs(chain[j]);
  }
}

// Recycles the start's atoms from cycle start_cycle + 1 to the last.
void run_cycles(Solver& s, TrialCycle& t, std::int32_t start_cycle) {
  RunState& run = s.run;
  ParameterBlock& par = s.par;
  switch_timer(s.timers, s.clock, TimerComponent::find);
  // The atoms and operators as the structure factors read them, at the cycle's atom count.
  const auto structure = [&s] { return trial_structure(s.atoms, s.refl, s.site_images, s.par, s.run); };
  const auto fom_point_reached = [&s, &t, &structure] {
    return fom_point(structure(), s.refl, s.run, s.par, s.cosine_weights, s.trial_work, s.out, t);
  };
  t.cycle = start_cycle;
  if (start_cycle >= t.cycle_count) {
    fom_point_reached();
    return;
  }
  const float weed = par.word(kWordWeed);
  const bool refine = par.word(kWordTangFtan) < 0;
  const std::int32_t cap = atom_cap(run.last_symmetry_word);
  const std::int32_t early_limit =
      std::max(torqa::nint(par.word(kWordDsulNss)) + t.atoms_wanted, 3);
  const std::int32_t full_peaks = full_peak_count(par.word(kWordFindAtoms));
  const std::int32_t cycle_peaks = cycle_peak_count(par.word(kWordFindAtoms), weed);
  const TrialReflections r = trial_reflections(s.refl, run.n_reflections);
  const TripletLists triplets = triplet_lists(s.refl);
  const CalculatedFactors fc = calculated_factors(s.refl, run.n_reflections);
  const AtomColumns atoms = atom_columns(s.atoms, s.refl);
  for (;;) {
    t.cycle += 1;
    clear_cycle_sums(r);
    if (omits_atoms(t.cycle, t.cycle_count, weed)) {
      run.n_atoms = omit_atoms(atoms, run.n_atoms, weed, run.seed3);
    }
    std::int32_t n = std::min(run.n_atoms, cap);
    if (t.cycle <= t.early_cycle_count) {
      run.n_atoms = std::min(n, early_limit);
      structure_factors_expanded(structure(), fc, s.trial_work);
      tangent_expansion(r, triplets, s.cosine_weights, par.word(kWordTangFex),
                        par.word(kWordSineSwitch));
    } else {
      run.n_atoms = n;
      if (refine) allocate_work_arrays(s.trial_work, run.n_reflections, run.n_atoms);
      structure_factors_per_atom(structure(), refine, fc, s.trial_work);
      if (refine) {
        refine_weights(r, par.word(kWordCcwt), s.atoms.w.get(), run.n_atoms, s.trial_work);
        if (t.cycle >= t.cycle_count) {
          end_after_refinement(s.atoms, s.refl, run, s.cosine_weights, s.out, t);
          return;
        }
      }
      weighted_coefficients(r, par.word(kWordLatt) >= 0);
    }
    run.n_fixed_atoms = 0;
    run.n_peaks_wanted = (t.cycle >= t.cycle_count || (t.cycle >= t.early_cycle_count && refine))
                             ? full_peaks
                             : cycle_peaks;
    fourier_peak_search(s, t.entries_in_use, kMapE);
    switch_timer(s.timers, s.clock, TimerComponent::find);
    run.n_atoms = drop_first_peak(atoms, run.n_atoms, par.word(kWordSkip), t,
                                  s.refl.reals(kArrRestrictCos));
    if (is_fom_point(t.cycle, t.cycle_count) && fom_point_reached()) return;
  }
}

}  // namespace

RunProgress run_trial_cycles(Solver& s, TrialCycle& t) {
  RunState& run = s.run;
  prepare_trial_reflections(s.trial_work, miller_columns(s.refl), run.n_reflections);
  // A Patterson-seeded try whose PSMF has no peaks is replaced by a new try in this call.
  std::int32_t start_cycle = -1;
  for (std::int32_t abandoned = 0;;) {
    ++run.try_number;
    if (run.try_number + std::max(t.early_cycle_count, 0) != 1) {
      const std::string rule = " " + std::string(77, '-');
      s.out.to_console(rule);
      s.out.to_listing(rule);
    }
    // A listing that could not take the last try's lines ends the run before the next try.
    require_whole_listing(s.out, s.run);
    run.n_fixed_atoms = 0;
    if (run.try_number == 1 &&
        (s.par.word(kWordMindDistance) < 0 || s.par.word(kWordPatsCount) >= 0.5f)) {
      const auto patterson_peak_search = [&s, &t] { fourier_peak_search(s, t.entries_in_use, kMapPatterson); };
      select_search_vectors(run, s.atoms, s.par, s.cell, s.symmetry, s.refl.reals(kArrAtomFactor),
                            s.out, patterson_peak_search);
    }
    const std::optional<std::int32_t> start = make_start(s, t);
    if (!start) return RunProgress::ends;
    start_cycle = *start;
    if (start_cycle >= 0) break;
    if (after_abandoned_try(run, ++abandoned) == RunProgress::ends) return RunProgress::ends;
  }
  run_cycles(s, t, start_cycle);
  release_work_arrays(s.trial_work);
  return RunProgress::go_on;
}

RunProgress run_trial(Solver& s) {
  TrialCycle t;
  t.entries_in_use = s.search.n_entries_in_use;
  t.cycle_count = s.search.n_cycles;
  t.early_cycle_count = s.search.n_early_cycles;
  t.atoms_wanted = s.search.n_atoms_wanted;
  if (run_trial_cycles(s, t) == RunProgress::ends) return RunProgress::ends;
  // A random start fixes the atoms sought for the following tries.
  s.search.n_atoms_wanted = t.atoms_wanted;
  return RunProgress::go_on;
}

}  // namespace torqad
