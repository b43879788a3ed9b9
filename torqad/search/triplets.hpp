// Triplet phase relations - scores, selection of targets, relations and their report.
#pragma once
#include "common/printer.hpp"
#include "torqad/core/solver_columns.hpp"
#include "torqad/core/solver_data.hpp"
#include "torqad/core/search_state.hpp"

#include <array>
#include <cstdint>

namespace torqad {

// Relation strengths INT(100 E_a E_b) fall into 2000 bins, the last one open-ended.
constexpr int kTripletStrengthBins = 2000;

// Builds the triplet phase relations on the sorted, keyed expanded list of st.n_entries_in_use
// entries (score 1.0 for the unique reflections that were expanded, and used as the score
// column): scores every strong reflection, drops the expanded entries of reflections without
// relations, selects the targets and stores the strongest relations within the NTPR budget
// (|ntpr| per target; negative: products damped by sigma) in the store. A note goes to out
// when the arrays limit the budget.
void build_triplet_relations(const ExpandedReflections& r, float* score,
                             const TripletStore& store, float ntpr, float unit_ratio,
                             SearchState& st, const torqa::Printer& out);

// Prints the line with the number of targets, the average number of relations and the
// weighted mean expected cosine, and returns the sum of the relation weights; fatal (naming
// the ESEL limits emin and dlim) when no reflection has a relation.
float report_triplet_relations(const TripletLists& relations, const SearchState& st,
                               const CosineWeightTable& cosine_weights, float emin, float dlim,
                               const torqa::Printer& out);

// Cut-off bin of the relation strengths: walking the bins from the strongest down, the
// first bin at which the running total exceeds the budget; 0 when it never does.
int triplet_cutoff_bin(const std::array<std::int64_t, kTripletStrengthBins + 1>& histogram,
                       std::int64_t budget);

}  // namespace torqad
