// Fixed-field output - Fortran-style Iw and Fw.d fields, right-aligned.
#pragma once
#include <string>

namespace torqa {

// Iw into out[0..width): the integer right-aligned; too wide a value fills the field with '*'.
// Returns out + width. Writes nothing beyond the field and allocates nothing.
char* put_int(char* out, long long value, int width);

// Fw.d into out[0..width): the value rounded to d decimals, right-aligned. The rounding is
// exact on the value's binary form, an exact half going away from zero (0.125 in F5.2 is
// " 0.13", 123456.5 in F8.0 is " 123457."). A leading zero is dropped when the field has no
// room for it ("-.50" in F4.2); a value that rounds to zero keeps its minus sign ("-0.00"), as
// Fortran output does; too wide a value, or a NaN or infinity, fills the field with '*'.
// Returns out + width. Writes nothing beyond the field and allocates nothing.
char* put_fixed(char* out, double value, int width, int decimals);

// The same fields as strings (short fields stay within the string's own storage).
std::string format_int(long long value, int width);
std::string format_fixed(double value, int width, int decimals);

// The value padded with blanks on the left (right-aligned) or right (left-aligned) to w
// columns; a longer text is cut to w.
std::string pad_left(const std::string& text, int width);
std::string pad_right(const std::string& text, int width);

}  // namespace torqa
