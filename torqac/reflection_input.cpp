// Reflection data input - the suite's reflection files (intensities or amplitudes) and
// SCALEPACK files, merged or unmerged, read into the reflection store for one pass.
#include "torqac/reflection_input.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <ostream>
#include <utility>
#include <vector>

#include "common/data_lines.hpp"
#include "common/finer_reflections.hpp"
#include "common/fixed_field_input.hpp"
#include "common/fixed_format.hpp"
#include "common/free_format.hpp"
#include "common/program_error.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/unit_cell.hpp"
#include "common/unreadable_records.hpp"
#include "torqac/instructions.hpp"

namespace torqac {

namespace {

// Indices beyond four columns cannot come from a record; larger ones are never measured.
constexpr long long kLargestIndex = 9999;

// A value no eight-column field can have been written with is no measurement, and its square
// would overflow the merging sums.
inline bool fits_field(float v) { return torqa::written_field_value(v); }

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
inline bool read_indices(std::string_view line, int& h, int& k, int& l) {
  return read_index_field(line.data(), h) && read_index_field(line.data() + 4, k) &&
         read_index_field(line.data() + 8, l);
}

}  // namespace

namespace {

// The plain form of a value field - an optional minus, digits and at most one decimal point,
// up to a blank - as the float nearest to it, computed from exact operands; nothing for any
// other form.
std::optional<float> plain_scalepack_value(const char* first, const char* end) {
  static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr std::uint64_t kLargestExactMantissa = std::uint64_t{1} << 24;
  bool negative = false;
  if (first != end && *first == '-') {
    negative = true;
    ++first;
  }
  std::uint64_t mantissa = 0;
  int significant = 0, after_point = 0;
  bool point = false, any_digit = false;
  for (const char* c = first; c != end; ++c) {
    if (*c >= '0' && *c <= '9') {
      any_digit = true;
      if (significant > 0 || *c != '0') {
        if (++significant > 19) return std::nullopt;
        mantissa = mantissa * 10 + static_cast<unsigned>(*c - '0');
      }
      if (point) ++after_point;
    } else if (*c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!any_digit) return std::nullopt;
  // The two zeros behind the field add decimals that change nothing.
  while (after_point > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --after_point;
  }
  if (mantissa > kLargestExactMantissa || after_point > 10) return std::nullopt;
  const float value = static_cast<float>(mantissa) / kPowersOfTen[after_point];
  return negative ? -value : value;
}

// The start of the value of a full field in the common form - blanks, then minus signs, digits
// and points up to its last column - or nullptr for any other form. Such a value reads the
// same without the zeros that follow the field.
inline const char* common_form_start(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return nullptr;
  for (std::size_t j = i; j < field.size(); ++j) {
    const char c = field[j];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return nullptr;
  }
  return field.data() + i;
}

}  // namespace

std::optional<float> read_scalepack_value(std::string_view field) {
  if (field.size() == 8) {
    if (const char* first = common_form_start(field)) {
      const auto value = plain_scalepack_value(first, field.data() + field.size());
      if (value && fits_field(*value)) return value;
    }
  }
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
  if (auto plain = plain_scalepack_value(first, buffer + end)) {
    if (fits_field(*plain)) return plain;
    return std::nullopt;
  }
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

namespace {

// Record width: the columns every field of a data line lies in.
constexpr std::size_t kRecordWidth = 80;

// The file of one data set being read: its stream, its name for the messages, the number of
// the line last read, the line itself and its first 80 columns padded with blanks, where the
// warnings go, and the records skipped as unreadable or as finer than half the wavelength.
struct DataFile {
  DataFileName name;
  std::ostream& out;
  std::ifstream in;
  torqa::DataLines lines{in};
  long long line_number = 0;
  std::string_view line;
  std::array<char, kRecordWidth> padded{};
  torqa::UnreadableRecordCount unreadable;
  torqa::FinerReflectionCount finer;

  DataFile(DataFileName file_name, std::ostream& warnings) : name(std::move(file_name)), out(warnings) {}

  // The next line; false at the end of the file.
  bool next_line() {
    if (!lines.next(line)) return false;
    ++line_number;
    return true;
  }
  // The next line as a record of 80 columns; false at the end of the file.
  bool next_record() {
    if (!next_line()) return false;
    const std::size_t n = std::min(line.size(), kRecordWidth);
    std::memcpy(padded.data(), line.data(), n);
    std::memset(padded.data() + n, ' ', kRecordWidth - n);
    return true;
  }
  std::string_view record() const { return {padded.data(), padded.size()}; }
  [[noreturn]] void corrupted_here() const { torqa::fail(corrupted(name.name, line_number, line)); }
  // The record of the line last read cannot be a measurement and is left out; the first few
  // are warned one by one, the rest counted for the line after the file.
  void warn_unreadable() {
    if (unreadable.add()) {
      out << " ** Warning: unreadable record at line " << line_number << " of " << name.name << " skipped **\n";
    }
  }
  // The reflection of the line last read is finer than half the wavelength and is left out;
  // the first few are warned one by one, the rest counted for the line after the file.
  void skip_finer(float wavelength) {
    if (finer.add()) out << torqa::finer_reflection_warning(line_number, name.name, wavelength) << '\n';
  }
};

// The reflections a data file may store: a record index limited to what four columns hold,
// and a reflection not finer than half the wavelength, as read and in the unique setting
// that merging gives it (anything else is a stray index that would size loops and grids).
struct MeasurableIndices {
  const CellSymmetry& symmetry;
  std::vector<torqa::IndexRotation> rotations;
  float wavelength;

  // Whether each index fits the four columns of a record.
  static bool recordable(long long h, long long k, long long l) {
    return std::llabs(h) <= kLargestIndex && std::llabs(k) <= kLargestIndex && std::llabs(l) <= kLargestIndex;
  }
  // Whether a reflection of recordable indices is, as read and in its unique setting, not
  // finer than half the wavelength.
  bool within_half_wavelength(long long h, long long k, long long l) const {
    const int ih = static_cast<int>(h), ik = static_cast<int>(k), il = static_cast<int>(l);
    if (!torqa::measurable_at_wavelength(symmetry.s_squared(ih, ik, il), wavelength)) return false;
    const auto [uh, uk, ul] = torqa::unique_index(rotations, {ih, ik, il}).index;
    return torqa::measurable_at_wavelength(symmetry.s_squared(uh, uk, ul), wavelength);
  }
};

// Appends one reflection behind the stored ones (the caller has checked the capacity).
inline void store_reflection(DataSetArrays& data, int h, int k, int l, float value, float sigma) {
  const std::int64_t i = ++data.reflection_count;
  data.index_h[i] = h;
  data.index_k[i] = k;
  data.index_l[i] = l;
  data.intensity[i] = value;
  data.sigma[i] = sigma;
}

// The checks every data line passes before it is read: no overflow marker, and room for one
// more reflection.
void check_data_line(const DataFile& file, const DataSetArrays& data) {
  if (file.line.find('*') != std::string_view::npos) file.corrupted_here();
  if (data.reflection_count + 1 >= data.capacity) torqa::fail(kStorageMessage);
}

// Skips the header of a SCALEPACK file; true when the file is unmerged.
bool read_scalepack_header(DataFile& file) {
  if (!file.next_line()) torqa::fail(corrupted(file.name.name, 1, ""));
  auto n = torqa::read_first_free_int(file.line);
  if (!n) file.corrupted_here();
  if (!file.next_line()) torqa::fail(corrupted(file.name.name, 2, ""));
  // An unmerged file describes its operators here, starting with a line of several numbers.
  const bool unmerged = read_free_numbers(file.line, 2).has_value();
  const long long skip = unmerged ? 2 * *n - 1 : 1;
  for (long long i = 0; i < skip; ++i) {
    if (!file.next_line()) torqa::fail(corrupted(file.name.name, file.line_number + 1, ""));
  }
  return unmerged;
}

// Records of the suite's reflection file: unreadable ones are skipped, 0 0 0 ends the data.
void read_reflection_records(DataFile& file, DataSetArrays& data, const MeasurableIndices& measurable) {
  const bool amplitudes = file.name.amplitudes;
  while (file.next_record()) {
    check_data_line(file, data);
    const std::string_view line = file.record();
    const auto h = torqa::read_int_field(line.substr(0, 4));
    const auto k = torqa::read_int_field(line.substr(4, 4));
    const auto l = torqa::read_int_field(line.substr(8, 4));
    const auto value = torqa::read_real_field(line.substr(12, 8), 2);
    const auto sig = torqa::read_real_field(line.substr(20, 8), 2);
    if (!h || !k || !l || !value || !sig) {
      file.warn_unreadable();
      continue;
    }
    if (*h == 0 && *k == 0 && *l == 0) return;
    float v = static_cast<float>(*value), s = static_cast<float>(*sig);
    if (!MeasurableIndices::recordable(*h, *k, *l) || !fits_field(v) || !fits_field(s)) {
      file.warn_unreadable();
      continue;
    }
    if (!measurable.within_half_wavelength(*h, *k, *l)) {
      file.skip_finer(measurable.wavelength);
      continue;
    }
    if (s < 0.01f) continue;
    if (amplitudes) {
      s = std::max(std::fabs(2.0f * v * s), 0.01f);
      v = std::max(v, 0.0f);
      v = v * v;
    }
    store_reflection(data, static_cast<int>(*h), static_cast<int>(*k), static_cast<int>(*l), v, s);
  }
}

// One SCALEPACK value field (1-based first column); an unreadable field corrupts the file.
float scalepack_field(const DataFile& file, int first_column) {
  auto value = read_scalepack_value(file.record().substr(static_cast<size_t>(first_column - 1), 8));
  if (!value) file.corrupted_here();
  return *value;
}

// Observations of an unmerged SCALEPACK file, or the I+ and I- of a merged one; lines whose
// indices cannot be read are skipped.
void read_scalepack_records(DataFile& file, DataSetArrays& data, const MeasurableIndices& measurable, bool unmerged) {
  while (file.next_record()) {
    check_data_line(file, data);
    int h = 0, k = 0, l = 0;
    if (!read_indices(file.record(), h, k, l) || !MeasurableIndices::recordable(h, k, l)) {
      file.warn_unreadable();
      continue;
    }
    // 0 0 0 is no reflection; it would stand first in the sorted native file and end it
    // for every program that reads it.
    if (h == 0 && k == 0 && l == 0) continue;
    if (!measurable.within_half_wavelength(h, k, l)) {
      file.skip_finer(measurable.wavelength);
      continue;
    }
    if (unmerged) {
      const float value = scalepack_field(file, 38);
      const float sig = scalepack_field(file, 46);
      if (sig > 0.0001f) store_reflection(data, h, k, l, value, sig);
      continue;
    }
    const float i_plus = scalepack_field(file, 13);
    const float sig_plus = scalepack_field(file, 21);
    const float i_minus = scalepack_field(file, 29);
    const float sig_minus = scalepack_field(file, 37);
    if (sig_plus > std::max(0.05f * sig_minus, 0.0001f)) store_reflection(data, h, k, l, i_plus, sig_plus);
    if (sig_minus > std::max(0.05f * sig_plus, 0.0001f)) store_reflection(data, -h, -k, -l, i_minus, sig_minus);
  }
}

}  // namespace

std::int64_t read_reflection_file(TorqacRun& run, int pass) {
  DataFile file(data_file_name(run.slots.text[static_cast<size_t>(pass)]), run.out);
  file.in.open(file.name.name);
  if (!file.in.is_open()) torqa::fail(cannot_open(file.name.name));

  DataSetArrays& data = run.data;
  const std::int64_t first = data.reflection_count;
  // No reflection with d below half the wavelength can have been measured.
  const MeasurableIndices measurable{run.symmetry, torqa::index_rotations(run.symmetry.space_group.operators),
                                     run.symmetry.cell.wavelength};
  if (file.name.kind == DataFileKind::kScalepack) {
    const bool unmerged = read_scalepack_header(file);
    read_scalepack_records(file, data, measurable, unmerged);
  } else {
    read_reflection_records(file, data, measurable);
  }
  const std::string unreadable = torqa::unreadable_records_summary(file.unreadable, file.name.name);
  if (!unreadable.empty()) run.print(unreadable);
  const std::string finer = torqa::finer_reflections_summary(file.finer, file.name.name, measurable.wavelength);
  if (!finer.empty()) run.print(finer);

  const std::int64_t stored = data.reflection_count - first;
  if (!run.experiment.rereads_native(pass)) {
    run.print("");
    run.print(torqa::format_int(stored, 9) + " Reflections read from " + std::string(run.experiment.keyword_of(pass)) +
              " file " + file.name.name);
  }
  if (stored == 0) torqa::fail(" ** No reflections read from file " + file.name.name + " **");
  return stored;
}

}  // namespace torqac
