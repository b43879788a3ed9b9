// Triplet phase relations - scores, selection of targets, relations and their report.
#pragma once
#include "torqad/run/solver.hpp"

#include <array>
#include <cstdint>

namespace torqad {

// Relation strengths INT(100 E_a E_b) fall into 2000 bins, the last one open-ended.
constexpr int kTripletStrengthBins = 2000;

// Builds the triplet phase relations on the sorted, keyed expanded list (array 1 the packed
// keys, array 20 of the unique reflections 1.0 for the expanded ones): scores every strong
// reflection, drops the expanded entries of reflections without relations, selects the
// targets and stores the strongest relations within the NTPR budget in arrays 6 to 10.
void build_triplet_relations(Solver& s);

// Sums the relation weights into tpr_weight_sum and prints the line with the number of
// targets, the average number of relations and the weighted mean expected cosine; fatal when
// no reflection has a relation.
void report_triplet_relations(Solver& s);

// Cut-off bin of the relation strengths: walking the bins from the strongest down, the
// first bin at which the running total exceeds the budget; 0 when it never does.
int triplet_cutoff_bin(const std::array<std::int64_t, kTripletStrengthBins + 1>& histogram,
                       std::int64_t budget);

}  // namespace torqad
