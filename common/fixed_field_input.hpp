// Fixed-column input fields - Fortran-style Iw and Fw.d reading of record columns.
#pragma once
#include <optional>
#include <string_view>

namespace torqa {

// The characters of columns [first, first + width) of a line (1-based first column);
// columns beyond the end of the line read as blanks.
std::string_view field_of(std::string_view line, int first_column, int width);

// Iw: blanks anywhere in the field are ignored and a blank field reads as 0. An optional
// sign, then digits; anything else makes the field unreadable (empty optional).
std::optional<long long> read_int_field(std::string_view field);

// Fw.d: blanks ignored, a blank field is 0; an optional sign, digits with an optional
// decimal point and an optional exponent (E, D, or a bare sign after the digits). Without a
// decimal point the last d digits are decimals (1234 in F8.2 reads as 12.34).
std::optional<double> read_real_field(std::string_view field, int implied_decimals);

// The magnitude from which a value of an F8.2 or F9.2 field cannot have been written there:
// written out, such a field holds less, so a larger value (or infinity) came in through an
// exponent ("1e+30", the Fortran "1+30") and is no measurement; its square would overflow
// single precision.
inline constexpr float kLargestWrittenFieldValue = 1.0e8f;
inline bool written_field_value(float v) { return v > -kLargestWrittenFieldValue && v < kLargestWrittenFieldValue; }

}  // namespace torqa
