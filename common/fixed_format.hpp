// Fixed-field output - Fortran-style Iw, Fw.d and Ew.d fields, right-aligned.
#pragma once
#include <string>

namespace torqa {

// Iw: the integer right-aligned in w columns; too wide a value fills the field with '*'.
std::string format_int(long long value, int width);

// Fw.d: the value rounded to d decimals, right-aligned in w columns. A leading zero is
// dropped when the field has no room for it ("-.50" in F4.2); a value that rounds to zero
// keeps its minus sign ("-0.00"), as Fortran output does; too wide a value, or a NaN or
// infinity, fills the field with '*'.
std::string format_fixed(double value, int width, int decimals);

// The value padded with blanks on the left (right-aligned) or right (left-aligned) to w
// columns; a longer text is cut to w.
std::string pad_left(const std::string& text, int width);
std::string pad_right(const std::string& text, int width);

}  // namespace torqa
