// Map coefficients of a trial - tangent expansion, weighted coefficients, weight refinement.
#pragma once
#include "torqad/core/solver_columns.hpp"
#include "torqad/core/solver_data.hpp"
#include "torqad/core/trial_workspace.hpp"

#include <cstdint>

namespace torqad {

// Early cycles: keeps the calculated phases of about the fraction fex of the reflections with
// the largest calculated amplitudes, gives every reflection the observed E with its calculated
// phase, then refines the other phases by one tangent pass over the triplets (sine parts
// scaled by sine_switch). Leaves A, B and the integer phases.
void tangent_expansion(const TrialReflections& r, const TripletLists& t,
                       const CosineWeightTable& cosine_weights, float fex, float sine_switch);
// Late cycles: the calculated A, B weighted into map coefficients (all treated as centric
// when all_centric).
void weighted_coefficients(const TrialReflections& r, bool all_centric);
// Sizes the per-atom contributions of the weight refinement for n_atoms atoms; ends the run
// when the memory does not suffice.
void allocate_work_arrays(TrialWorkspace& ws, std::int32_t n_reflections, std::int32_t n_atoms);
// Refines the atom weights w[1..n_atoms] and the background w[n_atoms + 1] against E^2
// (reflection weights 1 / (sigma^2 + ccwt)) and leaves A, B of the refined weights.
void refine_weights(const TrialReflections& r, float ccwt, float* w, std::int32_t n_atoms,
                    TrialWorkspace& ws);
void release_work_arrays(TrialWorkspace& ws);

}  // namespace torqad
