// Dual-space trial - one try: schedule, start, recycling cycles with omission, figures of merit.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/core/solver_columns.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <cstdint>

namespace torqad {

// One dual-space try: advances try_number, builds its starting atoms, recycles them and
// hands back the atoms with their calculated A and B (arrays 17 and 18). It reads the counts
// the search fixed for this call from s.search (n_entries_in_use, n_cycles, n_early_cycles,
// n_atoms_wanted). Ends the run when a stop request comes while a start is being made.
RunProgress run_trial(Solver& s);

// One try with the given schedule: try rule, start, cycles, figures of merit; leaves the atoms
// and their calculated A and B for the search driver. run_trial calls it with the counts the
// search fixed for its call.
RunProgress run_trial_cycles(Solver& s, TrialCycle& t);

// max(nint(n (1 - fro)), 3): the random omission keeps dropping atoms until this many less one
// have left.
std::int32_t keep_count(std::int32_t n, float weed_fraction);
// 12 int(LM / (12 x operators)): the atoms whose images all fit the atom list.
std::int32_t atom_cap(std::int32_t last_symmetry_word);
// min(max(nint(a) + 2, nint(1.4 a)), LM - 1000), a = |FIND na|.
std::int32_t full_peak_count(float find_atoms);
// nint(a / max(1 - fro, 0.1)), a = |FIND na|.
std::int32_t cycle_peak_count(float find_atoms, float weed_fraction);
// Whether the random omission runs in this cycle.
bool omits_atoms(std::int32_t cycle, std::int32_t cycle_count, float weed_fraction);
// Whether the figures of merit are computed after this cycle.
bool is_fom_point(std::int32_t cycle, std::int32_t cycle_count);

// Random omission of atoms 1..n_atoms (the fraction weed_fraction) with the third generator,
// whose state is seed3; never leaves the list empty. Returns the number of atoms kept.
std::int32_t omit_atoms(const AtomColumns& atoms, std::int32_t n_atoms, float weed_fraction,
                        std::int32_t& seed3);
// Copies the heights (the weights of atoms 1..n_atoms) into height, drops the first peak
// when skip times its height exceeds the second's, and sets the weights for the next cycle.
// Returns the number of atoms left.
std::int32_t drop_first_peak(const AtomColumns& atoms, std::int32_t n_atoms, float skip,
                             const TrialCycle& t, float* height);
// Comb sort of atoms 1..n_atoms by decreasing weight (positions, weights and factors move;
// the element types stay).
void sort_by_weight(const AtomColumns& atoms, std::int32_t n_atoms);

}  // namespace torqad
