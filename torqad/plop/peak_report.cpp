// Peak and fragment report - the Peaks and Fragments lines of a cycle and the contact analysis behind them.
#include "torqad/plop/peak_report.hpp"

#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/maps/peaks.hpp"

#include <algorithm>
#include <cmath>

namespace torqad {

namespace {

// Adds a number after one blank at column e + 2 when it ends by column `last`; false when it
// does not fit.
bool append_number(std::string& line, int& e, std::int64_t value, int last) {
  const std::string digits = report_number(value);
  const int n = static_cast<int>(digits.size());
  if (e + 1 + n > last) return false;
  line.replace(static_cast<size_t>(e + 1), static_cast<size_t>(n), digits);
  e += 1 + n;
  return true;
}

std::string blank_line(const char* head) {
  std::string line(kReportLineWidth, ' ');
  const std::string h(head);
  line.replace(0, h.size(), h);
  return line;
}

// The root of an atom's group, halving the path on the way.
inline std::int32_t root_of(std::int32_t* parent, std::int32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

std::string report_number(std::int64_t value) {
  std::string field = torqa::format_int(value, 4);
  field.erase(0, field.find_first_not_of(' '));
  return field;
}

std::string peaks_line(const AtomList& at, std::int32_t n_fixed, std::int32_t n_atoms) {
  std::string line = blank_line(" Peaks:");
  if (n_atoms <= n_fixed) return line;
  const float h1 = std::max(std::fabs(at.w[n_fixed + 1]), 1.0e-6f);
  const float scale = 99.5f / h1;
  int e = 7;
  for (std::int32_t i = n_fixed + 1; i <= n_atoms; ++i) {
    std::int32_t v = torqa::int_trunc(at.w[i] * scale);
    if (at.type[i] <= 0) v = -std::abs(v);
    if (!append_number(line, e, v, kPeaksLineWidth)) break;
    if (e == kPeaksLineWidth) break;
  }
  return line;
}

void label_fragments(const AtomList& at, std::int32_t n_atoms, const torqa::SiteImages& images, std::int64_t ld,
                     std::int32_t* label, std::int32_t* size) {
  // Labels by direct merging: each group's root is its lowest index, which is the label the
  // pairwise relabelling of all contacts in order would give.
  std::int64_t pairs = 0;
  for (std::int32_t i = 1; i <= n_atoms; ++i) {
    if (at.type[i] <= 0) {
      label[i] = 0;
      continue;
    }
    label[i] = i;
    const float ri = element_radius(at.type[i]);
    const torqa::SitePosition xi{at.x[i], at.y[i], at.z[i]};
    for (std::int32_t j = 1; j < i; ++j) {
      if (at.type[j] <= 0) continue;
      const float reach = ri + element_radius(at.type[j]);
      const int contacts = images.images_within(xi, {at.x[j], at.y[j], at.z[j]}, reach * reach, torqa::kOffsetImageFirst);
      if (contacts == 0) continue;
      // Each contact takes two entries of a reflection array in the pair list.
      pairs += contacts;
      if (2 * pairs - 1 >= ld) torqa::fail("REFLECTION ARRAYS TOO SMALL - USE -L SWITCH TO INCREASE");
      const std::int32_t a = root_of(label, i), b = root_of(label, j);
      if (a != b) label[std::max(a, b)] = std::min(a, b);
    }
  }
  for (std::int32_t i = 1; i <= n_atoms; ++i)
    if (label[i] > 0) label[i] = root_of(label, i);
  std::fill(size + 1, size + n_atoms + 1, 0);
  for (std::int32_t i = 1; i <= n_atoms; ++i)
    if (label[i] > 0) ++size[label[i]];
}

std::string fragments_line(std::int32_t* size, std::int32_t n_atoms) {
  std::string line = blank_line(" Fragments:");
  int e = 11;
  for (;;) {
    std::int32_t best = 0, best_k = 0;
    for (std::int32_t k = 1; k <= n_atoms; ++k) {
      if (size[k] > best) {
        best = size[k];
        best_k = k;
      }
    }
    if (best == 0) break;
    size[best_k] = 0;
    if (!append_number(line, e, best, kFragmentsLineWidth)) break;
  }
  return line;
}

void report_peaks(const AtomList& atoms, std::int32_t n_fixed, std::int32_t n_atoms, const torqa::Printer& out,
                  std::string& report_line) {
  report_line = peaks_line(atoms, n_fixed, n_atoms);
  out.to_console(std::string_view(report_line).substr(0, kPeaksLineWidth));
  out.to_listing(std::string_view(report_line).substr(0, kPeaksLineWidth));
}

void analyse_fragments(const AtomList& atoms, std::int32_t n_atoms, const torqa::SiteImages& images, ReflectionArrays& r,
                       const torqa::Printer& out, std::string& report_line) {
  std::int32_t* label = r.ints(kArrChain);
  std::int32_t* size = r.ints(kArrPhase);
  label_fragments(atoms, n_atoms, images, r.ld(), label, size);
  report_line = fragments_line(size, n_atoms);
  out.to_console(std::string_view(report_line).substr(0, kFragmentsLineWidth));
  out.to_listing(std::string_view(report_line).substr(0, kFragmentsLineWidth));
}

}  // namespace torqad
