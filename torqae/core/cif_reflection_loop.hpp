// CIF reflection loop - the columns torqae takes from a structure-factor CIF file's reflection
// loop, found by their data names wherever the loop lists them.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/cif_text.hpp"

namespace torqae {

// The values torqae takes from each reflection, in the order the readers use them.
enum class CifReflectionValue { h, k, l, fo_squared, sigma, f_calc, phase };
inline constexpr std::size_t kCifValues = 7;
inline constexpr std::string_view kCifReflectionNames[kCifValues] = {
    "_refln_index_h",         "_refln_index_k", "_refln_index_l",   "_refln_F_squared_meas",
    "_refln_F_squared_sigma", "_refln_F_calc",  "_refln_phase_calc"};

// Where each value stands among a loop's columns.
struct CifReflectionColumns {
  std::array<int, kCifValues> at{};
  std::size_t values_needed = 0;  // values a line must hold to reach every column
};

// The columns of the loop headed by these names; none when it lacks one, and then `missing`
// names the first it lacks.
std::optional<CifReflectionColumns> cif_reflection_columns(const torqa::CifLoopNames& names,
                                                           std::string_view& missing);

// The seven values of a data line, in the order of CifReflectionValue; false when the line holds too few
// values to reach every column. Values are separated by blanks or commas, as free-format
// numbers are.
bool cif_reflection_values(std::string_view line, const CifReflectionColumns& columns,
                           std::array<std::string_view, kCifValues>& values);

// Whether a line still belongs to the names heading the reflection loop: names alone, or a
// blank or comment line among them. The names are taken into `names`.
bool take_cif_loop_name_line(std::string_view line, torqa::CifLoopNames& names);

}  // namespace torqae
