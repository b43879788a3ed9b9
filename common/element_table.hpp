// Element table - the 94 element symbols H to PU indexed by atomic number.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace torqa {

constexpr int kElementCount = 94;

// Upper-case two-character symbols ("H ", "HE", ..., "PU"); entry 0 is unused so that the
// table is indexed by the atomic number.
extern const std::array<std::string_view, kElementCount + 1> kElementSymbols;

// Atomic number of a symbol of one or two letters in any case ("Se", "SE", "s"); 0 when it
// is not an element.
int atomic_number(std::string_view symbol);

// The symbol with the first letter upper and the second lower case ("Se"), as PDB and
// instruction files print it; empty for a number outside 1..94.
std::string element_symbol_mixed_case(int z);

}  // namespace torqa
