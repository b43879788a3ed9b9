// Fixed-field output - Fortran-style Iw and Fw.d fields, right-aligned.
#include "common/fixed_format.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace torqa {

namespace {

// Decimals up to this count are rounded by integer arithmetic on the value's binary form.
constexpr int kMaxExactDecimals = 13;
constexpr std::uint64_t kPowersOfTen[kMaxExactDecimals + 1] = {
    1ULL,           10ULL,           100ULL,           1000ULL,           10000ULL,
    100000ULL,      1000000ULL,      10000000ULL,      100000000ULL,      1000000000ULL,
    10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
};
// Scaled values below 2^50 are rounded exactly in 64 bits. Anything larger has at least
// sixteen digits before the point, so it fits only a field of seventeen or more columns.
constexpr std::uint64_t kExactScaledLimit = std::uint64_t{1} << 50;
constexpr int kNarrowestFieldForLarge = 17;

__extension__ typedef unsigned __int128 Wide;

void fill(char* out, int count, char c) {
  if (count > 0) std::memset(out, c, static_cast<size_t>(count));
}

// |value| * 10^decimals rounded to an integer, an exact half away from zero. False when the
// result would be 2^50 or more.
bool round_scaled(double magnitude, int decimals, std::uint64_t& scaled) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased_exponent = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int shift;  // magnitude = mantissa * 2^-shift
  if (biased_exponent == 0) {
    if (mantissa == 0) {
      scaled = 0;
      return true;
    }
    shift = 1074;
  } else {
    mantissa |= std::uint64_t{1} << 52;
    shift = 1075 - biased_exponent;
  }
  if (shift <= 0) return false;  // 2^52 and more
  // mantissa < 2^53 and 10^13 < 2^44: the product stays below 2^97.
  const Wide product = static_cast<Wide>(mantissa) * kPowersOfTen[decimals];
  if (shift >= 127) {
    scaled = 0;  // below a half
    return true;
  }
  const Wide whole = product >> shift;
  if (whole >= kExactScaledLimit) return false;
  const Wide rest = product - (whole << shift);
  const Wide half = static_cast<Wide>(1) << (shift - 1);
  scaled = static_cast<std::uint64_t>(whole) + (rest >= half ? 1 : 0);
  return true;
}

// Wide fields with very large values, or more decimals than the exact path takes: the C
// library prints the value, and an exact half found in a long expansion is moved away from
// zero before the final print.
char* put_fixed_by_library(char* out, double value, int width, int decimals) {
  char buffer[520];
  int probe = std::snprintf(buffer, 512, "%.*f", decimals + 30, std::fabs(value));
  if (probe > 0 && probe < 512) {
    const int tail = probe - 30;
    bool exact_half = buffer[tail] == '5';
    for (int i = tail + 1; i < probe && exact_half; ++i) exact_half = buffer[i] == '0';
    if (exact_half) {
      double scale = std::pow(10.0, decimals);
      double away = (std::floor(std::fabs(value) * scale) + 1) / scale;
      value = value < 0 ? -away : away;
    }
  }
  int n = std::snprintf(buffer, 512, "%.*f", decimals, value);
  if (n < 0 || n >= 512) {
    fill(out, width, '*');
    return out + width;
  }
  if (decimals == 0) buffer[n++] = '.';  // Fw.0 still prints the decimal point
  const char* text = buffer;
  if (n > width) {
    // Fortran drops the optional leading zero before giving up on the field.
    if (n >= 2 && text[0] == '0' && text[1] == '.') {
      ++text;
      --n;
    } else if (n >= 3 && text[0] == '-' && text[1] == '0' && text[2] == '.') {
      buffer[1] = '-';
      ++text;
      --n;
    }
  }
  if (n > width) {
    fill(out, width, '*');
    return out + width;
  }
  fill(out, width - n, ' ');
  std::memcpy(out + (width - n), text, static_cast<size_t>(n));
  return out + width;
}

constexpr std::uint64_t kTenTo19 = 10000000000000000000ULL;

// Decimal digits of v (1 for 0).
int digit_count(std::uint64_t v) {
  if (v >= kTenTo19) return 20;
  int n = 1;
  std::uint64_t next = 10;
  while (v >= next) {
    next *= 10;
    ++n;
  }
  return n;
}

// Writes the digits of v backwards, ending just before end; returns where they start.
char* put_digits_backwards(char* end, std::uint64_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

}  // namespace

char* put_int(char* out, long long value, int width) {
  if (width <= 0) return out;
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const int length = digit_count(magnitude) + (negative ? 1 : 0);
  if (length > width) {
    fill(out, width, '*');
    return out + width;
  }
  char* end = out + width;
  char* p = put_digits_backwards(end, magnitude);
  if (negative) *--p = '-';
  fill(out, static_cast<int>(p - out), ' ');
  return end;
}

char* put_fixed(char* out, double value, int width, int decimals) {
  if (width <= 0) return out;
  if (!std::isfinite(value)) {
    fill(out, width, '*');
    return out + width;
  }
  if (decimals < 0 || decimals > kMaxExactDecimals) return put_fixed_by_library(out, value, width, decimals);
  std::uint64_t scaled;
  if (!round_scaled(std::fabs(value), decimals, scaled)) {
    if (width < kNarrowestFieldForLarge) {
      fill(out, width, '*');
      return out + width;
    }
    return put_fixed_by_library(out, value, width, decimals);
  }
  const bool negative = std::signbit(value);
  // Digits before the point: those of scaled beyond the decimals, or a single zero.
  const bool whole_is_zero = scaled < kPowersOfTen[decimals];
  const int whole_digits = whole_is_zero ? 1 : digit_count(scaled) - decimals;
  int length = (negative ? 1 : 0) + whole_digits + 1 + decimals;
  // Fortran drops the optional leading zero before giving up on the field.
  const bool drop_zero = length > width && whole_is_zero;
  if (drop_zero) --length;
  if (length > width) {
    fill(out, width, '*');
    return out + width;
  }
  char* end = out + width;
  char* p = end;
  for (int i = 0; i < decimals; ++i) {
    *--p = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  }
  *--p = '.';
  if (!drop_zero) p = put_digits_backwards(p, scaled);
  if (negative) *--p = '-';
  fill(out, static_cast<int>(p - out), ' ');
  return end;
}

std::string format_int(long long value, int width) {
  if (width <= 0) return {};
  std::string text(static_cast<size_t>(width), ' ');
  put_int(text.data(), value, width);
  return text;
}

std::string format_fixed(double value, int width, int decimals) {
  if (width <= 0) return {};
  std::string text(static_cast<size_t>(width), ' ');
  put_fixed(text.data(), value, width, decimals);
  return text;
}

std::string pad_left(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string pad_right(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text.substr(0, static_cast<size_t>(width));
  return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
}

}  // namespace torqa
