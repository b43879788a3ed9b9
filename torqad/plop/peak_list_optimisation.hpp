// Peak-list optimisation driver - the cycles that refine a solution's peak list by the CC, with their counts and line.
#pragma once
#include "common/site_images.hpp"
#include "torqad/core/solver.hpp"
#include "torqad/core/solver_columns.hpp"

#include <cstdint>
#include <string>

namespace torqad {

// Peak-list optimisation of the accepted solution (or of the input atoms in a run without a
// search); rewrites the result files whenever a cycle reaches the best final CC.
void optimise_peak_list(Solver& s);

// Peaks the map of a cycle may leave in the whole list: INT(|N_k|), at most the reflection
// entries behind the unique reflections and 1000 entries below the top block of the atom list.
std::int32_t cycle_peaks_wanted(float plop_value, std::int64_t ld, std::int32_t n_reflections,
                                std::int32_t top_block_start);
// Leading atoms kept by the map of cycle 2 on: the KEEP value (a negative one counts as 0),
// at most the peaks wanted and the input atoms.
std::int32_t cycle_fixed_atoms(std::int32_t peaks_wanted, std::int32_t n_input_atoms, float keep);
// Fewest active atoms the elimination may leave: INT(|N_k / 2|), at least the input atoms.
std::int32_t cycle_min_peaks_kept(float plop_value, std::int32_t n_input_atoms);
// Whether the list with the symmetry images of its atoms ((operators + 1) x atoms entries)
// stays within `room` entries.
bool images_fit(std::int32_t n_operators, std::int32_t n_atoms, std::int64_t room);
// " Peaklist optimization cycle  k    CC = cc.cc %    BG = b.bbb   for    n atoms".
std::string cycle_line(std::int32_t cycle, float cc_percent, float bg, std::int32_t n_active);

// The result test after a cycle: a cycle CC that reaches the best final CC of the run (a tie
// counts) becomes the best, and the result files are to be written.
bool raise_best_final_cc(float cycle_cc, float& best_final_cc);

// The working reflections of the optimisation: the unique ones 1..n_unique with their
// indices, followed with TWIN by the twin partner of each (indices and A, B written there).
struct TwinPartnerColumns {
  std::int32_t n_unique;
  std::int32_t* h;
  std::int32_t* k;
  std::int32_t* l;
  float* a;
  float* b;
};
inline TwinPartnerColumns twin_partner_columns(ReflectionArrays& r, std::int32_t n_unique) {
  return {n_unique, r.ints(kArrH), r.ints(kArrK), r.ints(kArrL), r.reals(kArrCalcA), r.reals(kArrCalcB)};
}

// With TWIN: the twin partner of each unique reflection j (indices T h, rounded, from the
// matrix in words 1..9 of the twin block) at entry n_unique + j of the index arrays;
// clear_structure_factors also zeroes its A and B.
void set_twin_partners(const TwinBlock& twin, const TwinPartnerColumns& c, bool clear_structure_factors);

// The reflections whose structure factors a stage calculates: indices of 1..n, A and B out.
struct StructureFactorColumns {
  std::int32_t n;
  MillerColumns hkl;
  float* a;
  float* b;
};

// A run without a search: the n_input input atoms become the fixed atoms of cycle 1 (weights
// 10 Z times occupancy, their occupancy as factor) with their images under the operators
// behind them (at most image_room entries in all), and A and B of the working reflections
// are their structure factors from the sine table (B times the sine switch). The
// caller makes them the fixed and active atoms of try 1.
void start_from_input_atoms(const AtomColumns& atoms, std::int32_t n_input, std::int64_t image_room,
                            const torqa::SiteImages& images, float sine_switch, const SineTable& sine,
                            const StructureFactorColumns& sf);

}  // namespace torqad
