// Structure factors of a trial - the three forms of the cycles, integer phases, figures of merit.
#pragma once
#include "torqad/run/solver.hpp"
#include "torqad/run/solver_columns.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <cstdint>

namespace torqad {

// cos and sin of 2 pi t for a phase t in turns, to single precision.
void sincos_turns(float t, float& c, float& s);
// For each of n reflections (indices as reals), adds g_p cos and g_p sin of 2 pi (h x + k y +
// l z) over the n_images positions in order to a and b (b may be null: cosine part only).
void accumulate_structure_factors(const float* x, const float* y, const float* z, const float* g,
                                  std::int32_t n_images, const float* h, const float* k,
                                  const float* l, std::int32_t n, float* a, float* b);

// Prepares the try's contiguous copies of the reflection indices.
void prepare_trial_reflections(TrialWorkspace& ws, const MillerColumns& hkl,
                               std::int32_t n_reflections);
void structure_factors_expanded(Solver& s);
void structure_factors_per_atom(Solver& s);
void structure_factors_fom(Solver& s, const TrialCycle& t);
// Integer phase of reflection j for the phase phi (radians) and of its expanded entries.
void set_integer_phases(const TrialReflections& r, std::int32_t j, float phi);

struct FiguresOfMerit {
  float r = 0;
  float min_fun = 0;
  float mean_cos = 0;
  float ra = 0;
};
FiguresOfMerit figures_of_merit(const TrialReflections& r, const TripletLists& triplets,
                                const CosineWeightTable& cosine_weights, float tpr_weight_sum,
                                const TrialCycle& t);
void print_fom_lines(Solver& s, const TrialCycle& t, const FiguresOfMerit& fom);

}  // namespace torqad
