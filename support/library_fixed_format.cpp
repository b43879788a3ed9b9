// Fixed-field output through the C library - the yardstick the exact formatter is held to.
#include "support/library_fixed_format.hpp"

#include <cmath>
#include <cstdio>

namespace torqa::testing {

std::string library_int(long long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

std::string library_fixed(double value, int width, int decimals) {
  if (!std::isfinite(value)) return std::string(static_cast<size_t>(width), '*');
  char buffer[512];
  // printf rounds an exact half to even; fixed-field output rounds it away from zero. An
  // exact half has a short, exact decimal expansion, so thirty further digits show it.
  int probe = std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 30, std::fabs(value));
  if (probe > 0 && probe < static_cast<int>(sizeof buffer)) {
    std::string digits(buffer, static_cast<size_t>(probe));
    size_t tail = digits.size() - 30;
    if (digits[tail] == '5' && digits.find_first_not_of('0', tail + 1) == std::string::npos) {
      double scale = std::pow(10.0, decimals);
      double away = (std::floor(std::fabs(value) * scale) + 1) / scale;
      value = value < 0 ? -away : away;
    }
  }
  int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return std::string(static_cast<size_t>(width), '*');
  std::string text(buffer, static_cast<size_t>(n));
  if (decimals == 0) text += '.';
  if (static_cast<int>(text.size()) > width) {
    if (text.rfind("0.", 0) == 0) {
      text.erase(0, 1);
    } else if (text.rfind("-0.", 0) == 0) {
      text.erase(1, 1);
    }
  }
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace torqa::testing
