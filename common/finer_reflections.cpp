// Reflections finer than half the wavelength - the warnings of a reader that skips them.
#include "common/finer_reflections.hpp"

#include "common/fixed_format.hpp"

namespace torqa {

namespace {

// The wavelength with four decimals and no leading blanks (9.7920, 12.3984); the field is wide
// enough for any float, so a wavelength typed in eV still shows as typed.
std::string wavelength_text(float wavelength) {
  std::string text = format_fixed(wavelength, 48, 4);
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace

std::string finer_reflection_warning(long long line_number, std::string_view file, float wavelength) {
  return " ** Warning: reflection at line " + std::to_string(line_number) + " of " + std::string(file) +
         " is finer than half the wavelength " + wavelength_text(wavelength) + " A: skipped **";
}

std::string finer_reflections_summary(const FinerReflectionCount& count, std::string_view file, float wavelength) {
  if (count.skipped == 0) return {};
  const std::string w = wavelength_text(wavelength);
  return " ** " + std::to_string(count.skipped) + " reflections of " + std::string(file) +
         " finer than half the wavelength " + w + " A were skipped: is " + w + " the wavelength in A? **";
}

}  // namespace torqa
