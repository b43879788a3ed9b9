// Reference phases - the calculated phases of a CIF reflection list matched to the sorted reflections for the phase-error reports.
#include "torqae/phasing/reference_phases.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/cif_reader.hpp"
#include "common/fixed_field_input.hpp"
#include "torqae/core/cif_reflection_loop.hpp"
#include "torqae/core/file_phase.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

namespace {

struct DataLine {
  int h, k, l;
  float phase;
};

// h, k, l and four numbers (intensity, sigma, Fc, phase) from the loop's columns; nothing for a
// row that does not hold them, or holds a value no reflection file writes (1e8 or more in size),
// which the reflection list skips too and no phase statistic could take.
bool read_data_row(const torqa::CifRow& row, const CifReflectionColumns& columns, DataLine& out) {
  std::array<std::string_view, kCifValues> items;
  if (!row.complete || !columns.pick(row.values, items)) return false;
  long long idx[3];
  for (size_t i = 0; i < 3; ++i) {
    auto v = torqa::read_cif_int(items[i]);
    if (!v || *v < -2147483647LL || *v > 2147483647LL) return false;
    idx[i] = *v;
  }
  double values[4];
  for (size_t i = 0; i < 4; ++i) {
    auto v = torqa::read_cif_real(items[3 + i]);
    if (!v || !(std::fabs(*v) < static_cast<double>(torqa::kLargestWrittenFieldValue))) return false;
    values[i] = *v;
  }
  out = {static_cast<int>(idx[0]), static_cast<int>(idx[1]), static_cast<int>(idx[2]), phase_read_from_file(values[3])};
  return true;
}

// The reflections of the file's reflection loop (the first loop that lists h, in the first data
// block) in the file's order; false when the file has no such loop or the loop lacks a column.
bool read_reference_rows(std::istream& in, std::vector<DataLine>& rows) {
  torqa::CifReader cif(in);
  for (torqa::CifReader::Event e = cif.next(); e != torqa::CifReader::Event::end; e = cif.next()) {
    if (e != torqa::CifReader::Event::loop || cif.loop_column("_refln_index_h") < 0) continue;
    const std::optional<CifReflectionColumns> columns = torqa::cif_columns(cif.loop_names(), kCifReflectionNames);
    if (!columns) return false;
    torqa::CifRow row;
    DataLine d;
    while (cif.next_row(row)) {
      if (read_data_row(row, *columns, d)) rows.push_back(d);
    }
    return true;
  }
  return false;
}

}  // namespace

ReferenceMatch read_reference_phases(std::istream& in, int n_measured, int n_total, std::span<const int> h,
                                     std::span<const int> k, std::span<const int> l, std::span<float> reference) {
  ReferenceMatch result;
  for (int i = 0; i < n_total; ++i) reference[static_cast<size_t>(i)] = kMissingPhase;
  std::vector<DataLine> rows;
  if (!read_reference_rows(in, rows)) {
    result.has_phase_column = false;
    return result;
  }
  int p = 0;  // 0-based entry of the reflection list
  size_t r = 0;  // the next row of the file
  bool rewound = false;
  while (p < n_total && r < rows.size()) {
    const DataLine& d = rows[r++];
    ++result.lines_read;
    // Advance the list while the row lies beyond its entry.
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
        r = 0;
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
