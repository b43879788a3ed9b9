// Patterson-seeded start of a try - origin trials scored by the minimum function, the seed set
// and the superposition minimum function (PSMF) whose peaks start the recycling.
#pragma once
#include "common/printer.hpp"
#include "common/site_images.hpp"
#include "torqad/core/patterson_grid.hpp"
#include "torqad/core/solver.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace torqad {

// A try whose PSMF gives no peak is abandoned and a new one begins in the same call; this many
// abandoned tries in a row end the run.
constexpr std::int32_t kMaxAbandonedTries = 100;

// Column up to which the summary line of the seeding carries peak heights.
constexpr int kSummaryLineColumns = 77;

// The Patterson-seeded start of the current try (PATS), the PSMF peak search given. Builds the seed from the origin atom
// and, unless one atom is sought, a search vector (or the best of nf random directions of
// length |dis|), scores npt random origin shifts of its expanded set by the Patterson minimum
// function, keeps the best set at the top of the atom list (coordinates + 99.5) and takes the
// peaks of its PSMF (psmf_peak_search, asked for run.n_peaks_wanted peaks) as the try's
// atoms: entries 1 to n_atoms, at most atoms_wanted of them when that is not 0, their heights
// also in height[1..]. Prints the summary line. Returns true when the atoms are ready (the
// start counts as the first cycle); false when the PSMF gave no peak or no origin trial
// passed the distance test: the abandon message is printed. Ends the run with "NO SUITABLE
// PATTERSON VECTORS FOUND" when a vector is needed and none is stored.
bool seed_from_patterson(RunState& run, AtomList& at, const ParameterBlock& par, const torqa::SiteImages& images,
                         const PattersonGrid& patterson, float* height, const torqa::Printer& out,
                         std::int32_t atoms_wanted, const std::function<void()>& psmf_peak_search);

// The summary line of a Patterson-seeded start: " PSUM", the best score, "  PSMF Peaks:" and
// the rounded heights of the n peaks heights[1..n], as many as fit up to column 77; always
// exactly 77 columns.
std::string psmf_summary_line(float best_score, const float* heights, std::int32_t n);

// What follows an abandoned try, the number of tries abandoned in a row given: a stop request
// (name.fin) ends the run regularly; the bound on abandoned tries in a row ends it through
// torqa::fail.
RunProgress after_abandoned_try(RunState& run, std::int32_t abandoned_in_a_row);

}  // namespace torqad
