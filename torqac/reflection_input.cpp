// Reflection data input - the suite's reflection files (intensities or amplitudes) and
// SCALEPACK files, merged or unmerged, read into the reflection store for one pass.
#include "torqac/reflection_input.hpp"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/fixed_field_input.hpp"
#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "common/text_lines.hpp"
#include "torqac/instructions.hpp"

namespace torqac {

namespace {

// Indices beyond four columns cannot come from a record; larger ones are never measured.
constexpr long long kLargestIndex = 9999;

// An eight-column value field holds at most 99999999 written out; a larger value (possible
// only with an exponent) is no measurement, and its square would overflow the merging sums.
constexpr float kLargestFieldValue = 1.0e8f;
inline bool fits_field(float v) { return std::fabs(v) < kLargestFieldValue; }

std::string cannot_open(const std::string& name) { return " ** Cannot open file " + name + " **"; }

std::string corrupted(const std::string& name, long long line_number, std::string_view line) {
  std::string_view shown = line.substr(0, 78);
  while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
  return " ** Input file " + name + " corrupted at line" + torqa::format_int(line_number, 8) + " **\n " +
         std::string(shown);
}

// One 4-character integer field: blanks are ignored (a blank field is 0), then an optional
// sign and digits; false when anything else stands in it.
inline bool read_index_field(const char* field, int& value) {
  int v = 0;
  bool negative = false, sign_allowed = true;
  for (int i = 0; i < 4; ++i) {
    const char c = field[i];
    if (c == ' ') continue;
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      sign_allowed = false;
    } else if ((c == '-' || c == '+') && sign_allowed) {
      negative = c == '-';
      sign_allowed = false;
    } else {
      return false;
    }
  }
  value = negative ? -v : v;
  return true;
}

// h, k and l from columns 1-12 of a line padded to 80 columns; false when one cannot be read.
inline bool read_indices(const std::string& line, int& h, int& k, int& l) {
  return read_index_field(line.data(), h) && read_index_field(line.data() + 4, k) &&
         read_index_field(line.data() + 8, l);
}

// Reads the next line into `line`; false at the end of the file or on a read error.
bool next_line(std::ifstream& in, std::string& line) { return torqa::read_line(in, line); }

}  // namespace

std::optional<float> read_scalepack_value(std::string_view field) {
  // The field is followed by "00", and a decimal point goes in front of them when the field
  // has none, so that digits alone read as a whole number.
  char buffer[10];
  for (size_t i = 0; i < 8; ++i) buffer[i] = i < field.size() ? field[i] : ' ';
  buffer[8] = '0';
  buffer[9] = '0';
  if (std::memchr(buffer, '.', 10) == nullptr) buffer[8] = '.';
  size_t start = 0;
  while (start < 10 && (buffer[start] == ' ' || buffer[start] == '\t' || buffer[start] == ',')) ++start;
  size_t end = start;
  while (end < 10 && buffer[end] != ' ' && buffer[end] != '\t' && buffer[end] != ',') ++end;
  if (start == end) return std::nullopt;
  const char* first = buffer + start;
  if (*first == '+') ++first;
  if (first == buffer + end || *first == '+' || (*first == '-' && first != buffer + start)) return std::nullopt;
  float value = 0.0f;
  auto result = std::from_chars(first, buffer + end, value);
  if (result.ec == std::errc() && result.ptr == buffer + end && fits_field(value)) return value;
  // Exponents written with D, as some programs do.
  std::string text(first, static_cast<size_t>(buffer + end - first));
  for (char& c : text) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc() && result.ptr == text.data() + text.size() && fits_field(value)) return value;
  return std::nullopt;
}

DataFileName data_file_name(std::string slot) {
  DataFileName file;
  size_t switch_at = slot.find(" -f ");
  if (switch_at == std::string::npos) switch_at = slot.find(" -F ");
  if (switch_at != std::string::npos) {
    file.amplitudes = true;
    slot[switch_at + 1] = ' ';
    slot[switch_at + 2] = ' ';
  }
  for (size_t i = 4; i < slot.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(slot[i]);
    if (c > 32 && c != 127) file.name += slot[i];
  }
  if (file.name.empty()) torqa::fail(cannot_open(file.name));
  size_t slash = file.name.rfind('/');
  size_t dot = file.name.rfind('.');
  bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (!has_extension) {
    file.name += ".hkl";
    return file;
  }
  std::string_view extension = std::string_view(file.name).substr(dot);
  if (extension == ".hkl") return file;
  if (file.amplitudes || extension != ".sca") torqa::fail(cannot_open(file.name));
  file.kind = DataFileKind::kScalepack;
  return file;
}

std::string_view pass_keyword(int pass, int rip_mode) {
  if (pass == kSir && rip_mode == 1) return "RIP";
  if (pass == kInfl && rip_mode == -1) return "RIPA";
  std::string_view keyword = kKeywordTable[static_cast<size_t>(pass)];
  if (keyword.back() == ' ') keyword.remove_suffix(1);
  return keyword;
}

std::int64_t read_reflection_file(TorqacRun& run, int pass) {
  const DataFileName file = data_file_name(run.slots.text[static_cast<size_t>(pass)]);
  std::ifstream in(file.name);
  if (!in.is_open()) torqa::fail(cannot_open(file.name));

  DataSetArrays& data = run.data;
  const std::int64_t first = data.reflection_count;
  // No reflection with d below half the wavelength can have been measured: such a record
  // (a stray index) is unreadable and skipped, so it sizes no loop and no grid.
  const float s2_measurable = 4.0f / (run.settings.wavelength * run.settings.wavelength);
  auto measurable = [&](long long h, long long k, long long l) {
    return std::llabs(h) <= kLargestIndex && std::llabs(k) <= kLargestIndex && std::llabs(l) <= kLargestIndex &&
           run.symmetry.s_squared(static_cast<int>(h), static_cast<int>(k), static_cast<int>(l)) <= s2_measurable;
  };
  std::string line;
  long long line_number = 0;
  bool unmerged = false;

  if (file.kind == DataFileKind::kScalepack) {
    line_number = 1;
    if (!next_line(in, line)) torqa::fail(corrupted(file.name, line_number, ""));
    auto n = read_free_integer(line);
    if (!n) torqa::fail(corrupted(file.name, line_number, line));
    line_number = 2;
    if (!next_line(in, line)) torqa::fail(corrupted(file.name, line_number, ""));
    // An unmerged file describes its operators here, starting with a line of several numbers.
    unmerged = read_free_numbers(line, 2).has_value();
    const long long skip = unmerged ? 2 * *n - 1 : 1;
    for (long long i = 0; i < skip; ++i) {
      ++line_number;
      if (!next_line(in, line)) torqa::fail(corrupted(file.name, line_number, ""));
    }
  }

  while (next_line(in, line)) {
    ++line_number;
    if (line.size() < 80) line.resize(80, ' ');
    if (line.find('*') != std::string::npos) torqa::fail(corrupted(file.name, line_number, line));
    if (data.reflection_count + 1 >= data.capacity) torqa::fail(kStorageMessage);
    int h = 0, k = 0, l = 0;
    if (file.kind == DataFileKind::kReflectionFile) {
      auto fh = torqa::read_int_field(torqa::field_of(line, 1, 4));
      auto fk = torqa::read_int_field(torqa::field_of(line, 5, 4));
      auto fl = torqa::read_int_field(torqa::field_of(line, 9, 4));
      auto value = torqa::read_real_field(torqa::field_of(line, 13, 8), 2);
      auto sig = torqa::read_real_field(torqa::field_of(line, 21, 8), 2);
      if (!fh || !fk || !fl || !value || !sig) continue;
      if (*fh == 0 && *fk == 0 && *fl == 0) break;
      if (!measurable(*fh, *fk, *fl)) continue;
      float v = static_cast<float>(*value), s = static_cast<float>(*sig);
      if (!fits_field(v) || !fits_field(s) || s < 0.01f) continue;
      if (file.amplitudes) {
        s = std::max(std::fabs(2.0f * v * s), 0.01f);
        v = std::max(v, 0.0f);
        v = v * v;
      }
      const std::int64_t i = ++data.reflection_count;
      data.index_h[i] = static_cast<int>(*fh);
      data.index_k[i] = static_cast<int>(*fk);
      data.index_l[i] = static_cast<int>(*fl);
      data.intensity[i] = v;
      data.sigma[i] = s;
      continue;
    }

    if (!read_indices(line, h, k, l)) continue;
    // 0 0 0 is no reflection; it would stand first in the sorted native file and end it
    // for every program that reads it.
    if (h == 0 && k == 0 && l == 0) continue;
    if (!measurable(h, k, l)) continue;
    if (unmerged) {
      auto value = read_scalepack_value(torqa::field_of(line, 38, 8));
      if (!value) torqa::fail(corrupted(file.name, line_number, line));
      auto sig = read_scalepack_value(torqa::field_of(line, 46, 8));
      if (!sig) torqa::fail(corrupted(file.name, line_number, line));
      if (*sig > 0.0001f) {
        const std::int64_t i = ++data.reflection_count;
        data.index_h[i] = h;
        data.index_k[i] = k;
        data.index_l[i] = l;
        data.intensity[i] = *value;
        data.sigma[i] = *sig;
      }
      continue;
    }
    std::optional<float> v[4];
    for (int f = 0; f < 4; ++f) {
      v[f] = read_scalepack_value(torqa::field_of(line, 13 + 8 * f, 8));
      if (!v[f]) torqa::fail(corrupted(file.name, line_number, line));
    }
    const float i_plus = *v[0], sig_plus = *v[1], i_minus = *v[2], sig_minus = *v[3];
    if (sig_plus > std::max(0.05f * sig_minus, 0.0001f)) {
      const std::int64_t i = ++data.reflection_count;
      data.index_h[i] = h;
      data.index_k[i] = k;
      data.index_l[i] = l;
      data.intensity[i] = i_plus;
      data.sigma[i] = sig_plus;
    }
    if (sig_minus > std::max(0.05f * sig_plus, 0.0001f)) {
      const std::int64_t i = ++data.reflection_count;
      data.index_h[i] = -h;
      data.index_k[i] = -k;
      data.index_l[i] = -l;
      data.intensity[i] = i_minus;
      data.sigma[i] = sig_minus;
    }
  }

  const std::int64_t stored = data.reflection_count - first;
  const bool second_native_reading = pass == kHrem && run.settings.rip_mode == -1;
  if (!second_native_reading) {
    run.print("");
    run.print(torqa::format_int(stored, 9) + " Reflections read from " + std::string(pass_keyword(pass, run.settings.rip_mode)) +
              " file " + file.name);
  }
  if (stored == 0) torqa::fail(" ** No reflections read from file " + file.name + " **");
  return stored;
}

}  // namespace torqac
