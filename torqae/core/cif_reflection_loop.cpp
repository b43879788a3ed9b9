// CIF reflection loop - the columns torqae takes from a structure-factor CIF file's reflection
// loop, found by their data names wherever the loop lists them.
#include "torqae/core/cif_reflection_loop.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "common/free_format.hpp"

namespace torqae {

// For each of the seven data names in turn, the loop names are asked for that one name's column.
// The first name not found is written to missing and no columns are returned, so any later names
// are never looked up.
std::optional<CifReflectionColumns> cif_reflection_columns(const torqa::CifLoopNames& names,
                                                           std::string_view& missing) {
  CifReflectionColumns columns;
  for (std::size_t v = 0; v < kCifValues; ++v) {
    if (!names.find_columns(std::span(&kCifReflectionNames[v], 1), std::span(&columns.at[v], 1))) {
      missing = kCifReflectionNames[v];
      return std::nullopt;
    }
  }
  // values_needed is one past the highest column used, so a data line needs at least that many
  // items. For example, columns 2, 5 and 9 among the seven give 10.
  columns.values_needed = static_cast<std::size_t>(*std::max_element(columns.at.begin(), columns.at.end())) + 1;
  return columns;
}

bool cif_reflection_values(std::string_view line, const CifReflectionColumns& columns,
                           std::array<std::string_view, kCifValues>& values) {
  const auto items = torqa::split_items(line);
  // A line too short to reach every column is refused, not read past its items.
  if (items.size() < columns.values_needed) return false;
  for (std::size_t v = 0; v < kCifValues; ++v) values[v] = items[static_cast<std::size_t>(columns.at[v])];
  return true;
}

bool take_cif_loop_name_line(std::string_view line, torqa::CifLoopNames& names) {
  if (!names.open()) return false;
  // The names are made canonical on a copy, keeping their case as written, before the loop names
  // take the line.
  std::string canonical(line);
  torqa::canonical_cif_data_names(canonical, torqa::NameCase::as_written);
  names.take_line(canonical);
  // False when the name list was already closed; otherwise whether it stays open after this line.
  return names.open();
}

}  // namespace torqae
