// Digit numbers - a number of an instruction line built digit by digit as it is read.
#pragma once
#include <cstdlib>

namespace torqa {

// The number being built in single precision, digit by digit (ten times the value plus the
// digit before the point, the digit times the next tenth after it), so that a value such as
// 0.333 comes out in the bits the instruction readers have always given it. The text is kept
// for the readers that take a decimal whole (correctly rounded through double precision).
struct DigitNumber {
  float magnitude = 0;
  float sign = 1;
  bool point = false;
  float place = 1;
  int places = 0;  // digits after the point
  bool digit_seen = false;
  char text[32] = {};
  int length = 0;

  // A digit or the decimal point.
  void add(char c, bool read_whole = false) {
    if (length < 31) text[length++] = c;
    if (c == '.') {
      point = true;
      return;
    }
    const float d = static_cast<float>(c - '0');
    if (!point) {
      magnitude = magnitude * 10.0f + d;
    } else {
      place *= 0.1f;
      ++places;
      magnitude += d * place;
    }
    digit_seen = true;
    if (read_whole) magnitude = static_cast<float>(std::strtod(text, nullptr));
  }
};

}  // namespace torqa
