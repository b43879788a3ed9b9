// Reference phases - the calculated phases of a CIF reflection list matched to the sorted reflections for the phase-error reports.
#include "torqae/phasing/reference_phases.hpp"

#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "common/cif_text.hpp"
#include "common/free_format.hpp"
#include "common/text_lines.hpp"
#include "torqae/core/cif_reflection_loop.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

namespace {

constexpr size_t kRecordLength = 80;

struct DataLine {
  int h, k, l;
  float phase;
};

// h, k, l and four numbers (intensity, sigma, Fc, phase) from the loop's columns; nothing for any
// other line.
bool read_data_line(std::string line, const CifReflectionColumns& columns, DataLine& out) {
  if (line.size() > kRecordLength) line.resize(kRecordLength);
  std::array<std::string_view, kCifValues> items;
  if (!columns.pick(torqa::split_items(line), items)) return false;
  long long idx[3];
  for (size_t i = 0; i < 3; ++i) {
    auto v = torqa::read_cif_int(items[i]);
    if (!v || *v < -2147483647LL || *v > 2147483647LL) return false;
    idx[i] = *v;
  }
  double values[4];
  for (size_t i = 0; i < 4; ++i) {
    auto v = torqa::read_cif_real(items[3 + i]);
    if (!v) return false;
    values[i] = *v;
  }
  out = {static_cast<int>(idx[0]), static_cast<int>(idx[1]), static_cast<int>(idx[2]), static_cast<float>(values[3])};
  return true;
}

}  // namespace

ReferenceMatch read_reference_phases(std::istream& in, int n_measured, int n_total, std::span<const int> h,
                                     std::span<const int> k, std::span<const int> l, std::span<float> reference) {
  ReferenceMatch result;
  for (int i = 0; i < n_total; ++i) reference[static_cast<size_t>(i)] = kMissingPhase;
  std::string line;
  // The phase column's name (in either case, dotted or not) ends the header; the names heading
  // its loop, with those that follow it, give the columns.
  torqa::CifLoopNames names;
  bool found = false;
  while (torqa::read_line(in, line)) {
    if (line.size() > kRecordLength) line.resize(kRecordLength);
    torqa::canonical_cif_data_names(line, torqa::NameCase::lower);
    names.take_line(line);
    if (line.find("_refln_phase_calc") != std::string::npos) {
      found = true;
      break;
    }
  }
  // The loop's names may go on after the phase column's; the line after them is the first
  // data line.
  bool line_ready = false;
  while (found && torqa::read_line(in, line)) {
    if (names.continues_with(line)) continue;
    line_ready = true;
    break;
  }
  std::string_view missing;
  const std::optional<CifReflectionColumns> columns =
      found ? names.columns(kCifReflectionNames, &missing) : std::optional<CifReflectionColumns>{};
  if (!columns) {
    result.has_phase_column = false;
    return result;
  }
  int p = 0;  // 0-based entry of the reflection list
  bool rewound = false;
  while (p < n_total) {
    if (!line_ready && !torqa::read_line(in, line)) break;
    line_ready = false;
    DataLine d;
    if (!read_data_line(line, *columns, d)) continue;
    ++result.lines_read;
    // Advance the list while the line lies beyond its entry.
    bool next_line = false;
    while (p < n_total) {
      size_t e = static_cast<size_t>(p);
      auto line_key = std::make_tuple(d.l, d.k, d.h);
      auto entry_key = std::make_tuple(l[e], k[e], h[e]);
      if (line_key < entry_key) {
        next_line = true;
        break;
      }
      if (line_key > entry_key) {
        ++p;
        continue;
      }
      reference[e] = d.phase;
      ++result.matched;
      ++p;
      // The extrapolated reflections follow the measured ones in a sequence of their own:
      // they are met in a second pass over the file.
      if (p == n_measured && p < n_total && !rewound) {
        in.clear();
        in.seekg(0);
        rewound = true;
      }
      next_line = true;
      break;
    }
    if (!next_line) break;
  }
  return result;
}

}  // namespace torqae
