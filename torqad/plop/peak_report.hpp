// Peak and fragment report - the Peaks and Fragments lines of a cycle and the contact analysis behind them.
#pragma once
#include "common/site_images.hpp"
#include "torqad/core/solver.hpp"

#include <cstdint>
#include <string>

namespace torqad {

// Width of the report line that keeps the Fragments text for the result file.
constexpr int kReportLineWidth = 79;
constexpr int kPeaksLineWidth = 77;
constexpr int kFragmentsLineWidth = 78;

// A number of the report lines: the digits of a 4-column integer field without its leading
// blanks; a value that does not fit shows as "****".
std::string report_number(std::int64_t value);

// " Peaks:" and the heights of peaks n_fixed + 1..n_atoms relative to the first of them (99
// for the first), a rejected peak negative, as many as fit in 77 columns; padded to 79.
std::string peaks_line(const AtomList& atoms, std::int32_t n_fixed, std::int32_t n_atoms);

// The contact analysis: two active atoms touch when an image of the later one under the group
// (its 99.5-offset difference reduced) lies within the sum of their radii of the earlier one. Every
// active atom gets as label the lowest index of the atoms linked to it by a chain of contacts
// (0 for an inactive one), and size(k) the number of atoms with label k. Each contact found
// counts as one stored pair; more than the pair room of a reflection array of length ld
// ends the run.
void label_fragments(const AtomList& atoms, std::int32_t n_atoms, const torqa::SiteImages& images, std::int64_t ld,
                     std::int32_t* label, std::int32_t* size);

// " Fragments:" and the fragment sizes, largest first (the lowest label among equal sizes),
// as many as fit in 78 columns; padded to 79. Consumes the sizes (each set to 0 when listed).
std::string fragments_line(std::int32_t* size, std::int32_t n_atoms);

// The two steps of a cycle: each writes its line to the console and the listing and leaves it
// in report_line; analyse_fragments works on the atoms 1..n_atoms, leaves their labels in
// array 2 (the sizes in array 1) and is charged to CPU-time component 10.
void report_peaks(const AtomList& atoms, std::int32_t n_fixed, std::int32_t n_atoms, const torqa::Printer& out,
                  std::string& report_line);
void analyse_fragments(const AtomList& atoms, std::int32_t n_atoms, const torqa::SiteImages& images, ReflectionArrays& r,
                       const torqa::Printer& out, std::string& report_line);

}  // namespace torqad
