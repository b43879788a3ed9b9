// CIF reflection loop - the columns torqae takes from a structure-factor CIF file's reflection
// loop, found by their data names wherever the loop lists them.
#pragma once
#include <cstddef>
#include <string_view>

#include "common/cif_text.hpp"

namespace torqae {

// The values torqae takes from each reflection, in the order the readers use them.
enum class CifReflectionValue { h, k, l, fo_squared, sigma, f_calc, phase };
inline constexpr std::size_t kCifValues = 7;
inline constexpr std::string_view kCifReflectionNames[kCifValues] = {
    "_refln_index_h",         "_refln_index_k", "_refln_index_l",   "_refln_F_squared_meas",
    "_refln_F_squared_sigma", "_refln_F_calc",  "_refln_phase_calc"};

// Where each of the seven values stands among a loop's columns.
using CifReflectionColumns = torqa::CifColumns<kCifValues>;

}  // namespace torqae
