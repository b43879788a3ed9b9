// Reference phases - the calculated phases of a CIF reflection list matched to the sorted reflections for the phase-error reports.
#include "torqae/phasing/reference_phases.hpp"

#include <string>
#include <tuple>

#include "common/free_format.hpp"
#include "common/text_lines.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

namespace {

constexpr size_t kRecordLength = 80;

struct DataLine {
  int h, k, l;
  float phase;
};

// h, k, l and four numbers (intensity, sigma, Fc, phase); nothing for any other line.
bool read_data_line(std::string line, DataLine& out) {
  if (line.size() > kRecordLength) line.resize(kRecordLength);
  auto items = torqa::split_items(line);
  if (items.size() < 7) return false;
  long long idx[3];
  for (size_t i = 0; i < 3; ++i) {
    auto v = torqa::read_free_int(items[i]);
    if (!v || *v < -2147483647LL || *v > 2147483647LL) return false;
    idx[i] = *v;
  }
  double values[4];
  for (size_t i = 0; i < 4; ++i) {
    auto v = torqa::read_free_real(items[3 + i]);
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
  bool found = false;
  while (torqa::read_line(in, line)) {
    if (line.size() > kRecordLength) line.resize(kRecordLength);
    if (line.find("_refln_phase_calc") != std::string::npos) {
      found = true;
      break;
    }
  }
  if (!found) {
    result.has_phase_column = false;
    return result;
  }
  int p = 0;  // 0-based entry of the reflection list
  bool rewound = false;
  while (p < n_total) {
    if (!torqa::read_line(in, line)) break;
    DataLine d;
    if (!read_data_line(line, d)) continue;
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
