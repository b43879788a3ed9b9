// Unique setting, sorting and merging - the raw reflections of one pass become one merged
// entry per unique reflection, with the anomalous pair and the half-data-set means.
#pragma once
#include <cstdint>
#include <vector>

#include "torqac/run_state.hpp"

namespace torqac {

// Brings every raw reflection of the pass to the unique setting: flags absences (99), the
// Friedel mate (-1), centric reflections (0), sets s^2 and the root of epsilon; keeps the
// largest s^2 of the pass in run.pass_s2_max.
void set_unique_indices(TorqacRun& run);

// Stable counting sort of a permutation: permutation_out lists the positions of
// permutation_in ordered by ascending key, equal keys in their order in permutation_in.
// Positions run from 1 to count and index `keys` directly (keys[p]). `counts` is the
// working array of the key histogram, kept by the caller so repeated sorts reuse it.
void sort_index_list(std::int64_t count, const int* permutation_in, int* permutation_out, const int* keys,
                     std::vector<std::int64_t>& counts);

// Lists the section of the store (positions first+1 .. first+count, counted from 1) in
// sort_work by l, k and h and, among equal indices, in reading order: as read when the
// indices already come in that order, else by three sorts of the reading order (by h, then
// k, then l), which the reading-order column serves as working space for.
void sort_section(DataSetArrays& data, std::int64_t first, std::int64_t count);

// Merges the sorted raw reflections of the pass into one entry per unique reflection,
// collects the Chi-sq sums of the shells, and leaves the merged entries at the start of the
// pass. Needs the shell limits of the pass. Throws torqa::ProgramError when they do not fit.
void merge_pass(TorqacRun& run);

// Prints the line of the number of unique reflections and the highest resolution of the
// pass, and lowers the resolution limit for the substructure search.
void report_unique_reflections(TorqacRun& run);

}  // namespace torqac
