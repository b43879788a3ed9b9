// Reflection preparation for the search - multiplicities, phase restrictions, strong set, expanded list.
#pragma once
#include "common/clock.hpp"
#include "common/operator_list.hpp"
#include "common/printer.hpp"
#include "torqad/core/search_state.hpp"
#include "torqad/core/solver_data.hpp"

namespace torqad {

// Prepares the reflection arrays for the tries of one search call: cycle counts, GROP
// fragment centring, multiplicity, centric restriction and strong flag of every unique
// reflection, and the sorted, chained list of the symmetry and Friedel images of the strong
// reflections; on the first call also the triplet phase relations. False when no search is
// asked for (a run that only optimises its input atoms): then no try follows. The counts of
// the call go into st; the preparation runs under CPU-time component 2, the triplets under 4.
bool prepare_reflections(ReflectionArrays& r, RunState& run, const ParameterBlock& par, SearchState& st,
                         AtomList& atoms, const torqa::OperatorList& symmetry,
                         const CosineWeightTable& cosine_weights, CpuTimers& timers, const torqa::Clock& clock,
                         const torqa::Printer& out);

// Packed key of an index triple, ascending in the order l, k, h for |k|, |h| up to 499.
inline std::int32_t packed_key(std::int32_t h, std::int32_t k, std::int32_t l) {
  return h + 1000 * k + 1000000 * l;
}

}  // namespace torqad
