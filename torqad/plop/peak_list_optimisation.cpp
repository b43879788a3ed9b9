// Peak-list optimisation driver - the cycles that refine a solution's peak list by the CC, with their counts and line.
#include "torqad/plop/peak_list_optimisation.hpp"

#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "common/index_images.hpp"
#include "torqad/maps/fourier.hpp"
#include "torqad/plop/peak_list_coefficients.hpp"
#include "torqad/plop/peak_list_result_files.hpp"
#include "torqad/plop/peak_list_scoring.hpp"
#include "torqad/plop/peak_report.hpp"
#include "torqad/core/cpu_timers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <cmath>
#include <vector>

namespace torqad {

namespace {

constexpr int kMaxPlopValues = 10;
// The tenth-of-a-thousandth-turn steps of the sine table.
constexpr float kTableSteps = 10000.0f;
constexpr int kTableQuarterTurn = 2500;

const char* const kAtomListFull = "ARRAYS TOO SMALL - INCREASE LM";

// Entries of the atom list (and of the factor column) that images may fill: the whole list,
// less the block at its top that later tries of the run still need.
std::int64_t image_room(std::int64_t ld, std::int32_t top_free_index) {
  std::int64_t room = std::min<std::int64_t>(kLM, ld);
  if (top_free_index >= 1 && top_free_index <= kLM) room = std::min<std::int64_t>(room, top_free_index - 1);
  return room;
}

// Everything the scoring of one call needs besides the shared blocks, sized once.
struct OptimisationWork {
  std::vector<float> h, k, l;
  ScoringModel model;
  ScoringWorkspace scoring;
};

// The scoring model of the run (operators, sine switch, CCWT, twin law and fraction) and the
// work arrays for n_reflections unique and n_work working reflections.
void prepare_work(const torqa::SiteImages& images, const ParameterBlock& par, const TwinBlock& twin,
                  std::int32_t n_reflections, std::int32_t n_work, OptimisationWork& w) {
  w.h.resize(static_cast<size_t>(n_work));
  w.k.resize(static_cast<size_t>(n_work));
  w.l.resize(static_cast<size_t>(n_work));
  w.model.images = &images;
  w.model.sine_switch = par.word(kWordSineSwitch);
  w.model.ccwt = par.word(kWordCcwt);
  w.model.twin = twin_given(twin);
  w.model.basf = twin.word(kTwinWordBasf);
  w.scoring.prepare(n_reflections, images.operator_count());
}

// The indices of the working reflections as reals, taken after the twin partners are set.
void copy_indices(const MillerColumns& hkl, std::int32_t n_work, OptimisationWork& w) {
  for (std::int32_t j = 1; j <= n_work; ++j) {
    w.h[static_cast<size_t>(j - 1)] = static_cast<float>(hkl.h[j]);
    w.k[static_cast<size_t>(j - 1)] = static_cast<float>(hkl.k[j]);
    w.l[static_cast<size_t>(j - 1)] = static_cast<float>(hkl.l[j]);
  }
}

// The input atoms weighted by 10 Z times their occupancy (the occupancy kept as factor), and
// behind them the images of each under operators 2 onwards; returns the last entry.
std::int32_t place_input_atoms(const AtomColumns& at, std::int32_t n_input, const torqa::SiteImages& images) {
  const int n_ops = images.operator_count();
  float* factor = at.factor;
  std::int32_t e = n_input;
  for (std::int32_t i = 1; i <= n_input; ++i) {
    factor[i] = at.w[i];
    at.w[i] = static_cast<float>(at.type[i] + 9) * at.w[i];
  }
  for (std::int32_t i = 1; i <= n_input; ++i) {
    const torqa::SitePosition x{at.x[i], at.y[i], at.z[i]};
    for (int o = 1; o < n_ops; ++o) {
      const torqa::SitePosition image = images.rotated(o, x);
      ++e;
      at.x[e] = image[0];
      at.y[e] = image[1];
      at.z[e] = image[2];
      at.w[e] = at.w[i];
    }
  }
  return e;
}

// Structure factors of atoms 1..n_entries from the sine table, in whole ten-thousandths of a
// turn.
void table_structure_factors(const AtomColumns& at, std::int32_t n_entries, const SineTable& sine,
                             float sine_switch, const StructureFactorColumns& sf) {
  const std::int32_t* h = sf.hkl.h;
  const std::int32_t* k = sf.hkl.k;
  const std::int32_t* l = sf.hkl.l;
  float* a = sf.a;
  float* b = sf.b;
  const float* table = sine.values.get();
  for (std::int32_t j = 1; j <= sf.n; ++j) {
    const float th = kTableSteps * static_cast<float>(h[j]);
    const float tk = kTableSteps * static_cast<float>(k[j]);
    const float tl = kTableSteps * static_cast<float>(l[j]);
    float sum_cos = 0, sum_sin = 0;
    for (std::int32_t atom = 1; atom <= n_entries; ++atom) {
      const std::int32_t p = torqa::nint(at.x[atom] * th + at.y[atom] * tk + at.z[atom] * tl);
      const std::int32_t step = ((p % 10000) + 10000) % 10000;
      sum_sin += at.w[atom] * table[step + 1];
      sum_cos += at.w[atom] * table[step + 1 + kTableQuarterTurn];
    }
    a[j] = sum_cos;
    b[j] = sine_switch * sum_sin;
  }
}

// The score of the peak list: the atoms 1..n_atoms (n_fixed fixed) against the working
// reflections.
PeakListScore score_cycle(const AtomList& at, ReflectionArrays& r, const RunState& run, std::int32_t n_work,
                          OptimisationWork& w, std::int32_t min_kept) {
  copy_indices(miller_columns(r), n_work, w);
  ScoredAtoms atoms;
  atoms.type = at.type.get();
  atoms.x = at.x.get();
  atoms.y = at.y.get();
  atoms.z = at.z.get();
  atoms.factor = r.reals(kArrAtomFactor);
  atoms.n_atoms = run.n_atoms;
  atoms.n_fixed = run.n_fixed_atoms;
  ScoredReflections refl;
  refl.n_unique = run.n_reflections;
  refl.n_work = n_work;
  refl.h = w.h.data();
  refl.k = w.k.data();
  refl.l = w.l.data();
  refl.e = r.reals(kArrE);
  refl.sigma = r.reals(kArrSigma);
  refl.a = r.reals(kArrCalcA);
  refl.b = r.reals(kArrCalcB);
  refl.delta_a = r.reals(kArrRestrictCos);
  refl.delta_b = r.reals(kArrRestrictSin);
  return score_peak_list(atoms, refl, w.model, w.scoring, min_kept);
}

// The words the shell sums of the map coefficients use as scratch: behind the SFAC entries
// (behind the operators when there are none).
float* shell_sum_words(ParameterBlock& par, const RunState& run) {
  const int sfac_end = std::max(run.last_sfac_word, run.last_symmetry_word + kSfacEntryBase);
  return &par.word(sfac_end + 2);
}

}  // namespace

std::int32_t cycle_peaks_wanted(float plop_value, std::int64_t ld, std::int32_t n_reflections,
                                std::int32_t top_block_start) {
  std::int64_t wanted = torqa::int_trunc(std::fabs(plop_value));
  wanted = std::min<std::int64_t>(wanted, ld - n_reflections);
  wanted = std::min<std::int64_t>(wanted, static_cast<std::int64_t>(top_block_start) - 1000);
  return static_cast<std::int32_t>(std::max<std::int64_t>(wanted, 0));
}

std::int32_t cycle_fixed_atoms(std::int32_t peaks_wanted, std::int32_t n_input_atoms, float keep) {
  return std::max(0, std::min({peaks_wanted, n_input_atoms, torqa::nint(keep)}));
}

std::int32_t cycle_min_peaks_kept(float plop_value, std::int32_t n_input_atoms) {
  return std::max(torqa::int_trunc(std::fabs(0.5f * plop_value)), n_input_atoms);
}

bool images_fit(std::int32_t n_operators, std::int32_t n_atoms, std::int64_t room) {
  return (static_cast<std::int64_t>(n_operators) + 1) * n_atoms <= room;
}

bool raise_best_final_cc(float cycle_cc, float& best_final_cc) {
  if (!(cycle_cc >= best_final_cc)) return false;
  best_final_cc = cycle_cc;
  return true;
}

std::string cycle_line(std::int32_t cycle, float cc_percent, float bg, std::int32_t n_active) {
  return " Peaklist optimization cycle" + torqa::format_int(cycle, 3) + "    CC =" +
         torqa::format_fixed(cc_percent, 6, 2) + " %    BG =" + torqa::format_fixed(bg, 6, 3) + "   for" +
         torqa::format_int(n_active, 5) + " atoms";
}

void set_twin_partners(const TwinBlock& t, const TwinPartnerColumns& c, bool clear_structure_factors) {
  const std::int32_t n = c.n_unique;
  std::int32_t* h = c.h;
  std::int32_t* k = c.k;
  std::int32_t* l = c.l;
  // The twin law M acts on the index as a column vector, M h, which is h M^T: the partner is
  // the image of h under an operator whose rotation is the transposed law.
  torqa::SymmetryOperator law;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) law.rotation[static_cast<std::size_t>(3 * c + r)] = t.word(kTwinWordMatrix + 3 * r + c);
  const torqa::IndexImages partner(std::span<const torqa::SymmetryOperator>(&law, 1));
  for (std::int32_t j = 1; j <= n; ++j) {
    const torqa::MillerIndex p = partner.image(0, {h[j], k[j], l[j]}, torqa::ImageRounding::Nearest);
    h[n + j] = p[0];
    k[n + j] = p[1];
    l[n + j] = p[2];
  }
  if (clear_structure_factors) {
    std::fill(c.a + n + 1, c.a + 2 * n + 1, 0.0f);
    std::fill(c.b + n + 1, c.b + 2 * n + 1, 0.0f);
  }
}

void start_from_input_atoms(const AtomColumns& at, std::int32_t n_input, std::int64_t image_room,
                            const torqa::SiteImages& images, float sine_switch, const SineTable& sine,
                            const StructureFactorColumns& sf) {
  const int n_ops = images.operator_count();
  if (static_cast<std::int64_t>(n_input) * n_ops > image_room) torqa::fail(kAtomListFull);
  const std::int32_t last = place_input_atoms(at, n_input, images);
  table_structure_factors(at, last, sine, sine_switch, sf);
}

void optimise_peak_list(Solver& s) {
  switch_timer(s.timers, s.clock, TimerComponent::plop);
  RunState& run = s.run;
  const ParameterBlock& par = s.par;
  const bool twin = twin_given(s.twin);
  const std::int64_t n_work64 = static_cast<std::int64_t>(run.n_reflections) * (twin ? 2 : 1);
  if (s.refl.ld() < n_work64) torqa::fail("NOT ENOUGH REFLECTION WORKING SPACE -USE -L SWITCH TO INCREASE");
  const std::int32_t n_work = static_cast<std::int32_t>(n_work64);
  const TwinPartnerColumns partners = twin_partner_columns(s.refl, run.n_reflections);
  if (twin) set_twin_partners(s.twin, partners, true);

  OptimisationWork work;
  prepare_work(s.site_images, par, s.twin, run.n_reflections, n_work, work);
  const CoefficientColumns coefficients = coefficient_columns(s.refl, run.n_reflections, n_work);
  const bool centrosymmetric = s.symmetry.centrosymmetric();
  std::string report_line(kReportLineWidth, ' ');
  // Between cycles: the coefficients of the next map from the structure factors at hand, and
  // the result files when the cycle reached the best final CC of the run.
  const auto between_cycles = [&](float cycle_cc) {
    switch_timer(s.timers, s.clock, TimerComponent::plop);
    peak_list_map_coefficients(coefficients, CoefficientKind::cycle, s.shells, shell_sum_words(s.par, run),
                               s.twin.word(kTwinWordBasf), centrosymmetric);
    if (raise_best_final_cc(cycle_cc, run.best_final_cc)) {
      switch_timer(s.timers, s.clock, TimerComponent::rest);
      write_peak_list_result_files(s.atoms, s.refl, run, s.cell, s.site_images, par, s.saved, s.out,
                                   s.clock, report_line);
    }
  };
  const std::int32_t n_cycles = std::min(torqa::nint(std::fabs(par.word(kWordPlopCount))), kMaxPlopValues);

  const bool without_search = torqa::nint(par.word(kWordFindAtoms)) == 0 && torqa::nint(par.word(kWordPatsCount)) == 0;
  if (without_search) {
    start_from_input_atoms(atom_columns(s.atoms, s.refl), run.n_input_atoms, image_room(s.refl.ld(), run.top_free_index),
                           s.site_images, par.word(kWordSineSwitch), s.sine,
                           {n_work, miller_columns(s.refl), s.refl.reals(kArrCalcA), s.refl.reals(kArrCalcB)});
    run.n_atoms = run.n_input_atoms;
    run.n_fixed_atoms = run.n_input_atoms;
    run.try_number = 1;
    peak_list_map_coefficients(coefficients, CoefficientKind::difference, s.shells, shell_sum_words(s.par, run),
                               s.twin.word(kTwinWordBasf), centrosymmetric);
  } else {
    // The accepted try's structure factors give the first map; no cycle has been scored yet.
    run.n_fixed_atoms = 0;
    between_cycles(-1.0f);
  }

  for (std::int32_t k = 1; k <= n_cycles; ++k) {
    const float plop_value = par.word(kWordPlopCount + k);
    run.n_peaks_wanted = cycle_peaks_wanted(plop_value, s.refl.ld(), run.n_reflections, run.top_block_start);
    if (k >= 2) run.n_fixed_atoms = cycle_fixed_atoms(run.n_peaks_wanted, run.n_input_atoms, par.word(kWordKeep));
    fourier_peak_search(s, run.n_reflections, kMapPeakList);
    // The map used the entries behind the unique reflections as scratch.
    if (twin) set_twin_partners(s.twin, partners, false);
    switch_timer(s.timers, s.clock, TimerComponent::plop);

    const std::int32_t min_kept = cycle_min_peaks_kept(plop_value, run.n_input_atoms);
    if (!images_fit(static_cast<int>(s.symmetry.operators.size()), run.n_atoms, image_room(s.refl.ld(), run.top_free_index))) torqa::fail(kAtomListFull);
    const PeakListScore score = score_cycle(s.atoms, s.refl, run, n_work, work, min_kept);
    const float cycle_cc = 100.0f * score.cc;
    const std::string line = cycle_line(k, cycle_cc, score.bg, score.count);
    s.out.to_console(line);
    s.out.to_listing(line);

    report_peaks(s.atoms, run.n_fixed_atoms, run.n_atoms, s.out, report_line);
    switch_timer(s.timers, s.clock, TimerComponent::rest);
    analyse_fragments(s.atoms, run.n_atoms, s.site_images, s.refl, s.out, report_line);

    between_cycles(cycle_cc);
  }
}

}  // namespace torqad
