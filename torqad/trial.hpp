// Dual-space trial - the steps of one try: start, cycles, structure factors, coefficients.
#pragma once
#include "torqad/solver.hpp"

#include <cstdint>
#include <vector>

namespace torqad {

// What one try knows beyond the shared blocks: the schedule the search driver asked for and
// the cycle reached. Read from RunState at the start of run_trial.
struct TrialCycle {
  std::int32_t entries_in_use = 0;
  std::int32_t cycle_count = 0;
  std::int32_t early_cycle_count = 0;
  std::int32_t atoms_wanted = 0;
  std::int32_t cycle = 0;
};

// One try with the given schedule: try rule, start, cycles, figures of merit; leaves the atoms
// and their calculated A and B for the search driver. run_trial calls it with the counts the
// search fixed for its call.
void run_trial_cycles(Solver& s, TrialCycle& t);

// ---- Schedule (trial.cpp) -------------------------------------------------------------------
// max(nint(n (1 - fro)), 3): the random omission keeps dropping atoms until this many less one
// have left.
std::int32_t keep_count(std::int32_t n, float weed_fraction);
// 12 int(LM / (last_symmetry_word - 109)): the atoms whose images all fit the atom list.
std::int32_t atom_cap(std::int32_t last_symmetry_word);
// min(max(nint(a) + 2, nint(1.4 a)), LM - 1000), a = |FIND na|.
std::int32_t full_peak_count(float find_atoms);
// nint(a / max(1 - fro, 0.1)), a = |FIND na|.
std::int32_t cycle_peak_count(float find_atoms, float weed_fraction);
// Whether the random omission runs in this cycle.
bool omits_atoms(std::int32_t cycle, std::int32_t cycle_count, float weed_fraction);
// Whether the figures of merit are computed after this cycle.
bool is_fom_point(std::int32_t cycle, std::int32_t cycle_count);

// Random omission of atoms 1..n_atoms with the third generator; never leaves the list empty.
void omit_atoms(Solver& s);
// Copies the heights into array 13, drops the first peak when SKIP says it stands out, and
// sets the weights for the next cycle.
void drop_first_peak(Solver& s, const TrialCycle& t);
// Comb sort of atoms 1..n_atoms by decreasing weight.
void sort_by_weight(Solver& s);

// ---- First-try Patterson map (patterson_vectors.cpp) -----------------------------------------
// Computes and keeps the Patterson map of the run, lists its peaks and stores the search
// vectors at the top of the atom list.
void select_search_vectors(Solver& s, const TrialCycle& t);

// ---- Random start (random_start.cpp) ---------------------------------------------------------
void place_random_atoms(Solver& s, TrialCycle& t);

// ---- Structure factors and figures of merit (structure_factors.cpp) -------------------------
// cos and sin of 2 pi t for a phase t in turns, to single precision.
void sincos_turns(float t, float& c, float& s);
// For each of n reflections (indices as reals), adds g_p cos and g_p sin of 2 pi (h x + k y +
// l z) over the n_images positions in order to a and b (b may be null: cosine part only).
void accumulate_structure_factors(const float* x, const float* y, const float* z, const float* g,
                                  std::int32_t n_images, const float* h, const float* k,
                                  const float* l, std::int32_t n, float* a, float* b);

// Prepares the try's contiguous copies of the reflection indices.
void prepare_trial_reflections(Solver& s);
void structure_factors_expanded(Solver& s);
void structure_factors_per_atom(Solver& s);
void structure_factors_fom(Solver& s, const TrialCycle& t);
void set_integer_phases(Solver& s, std::int32_t j, float phi);

struct FiguresOfMerit {
  float r = 0;
  float min_fun = 0;
  float mean_cos = 0;
  float ra = 0;
};
FiguresOfMerit figures_of_merit(Solver& s, const TrialCycle& t);
void print_fom_lines(Solver& s, const TrialCycle& t, const FiguresOfMerit& fom);

// ---- Map coefficients and weight refinement (map_coefficients.cpp) ---------------------------
void tangent_expansion(Solver& s);
void weighted_coefficients(Solver& s);
void allocate_work_arrays(Solver& s);
void refine_weights(Solver& s);
void release_work_arrays(Solver& s);

}  // namespace torqad
