// Fixed-field output through the C library - the yardstick the exact formatter is held to.
#pragma once
#include <string>

namespace torqa::testing {

// Iw as the C library prints the integer, '*' when it does not fit.
std::string library_int(long long value, int width);

// Fw.d printed by the C library: an exact half, found in a thirty-digit longer expansion, is
// first moved away from zero; the leading zero goes when the field is too narrow for it; too
// wide a value, a NaN or an infinity gives '*'.
std::string library_fixed(double value, int width, int decimals);

}  // namespace torqa::testing
