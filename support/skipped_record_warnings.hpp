// Skipped-record warnings - the lines torqac's and torqae's reflection readers print for a record
// they skip, written out as the README quotes them, for the tests to expect.
#pragma once
#include <string>

namespace torqa::testing {

// A record that cannot be read (or that no measurement can have written), skipped.
inline std::string unreadable_record_line(int line, const std::string& file) {
  return " ** Warning: unreadable record at line " + std::to_string(line) + " of " + file + " skipped **\n";
}

// The line after the file that counts its unreadable records, where more than ten were skipped.
inline std::string unreadable_count_line(int count, const std::string& file) {
  return " ** " + std::to_string(count) + " unreadable records of " + file + " were skipped **\n";
}

// A reflection finer than half the wavelength w (written with four decimals), skipped.
inline std::string finer_reflection_line(int line, const std::string& file, const std::string& w) {
  return " ** Warning: reflection at line " + std::to_string(line) + " of " + file +
         " is finer than half the wavelength " + w + " A: skipped **\n";
}

// The line after the file that counts its reflections finer than half the wavelength w.
inline std::string finer_count_line(int count, const std::string& file, const std::string& w) {
  return " ** " + std::to_string(count) + " reflections of " + file + " finer than half the wavelength " + w +
         " A were skipped: is " + w + " the wavelength in A? **\n";
}

}  // namespace torqa::testing
