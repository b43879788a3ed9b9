// Reference phases - the calculated phases of a CIF reflection list matched to the sorted reflections for the phase-error reports.
#pragma once
#include <istream>
#include <span>

namespace torqae {

struct ReferenceMatch {
  long long lines_read = 0;  // data lines read as numbers, over both passes
  long long matched = 0;     // reflections that received a reference phase
  // false when no "_refln_phase_calc" line was met, or its loop lacks a column the reader takes
  bool has_phase_column = true;
};

// Reads the CIF reflection list, each value from the column its data name gives, and stores each calculated phase in `reference` at the
// reflection with the same indices. Both the list and the reflections are sorted with l as
// the major index, so one forward walk matches them; the extrapolated reflections (from
// entry n_measured on), sorted among themselves, are matched in a second pass over the file.
// `reference` is cleared to -999 first; a phase below 0 is stored as the same angle in 0 to
// below 360.
ReferenceMatch read_reference_phases(std::istream& in, int n_measured, int n_total, std::span<const int> h,
                                     std::span<const int> k, std::span<const int> l, std::span<float> reference);

}  // namespace torqae
