// Input mutation - deterministic damage to a text file: byte flips, huge and non-finite numbers,
// truncation, long lines, stray indices, and damage that knows the file's shape.
#include "fuzz/mutation.hpp"
#include "support/operator_texts.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <string_view>
#include <vector>

namespace torqa_fuzz {

namespace {

// Numbers that have broken readers: beyond single precision, beyond 32-bit integers, not finite.
constexpr std::array<std::string_view, 28> kHostileNumbers = {
    "1e38", "1e39", "-1e39", "1E38", "nan", "NaN", "inf", "-inf", "3e9", "-3e9", "2147483648", "-2147483648",
    "4294967296", "0", "-0", "0.0", "99999999", "1e-39", "9999", "-9999", "999", "-999", "1/1e308", "32768/6",
    "999999999999999999999999999999999999999999999", "0.000001", "-1", "1e5"};

// Index fields a corrupted record can hold.
constexpr std::array<std::string_view, 10> kStrayIndices = {" 999", "-999", "9999", "   0", "-214",
                                                          "7483", "-2147483648", " 512", "-512", "****"};

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; }

// Start and length of the numeric tokens of the text.
std::vector<std::pair<size_t, size_t>> number_tokens(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (is_number_char(text[i]) && (i == 0 || !is_number_char(text[i - 1]))) {
      size_t j = i;
      while (j < text.size() && is_number_char(text[j])) ++j;
      bool digit = false;
      for (size_t k = i; k < j; ++k) digit = digit || (text[k] >= '0' && text[k] <= '9');
      if (digit) tokens.emplace_back(i, j - i);
      i = j;
    } else {
      ++i;
    }
  }
  return tokens;
}

// Start of every line.
std::vector<size_t> line_starts(const std::string& text) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

void replace_number(std::string& text, Rng& rng) {
  const auto tokens = number_tokens(text);
  if (tokens.empty()) return;
  const auto [at, length] = tokens[rng.below(tokens.size())];
  text.replace(at, length, kHostileNumbers[rng.below(kHostileNumbers.size())]);
}

void stray_index(std::string& text, Rng& rng) {
  const auto starts = line_starts(text);
  const size_t line = starts[rng.below(starts.size())];
  const size_t column = 4 * rng.below(3);
  const std::string_view index = kStrayIndices[rng.below(kStrayIndices.size())];
  if (line + column + 4 <= text.size()) text.replace(line + column, 4, index);
}

void flip_byte(std::string& text, Rng& rng) {
  if (text.empty()) return;
  const size_t at = rng.below(text.size());
  // Mostly printable characters a typist could produce, sometimes any byte.
  text[at] = rng.below(4) == 0 ? static_cast<char>(rng.below(256)) : static_cast<char>(32 + rng.below(95));
}

void long_line(std::string& text, Rng& rng) {
  const auto starts = line_starts(text);
  const size_t at = starts[rng.below(starts.size())];
  const size_t length = 81 + rng.below(5000);
  std::string line;
  const int kind = static_cast<int>(rng.below(3));
  for (size_t i = 0; i < length; ++i) {
    line += kind == 0 ? static_cast<char>('0' + rng.below(10)) : kind == 1 ? ' ' : static_cast<char>(33 + rng.below(94));
  }
  if (kind == 1) line += "1";
  text.insert(at, line + "\n");
}

void edit_lines(std::string& text, Rng& rng) {
  const auto starts = line_starts(text);
  const size_t pick = rng.below(starts.size());
  const size_t begin = starts[pick];
  const size_t end = pick + 1 < starts.size() ? starts[pick + 1] : text.size();
  switch (rng.below(3)) {
    case 0:  // the line lost
      text.erase(begin, end - begin);
      break;
    case 1:  // the line twice
      text.insert(begin, text.substr(begin, end - begin));
      break;
    default:  // a blank line
      text.insert(begin, "\n");
      break;
  }
}


// Values that a field can be given at and beyond the limits of what it holds: single precision's
// range, what an F8.2 field could have been written with (1e8), Fortran exponents without their
// E, zero and signed zero, the index range, the phase marks and whole turns.
constexpr std::array<std::string_view, 44> kLimitValues = {
    "1e38",  "-1e38", "1e30", "-1e30", "1+30",  "-1+30", "1.0+30", "1-30", "1e+30", "1E+30", "1e8",
    "-1e8",  "1.00E+08", "99999999", "100000000", "1e9", "0", "-0", "0.00", "-1", "-0.01", "1e-38",
    "1e-45", "3.5e38", "1e39", "nan", "inf", "-inf", "1999", "-1999", "2000", "-2000", "700", "100",
    "198", "360", "360.0", "720", "-360", "-999", "-99", "-98", "999999", "0.0001"};

// Index triples of stray records: far beyond half the wavelength, at and beyond the index range,
// the terminator, and ordinary low indices.
constexpr std::array<std::array<int, 3>, 16> kStrayTriples = {{{100, 0, 198}, {700, 0, 0}, {0, 0, 700},
                                                               {0, 700, 0}, {1999, 0, 0}, {0, 0, 1999},
                                                               {-1999, 1999, -1999}, {2000, 0, 0}, {0, 0, -2000},
                                                               {999, 999, 999}, {300, 300, 300}, {0, 0, 0},
                                                               {1, 0, 0}, {0, 0, 1}, {-1, 3, 0}, {40, 0, 0}}};

// Factors a whole column is multiplied by.
constexpr std::array<double, 8> kColumnFactors = {1e3, 1e6, 1e8, 1e-3, -1, 0, 10, 1e30};

// A field of a line: its first character (blanks before a word included) and its end.
struct Span {
  size_t begin, end;
};

size_t line_end(const std::string& text, size_t start) {
  const size_t end = text.find('\n', start);
  return end == std::string::npos ? text.size() : end;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The keys that open a CIF file's symmetry loop: the older name and the current one.
constexpr std::string_view kOlderSymmetryKey = "_symmetry_equiv_pos_as_xyz";
constexpr std::string_view kCurrentSymmetryKey = "_space_group_symop_operation_xyz";

// Whether a new CIF item begins at `at`: a data name, or the reserved word loop_ or data_ in
// any case.
bool is_new_item_at(const std::string& text, size_t at) {
  if (text[at] == '_') return true;
  for (std::string_view word : {"loop_", "data_"}) {
    size_t i = 0;
    while (i < word.size() && at + i < text.size() &&
           std::tolower(static_cast<unsigned char>(text[at + i])) == static_cast<unsigned char>(word[i])) {
      ++i;
    }
    if (i == word.size()) return true;
  }
  return false;
}

// Where the first key of the symmetry loop stands, either name; npos without one.
size_t symmetry_key_at(const std::string& text) {
  return std::min(text.find(kOlderSymmetryKey), text.find(kCurrentSymmetryKey));
}

std::vector<Span> fields_of_line(const std::string& text, size_t start, const FieldLayout& layout) {
  const size_t end = line_end(text, start);
  std::vector<Span> spans;
  size_t at = start;
  if (!layout.empty()) {
    for (int width : layout) {
      if (at + static_cast<size_t>(width) > end) break;
      spans.push_back({at, at + static_cast<size_t>(width)});
      at += static_cast<size_t>(width);
    }
    return spans;
  }
  while (at < end) {
    size_t word = at;
    while (word < end && is_blank(text[word])) ++word;
    if (word == end) break;
    size_t stop = word;
    while (stop < end && !is_blank(text[stop])) ++stop;
    spans.push_back({at, stop});
    at = stop;
  }
  return spans;
}

// The field's text without its blanks.
std::string field_word(const std::string& text, Span s) {
  while (s.begin < s.end && is_blank(text[s.begin])) ++s.begin;
  while (s.end > s.begin && is_blank(text[s.end - 1])) --s.end;
  return text.substr(s.begin, s.end - s.begin);
}

bool has_digit(const std::string& word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lines that hold something (not blank).
std::vector<size_t> filled_lines(const std::string& text) {
  std::vector<size_t> lines;
  for (size_t start : line_starts(text)) {
    const size_t end = line_end(text, start);
    for (size_t i = start; i < end; ++i) {
      if (!is_blank(text[i])) {
        lines.push_back(start);
        break;
      }
    }
  }
  return lines;
}

void limit_value_in_field(std::string& text, Rng& rng, const FieldLayout& layout) {
  const auto lines = filled_lines(text);
  if (lines.empty()) return;
  const size_t line = lines[rng.below(lines.size())];
  const auto spans = fields_of_line(text, line, layout);
  std::vector<size_t> numeric;
  for (size_t f = 0; f < spans.size(); ++f) {
    if (has_digit(field_word(text, spans[f]))) numeric.push_back(f);
  }
  if (numeric.empty()) return;
  put_in_field(text, line, numeric[rng.below(numeric.size())], std::string(kLimitValues[rng.below(kLimitValues.size())]),
               layout);
}

// A record's indices replaced by a stray triple, or a copy of the record with them added.
void stray_record(std::string& text, Rng& rng, const FieldLayout& layout) {
  const auto lines = filled_lines(text);
  if (lines.empty()) return;
  size_t line = lines[rng.below(lines.size())];
  if (fields_of_line(text, line, layout).size() < 4) return;
  if (rng.below(2) == 0) {
    const size_t end = line_end(text, line);
    text.insert(line, text.substr(line, end - line) + "\n");
  }
  const auto& triple = kStrayTriples[rng.below(kStrayTriples.size())];
  for (size_t f = 3; f-- > 0;) put_in_field(text, line, f, std::to_string(triple[f]), layout);
}

// A whole integer word (an index field), or nothing.
std::optional<int> whole_number(const std::string& word) {
  int value = 0;
  const char* end = word.data() + word.size();
  const auto [at, error] = std::from_chars(word.data(), end, value);
  if (word.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Where the first number after the keyword CELL of the first line that starts with it begins
// and ends, or nothing.
std::optional<Span> cell_wavelength(const std::string& text) {
  for (size_t start : line_starts(text)) {
    if (text.compare(start, 4, "CELL") != 0) continue;
    const size_t end = line_end(text, start);
    size_t word = start + 4;
    while (word < end && is_blank(text[word])) ++word;
    size_t stop = word;
    while (stop < end && !is_blank(text[stop])) ++stop;
    if (stop == word) return std::nullopt;
    return Span{word, stop};
  }
  return std::nullopt;
}

// The fields of one column on every line that has it, last line first so that a widened field
// leaves the lines before it where they were.
template <typename Edit>
void edit_column(std::string& text, size_t column, const FieldLayout& layout, Edit edit) {
  auto starts = line_starts(text);
  for (size_t i = starts.size(); i-- > 0;) {
    if (fields_of_line(text, starts[i], layout).size() > column) edit(starts[i]);
  }
}

void swap_columns(std::string& text, Rng& rng, const FieldLayout& layout) {
  const auto lines = filled_lines(text);
  if (lines.empty()) return;
  const size_t fields = fields_of_line(text, lines[rng.below(lines.size())], layout).size();
  if (fields < 2) return;
  size_t a = rng.below(fields), b = rng.below(fields);
  if (a == b) return;
  if (a > b) std::swap(a, b);
  edit_column(text, b, layout, [&](size_t start) {
    const auto spans = fields_of_line(text, start, layout);
    const std::string first = field_word(text, spans[a]), second = field_word(text, spans[b]);
    put_in_field(text, start, b, first, layout);
    put_in_field(text, start, a, second, layout);
  });
}

void rescale_column(std::string& text, Rng& rng, const FieldLayout& layout) {
  const auto lines = filled_lines(text);
  if (lines.empty()) return;
  const size_t fields = fields_of_line(text, lines[rng.below(lines.size())], layout).size();
  if (fields == 0) return;
  const size_t column = rng.below(fields);
  const double factor = kColumnFactors[rng.below(kColumnFactors.size())];
  edit_column(text, column, layout, [&](size_t start) {
    const std::string word = field_word(text, fields_of_line(text, start, layout)[column]);
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0') return;
    const size_t point = word.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(word.size() - point - 1);
    char buffer[64];
    const double scaled = value * factor;
    if (std::fabs(scaled) < 1e15) std::snprintf(buffer, sizeof buffer, "%.*f", decimals, scaled);
    else std::snprintf(buffer, sizeof buffer, "%g", scaled);
    put_in_field(text, start, column, buffer, layout);
  });
}

// A line cut after one of its fields (the rest of the line lost), or the whole file ending there.
void cut_at_field(std::string& text, Rng& rng, const FieldLayout& layout) {
  const auto lines = filled_lines(text);
  if (lines.empty()) return;
  const size_t line = lines[rng.below(lines.size())];
  const auto spans = fields_of_line(text, line, layout);
  if (spans.size() < 2) return;
  const size_t cut = spans[rng.below(spans.size() - 1)].end;
  if (rng.below(3) == 0) text.resize(cut);
  else text.erase(cut, line_end(text, line) - cut);
}

// Other line ends: CRLF or CR throughout, a byte-order mark, one CRLF line, no final newline.
void other_line_ends(std::string& text, Rng& rng) {
  std::string out;
  switch (rng.below(5)) {
    case 0:
    case 1: {
      const std::string end = rng.below(3) == 0 ? "\r" : "\r\n";
      for (char c : text) {
        if (c == '\n') out += end;
        else out += c;
      }
      text = out;
      break;
    }
    case 2:
      text.insert(0, "\xEF\xBB\xBF");
      break;
    case 3: {
      const auto starts = line_starts(text);
      const size_t end = line_end(text, starts[rng.below(starts.size())]);
      if (end < text.size()) text.insert(end, "\r");
      break;
    }
    default:
      while (!text.empty() && text.back() == '\n') text.pop_back();
      break;
  }
}

// A keyword line (or CIF key) again elsewhere, sometimes with a limit value in one of its fields.
void duplicate_keyword(std::string& text, Rng& rng) {
  std::vector<size_t> keyword_lines;
  for (size_t start : line_starts(text)) {
    const char c = start < text.size() ? text[start] : '\n';
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') keyword_lines.push_back(start);
  }
  if (keyword_lines.empty()) return;
  const size_t line = keyword_lines[rng.below(keyword_lines.size())];
  std::string copy = text.substr(line, line_end(text, line) - line) + "\n";
  const auto spans = fields_of_line(copy, 0, {});
  if (spans.size() > 1 && rng.below(2) == 0) {
    put_in_field(copy, 0, 1 + rng.below(spans.size() - 1), std::string(kLimitValues[rng.below(kLimitValues.size())]),
                 {});
  }
  const auto starts = line_starts(text);
  text.insert(starts[rng.below(starts.size())], copy);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The line begins with the keyword, in any case.
bool is_keyword_line(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    const char c = line[i] >= 'a' && line[i] <= 'z' ? static_cast<char>(line[i] - 'a' + 'A') : line[i];
    if (c != keyword[i]) return false;
  }
  return true;
}

}  // namespace

void cap_first_number(std::string& text, std::string_view keyword, long long cap, double largest_accepted) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + begin, end - begin);
    if (is_keyword_line(line, keyword)) {
      // The first number from column 5, as the instruction reader finds it: digits and a
      // point make it; a solidus, a comment or a continuation before it leave none.
      size_t first = keyword.size();
      while (first < line.size() && !is_digit(line[first]) &&
             !(line[first] == '.' && first + 1 < line.size() && is_digit(line[first + 1]))) {
        if (line[first] == '/' || line[first] == '!' || line[first] == '=') first = line.size();
        else ++first;
      }
      size_t last = first;
      while (last < line.size() && (is_digit(line[last]) || line[last] == '.')) ++last;
      if (first < line.size()) {
        const double atoms = std::strtod(std::string(line.substr(first, last - first)).c_str(), nullptr);
        if (atoms > static_cast<double>(cap) && atoms <= largest_accepted) {
          const std::string capped = std::to_string(cap);
          text.replace(begin + first, last - first, capped);
          end = end - (last - first) + capped.size();
        }
      }
    }
    begin = end + 1;
  }
}

bool put_in_field(std::string& text, std::size_t line_start, std::size_t field, const std::string& value,
                  const FieldLayout& layout) {
  const auto spans = fields_of_line(text, line_start, layout);
  if (field >= spans.size()) return false;
  const Span s = spans[field];
  const size_t width = s.end - s.begin;
  std::string replacement;
  if (value.size() < width) {
    replacement = std::string(width - value.size(), ' ') + value;
  } else {
    // Too long for the field: it widens, and a word keeps a blank before it.
    const bool blank_before = layout.empty() && s.begin < s.end && is_blank(text[s.begin]);
    replacement = (blank_before ? " " : "") + value;
  }
  text.replace(s.begin, width, replacement);
  return true;
}

namespace {

// Space groups as the instruction files give them (LATT, SYMM lines) and as a CIF file's symmetry
// loop lists them (every operator, centred copies included): a few of every crystal system, a
// centrosymmetric one, an improper operator, a translation beyond the cell.
struct SpaceGroupForms {
  std::string_view latt;
  std::vector<std::string_view> symm;
  std::vector<std::string_view> cif;
};

const std::vector<SpaceGroupForms>& space_groups() {
  static const std::vector<SpaceGroupForms> groups = {
      {"LATT -1", {}, {"x,y,z"}},                                                        // P1
      {"LATT 1", {}, {"x,y,z", "-x,-y,-z"}},                                              // P-1
      {"LATT -1", {"SYMM -X, 1/2+Y, -Z"}, {"x,y,z", "-x,y+1/2,-z"}},                      // P21
      {"LATT -7", {"SYMM -X, Y, -Z"}, {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z"}},  // C2
      {"LATT -1",
       {"SYMM 1/2-X, -Y, 1/2+Z", "SYMM -X, 1/2+Y, 1/2-Z", "SYMM 1/2+X, 1/2-Y, -Z"},
       {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}},  // P212121
      {"LATT -2",
       {"SYMM -X, -Y, Z", "SYMM -Y, X, Z", "SYMM Y, -X, Z"},
       {"x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z", "x+1/2,y+1/2,z+1/2", "-x+1/2,-y+1/2,z+1/2", "-y+1/2,x+1/2,z+1/2",
        "y+1/2,-x+1/2,z+1/2"}},  // I4
      {"LATT -1", {"SYMM -Y, X-Y, 1/3+Z", "SYMM -X+Y, -X, 2/3+Z"}, {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3"}},  // P31
      {"LATT -3",
       {"SYMM -Y, X-Y, Z", "SYMM -X+Y, -X, Z"},
       {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x+2/3,y+1/3,z+1/3", "-y+2/3,x-y+1/3,z+1/3", "-x+y+2/3,-x+1/3,z+1/3",
        "x+1/3,y+2/3,z+2/3", "-y+1/3,x-y+2/3,z+2/3", "-x+y+1/3,-x+2/3,z+2/3"}},  // R3, hexagonal axes
      {"LATT -4",
       {"SYMM -X, -Y, Z", "SYMM -X, Y, -Z", "SYMM X, -Y, -Z", "SYMM Z, X, Y", "SYMM Z, -X, -Y", "SYMM -Z, -X, Y",
        "SYMM -Z, X, -Y", "SYMM Y, Z, X", "SYMM -Y, Z, -X", "SYMM Y, -Z, -X", "SYMM -Y, -Z, X"},
       {"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y", "y,z,x", "-y,z,-x",
        "y,-z,-x", "-y,-z,x", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"}},  // F23 (centred copies of x,y,z only)
      {"LATT -1", {"SYMM X, Y, Z"}, {"x,y,z", "x,y,z"}},                      // the identity twice
      {"LATT -1", {"SYMM -X, -Y, -Z"}, {"x,y,z", "-x,-y,-z+0.5"}},            // an improper operator
      {"LATT -1", {"SYMM 1.5-X, Y, -Z"}, {"x,y,z", "-x+1.5,y,-z"}},           // a translation beyond the cell
      {"LATT -6", {}, {"x,y,z", "x+0.5,y,z+0.5"}},                            // B1, decimal translation
      {"LATT -5", {"SYMM -X, -Y, Z"}, {"x,y,z", "-x,-y,z", "x,y+1/2,z+1/2", "-x,-y+1/2,z+1/2"}},  // A2 (axis along c)
  };
  return groups;
}

bool starts_with_word(const std::string& text, size_t start, std::string_view word) {
  if (text.size() - start < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[start + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

// Removes the lines for which `drop` holds; returns where the first of them was (npos: none).
template <typename Drop>
size_t remove_lines(std::string& text, Drop drop) {
  size_t first = std::string::npos;
  auto starts = line_starts(text);
  for (size_t i = starts.size(); i-- > 0;) {
    if (!drop(starts[i])) continue;
    const size_t end = line_end(text, starts[i]);
    text.erase(starts[i], std::min(end + 1, text.size()) - starts[i]);
    first = starts[i];
  }
  return first;
}

}  // namespace

void record_at_half_wavelength(std::string& data, std::string& cell_text, Rng& rng, const FieldLayout& layout,
                               const std::function<double(int, int, int)>& spacing) {
  const auto wavelength = cell_wavelength(cell_text);
  if (!wavelength) return;
  std::vector<std::pair<size_t, std::array<int, 3>>> records;
  for (size_t line : filled_lines(data)) {
    const auto spans = fields_of_line(data, line, layout);
    if (spans.size() < 4) continue;
    std::array<int, 3> hkl{};
    bool indices = true;
    for (size_t f = 0; f < 3 && indices; ++f) {
      const auto v = whole_number(field_word(data, spans[f]));
      indices = v.has_value();
      if (v) hkl[f] = *v;
    }
    if (indices && (hkl[0] != 0 || hkl[1] != 0 || hkl[2] != 0)) records.push_back({line, hkl});
  }
  if (records.empty()) return;
  auto [line, hkl] = records[rng.below(records.size())];
  const double d_record = spacing(hkl[0], hkl[1], hkl[2]);
  if (!(d_record > 0.0) || !std::isfinite(d_record)) return;
  const double wanted = 0.8 + 0.8 * static_cast<double>(rng.below(1000)) / 1000.0;
  const int multiple = std::max(1, static_cast<int>(std::lround(d_record / wanted)));
  for (int& index : hkl) index *= multiple;
  char lambda[32];
  std::snprintf(lambda, sizeof lambda, "%.9g", 2.0 * spacing(hkl[0], hkl[1], hkl[2]));
  cell_text.replace(wavelength->begin, wavelength->end - wavelength->begin, lambda);
  if (rng.below(2) == 0) {
    const size_t end = line_end(data, line);
    data.insert(line, data.substr(line, end - line) + "\n");
  }
  for (size_t f = 3; f-- > 0;) put_in_field(data, line, f, std::to_string(hkl[f]), layout);
}

void other_space_group_instructions(std::string& text, Rng& rng) {
  const SpaceGroupForms& group = space_groups()[rng.below(space_groups().size())];
  size_t at = remove_lines(text, [&](size_t s) { return starts_with_word(text, s, "LATT") || starts_with_word(text, s, "SYMM"); });
  if (at == std::string::npos) {
    at = text.find("\nSFAC");
    at = at == std::string::npos ? 0 : at + 1;
  }
  std::string lines = std::string(group.latt) + "\n";
  for (std::string_view symm : group.symm) lines += std::string(symm) + "\n";
  text.insert(at, lines);
}

void other_space_group_cif(std::string& text, Rng& rng) {
  const SpaceGroupForms& group = space_groups()[rng.below(space_groups().size())];
  const size_t found = symmetry_key_at(text);
  if (found == std::string::npos) return;
  const size_t loop_start = std::min(line_end(text, found) + 1, text.size());
  size_t loop_end = loop_start;
  while (loop_end < text.size()) {
    const size_t end = line_end(text, loop_end);
    if (text.find_first_of("'\"", loop_end) >= end) break;
    loop_end = std::min(end + 1, text.size());
  }
  std::string lines;
  for (std::string_view op : group.cif) lines += "'" + std::string(op) + "'\n";
  text.replace(loop_start, loop_end - loop_start, lines);
}

void other_torqac_cell_or_group(std::string& text, Rng& rng) {
  static constexpr std::array<std::string_view, 28> kGroups = {
      "P1",    "P21",   "C2",    "P212121", "I222",  "F222", "P41212", "P43212", "I4",   "I41",
      "R3",    "H3",    "R32",   "H32",     "P31",   "P3121", "P6122", "P622",  "P65",  "P23",
      "I213",  "F432",  "P4332", "P-1",     "C2/c",  "X99",  "p 21 21 21", "P2"};
  // Cells that fit the hexagonal group and cells that contradict it or any lattice: a lost
  // wavelength, unequal edges that the lattice makes equal, a fixed angle off by a little.
  static constexpr std::array<std::string_view, 18> kCells = {
      "CELL 0.9792 63.4 63.4 83.8 90 90 120", "CELL 1 63.4 83.8 90 90 120",
      "CELL 0.9792 63.4 83.8 63.4 90 90 120", "CELL 0.9792 63.4 64.4 83.8 90 90 120",
      "CELL 0.9792 63.4 63.4 83.8 90 91.5 120", "CELL 0.9792 50 60 70 90 90 90",
      "CELL 0.9792 50 60 70 90 100 90",      "CELL 0.9792 50 50 50 80 80 80",
      "CELL 0.9792 50 50 50 90 90 90",       "CELL 0.9792 40 50 60 70 80 95",
      "CELL 0.9792 63.4 63.4 83.8 90 90 119", "CELL 0.9792 1e38 63.4 83.8 90 90 120",
      "CELL 0.9792 9999 9999 9999 90 90 120", "CELL 0.5 63.4 63.4 83.8 90 90 120",
      "CELL 0.9792 63.4 63.4 83.8 90 90",    "CELL 0.9792 63.4 63.4 83.8 90 90 120 1",
      "CELL 0.9792 63.4 63.4 83.8 90 30 120", "CELL 0.9792 50 50 50 60 60 120"};  // flat cells
  static constexpr std::array<std::string_view, 13> kDataKeywords = {
      "SAD ", "SIR ", "SIRA ", "NAT ", "PEAK ", "INFL ", "HREM ", "LREM ", "RIP ", "RIPA ", "SIRAS ", "MAD ", "SAD  "};
  auto replace_line = [&](std::string_view keyword, const std::string& line) {
    const size_t at = remove_lines(text, [&](size_t s) { return starts_with_word(text, s, keyword); });
    text.insert(at == std::string::npos ? 0 : at, line + "\n");
  };
  const auto pick = rng.below(6);
  if (pick <= 1 || pick == 4) replace_line("SPAG", "SPAG " + std::string(kGroups[rng.below(kGroups.size())]));
  if (pick >= 2 && pick <= 4) replace_line("CELL", std::string(kCells[rng.below(kCells.size())]));
  if (pick == 5) {
    const size_t at = text.find("SAD ");
    if (at != std::string::npos) text.replace(at, 4, kDataKeywords[rng.below(kDataKeywords.size())]);
  }
}

void without_friedel_mates(std::string& text, Rng& rng) {
  // Scalepack records: h, k, l in I4, then I+, sig(I+), I-, sig(I-) in F8.1; the first three
  // lines are the header.
  const FieldLayout layout = {4, 4, 4, 8, 8, 8, 8};
  const bool marked = rng.below(2) == 0;
  const size_t kept = rng.below(2) == 0 ? 0 : 1 + rng.below(5);  // records that keep their mate
  const auto starts = line_starts(text);
  for (size_t i = starts.size(); i-- > 3 + kept;) {
    if (fields_of_line(text, starts[i], layout).size() < 7) continue;
    put_in_field(text, starts[i], 6, marked ? "-1.0" : "", layout);
    put_in_field(text, starts[i], 5, marked ? "0.0" : "", layout);
  }
}

void flat_cell(std::string& text, Rng& rng) {
  // Angles of which one is the sum or difference of the others, or three of 120 degrees.
  static constexpr std::array<std::array<std::string_view, 3>, 6> kFlatAngles = {{{"90", "30", "120"},
                                                                                 {"60", "60", "120"},
                                                                                 {"120", "120", "120"},
                                                                                 {"100", "50", "150"},
                                                                                 {"90", "90.0", "0.0001"},
                                                                                 {"45", "135", "90"}}};
  const auto& angles = kFlatAngles[rng.below(kFlatAngles.size())];
  for (size_t start : line_starts(text)) {
    if (!starts_with_word(text, start, "CELL")) continue;
    // The last three numbers of the line are the angles.
    const auto spans = fields_of_line(text, start, {});
    if (spans.size() < 4) return;
    for (size_t a = 0; a < 3; ++a) put_in_field(text, start, spans.size() - 3 + a, std::string(angles[a]), {});
    return;
  }
  static constexpr std::array<std::string_view, 3> kKeys = {"_cell_angle_gamma", "_cell_angle_beta", "_cell_angle_alpha"};
  for (size_t a = 0; a < 3; ++a) {
    const size_t key = text.find(kKeys[a]);
    if (key == std::string::npos) continue;
    const size_t start = text.rfind('\n', key) == std::string::npos ? 0 : text.rfind('\n', key) + 1;
    if (fields_of_line(text, start, {}).size() >= 2) put_in_field(text, start, 1, std::string(angles[2 - a]), {});
  }
}

namespace {

// The quoted operator lines of a CIF file's symmetry loop (comment lines among them passed
// over): where each line starts, and the text between its quotes, single or double (npos,
// npos where the line has no closing quote).
struct QuotedLine {
  size_t start, open, close;
};
std::vector<QuotedLine> quoted_operator_lines(const std::string& text) {
  std::vector<QuotedLine> lines;
  const size_t key = symmetry_key_at(text);
  if (key == std::string::npos) return lines;
  for (size_t start = std::min(line_end(text, key) + 1, text.size()); start < text.size();) {
    const size_t end = line_end(text, start);
    // A comment line inside the loop is no operator line, whatever it holds; a new item ends
    // the loop.
    const size_t first = text.find_first_not_of(" \t", start);
    if (first < end && text[first] == '#') {
      start = std::min(end + 1, text.size());
      continue;
    }
    if (first < end && is_new_item_at(text, first)) break;
    const size_t open = text.find_first_of("'\"", start);
    if (open >= end) break;
    const size_t close = text.find(text[open], open + 1);
    lines.push_back({start, open, close < end ? close : std::string::npos});
    start = std::min(end + 1, text.size());
  }
  return lines;
}

}  // namespace

void stray_character_in_operator(std::string& text, Rng& rng) {
  static constexpr std::array<std::string_view, 8> kStray = {"!", "!", "! a note", "#", ";", "?", "$", "!!"};
  std::vector<std::pair<size_t, size_t>> quoted;  // the text between the quotes of each operator
  for (const QuotedLine& line : quoted_operator_lines(text)) {
    if (line.close != std::string::npos) quoted.emplace_back(line.open + 1, line.close);
  }
  if (quoted.empty()) return;
  const auto [begin, end] = quoted[rng.below(quoted.size())];
  text.insert(begin + rng.below(end - begin + 1), kStray[rng.below(kStray.size())]);
}

void singular_operator_line(std::string& text, Rng& rng) {
  // Quoted operators that name no y axis, and unquoted lines with a y that name no x or no z
  // axis: each an operator line, and a singular one.
  static constexpr std::array<std::string_view, 15> kSingular = {
      "'x,x,z'", "'z,x,x'", "'x, x, z'", "'-x,-x,z'", "'x,z,z+1/2'", "  'z, -x, x'", "'X,X,Z'", "'x,x,z' !",
      "x,x,y",   "  y,-x,y", "Y+1/2,X,-X", "\"x,x,z\"", "7 'z,x,x'", " 12 \"x, x, z\"", "3 x,x,y"};
  const std::vector<QuotedLine> lines = quoted_operator_lines(text);
  if (lines.empty()) return;
  const QuotedLine& at = lines[rng.below(lines.size())];
  const std::string line = std::string(kSingular[rng.below(kSingular.size())]) + "\n";
  if (rng.below(2) == 0) {
    text.insert(at.start, line);  // beside the operators, before this one
  } else {
    text.replace(at.start, std::min(line_end(text, at.start) + 1, text.size()) - at.start, line);
  }
}

void unquoted_operators_or_item_after_loop(std::string& text, Rng& rng) {
  // New CIF items that hold a y but none of the keys the programs read.
  static constexpr std::array<std::string_view, 7> kItems = {
      "_symmetry_space_group_name_H-M 'P 1 21 1'", "_symmetry_space_group_name_H-M 'P 61'",
      "  _symmetry_Int_Tables_number 169",         "_space_group_crystal_system hexagonal",
      "\t_symmetry_cell_setting hexagonal",        "_space_group_name_Hall ' P 2yb'",
      "LOOP_ _symmetry_cell_setting 'y unique'"};
  static constexpr std::array<std::string_view, 3> kIndents = {"", " ", "  "};
  const std::vector<QuotedLine> loop = quoted_operator_lines(text);
  if (loop.empty()) return;
  // Only an operator that stands alone between its quotes is written without them.
  std::vector<QuotedLine> lines;
  for (const QuotedLine& line : loop) {
    if (line.close != std::string::npos && text.find_first_not_of(' ', line.start) == line.open &&
        text.find_first_not_of(' ', line.close + 1) >= line_end(text, line.start)) {
      lines.push_back(line);
    }
  }
  const std::uint64_t kind = rng.below(4);  // one unquoted, all unquoted, an item, all and an item
  if (kind >= 2) {
    const size_t after = std::min(line_end(text, loop.back().start) + 1, text.size());
    std::string item = std::string(kItems[rng.below(kItems.size())]) + "\n";
    if (after == text.size() && (text.empty() || text.back() != '\n')) item = "\n" + item;
    text.insert(after, item);
  }
  if (kind == 2 || lines.empty()) return;
  const size_t one = rng.below(lines.size());
  for (size_t i = lines.size(); i-- > 0;) {
    if (kind == 0 && i != one) continue;
    const QuotedLine& line = lines[i];
    const std::string operator_text = text.substr(line.open + 1, line.close - line.open - 1);
    text.replace(line.start, line_end(text, line.start) - line.start, std::string(kIndents[rng.below(kIndents.size())]) + operator_text);
  }
}

void ids_double_quotes_or_comments_in_loop(std::string& text, Rng& rng) {
  // Comment lines, some holding a y or what looks like an operator.
  static constexpr std::array<std::string_view, 7> kComments = {
      "# the two-fold axis along y", "#", "  # x,y,z", "# 'x,x,z'", "#y", "\t# symmetry operators", "#_refln_index_h"};
  static constexpr std::array<std::string_view, 3> kAfterId = {" ", "  ", "\t"};
  const std::vector<QuotedLine> loop = quoted_operator_lines(text);
  const size_t key = symmetry_key_at(text);
  if (loop.empty() || key == std::string::npos) return;
  // One to four of the forms: the id column, double quotes, comment lines, the current key.
  // The id column's key goes on a line of its own before the loop's key, so the key must begin
  // its line.
  const size_t key_line = text.rfind('\n', key) == std::string::npos ? 0 : text.rfind('\n', key) + 1;
  const std::string indent = text.substr(key_line, key - key_line);
  const std::uint64_t forms = 1 + rng.below(15);
  const bool ids = (forms & 1) != 0 && indent.find_first_not_of(" \t") == std::string::npos, double_quotes = (forms & 2) != 0, comments = (forms & 4) != 0,
             current_key = (forms & 8) != 0;
  const bool all_double = rng.below(2) == 0;
  const size_t one_double = rng.below(loop.size());
  // Where comment lines go: before an operator line, or after the last one.
  std::vector<size_t> comment_before;
  if (comments) {
    for (std::uint64_t n = 1 + rng.below(3); n > 0; --n) comment_before.push_back(rng.below(loop.size() + 1));
  }
  auto comment_lines = [&](size_t before) {
    std::string lines;
    for (size_t at : comment_before) {
      if (at == before) lines += std::string(kComments[rng.below(kComments.size())]) + "\n";
    }
    return lines;
  };
  // Later lines first, so that the lines before keep their places.
  const size_t after_loop = std::min(line_end(text, loop.back().start) + 1, text.size());
  std::string tail = comment_lines(loop.size());
  if (!tail.empty() && after_loop == text.size() && (text.empty() || text.back() != '\n')) tail = "\n" + tail;
  text.insert(after_loop, tail);
  for (size_t i = loop.size(); i-- > 0;) {
    const QuotedLine& line = loop[i];
    const size_t end = line_end(text, line.start);
    // Only an operator that stands alone between its quotes is rewritten.
    const bool alone = line.close != std::string::npos && text.find_first_not_of(' ', line.start) == line.open &&
                       text.find_first_not_of(' ', line.close + 1) >= end;
    if (alone) {
      const std::string inner = text.substr(line.open + 1, line.close - line.open - 1);
      const char quote = text[line.open];
      std::string value = text.substr(line.open, line.close - line.open + 1);
      if (double_quotes && (all_double || i == one_double) && inner.find('"') == std::string::npos) {
        value = "\"" + inner + "\"";
      }
      std::string rewritten = text.substr(line.start, line.open - line.start);
      if (ids) {
        // Now and then the operator after its id without quotes, where it could stand so.
        const bool unquoted = quote == '\'' && rng.below(3) == 0 && inner.find_first_of("yY") != std::string::npos &&
                              inner.find_first_of("'\"#_") == std::string::npos && !is_blank(inner.front()) &&
                              (inner.front() < '0' || inner.front() > '9');
        rewritten += std::to_string(i + 1) + std::string(kAfterId[rng.below(kAfterId.size())]) + (unquoted ? inner : value);
      } else {
        rewritten += value;
      }
      text.replace(line.start, end - line.start, rewritten);
    }
    text.insert(line.start, comment_lines(i));
  }
  const bool older = text.compare(key, kOlderSymmetryKey.size(), kOlderSymmetryKey) == 0;
  if (current_key && older) text.replace(key, kOlderSymmetryKey.size(), kCurrentSymmetryKey);
  if (ids) {
    const bool current = current_key || !older;
    text.insert(key_line, indent + (current ? "_space_group_symop_id" : "_symmetry_equiv_pos_site_id") + "\n");
  }
}

namespace {

// The lines of a text without their newlines, and the text again from them.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = line_end(text, start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
std::string joined_lines(const std::vector<std::string>& lines, bool final_newline) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() || final_newline ? "\n" : "");
  return text;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  for (const Span& s : fields_of_line(line, 0, {})) words.push_back(field_word(line, s));
  return words;
}

// A data name as the programs compare it, whatever case and dots it is written with.
std::string plain_name(std::string word) {
  for (char& c : word) c = c == '.' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

bool holds_axis(std::string_view text) { return text.find_first_of("xyzXYZ") != std::string_view::npos; }

// The line's only word is a data name whose plain form is one of the names.
bool is_name_line(const std::string& line, std::initializer_list<std::string_view> names) {
  const std::vector<std::string> words = words_of(line);
  return words.size() == 1 && std::find(names.begin(), names.end(), plain_name(words[0])) != names.end();
}

// The data names of the reflection loop: the lines after a loop_ line that each hold one name
// of the reflection category, [first, end) among the text's lines.
std::optional<std::pair<size_t, size_t>> reflection_names(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> loop = words_of(lines[i]);
    if (loop.size() != 1 || plain_name(loop[0]) != "loop_") continue;
    size_t end = i + 1;
    for (; end < lines.size(); ++end) {
      const std::vector<std::string> words = words_of(lines[end]);
      if (words.size() != 1 || plain_name(words[0]).rfind("_refln_", 0) != 0) break;
    }
    if (end > i + 1) return std::pair{i + 1, end};
  }
  return std::nullopt;
}

// A column of a rewritten reflection loop: an old one (its name line and its place), or a new
// one with the same value in every record.
struct LoopColumn {
  std::string name;
  std::optional<size_t> from;
  std::string value;
};

// The reflection loop with the given columns: its name lines, and every record (a line with a
// value for each old name) with the values of its columns in their order.
void rewrite_reflection_loop(std::vector<std::string>& lines, std::pair<size_t, size_t> names,
                             const std::vector<LoopColumn>& columns) {
  for (size_t i = names.second; i < lines.size(); ++i) {
    const std::vector<std::string> values = words_of(lines[i]);
    if (values.size() != names.second - names.first) continue;
    std::string record;
    for (const LoopColumn& c : columns) record += " " + (c.from ? values[*c.from] : c.value);
    lines[i] = record;
  }
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(names.first);
  lines.erase(first, lines.begin() + static_cast<std::ptrdiff_t>(names.second));
  for (size_t k = columns.size(); k-- > 0;) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(names.first), columns[k].name);
}

std::vector<LoopColumn> old_columns(const std::vector<std::string>& lines, std::pair<size_t, size_t> names) {
  std::vector<LoopColumn> columns;
  for (size_t k = 0; k < names.second - names.first; ++k) columns.push_back({lines[names.first + k], k, ""});
  return columns;
}

// Reflection columns that no program reads, with a value for every record.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kUnreadColumns = {
    {{"_refln_observed_status", "o"}, {"_refln_scale_group_code", "1"}}};

// The reflection loop's columns in another order, and now and then a column no program reads.
void reorder_reflection_columns(std::vector<std::string>& lines, Rng& rng) {
  const auto names = reflection_names(lines);
  if (!names) return;
  std::vector<LoopColumn> columns = old_columns(lines, *names);
  for (size_t k = columns.size(); k > 1; --k) std::swap(columns[k - 1], columns[rng.below(k)]);
  bool moved = false;
  for (size_t k = 0; k < columns.size(); ++k) moved = moved || columns[k].from != k;
  const auto& [name, value] = kUnreadColumns[rng.below(kUnreadColumns.size())];
  const bool present = std::any_of(columns.begin(), columns.end(), [&](const LoopColumn& c) {
    return plain_name(words_of(c.name).front()) == name;
  });
  if ((!moved || rng.below(2) == 0) && !present) {
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(rng.below(columns.size() + 1)),
                   {std::string(name), std::nullopt, std::string(value)});
  }
  rewrite_reflection_loop(lines, *names, columns);
}

// The keys of the symmetry loop and of its id column, in their plain forms.
constexpr std::string_view kOlderIdKey = "_symmetry_equiv_pos_site_id";
constexpr std::string_view kCurrentIdKey = "_space_group_symop_id";

// The symmetry loop: the line of its key, and the lines of its operators after it (comment lines
// and, before the first operator, further data names of the loop passed over) up to a new item
// or a line with neither a quote nor a y.
struct SymmetryLoop {
  size_t key;
  std::vector<size_t> operators;
};
std::optional<SymmetryLoop> symmetry_loop(const std::vector<std::string>& lines) {
  size_t key = 0;
  while (key < lines.size() && !is_name_line(lines[key], {kOlderSymmetryKey, kCurrentSymmetryKey})) ++key;
  if (key == lines.size()) return std::nullopt;
  SymmetryLoop loop{key, {}};
  for (size_t i = key + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#') continue;
    if (first != std::string::npos && is_new_item_at(line, first)) {
      if (loop.operators.empty() && words_of(line).size() == 1) continue;
      break;
    }
    if (line.find_first_of("'\"yY") == std::string::npos) break;
    loop.operators.push_back(i);
  }
  return loop;
}

// Where the quoted value that holds an axis stands in a line: its opening and closing quotes (a
// value runs to the same quote followed by a blank or the line's end); nullopt without one.
std::optional<std::pair<size_t, size_t>> quoted_operator(const std::string& line) {
  for (size_t open = line.find_first_of("'\""); open != std::string::npos; open = line.find_first_of("'\"", open + 1)) {
    size_t close = line.find(line[open], open + 1);
    while (close != std::string::npos && close + 1 < line.size() && !is_blank(line[close + 1])) {
      close = line.find(line[open], close + 1);
    }
    if (close == std::string::npos) return std::nullopt;
    if (holds_axis(std::string_view(line).substr(open + 1, close - open - 1))) return std::pair{open, close};
    open = close;
  }
  return std::nullopt;
}

// An operator line that holds the operator alone: in quotes, or without them (every word holds
// an axis, so no id stands beside it).
bool operator_alone(const std::string& line) {
  const std::vector<std::string> words = words_of(line);
  if (words.empty()) return false;
  const auto quoted = quoted_operator(line);
  if (quoted) return line.find_first_not_of(" \t") == quoted->first && line.find_first_not_of(" \t", quoted->second + 1) == std::string::npos;
  return line.find_first_of("'\"") == std::string::npos &&
         std::all_of(words.begin(), words.end(), [](const std::string& word) { return holds_axis(word); });
}

// An operator with blanks as other programs write them: after each comma, around each term and
// sign, or inside its quotes too; or with none.
std::string operator_with_blanks(std::string_view op, std::uint64_t form) {
  std::string plain;
  for (char c : op) {
    if (!is_blank(c)) plain += c;
  }
  std::string out = form == 2 ? " " : "";
  for (size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    const bool term = c == '+' || c == '-' || c == ',';
    if (form == 1 && term && !out.empty() && out.back() != ' ') out += ' ';
    out += c;
    if ((form == 1 && term) || (form != 3 && c == ',')) out += ' ';
  }
  return form == 2 ? out + " " : out;
}

// Blanks inside the operators: quoted ones take every form; one without quotes takes blanks
// after its commas alone, as its first word must still hold an axis and no id may follow it.
void blanks_in_operators(std::vector<std::string>& lines, Rng& rng) {
  const auto loop = symmetry_loop(lines);
  if (!loop) return;
  const std::uint64_t form = rng.below(4);
  for (size_t i : loop->operators) {
    std::string& line = lines[i];
    if (const auto quoted = quoted_operator(line)) {
      const size_t inner = quoted->first + 1;
      line.replace(inner, quoted->second - inner, operator_with_blanks(std::string_view(line).substr(inner, quoted->second - inner), form));
    } else if (operator_alone(line) && (form == 0 || form == 3)) {
      const size_t first = line.find_first_not_of(" \t");
      line = line.substr(0, first) + operator_with_blanks(std::string_view(line).substr(first), form);
    }
  }
}

// An operator's id as CIF writers give it: digits, quoted, double-quoted, with a letter, signed,
// a fraction, a quoted phrase; none holds an axis.
std::string id_in_some_form(size_t number, Rng& rng) {
  const std::string n = std::to_string(number);
  switch (rng.below(7)) {
    case 0: return n;
    case 1: return "'" + n + "'";
    case 2: return "\"" + n + "\"";
    case 3: return n + "abc"[rng.below(3)];
    case 4: return "-" + n;
    case 5: return n + "/2";
    default: return "'op " + n + "'";
  }
}

// An id beside every operator, all before or all after it (after only where no blank stands in an
// operator without quotes), and the id column's key before or after the loop's key.
void ids_beside_operators(std::vector<std::string>& lines, Rng& rng) {
  const auto loop = symmetry_loop(lines);
  if (!loop || loop->operators.empty()) return;
  for (const std::string& line : lines) {
    if (is_name_line(line, {kOlderIdKey, kCurrentIdKey})) return;  // an id column already
  }
  bool after = rng.below(2) == 0;
  for (size_t i : loop->operators) {
    if (!operator_alone(lines[i])) return;
    if (!quoted_operator(lines[i]) && words_of(lines[i]).size() > 1) after = false;
  }
  static constexpr std::array<std::string_view, 3> kBetween = {" ", "  ", "\t"};
  for (size_t n = 0; n < loop->operators.size(); ++n) {
    std::string& line = lines[loop->operators[n]];
    const size_t first = line.find_first_not_of(" \t");
    const std::string id = id_in_some_form(n + 1, rng), between(kBetween[rng.below(kBetween.size())]);
    line = line.substr(0, first) + (after ? line.substr(first) + between + id : id + between + line.substr(first));
  }
  const std::string& key = lines[loop->key];
  const bool current = plain_name(words_of(key).front()) == kCurrentSymmetryKey;
  const std::string id_key = key.substr(0, key.find_first_not_of(" \t")) + std::string(current ? kCurrentIdKey : kOlderIdKey);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(loop->key + (after ? 1 : 0)), id_key);
}

// Cell values with their standard uncertainty in parentheses, now and then with more decimals.
void cell_values_with_uncertainty(std::vector<std::string>& lines, Rng& rng) {
  for (std::string& line : lines) {
    const std::vector<std::string> words = words_of(line);
    if (words.size() != 2 || plain_name(words[0]).rfind("_cell_", 0) != 0 || !has_digit(words[1]) ||
        words[1].find_first_not_of("0123456789.-+") != std::string::npos || rng.below(4) == 0) {
      continue;
    }
    std::string value = words[1];
    if (value.find('.') == std::string::npos) value += ".";
    value += std::string(rng.below(3), '0') + "(" + std::to_string(1 + rng.below(30)) + ")";
    line = line.substr(0, line.rfind(words[1])) + value;
  }
}

// The categories of the names the programs read, after which the current CIF dictionary writes
// a "." where older files write "_".
constexpr std::array<std::string_view, 4> kNameCategories = {"_cell", "_symmetry_equiv", "_space_group_symop", "_refln"};

// Rewrites the data name that begins each name line, for some of the lines or all of them.
void rewrite_names(std::vector<std::string>& lines, Rng& rng, const std::function<void(std::string&)>& rewrite) {
  const bool all = rng.below(2) == 0;
  for (std::string& line : lines) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] != '_' || (!all && rng.below(2) == 0)) continue;
    const size_t end = std::min(line.find_first_of(" \t", first), line.size());
    std::string name = line.substr(first, end - first);
    rewrite(name);
    line.replace(first, end - first, name);
  }
}

void dotted_names(std::vector<std::string>& lines, Rng& rng) {
  rewrite_names(lines, rng, [](std::string& name) {
    const std::string plain = plain_name(name);
    for (std::string_view category : kNameCategories) {
      if (plain.size() > category.size() + 1 && plain.compare(0, category.size(), category) == 0 &&
          plain[category.size()] == '_') {
        name[category.size()] = '.';
        return;
      }
    }
  });
}

void names_in_other_case(std::vector<std::string>& lines, Rng& rng) {
  const bool upper = rng.below(2) == 0;
  rewrite_names(lines, rng, [&](std::string& name) {
    for (char& c : name) {
      if (upper || rng.below(2) == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  });
}

// A CIF file in today's layout taken apart for the forms of CIF syntax: the lines before the
// reflection loop's loop_ line, the loop's data names, and the lines after them (a record holds a
// plain value for each name; other lines are kept as they stand).
struct RecordLine {
  bool record;
  std::vector<std::string> values;
  std::string text;
};
struct CifLayout {
  std::vector<std::string> header;
  std::vector<std::string> names;
  std::vector<RecordLine> rows;
};

std::optional<CifLayout> cif_layout(const std::string& text) {
  const std::vector<std::string> lines = text_lines(text);
  const auto names = reflection_names(lines);
  if (!names || names->first < 2) return std::nullopt;
  CifLayout layout;
  layout.header.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(names->first - 1));
  for (size_t k = names->first; k < names->second; ++k) layout.names.push_back(words_of(lines[k]).front());
  for (size_t k = names->second; k < lines.size(); ++k) {
    const std::vector<std::string> words = words_of(lines[k]);
    const bool record = words.size() == layout.names.size() &&
                        std::none_of(words.begin(), words.end(), [](const std::string& w) { return w.find_first_of("'\"#_;") != std::string::npos; });
    layout.rows.push_back({record, words, lines[k]});
  }
  return layout;
}

// Whether a header line begins a new item at the level of the block (a name with its value on
// the line, loop_, data_): a place where an item, a text field or a save frame may go before it.
// Lines inside a text field or a save frame are none.
bool item_boundary(const std::vector<std::string>& header, size_t i) {
  bool text_field = false, frame = false;
  for (size_t k = 0; k < i && k < header.size(); ++k) {
    if (!header[k].empty() && header[k][0] == ';') text_field = !text_field;
    const std::vector<std::string> words = words_of(header[k]);
    if (!text_field && !words.empty() && plain_name(words[0]).rfind("save_", 0) == 0) frame = plain_name(words[0]) != "save_";
  }
  if (text_field || frame) return false;
  if (i == 1 || i == header.size()) return true;
  std::vector<std::string> words = words_of(header[i]);
  const auto comment = std::find_if(words.begin(), words.end(), [](const std::string& w) { return w[0] == '#'; });
  words.erase(comment, words.end());
  if (words.empty()) return false;
  const std::string first = plain_name(words[0]);
  return first == "loop_" || (first[0] == '_' && words.size() >= 2);
}

// Copies carried in text fields and save frames, as refinement programs and converters write
// them: the refinement input with its cell, a cell, a symmetry loop of another group, prose that
// names data names, a reflection loop, and lines that would be reserved words or other items.
const std::vector<std::vector<std::string>>& carried_copies() {
  static const std::vector<std::vector<std::string>> copies = {
      {"TITL xx in P2", "CELL 0.9792 20.000 20.000 20.000 90.00 90.00 90.00", "LATT -1", "SYMM -X, Y, -Z", "HKLF 4",
       "END"},
      {"_cell_length_a 20.000", "_cell_length_b 20.000", "_cell_length_c 20.000", "_cell_angle_alpha 90.00",
       "_cell_angle_beta 90.00", "_cell_angle_gamma 90.00"},
      {"loop_", "_symmetry_equiv_pos_as_xyz", "'x, y, z'", "'-x, -y, z'"},
      {"The phases (_refln_phase_calc) and the amplitudes (_refln_F_calc) come from the final",
       "model; _refln_index_h runs from -20 to 20, and _cell_length_a was refined."},
      {"loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_squared_calc", "_refln_F_squared_meas",
       "_refln_F_squared_sigma", "_refln_F_calc", "_refln_phase_calc", "   1   1   0   900.0   900.0   30.0   30.00   90.0"},
      {"data_copy", "_torqa_refln_list_code 6", "save_frame", "# a line that is no comment here",
       "'a quote that never closes", "_space_group_symop_operation_xyz 'x, y, -z'", "_cell_angle_gamma ?"},
  };
  return copies;
}

// An item whose value is a text field carrying one of the copies, its first line now and then on
// the line of the opening ";".
std::vector<std::string> text_field_item(Rng& rng, const std::vector<std::string>& carried) {
  static constexpr std::array<std::string_view, 4> kNames = {"_iucr_refine_fcf_details", "_iucr_refine_instructions_details",
                                                             "_publ_section_comment", "_computing_structure_refinement"};
  std::vector<std::string> lines{std::string(kNames[rng.below(kNames.size())])};
  const bool first_on_opening = rng.below(3) == 0;
  lines.push_back(first_on_opening ? ";" + carried.front() : ";");
  lines.insert(lines.end(), carried.begin() + (first_on_opening ? 1 : 0), carried.end());
  lines.push_back(";");
  return lines;
}

// A save frame carrying one of the copies that are CIF (a cell, a symmetry loop, a reflection
// loop, a list code).
std::vector<std::string> save_frame(Rng& rng) {
  static const std::vector<std::vector<std::string>> frames = {
      {"save_cell_copy", "_cell_length_a 20.000", "_cell_length_b 20.000", "_cell_angle_gamma 90.00", "save_"},
      {"save_symmetry", "loop_", "_symmetry_equiv_pos_as_xyz", "'x, y, z'", "'-x, -y, z'", "save_"},
      {"save_reflections", "loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_squared_calc",
       "_refln_F_squared_meas", "_refln_F_squared_sigma", "_refln_F_calc", "_refln_phase_calc",
       "   1   1   0   900.0   900.0   30.0   30.00   90.0", "save_"},
      {"save_list_code", "_torqa_refln_list_code 6", "_cell_length_b 20.000", "save_"},
  };
  return frames[rng.below(frames.size())];
}

// Reflection columns that no program reads, with values of the forms CIF allows: quoted with a
// blank, a "#" or a quote inside, a comma without quotes, plain words and numbers.
struct UnreadColumn {
  std::string_view name;
  std::array<std::string_view, 4> values;
};
constexpr std::array<UnreadColumn, 8> kUnreadForms = {{
    {"_refln_observed_status", {"'a b'", "\"a b\"", "'o k'", "o"}},
    {"_refln_refinement_status", {"'# not a comment'", "incl", "'it's'", "\"x, y\""}},
    {"_refln_scale_group_code", {"a,b", "1", "1,2", "'1 2'"}},
    {"_refln_crystal_id", {"1", "'crystal 1'", "c1", "\"1\""}},
    {"_refln_wavelength_id", {"1", "2", "w1", "'w 1'"}},
    {"_refln_include_status", {"o", "'o'", "<", "'> x'"}},
    {"_refln_A_calc", {"12.5", "-3.1", "0.0", "1e2"}},
    {"_refln_d_spacing", {"3.214", "4.5", "2.9", "10.0"}},
}};

// Blanks that carry a line past column 80 (to 81 .. 240), inserted before one of its values.
std::string padded_past_80(const std::string& line, Rng& rng) {
  const size_t target = 81 + rng.below(160);
  if (line.size() >= target) return line;
  std::vector<size_t> gaps{0};
  for (size_t i = 1; i < line.size(); ++i) {
    if (is_blank(line[i - 1]) && !is_blank(line[i])) gaps.push_back(i);
  }
  const size_t at = gaps[rng.below(gaps.size())];
  return line.substr(0, at) + std::string(target - line.size(), ' ') + line.substr(at);
}

void symmetry_loop_hidden_lines(std::vector<std::string>& header, Rng& rng);

}  // namespace

void cif_syntax_forms(std::string& text, Rng& rng) {
  std::optional<CifLayout> layout = cif_layout(text);
  if (!layout) return;
  const bool final_newline = !text.empty() && text.back() == '\n';
  std::vector<std::string>& header = layout->header;
  // The forms, each drawn: one to five of them, and the lines as the last forms leave them.
  enum Form {
    kUnreadColumns, kTextField, kSaveFrame, kHeaderComments, kOperatorComments, kNameComments, kRowComments,
    kSecondBlock, kPaddedRows, kLongItem, kNamesOnLoopLine, kRowsOverLines, kNameAndFirstRow, kFormCount
  };
  bool form[kFormCount] = {};
  for (std::uint64_t n = 1 + rng.below(5); n > 0; --n) form[rng.below(kFormCount)] = true;
  static constexpr std::array<std::string_view, 6> kComments = {
      "# the two-fold axis along y", "#", "# x,y,z", "# 'x, -y, z'", "#_refln_index_h", "# weak_reflections follow"};
  auto comment = [&] { return std::string(kComments[rng.below(kComments.size())]); };
  // Unread columns: one with a quoted value with a blank, or up to seven (rows of 14 values).
  if (form[kUnreadColumns]) {
    const size_t count = rng.below(2) == 0 ? 1 : 1 + rng.below(kUnreadForms.size());
    std::vector<size_t> picked;
    for (size_t k = 0; k < kUnreadForms.size(); ++k) picked.push_back(k);
    for (size_t k = picked.size(); k > 1; --k) std::swap(picked[k - 1], picked[rng.below(k)]);
    picked.resize(count);
    for (size_t k : picked) {
      const UnreadColumn& column = kUnreadForms[k];
      if (std::any_of(layout->names.begin(), layout->names.end(), [&](const std::string& n) { return plain_name(n) == plain_name(std::string(column.name)); })) {
        continue;
      }
      const size_t at = rng.below(layout->names.size() + 1);
      layout->names.insert(layout->names.begin() + static_cast<std::ptrdiff_t>(at), std::string(column.name));
      for (RecordLine& row : layout->rows) {
        if (row.record) row.values.insert(row.values.begin() + static_cast<std::ptrdiff_t>(at), std::string(column.values[rng.below(4)]));
      }
    }
  }
  // Comments after operators (now and then written without their quotes) and in the header.
  if (form[kOperatorComments]) {
    if (const auto loop = symmetry_loop(header)) {
      for (size_t i : loop->operators) {
        if (rng.below(3) == 0) continue;
        std::string& line = header[i];
        if (operator_alone(line) && rng.below(2) == 0) {
          if (const auto quoted = quoted_operator(line)) {
            std::string op = line.substr(quoted->first + 1, quoted->second - quoted->first - 1);
            // Without quotes: without its blanks, or with a blank after each comma (the operator
            // then runs from its first value to the line's end).
            op.erase(std::remove_if(op.begin(), op.end(), [](char c) { return is_blank(c); }), op.end());
            if (rng.below(3) == 0) op = operator_with_blanks(op, 0);
            if (op.find_first_of("#'\"_;") == std::string::npos && op.find_first_of("yY") != std::string::npos) line = op;
          }
        }
        line += (rng.below(2) == 0 ? "  " : "\t") + comment();
      }
    }
  }
  if (form[kHeaderComments]) {
    for (size_t i = header.size(); i-- > 0;) {
      const std::vector<std::string> words = words_of(header[i]);
      if (words.empty() || rng.below(2) == 0) continue;
      const std::string first = plain_name(words[0]);
      const bool item = first[0] == '_' && words.size() == 2;
      if (i == 0 || item || first == "loop_" || is_name_line(header[i], {kOlderSymmetryKey, kCurrentSymmetryKey})) {
        header[i] += "   # " + std::string(item && first.rfind("_cell", 0) == 0 ? "from the refinement" : "y, _cell_length_a 20");
      }
      if (item_boundary(header, i) && rng.below(2) == 0) {
        header.insert(header.begin() + static_cast<std::ptrdiff_t>(i), rng.below(2) == 0 ? "#_cell_length_a 20.000" : comment());
      }
    }
  }
  // Items in the header that carry copies in text fields, and save frames.
  auto insert_at_boundary = [&](const std::vector<std::string>& lines) {
    std::vector<size_t> places;
    for (size_t i = 1; i <= header.size(); ++i) {
      if (item_boundary(header, i)) places.push_back(i);
    }
    const size_t at = places[rng.below(places.size())];
    header.insert(header.begin() + static_cast<std::ptrdiff_t>(at), lines.begin(), lines.end());
  };
  if (form[kTextField]) {
    for (std::uint64_t n = 1 + rng.below(2); n > 0; --n) {
      insert_at_boundary(text_field_item(rng, carried_copies()[rng.below(carried_copies().size())]));
    }
  }
  if (form[kSaveFrame]) insert_at_boundary(save_frame(rng));
  if (form[kLongItem]) {
    for (std::string& line : header) {
      const std::vector<std::string> words = words_of(line);
      if (words.size() == 2 && plain_name(words[0]).rfind("_cell_", 0) == 0 && rng.below(2) == 0) {
        line = words[0] + std::string(81 + rng.below(120) - words[0].size(), ' ') + words[1];
      }
    }
  }
  // The reflection loop: its names (each on a line, with comments after them, or all on the
  // loop_ line), then its rows (comment lines and commented-out rows among them, each row on
  // one line, padded past column 80, or over several lines), the first row on the last name's
  // line.
  std::vector<std::string> loop_lines;
  std::string pending_comment;  // a comment that ends the last name's line
  if (form[kNamesOnLoopLine]) {
    std::string line = "loop_";
    for (const std::string& name : layout->names) line += std::string(1 + rng.below(3), ' ') + name;
    loop_lines.push_back(line);
    if (form[kNameComments]) pending_comment = "  # " + std::to_string(layout->names.size()) + " columns";
  } else {
    loop_lines.push_back(form[kNameComments] && rng.below(2) == 0 ? "loop_ # reflections" : "loop_");
    for (const std::string& name : layout->names) {
      std::string line = name;
      if (form[kNameComments] && rng.below(4) != 0) line += std::string(1 + rng.below(3), ' ') + "# from dataset d";
      loop_lines.push_back(line);
    }
    if (form[kNameComments]) {
      const size_t hash = loop_lines.back().find('#');
      if (hash != std::string::npos) {
        pending_comment = loop_lines.back().substr(hash - 1);
        loop_lines.back().erase(hash - 1);
      }
    }
  }
  bool first_row = true;
  for (RecordLine& row : layout->rows) {
    if (!row.record) {
      loop_lines.push_back(row.text);
      continue;
    }
    // Comment lines and a commented-out row before this one (not before the first).
    if (form[kRowComments] && !first_row && rng.below(6) == 0) {
      std::string joined;
      for (const std::string& v : row.values) joined += "  " + v;
      loop_lines.push_back(rng.below(2) == 0 ? comment() : std::string(rng.below(2) == 0 ? "#" : "  # ") + joined.substr(2));
    }
    // The row's pieces: one line, or two or three.
    std::vector<std::vector<std::string>> pieces{row.values};
    if (form[kRowsOverLines] && row.values.size() > 1 && rng.below(3) != 0) {
      const size_t parts = std::min<size_t>(row.values.size(), 2 + rng.below(2));
      std::vector<size_t> cuts;
      while (cuts.size() + 1 < parts) {
        const size_t cut = 1 + rng.below(row.values.size() - 1);
        if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
      }
      std::sort(cuts.begin(), cuts.end());
      pieces.clear();
      size_t from = 0;
      for (size_t cut : cuts) {
        pieces.emplace_back(row.values.begin() + static_cast<std::ptrdiff_t>(from), row.values.begin() + static_cast<std::ptrdiff_t>(cut));
        from = cut;
      }
      pieces.emplace_back(row.values.begin() + static_cast<std::ptrdiff_t>(from), row.values.end());
    }
    for (size_t p = 0; p < pieces.size(); ++p) {
      if (p > 0) {
        for (std::uint64_t n = rng.below(3); n > 0; --n) loop_lines.push_back(rng.below(2) == 0 ? "" : comment());
      }
      std::string line;
      for (const std::string& v : pieces[p]) line += (line.empty() ? "   " : "  ") + v;
      if (form[kPaddedRows] && rng.below(2) == 0) line = padded_past_80(line, rng);
      if (form[kRowComments] && rng.below(8) == 0) line += "  # strong";
      if (first_row && p == 0 && form[kNameAndFirstRow]) {
        loop_lines.back() += " " + line + pending_comment;
        pending_comment.clear();
        continue;
      }
      loop_lines.push_back(line);
    }
    first_row = false;
  }
  if (!pending_comment.empty()) {
    // The last name's line when no row took it.
    const size_t last_name = form[kNamesOnLoopLine] ? 0 : layout->names.size();
    loop_lines[last_name] += pending_comment;
  }
  std::vector<std::string> lines = header;
  lines.insert(lines.end(), loop_lines.begin(), loop_lines.end());
  if (form[kSecondBlock]) {
    // A second data block: the file again after its heading, or records alone after a heading.
    const std::vector<std::string> original = text_lines(text);
    lines.push_back(rng.below(2) == 0 ? "data_second" : "data_copy_of_" + std::to_string(1 + rng.below(9)));
    if (rng.below(2) == 0) {
      lines.insert(lines.end(), original.begin() + 1, original.end());
    } else {
      for (const RecordLine& row : layout->rows) {
        if (!row.record || rng.below(3) != 0) continue;
        std::string line;
        for (const std::string& v : row.values) line += "  " + v;
        lines.push_back(line);
      }
      lines.push_back("   1   1   0  900.0  30.0  30.0   90.0");
    }
  }
  text = joined_lines(lines, final_newline || form[kSecondBlock]);
}

void symmetry_loop_hidden(std::string& text, Rng& rng) {
  std::vector<std::string> lines = text_lines(text);
  const auto names = reflection_names(lines);
  if (!names || names->first < 1) return;
  std::vector<std::string> header(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(names->first - 1));
  symmetry_loop_hidden_lines(header, rng);
  header.insert(header.end(), lines.begin() + static_cast<std::ptrdiff_t>(names->first - 1), lines.end());
  text = joined_lines(header, !text.empty() && text.back() == '\n');
}

namespace {

void symmetry_loop_hidden_lines(std::vector<std::string>& header, Rng& rng) {
  const auto loop = symmetry_loop(header);
  if (!loop) return;
  // The loop from its loop_ line (a line or two above its key) to its last operator.
  size_t first = loop->key;
  while (first > 0 && first + 3 > loop->key && plain_name(words_of(header[first]).empty() ? "" : words_of(header[first])[0]) != "loop_") --first;
  if (words_of(header[first]).empty() || plain_name(words_of(header[first])[0]) != "loop_") return;
  const size_t last = loop->operators.empty() ? loop->key : loop->operators.back();
  std::vector<std::string> hidden(header.begin() + static_cast<std::ptrdiff_t>(first), header.begin() + static_cast<std::ptrdiff_t>(last + 1));
  header.erase(header.begin() + static_cast<std::ptrdiff_t>(first), header.begin() + static_cast<std::ptrdiff_t>(last + 1));
  std::vector<std::string> in_place;
  switch (rng.below(4)) {
    case 0:  // the loop inside a text field
      in_place = text_field_item(rng, hidden);
      break;
    case 1:  // inside a save frame
      in_place.push_back("save_symmetry");
      in_place.insert(in_place.end(), hidden.begin(), hidden.end());
      in_place.push_back("save_");
      break;
    case 2:  // the group by name alone, as some converters write it
      in_place.push_back(rng.below(2) == 0 ? "_symmetry_space_group_name_H-M 'P 61'" : "_space_group_name_H-M_alt 'P 1 21 1'");
      break;
    default:  // nothing
      break;
  }
  header.insert(header.begin() + static_cast<std::ptrdiff_t>(first), in_place.begin(), in_place.end());
}

}  // namespace

void as_other_programs_write_it(std::string& text, Rng& rng) {
  using Form = void (*)(std::vector<std::string>&, Rng&);
  static constexpr std::array<Form, 6> kForms = {blanks_in_operators,          ids_beside_operators,
                                                 cell_values_with_uncertainty, reorder_reflection_columns,
                                                 dotted_names,                 names_in_other_case};
  const bool final_newline = !text.empty() && text.back() == '\n';
  std::vector<std::string> lines = text_lines(text);
  // One to four forms, and more while the file is as it was (a form may find nothing to change).
  const std::uint64_t forms = 1 + rng.below(4);
  for (std::uint64_t n = 0; n < forms || (joined_lines(lines, final_newline) == text && n < 24); ++n) {
    kForms[rng.below(kForms.size())](lines, rng);
  }
  text = joined_lines(lines, final_newline);
}

void reflection_loop_without_a_column(std::string& text, Rng& rng) {
  std::vector<std::string> lines = text_lines(text);
  const auto names = reflection_names(lines);
  if (!names) return;
  std::vector<LoopColumn> columns = old_columns(lines, *names);
  // One of the columns the programs read (every column but those added as unread).
  std::vector<size_t> read;
  for (size_t k = 0; k < columns.size(); ++k) {
    const std::string name = plain_name(words_of(columns[k].name).front());
    if (std::none_of(kUnreadColumns.begin(), kUnreadColumns.end(), [&](const auto& c) { return c.first == name; })) read.push_back(k);
  }
  if (read.empty()) return;
  columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(read[rng.below(read.size())]));
  rewrite_reflection_loop(lines, *names, columns);
  text = joined_lines(lines, !text.empty() && text.back() == '\n');
}

namespace {

// The names of items that carry text, and the reflection columns no program reads, which the
// edge forms give their values.
constexpr std::array<std::string_view, 3> kTextItems = {"_iucr_refine_fcf_details", "_publ_section_comment",
                                                        "_iucr_refine_instructions_details"};
constexpr std::array<std::string_view, 4> kSpareColumns = {"_refln_include_status", "_refln_crystal_id",
                                                           "_refln_refinement_status", "_refln_wavelength_id"};
// The reflection columns the programs read, in their plain forms.
constexpr std::array<std::string_view, 8> kReadColumns = {"_refln_index_h", "_refln_index_k", "_refln_index_l",
                                                          "_refln_f_squared_meas", "_refln_f_squared_sigma", "_refln_f_calc",
                                                          "_refln_phase_calc", "_refln_f_squared_calc"};
// The six cell items, in the order of today's layout.
constexpr std::array<std::string_view, 6> kCellNames = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                                                        "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

std::string joined_words(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += "  " + w;
  return line;
}

// The values of a line as written, quotes kept: a quoted value runs to the same quote followed
// by a blank or the line's end; nothing where a quote never closes or a comment begins.
std::vector<std::string> cif_words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    if (is_blank(line[at])) {
      ++at;
      continue;
    }
    if (line[at] == '#' || line[at] == ';') return {};
    size_t end = at + 1;
    if (line[at] == '\'' || line[at] == '"') {
      end = line.find(line[at], at + 1);
      while (end != std::string::npos && end + 1 < line.size() && !is_blank(line[end + 1])) end = line.find(line[at], end + 1);
      if (end == std::string::npos) return {};
      ++end;
    } else {
      while (end < line.size() && !is_blank(line[end])) ++end;
    }
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The record lines of the reflection loop: one value for each of its names, none a data name.
std::vector<size_t> record_lines(const std::vector<std::string>& lines, std::pair<size_t, size_t> names) {
  std::vector<size_t> records;
  for (size_t i = names.second; i < lines.size(); ++i) {
    const std::vector<std::string> words = cif_words(lines[i]);
    if (words.size() == names.second - names.first &&
        std::none_of(words.begin(), words.end(), [](const std::string& w) { return w[0] == '_'; })) {
      records.push_back(i);
    }
  }
  return records;
}

// A reflection column no program reads added at `at` among the names, its value in each record
// given by `value` (the record's place among the records).
void add_reflection_column(std::vector<std::string>& lines, std::string_view name, size_t at,
                           const std::function<std::string(size_t)>& value) {
  const auto names = reflection_names(lines);
  if (!names) return;
  const size_t count = names->second - names->first;
  const std::vector<size_t> records = record_lines(lines, *names);
  for (size_t r = 0; r < records.size(); ++r) {
    std::vector<std::string> words = cif_words(lines[records[r]]);
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(std::min(at, count)), value(r));
    lines[records[r]] = joined_words(words);
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(names->first + std::min(at, count)), std::string(name));
}

// A spare reflection column that the loop lacks, or "".
std::string spare_column(const std::vector<std::string>& lines, std::pair<size_t, size_t> names, Rng& rng) {
  const size_t first = rng.below(kSpareColumns.size());
  for (size_t k = 0; k < kSpareColumns.size(); ++k) {
    const std::string_view name = kSpareColumns[(first + k) % kSpareColumns.size()];
    bool present = false;
    for (size_t i = names.first; i < names.second; ++i) present = present || plain_name(words_of(lines[i]).front()) == name;
    if (!present) return std::string(name);
  }
  return "";
}

// An item with an empty value ('' or ""), or now and then the empty value of a lone quote that
// never closes, at an item boundary of the header.
void empty_value_item(std::vector<std::string>& lines, Rng& rng) {
  const auto names = reflection_names(lines);
  if (!names || names->first < 2) return;
  const std::vector<std::string> header(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(names->first - 1));
  std::vector<size_t> places;
  for (size_t i = 1; i <= header.size(); ++i) {
    if (item_boundary(header, i)) places.push_back(i);
  }
  if (places.empty()) return;
  static constexpr std::array<std::string_view, 6> kEmpty = {"''", "\"\"", "''", "\"\"", "''", "'"};
  const std::string name(kTextItems[rng.below(kTextItems.size())]), value(kEmpty[rng.below(kEmpty.size())]);
  const auto at = lines.begin() + static_cast<std::ptrdiff_t>(places[rng.below(places.size())]);
  if (value != "'" && rng.below(4) == 0) {
    lines.insert(at, {name, value});  // the value on the line after its name
  } else {
    lines.insert(at, name + std::string(1 + rng.below(3), ' ') + value);
  }
}

// A reflection column no program reads whose values are empty ('' or "", all alike or mixed with
// plain ones).
void empty_value_column(std::vector<std::string>& lines, Rng& rng) {
  const auto names = reflection_names(lines);
  if (!names) return;
  const std::string name = spare_column(lines, *names, rng);
  if (name.empty()) return;
  const std::string empty = rng.below(2) == 0 ? "''" : "\"\"";
  const bool mixed = rng.below(3) == 0;
  add_reflection_column(lines, name, rng.below(names->second - names->first + 1),
                        [&](size_t) { return mixed && rng.below(2) == 0 ? std::string("o") : empty; });
}

// A long value (65,537 characters and more, plain or quoted with blanks) in a reflection column
// no program reads, ahead of the columns read, on one to three records; the others hold "o".
void long_value_in_unread_column(std::vector<std::string>& lines, Rng& rng) {
  const auto names = reflection_names(lines);
  if (!names) return;
  const std::string name = spare_column(lines, *names, rng);
  const std::vector<size_t> records = record_lines(lines, *names);
  if (name.empty() || records.empty()) return;
  std::vector<size_t> long_ones;
  for (std::uint64_t n = 1 + rng.below(3); n > 0; --n) long_ones.push_back(rng.below(records.size()));
  const size_t at = rng.below(2);  // before the indices, or among them
  add_reflection_column(lines, name, at, [&](size_t r) {
    if (std::find(long_ones.begin(), long_ones.end(), r) == long_ones.end()) return std::string("o");
    const size_t length = 65537 + rng.below(4000);
    std::string value;
    const bool quoted = rng.below(2) == 0;
    static constexpr std::string_view kText = "a long note on the reflection ";
    while (value.size() < length) value += quoted ? kText : std::string_view("measured");
    value.resize(length);
    if (quoted && value.back() == ' ') value.back() = 'n';
    return quoted ? "'" + value + "'" : value;
  });
}

// The symmetry loop's operator lines, each the operator alone, with no id column; empty where
// the loop is otherwise.
std::vector<size_t> plain_operator_lines(const std::vector<std::string>& lines, size_t& key) {
  const auto loop = symmetry_loop(lines);
  if (!loop || loop->operators.empty()) return {};
  for (const std::string& line : lines) {
    if (is_name_line(line, {kOlderIdKey, kCurrentIdKey})) return {};
  }
  for (size_t i = loop->key + 1; i < loop->operators.back(); ++i) {
    if (std::find(loop->operators.begin(), loop->operators.end(), i) == loop->operators.end()) return {};
  }
  for (size_t i : loop->operators) {
    if (!operator_alone(lines[i])) return {};
  }
  key = loop->key;
  return loop->operators;
}

// The id column's key, in the spelling of the loop's own key, before the operator key or after it.
void insert_id_key(std::vector<std::string>& lines, size_t key, bool after) {
  const bool current = plain_name(words_of(lines[key]).front()) == kCurrentSymmetryKey;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(key + (after ? 1 : 0)),
               std::string(current ? kCurrentIdKey : kOlderIdKey));
}

// An id column beside the operators whose rows run over lines: the id alone on a line and the
// operator on the next, the id as a text field, or the operator and then its id alone; some
// rows on one line as before. Ids of digits, quoted now and then, or empty ('', "").
void symmetry_rows_over_lines(std::vector<std::string>& lines, Rng& rng, bool empty_ids) {
  size_t key = 0;
  const std::vector<size_t> operators = plain_operator_lines(lines, key);
  if (operators.empty()) return;
  const bool after = rng.below(3) == 0;
  const size_t forced = rng.below(operators.size());  // one row at least runs over lines
  for (size_t n = operators.size(); n-- > 0;) {
    const size_t i = operators[n];
    const std::string op = lines[i].substr(lines[i].find_first_not_of(" \t"));
    std::string id = std::to_string(n + 1);
    if (empty_ids) id = rng.below(2) == 0 ? "''" : "\"\"";
    else if (rng.below(4) == 0) id = rng.below(2) == 0 ? "'" + id + "'" : "\"" + id + "\"";
    const bool split = n == forced || rng.below(3) != 0;
    std::vector<std::string> row;
    if (!split) {
      row.push_back(after ? op + "  " + id : id + "  " + op);
    } else if (after) {
      row = {op, id};
    } else if (!empty_ids && rng.below(3) == 0) {
      // The id as a text field, its value on the line of the opening ";" or on the next.
      if (rng.below(2) == 0) row = {";" + std::to_string(n + 1), ";", op};
      else row = {";", std::to_string(n + 1), ";", op};
    } else {
      row = {id, op};
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), row.begin(), row.end());
  }
  insert_id_key(lines, key, after);
}

// An id column of empty values beside the operators (all before them, or all after), or now and
// then a lone quote after each (a quote that never closes).
void empty_ids(std::vector<std::string>& lines, Rng& rng) {
  size_t key = 0;
  const std::vector<size_t> operators = plain_operator_lines(lines, key);
  if (operators.empty()) return;
  const std::uint64_t form = rng.below(5);
  const bool after = form >= 2;
  for (size_t i : operators) {
    const std::string op = lines[i].substr(lines[i].find_first_not_of(" \t"));
    const std::string id = form == 4 ? "'" : form % 2 == 0 ? "''" : "\"\"";
    lines[i] = after ? op + " " + id : id + " " + op;
  }
  insert_id_key(lines, key, after);
}

// An operator of the loop listed twice: directly after itself, or after the last operator.
void operator_listed_twice(std::vector<std::string>& lines, Rng& rng) {
  size_t key = 0;
  const std::vector<size_t> operators = plain_operator_lines(lines, key);
  if (operators.empty()) return;
  const size_t i = operators[rng.below(operators.size())];
  const size_t at = rng.below(2) == 0 ? i + 1 : operators.back() + 1;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[i]);
}

// The six cell items as a loop of one row (or, refused, of two), as a library writes a category:
// the names in today's order, or the first five in another with gamma after them, now and then
// with a cell item no program reads among them; the values on one line, or over two or three.
void cell_as_loop(std::vector<std::string>& lines, Rng& rng, bool two_rows) {
  std::vector<size_t> at;
  for (std::string_view name : kCellNames) {
    size_t found = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string> words = words_of(lines[i]);
      if (words.size() != 2 || plain_name(words[0]) != name) continue;
      if (found != lines.size()) return;  // the item twice
      found = i;
    }
    if (found == lines.size()) return;
    at.push_back(found);
  }
  std::vector<std::pair<std::string, std::string>> items;
  for (size_t i : at) items.emplace_back(words_of(lines[i])[0], words_of(lines[i])[1]);
  if (rng.below(3) == 0) {
    for (size_t k = 5; k > 1; --k) std::swap(items[k - 1], items[rng.below(k)]);
  }
  if (rng.below(4) == 0) {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(rng.below(items.size() + 1)),
                 rng.below(2) == 0 ? std::pair<std::string, std::string>{"_cell_volume", "291727.6"}
                                   : std::pair<std::string, std::string>{"_cell_formula_units_Z", "6"});
  }
  std::vector<std::string> loop{"loop_"};
  for (const auto& item : items) loop.push_back(item.first);
  std::vector<std::string> values;
  for (const auto& item : items) values.push_back(item.second);
  if (rng.below(3) == 0) {
    const size_t cut = 1 + rng.below(values.size() - 1);
    loop.push_back(joined_words({values.begin(), values.begin() + static_cast<std::ptrdiff_t>(cut)}));
    loop.push_back(joined_words({values.begin() + static_cast<std::ptrdiff_t>(cut), values.end()}));
  } else {
    loop.push_back(joined_words(values));
  }
  if (two_rows) {
    if (rng.below(2) == 0) values.front() = "50.0";
    loop.push_back(joined_words(values));
  }
  const size_t first = *std::min_element(at.begin(), at.end());
  std::sort(at.begin(), at.end());
  for (size_t k = at.size(); k-- > 0;) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at[k]));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), loop.begin(), loop.end());
}

// torqaa's list code as a loop of one row (or, refused, of two): its name and value on lines of
// their own, the name on the loop_ line, or the name and the value on one line.
void list_code_as_loop(std::vector<std::string>& lines, Rng& rng, bool two_rows) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> words = words_of(lines[i]);
    if (words.size() != 2 || plain_name(words[0]) != "_torqa_refln_list_code") continue;
    std::vector<std::string> loop;
    switch (rng.below(3)) {
      case 0: loop = {"loop_", words[0], "  " + words[1]}; break;
      case 1: loop = {"loop_ " + words[0], words[1]}; break;
      default: loop = {"loop_", words[0] + " " + words[1]}; break;
    }
    if (two_rows) loop.push_back(rng.below(2) == 0 ? words[1] : "6");
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), loop.begin(), loop.end());
    return;
  }
}

// Phases written from -180 to 180 (every one above 180 less 360), or some phases less 360;
// only quarters of a degree, whose sums are exact in any precision.
void phases_below_zero(std::vector<std::string>& lines, Rng& rng) {
  const auto names = reflection_names(lines);
  if (!names) return;
  size_t column = names->second;
  for (size_t i = names->first; i < names->second; ++i) {
    if (plain_name(words_of(lines[i]).front()) == "_refln_phase_calc") column = i - names->first;
  }
  if (column == names->second) return;
  const bool half_turns = rng.below(2) == 0;
  for (size_t i : record_lines(lines, *names)) {
    std::vector<std::string> words = cif_words(lines[i]);
    char* end = nullptr;
    const double phase = std::strtod(words[column].c_str(), &end);
    if (*end != '\0' || phase < 0 || phase >= 360 || std::floor(phase * 4) != phase * 4) continue;
    if (half_turns ? phase <= 180 : rng.below(3) != 0) continue;
    const size_t point = words[column].find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(words[column].size() - point - 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, phase - 360);
    words[column] = text;
    lines[i] = joined_words(words);
  }
}

// Rows with a word ("abc", "?", ".", "n/a") in a column the programs read: one to three, now and
// then more than ten.
void words_in_read_columns(std::vector<std::string>& lines, Rng& rng) {
  const auto names = reflection_names(lines);
  if (!names) return;
  std::vector<size_t> read;
  for (size_t i = names->first; i < names->second; ++i) {
    const std::string name = plain_name(words_of(lines[i]).front());
    if (std::find(kReadColumns.begin(), kReadColumns.end(), name) != kReadColumns.end()) read.push_back(i - names->first);
  }
  const std::vector<size_t> records = record_lines(lines, *names);
  if (read.empty() || records.empty()) return;
  static constexpr std::array<std::string_view, 4> kWords = {"abc", "?", ".", "n/a"};
  const size_t count = rng.below(5) == 0 ? 11 + rng.below(3) : 1 + rng.below(3);
  for (size_t n = 0; n < count; ++n) {
    const size_t i = records[rng.below(records.size())];
    std::vector<std::string> words = cif_words(lines[i]);
    words[read[rng.below(read.size())]] = std::string(kWords[rng.below(kWords.size())]);
    lines[i] = joined_words(words);
  }
}

// Lines ended by CR alone, by CR LF, or some by CR LF.
void cr_line_ends(std::string& text, Rng& rng) {
  const std::uint64_t form = rng.below(3);
  std::string out;
  for (char c : text) {
    if (c != '\n') {
      out += c;
    } else {
      out += form == 0 || (form == 2 && rng.below(2) == 0) ? "\r\n" : form == 1 ? "\r" : "\n";
    }
  }
  text = out;
}

// Operators that form no group: one left out (of three or more), a translation mistyped
// (1/6 for 1/3, ...), or an operator added whose rotation is none of the group's, nor its
// negative.
void operators_no_group(std::vector<std::string>& lines, Rng& rng) {
  size_t key = 0;
  const std::vector<size_t> operators = plain_operator_lines(lines, key);
  if (operators.empty()) return;
  std::vector<size_t> with_fraction;
  for (size_t i : operators) {
    if (lines[i].find('/') != std::string::npos) with_fraction.push_back(i);
  }
  const std::uint64_t form = rng.below(3);
  if (form == 0 && operators.size() >= 3) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(operators[1 + rng.below(operators.size() - 1)]));
  } else if (form == 1 && !with_fraction.empty()) {
    std::string& line = lines[with_fraction[rng.below(with_fraction.size())]];
    const size_t slash = line.find('/');
    static const std::map<std::string, std::string> kMistyped = {
        {"1/2", "1/3"}, {"1/3", "1/4"}, {"2/3", "1/2"}, {"1/6", "1/3"}, {"5/6", "1/6"}, {"1/4", "1/2"}, {"3/4", "1/3"}};
    const auto found = slash > 0 ? kMistyped.find(line.substr(slash - 1, 3)) : kMistyped.end();
    line.replace(slash - 1, 3, found == kMistyped.end() ? "1/5" : found->second);
  } else {
    static constexpr std::array<std::string_view, 3> kAdded = {"'-y, x, z'", "'y, x, -z'", "'z, x, y'"};
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(operators.back() + 1), std::string(kAdded[rng.below(kAdded.size())]));
  }
}

// The first data block without a reflection loop: the loop without its _refln_index_h column, the
// loop in a second data block, or no loop at all.
void no_reflection_loop(std::vector<std::string>& lines, Rng& rng) {
  const auto names = reflection_names(lines);
  if (!names) return;
  switch (rng.below(3)) {
    case 0: {
      std::vector<LoopColumn> columns = old_columns(lines, *names);
      const auto h = std::find_if(columns.begin(), columns.end(),
                                  [](const LoopColumn& c) { return plain_name(words_of(c.name).front()) == "_refln_index_h"; });
      if (h == columns.end()) return;
      columns.erase(h);
      rewrite_reflection_loop(lines, *names, columns);
      break;
    }
    case 1:
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(names->first - 1), "data_reflections");
      break;
    default:
      lines.resize(names->first - 1);
      break;
  }
}

}  // namespace

void cif_edge_forms(std::string& text, Rng& rng) {
  const bool final_newline = !text.empty() && text.back() == '\n';
  enum Form { kEmptyItem, kEmptyColumn, kEmptyIds, kLongValue, kRowsOverLines, kOperatorTwice, kItemLoop, kPhases, kWords,
              kLineEnds, kFormCount };
  const std::string before = text;
  for (int round = 0; round < 24 && text == before; ++round) {
    bool form[kFormCount] = {};
    for (std::uint64_t n = 1 + rng.below(3); n > 0; --n) form[rng.below(kFormCount)] = true;
    std::vector<std::string> lines = text_lines(text);
    if (form[kOperatorTwice]) operator_listed_twice(lines, rng);
    if (form[kRowsOverLines]) symmetry_rows_over_lines(lines, rng, form[kEmptyIds]);
    else if (form[kEmptyIds]) empty_ids(lines, rng);
    if (form[kEmptyItem]) empty_value_item(lines, rng);
    if (form[kItemLoop]) {
      cell_as_loop(lines, rng, false);
      list_code_as_loop(lines, rng, false);
    }
    if (form[kEmptyColumn]) empty_value_column(lines, rng);
    if (form[kLongValue]) long_value_in_unread_column(lines, rng);
    if (form[kPhases]) phases_below_zero(lines, rng);
    if (form[kWords]) words_in_read_columns(lines, rng);
    text = joined_lines(lines, final_newline);
    if (form[kLineEnds]) cr_line_ends(text, rng);
  }
}

void cif_edge_refusals(std::string& text, Rng& rng) {
  const bool final_newline = !text.empty() && text.back() == '\n';
  const std::string before = text;
  for (int round = 0; round < 24 && text == before; ++round) {
    std::vector<std::string> lines = text_lines(text);
    switch (rng.below(4)) {
      case 0: operators_no_group(lines, rng); break;
      case 1:
        cell_as_loop(lines, rng, true);
        list_code_as_loop(lines, rng, true);
        break;
      case 2: {
        const auto names = reflection_names(lines);
        if (!names) break;
        std::vector<LoopColumn> columns = old_columns(lines, *names);
        const auto phase = std::find_if(columns.begin(), columns.end(), [](const LoopColumn& c) {
          return plain_name(words_of(c.name).front()) == "_refln_phase_calc";
        });
        if (phase == columns.end()) break;
        columns.erase(phase);
        rewrite_reflection_loop(lines, *names, columns);
        break;
      }
      default: no_reflection_loop(lines, rng); break;
    }
    text = joined_lines(lines, final_newline);
  }
}

void huge_free_format_values(std::string& text, Rng& rng, const std::vector<std::size_t>& columns) {
  std::vector<size_t> records;
  for (size_t start : line_starts(text)) {
    const auto spans = fields_of_line(text, start, {});
    if (spans.size() <= *std::max_element(columns.begin(), columns.end())) continue;
    bool indices = true;
    for (size_t f = 0; f < 3; ++f) {
      const std::string word = field_word(text, spans[f]);
      indices = indices && !word.empty() && word.find_first_not_of("-+0123456789") == std::string::npos;
    }
    if (indices) records.push_back(start);
  }
  if (records.empty()) return;
  const size_t column = columns[rng.below(columns.size())];
  auto huge = [&] {
    char value[32];
    const double exponent = 20.0 + static_cast<double>(rng.below(1000)) / 100.0;
    std::snprintf(value, sizeof value, "%s%.3g", rng.below(8) == 0 ? "-" : "", std::pow(10.0, exponent));
    return std::string(value);
  };
  // Later lines first, so that a widened field leaves the lines before it where they were.
  if (rng.below(4) == 0) {
    for (size_t i = records.size(); i-- > 0;) put_in_field(text, records[i], column, huge(), {});
    return;
  }
  std::vector<size_t> picked;
  for (int n = 1 + static_cast<int>(rng.below(3)); n > 0; --n) picked.push_back(records[rng.below(records.size())]);
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  for (size_t i = picked.size(); i-- > 0;) put_in_field(text, picked[i], column, huge(), {});
}

std::function<void(std::string&, Rng&)> one_of(std::vector<std::function<void(std::string&, Rng&)>> specials) {
  return [specials = std::move(specials)](std::string& text, Rng& rng) { specials[rng.below(specials.size())](text, rng); };
}

std::vector<std::string> torqae_switches(Rng& rng, int max_cycles) {
  static constexpr std::string_view kLetters = "bcdefghijlmnqrsvwxz";
  // Values for the real-valued switches, and for the integer ones (cycles apart).
  static constexpr std::array<std::string_view, 28> kReals = {
      "",     "0",    "-1",   "1",   "0.5", "2",    "3",    "1e38", "-1e38", "1e30", "1+30", "nan",   "inf",  "0.01",
      "100",  "360",  "x",    "-0",  "1e-38", "4.5", "0.99", "1.0", "-2",   "2.5",  "65",   "1.5", "1.01", "-0.1"};
  static constexpr std::array<std::string_view, 16> kIntegers = {
      "", "0", "1", "-1", "2", "5", "999999", "2147483648", "-2147483648", "1e9", "x", "3.7", "99999", "-5", "8", "1e38"};
  std::vector<std::string> switches;
  const int count = 1 + static_cast<int>(rng.below(4));
  for (int i = 0; i < count; ++i) {
    // Now and then a letter torqae does not know, or a lone dash.
    const auto which = rng.below(40);
    const char letter = which < kLetters.size() ? kLetters[which] : which == 39 ? '\0' : "akoptuy"[which % 7];
    std::string value;
    if (letter == 'm') {
      const long long cycles = static_cast<long long>(rng.below(static_cast<std::uint64_t>(max_cycles) + 2)) - 1;
      value = rng.below(4) == 0 ? "" : std::to_string(cycles);
    } else if (letter == 'h' || letter == 'j' || letter == 'l' || letter == 'x') {
      value = kIntegers[rng.below(kIntegers.size())];
      // The reflection store is a request for memory: at most a million, or sizes it must refuse.
      if (letter == 'l' && (value == "2" || value == "5" || value == "8" || value == "3.7")) value = "1";
    } else {
      value = kReals[rng.below(kReals.size())];
    }
    switches.push_back(letter == '\0' ? std::string("-") : "-" + std::string(1, letter) + value);
  }
  return switches;
}

std::uint64_t Rng::next() {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string mutate(const std::string& text, Rng& rng, const InputShape& shape) {
  std::string out = text;
  const int count = 1 + static_cast<int>(rng.below(3));
  for (int m = 0; m < count; ++m) {
    switch (rng.below(20)) {
      case 10:
      case 11:
      case 12:
        limit_value_in_field(out, rng, shape.layout);
        break;
      case 13:
        stray_record(out, rng, shape.layout);
        break;
      case 14:
        swap_columns(out, rng, shape.layout);
        break;
      case 15:
        rescale_column(out, rng, shape.layout);
        break;
      case 16:
        cut_at_field(out, rng, shape.layout);
        break;
      case 17:
        other_line_ends(out, rng);
        break;
      case 18:
        duplicate_keyword(out, rng);
        break;
      case 19:
        if (shape.special) shape.special(out, rng);
        else limit_value_in_field(out, rng, shape.layout);
        break;
      case 0:
      case 1:
      case 2:
        replace_number(out, rng);
        break;
      case 3:
      case 4:
        flip_byte(out, rng);
        break;
      case 5:
        stray_index(out, rng);
        break;
      case 6:
        if (!out.empty()) out.resize(rng.below(out.size()));
        break;
      case 7:
        long_line(out, rng);
        break;
      case 8:
      case 9:
        edit_lines(out, rng);
        break;
    }
  }
  return out;
}

namespace {

// One part of an operator: its terms in x, y, z as written ("-x+y") and its translation n/d.
struct OperatorPart {
  std::string axes;
  long long numerator = 0, denominator = 1;
};
using OperatorParts = std::array<OperatorPart, 3>;

long long gcd_of(long long a, long long b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b != 0) a = std::exchange(b, a % b);
  return a == 0 ? 1 : a;
}

// An operator written with fractions (x-y,x,z+1/6; '-x, y, -z'), or nullopt.
std::optional<OperatorParts> operator_parts_of(std::string_view text) {
  std::string t;
  for (char c : text) {
    if (!is_blank(c)) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  OperatorParts parts;
  size_t row = 0, at = 0;
  while (true) {
    const size_t comma = std::min(t.find(',', at), t.size());
    if (row > 2 || comma == at) return std::nullopt;
    OperatorPart& part = parts[row];
    while (at < comma) {
      char sign = '+';
      if (t[at] == '+' || t[at] == '-') sign = t[at++];
      if (at >= comma) return std::nullopt;
      if (t[at] == 'x' || t[at] == 'y' || t[at] == 'z') {
        part.axes += (sign == '-' ? "-" : part.axes.empty() ? "" : "+") + std::string(1, t[at++]);
        continue;
      }
      long long n = 0, d = 1;
      if (!is_digit(t[at])) return std::nullopt;
      while (at < comma && is_digit(t[at])) n = n * 10 + (t[at++] - '0');
      if (at < comma && t[at] == '/') {
        ++at;
        d = 0;
        while (at < comma && is_digit(t[at])) d = d * 10 + (t[at++] - '0');
        if (d == 0) return std::nullopt;
      }
      if (sign == '-') n = -n;
      part.numerator = part.numerator * d + n * part.denominator;
      part.denominator *= d;
      const long long g = gcd_of(part.numerator, part.denominator);
      part.numerator /= g;
      part.denominator /= g;
    }
    if (part.axes.empty()) return std::nullopt;
    ++row;
    if (comma == t.size()) break;
    at = comma + 1;
  }
  if (row != 3) return std::nullopt;
  return parts;
}

// How a translation is written: as a fraction, or as a decimal of `places` places; after the
// terms ("z+1/6") or before them ("1/6+z").
struct TranslationForm {
  int places = 0;
  bool before = false;
  bool bare_point = false;  // a decimal below 1 without its 0 (.3333)
  // A half or whole cells as a decimal of one place or none (0.5, 1.5, 1., 2.0; with bare_point
  // .5 and .0); with zero_too a translation of 0 written so too (z+0.).
  bool one_place = false;
  bool zero_too = false;
  // The translation's terms as written, where they are given so: a sum (524288+2/3, -3+1/6) or a
  // decimal of another value (0.506, 1.); a leading "-" where it is below 0.
  std::string terms{};
};

// A translation n/d as a decimal of at least `places` places that lies within 0.004 of it
// (more places where fewer would not: 0.125 for an eighth, never 0.13).
std::string as_decimal(long long numerator, long long denominator, int places) {
  const double value = static_cast<double>(numerator) / static_cast<double>(denominator);
  for (int p = places; p <= 6; ++p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", p, value);
    if (std::fabs(std::strtod(text, nullptr) - value) < 0.004 || p == 6) return text;
  }
  return "";
}

std::string written_part(const OperatorPart& part, const TranslationForm& form) {
  if (!form.terms.empty()) {
    if (form.before) return form.terms + (part.axes[0] == '-' ? "" : "+") + part.axes;
    return part.axes + (form.terms[0] == '-' ? "" : "+") + form.terms;
  }
  const bool one_place = form.one_place && (part.denominator == 1 || part.denominator == 2);
  if (part.numerator == 0 && !(one_place && form.zero_too)) return part.axes;
  std::string number;
  const long long magnitude = part.numerator < 0 ? -part.numerator : part.numerator;
  if (one_place) {
    if (part.denominator == 1) number = magnitude == 0 && form.bare_point ? ".0" : std::to_string(magnitude) + (form.bare_point ? ".0" : ".");
    else number = (magnitude == 1 && form.bare_point ? "" : std::to_string(magnitude / 2)) + ".5";
  } else if (form.places > 0) {
    number = as_decimal(magnitude, part.denominator, form.places);
    if (form.bare_point && number.rfind("0.", 0) == 0) number.erase(0, 1);
  } else {
    number = std::to_string(magnitude) + (part.denominator == 1 ? "" : "/" + std::to_string(part.denominator));
  }
  const std::string sign = part.numerator < 0 ? "-" : "+";
  if (form.before) return (sign == "-" ? "-" : "") + number + (part.axes[0] == '-' ? "" : "+") + part.axes;
  return part.axes + sign + number;
}

// Operator lists of chiral groups that the mutated files' cells allow: a hexagonal cell (torqae's
// P61 example), and a monoclinic one with its twofold axis along b (torqaa's example).
const std::vector<std::vector<std::string_view>>& hexagonal_groups() {
  static const std::vector<std::vector<std::string_view>> groups = {
      {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3"},                                                   // P31
      {"x,y,z", "-y,x-y,z+2/3", "-x+y,-x,z+1/3"},                                                   // P32
      {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "y,x,-z", "x-y,-y,-z+2/3", "-x,-x+y,-z+1/3"},     // P3121
      {"x,y,z", "-y,x-y,z+2/3", "-x+y,-x,z+1/3", "-x,-y,z", "y,-x+y,z+2/3", "x-y,x,z+1/3"},       // P62
      {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z", "y,-x+y,z+1/3", "x-y,x,z+2/3"},       // P64
      {"x,y,z", "-y,x-y,z+2/3", "-x+y,-x,z+1/3", "-x,-y,z+1/2", "y,-x+y,z+1/6", "x-y,x,z+5/6"},   // P65
      {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z+1/2", "y,-x+y,z+1/2", "x-y,x,z+1/2"},           // P63
      {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x+2/3,y+1/3,z+1/3", "-y+2/3,x-y+1/3,z+1/3", "-x+y+2/3,-x+1/3,z+1/3",
       "x+1/3,y+2/3,z+2/3", "-y+1/3,x-y+2/3,z+2/3", "-x+y+1/3,-x+2/3,z+2/3"},                     // R3
      {"x,y,z", "-x,-y,z", "x+1/2,y,z+1/2", "-x+1/2,-y,z+1/2"},                                   // B112
      {"x,y,z", "-x,-y,z+1/2"},                                                                   // P1121
  };
  return groups;
}
const std::vector<std::vector<std::string_view>>& monoclinic_groups() {
  static const std::vector<std::vector<std::string_view>> groups = {
      {"x,y,z", "-x,y+1/2,-z"},                                                     // P21
      {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z"},                    // C2
      {"x,y,z", "-x,y,-z", "x,y+1/2,z+1/2", "-x,y+1/2,-z+1/2"},                    // A2
      {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z+1/2", "-x+1/2,y+1/2,-z+1/2"},            // I2
  };
  return groups;
}

bool is_identity(const OperatorParts& op) {
  return op[0].axes == "x" && op[1].axes == "y" && op[2].axes == "z";
}

// The operators of a group with its origin moved to p (in 24ths of the cell): each translation t
// becomes t + p - R p, brought into 0 to below 1. A valid group whose translations are 24ths,
// twelfths, eighths or quarters where they were none (-x+1/12,-y+1/12,z+1/2).
void with_origin_moved(std::vector<OperatorParts>& group, const std::array<long long, 3>& p) {
  for (OperatorParts& op : group) {
    for (size_t row = 0; row < 3; ++row) {
      OperatorPart& part = op[row];
      long long t = part.numerator * 24 / part.denominator + p[row];
      // R p: the part's terms, each a sign and an axis.
      for (size_t at = 0; at < part.axes.size(); ++at) {
        const char c = part.axes[at];
        if (c != 'x' && c != 'y' && c != 'z') continue;
        const bool minus = at > 0 && part.axes[at - 1] == '-';
        t -= (minus ? -1 : 1) * p[static_cast<size_t>(c - 'x')];
      }
      t = ((t % 24) + 24) % 24;
      const long long g = gcd_of(t, 24);
      part.numerator = t / g;
      part.denominator = 24 / g;
    }
  }
}

// An origin drawn for with_origin_moved: each coordinate 0, 1, 2, 3, 4, 6 or 8 24ths.
std::array<long long, 3> drawn_origin(Rng& rng) {
  static constexpr std::array<long long, 7> kShifts = {0, 1, 2, 3, 4, 6, 8};
  return {kShifts[rng.below(kShifts.size())], kShifts[rng.below(kShifts.size())], kShifts[rng.below(kShifts.size())]};
}

// The quoted operators of a symmetry loop of one column, each alone on its line: the line of
// each, and the operators read; nullopt for any other loop.
struct QuotedLoop {
  std::vector<size_t> lines;
  std::vector<OperatorParts> operators;
  char quote = '\'';
  bool blanks = false;  // written with blanks ('x, y, z')
};
std::optional<QuotedLoop> quoted_loop(const std::vector<std::string>& lines) {
  const auto loop = symmetry_loop(lines);
  if (!loop || loop->operators.empty() || loop->key == 0 || words_of(lines[loop->key - 1]) != std::vector<std::string>{"loop_"}) {
    return std::nullopt;
  }
  QuotedLoop q;
  for (size_t i : loop->operators) {
    const std::string& line = lines[i];
    const auto quoted = quoted_operator(line);
    if (!quoted || !operator_alone(line)) return std::nullopt;
    const std::string_view op = std::string_view(line).substr(quoted->first + 1, quoted->second - quoted->first - 1);
    const auto parts = operator_parts_of(op);
    if (!parts) return std::nullopt;
    q.lines.push_back(i);
    q.operators.push_back(*parts);
    q.quote = line[quoted->first];
    q.blanks = q.blanks || op.find(' ') != std::string_view::npos;
  }
  return q;
}

// An operator of a list and the form each of its translations is written in.
struct Listed {
  OperatorParts op;
  std::array<TranslationForm, 3> forms{};
};

}  // namespace

void operator_list_forms(std::string& text, Rng& rng) {
  std::vector<std::string> lines = text_lines(text);
  std::optional<QuotedLoop> loop = quoted_loop(lines);
  if (!loop) return;
  std::vector<Listed> list;
  // Now and then the operators of another group first (one of the same crystal family).
  bool monoclinic = false;
  for (const OperatorParts& op : loop->operators) monoclinic = monoclinic || (op[0].axes == "-x" && op[1].axes == "y" && op[2].axes == "-z");
  if (rng.below(3) == 0) {
    const auto& groups = monoclinic ? monoclinic_groups() : hexagonal_groups();
    loop->operators.clear();
    for (std::string_view op : groups[rng.below(groups.size())]) loop->operators.push_back(*operator_parts_of(op));
  }
  // Now and then (one in three) the group's origin moved, so that its translations hold 24ths,
  // twelfths, eighths and quarters; drawn apart from the forms.
  Rng origin(rng.state ^ 0x6F726967696EULL);
  if (origin.below(3) == 0) with_origin_moved(loop->operators, drawn_origin(origin));
  for (const OperatorParts& op : loop->operators) list.push_back({op, {}});
  const int decimal_places = 2 + static_cast<int>(rng.below(5));
  // One to three of: whole cells added to translations, decimals for fractions, an operator
  // listed twice, the identity moved; each at least once over the draws.
  const std::uint64_t forms = 1 + rng.below(15);
  const auto shift = [&](Listed& l) {
    const size_t row = rng.below(3);
    static constexpr std::array<long long, 4> kCells = {1, -1, 1, 2};
    const long long cells = kCells[rng.below(kCells.size())] * (rng.below(3) == 0 ? -1 : 1);
    l.op[row].numerator += cells * l.op[row].denominator;
  };
  if (forms & 1) {
    // Whole cells: the identity (x+1,y,z-1), a centring copy or a screw axis (z-1/3 for z+2/3).
    const std::uint64_t count = 1 + rng.below(3);
    for (std::uint64_t n = 0; n < count; ++n) {
      Listed& l = list[rng.below(list.size())];
      if (rng.below(2) == 0) {
        // A translation already there taken down by one cell, where there is one.
        for (OperatorPart& part : l.op) {
          if (part.numerator > 0 && part.numerator < part.denominator) {
            part.numerator -= part.denominator;
            break;
          }
        }
      } else {
        shift(l);
      }
    }
  }
  if (forms & 2) {
    // Decimals of two to six places for fractions: in one operator, or in all.
    const bool all = rng.below(2) == 0;
    const size_t one = rng.below(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (!all && i != one) continue;
      for (TranslationForm& form : list[i].forms) form.places = rng.below(4) == 0 ? 2 + static_cast<int>(rng.below(5)) : decimal_places;
    }
  }
  if (forms & 4) {
    // An operator listed twice, after itself: the identity, another, or with whole cells added.
    const std::uint64_t kind = rng.below(3);
    const size_t i = kind == 0 ? 0 : rng.below(list.size());
    Listed copy = list[i];
    if (kind == 2) shift(copy);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1 + rng.below(list.size() - i)), copy);
  }
  if ((forms & 8) || forms == 0) {
    // The identity moved to another place.
    const auto identity = std::find_if(list.begin(), list.end(), [](const Listed& l) { return is_identity(l.op); });
    if (identity != list.end() && list.size() > 1) {
      const Listed moved = *identity;
      list.erase(identity);
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(1 + rng.below(list.size())), moved);
    }
  }
  // Now and then a translation before its terms (1/2+x), and (drawn apart) a decimal without
  // its 0 (.3333).
  const bool bare_points = origin.below(6) == 0;
  for (Listed& l : list) {
    for (TranslationForm& form : l.forms) {
      form.before = rng.below(8) == 0;
      form.bare_point = bare_points;
    }
  }
  // Now and then (drawn apart) halves and whole cells as decimals of one place or none (z+.5,
  // z+1.5, x+1., -x+0.,y+1.,-z), in one operator or all.
  Rng places(rng.state ^ 0x706C61636573ULL);
  if (places.below(3) == 0) {
    const bool all = places.below(2) == 0, bare = places.below(3) == 0;
    const size_t one = places.below(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (!all && i != one) continue;
      for (TranslationForm& form : list[i].forms) {
        form.one_place = true;
        form.bare_point = bare;
        form.zero_too = places.below(3) == 0;
      }
    }
  }
  std::vector<std::string> written;
  const std::uint64_t blanks = loop->blanks ? 1 : rng.below(4) == 0 ? 1 + rng.below(2) : 0;
  for (const Listed& l : list) {
    std::string op;
    for (size_t row = 0; row < 3; ++row) op += (row == 0 ? "" : ",") + written_part(l.op[row], l.forms[row]);
    const std::string with_blanks = blanks == 0 ? op : blanks == 1 ? operator_with_blanks(op, 0) : operator_with_blanks(op, 1);
    written.push_back(std::string(1, loop->quote) + with_blanks + loop->quote);
  }
  const size_t first = loop->lines.front();
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(loop->lines.back() + 1));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), written.begin(), written.end());
  text = joined_lines(lines, text.empty() || text.back() == '\n');
}

void symmetry_loop_line_refusals(std::string& text, Rng& rng) {
  std::vector<std::string> lines = text_lines(text);
  const std::optional<QuotedLoop> loop = quoted_loop(lines);
  if (!loop) return;
  const size_t key = symmetry_loop(lines)->key;
  const std::vector<size_t>& at = loop->lines;
  const std::uint64_t kind = rng.below(3);
  if (kind == 0) {
    // A line of values without an operator in the loop of one column, between two operators or
    // after the last.
    static constexpr std::array<std::string_view, 8> kValues = {"7", "  12", "'7'", "7 8", "2a", "'op 7'", "\"3\"", ";7\n;"};
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at[1 + rng.below(at.size() - 1)] + rng.below(2)),
                 std::string(kValues[rng.below(kValues.size())]));
  } else if (kind == 1) {
    // An id column: ids before the operators (the key before the loop's) or after them (the key
    // after), and one id that names an axis alone on its line, or as a text field.
    static constexpr std::array<std::string_view, 6> kAxisIds = {"x3", "y2", "'z1'", "2x", "\"xy\"", "  y"};
    static constexpr std::array<std::string_view, 3> kAxisFields = {";mirror y\n;", ";\nthe twofold axis along y\n;", ";x3\n;"};
    const bool before = rng.below(2) == 0;
    const size_t odd = rng.below(at.size());
    for (size_t n = at.size(); n-- > 0;) {
      std::string& line = lines[at[n]];
      const std::string id = std::to_string(n + 1);
      if (n != odd) {
        line = before ? id + " " + line : line + " " + id;
        continue;
      }
      const std::string axis_id =
          std::string(rng.below(3) == 0 ? kAxisFields[rng.below(kAxisFields.size())] : kAxisIds[rng.below(kAxisIds.size())]);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before ? at[n] : at[n] + 1), axis_id);
    }
    const bool current = plain_name(words_of(lines[key]).front()) == kCurrentSymmetryKey;
    const std::string id_key = current ? std::string(kCurrentIdKey) : std::string(kOlderIdKey);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before ? key : key + 1), id_key);
  } else {
    // A singular operator, or one of two rows, in place of an operator or beside them.
    static constexpr std::array<std::string_view, 8> kOperators = {"'x, x, z'", "'x,y'", "'x, y'", "'-y,x'",
                                                                   "'x,x,z'", "\"z, x, x\"", "'x, -x, z+1/2'", "3 'x, y'"};
    const size_t i = 1 + rng.below(at.size() - 1);
    const std::string op(kOperators[rng.below(kOperators.size())]);
    if (rng.below(2) == 0) lines[at[i]] = op;
    else lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at[i] + rng.below(2)), op);
  }
  text = joined_lines(lines, text.empty() || text.back() == '\n');
}

void global_block_before_data(std::string& text, Rng& rng) {
  static constexpr std::array<std::string_view, 4> kItems = {
      "_cell_length_a 20.000\n_cell_angle_gamma 90\n", "_torqa_refln_list_code 6\n",
      "_symmetry_space_group_name_H-M 'P 1'\n", "_audit_creation_method 'written by hand'\n"};
  static constexpr std::array<std::string_view, 4> kSymmetryLoops = {
      "loop_\n_symmetry_equiv_pos_as_xyz\n'x+1/2,y,z'\n", "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'x,x,z'\n",
      "loop_\n_space_group_symop_operation_xyz\n'x,y,z'\n'-x,-y,z+1/3'\n", "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n7\n"};
  static constexpr std::array<std::string_view, 2> kReflectionLoops = {
      "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n1 2 3\n0 0 4\n",
      "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
      "_refln_F_calc\n_refln_phase_calc\n_refln_F_squared_calc\n 1 2 3 100.0 2.0 10.0 45.0 100.0\n"};
  std::string block = rng.below(4) == 0 ? "GLOBAL_\n" : "global_\n";
  if (rng.below(4) == 0) block = "# written before the data\n" + block;
  const std::uint64_t parts = 1 + rng.below(7);
  if (parts & 1) block += kItems[rng.below(kItems.size())];
  if (parts & 2) block += kSymmetryLoops[rng.below(kSymmetryLoops.size())];
  if (parts & 4) block += kReflectionLoops[rng.below(kReflectionLoops.size())];
  text = block + text;
}

namespace {

// The SYMM lines of the file (at `symm`) replaced by those of another primitive hexagonal group.
void other_symm_group(std::vector<std::string>& lines, std::vector<size_t>& symm, Rng& rng) {
  static constexpr std::array<std::array<std::string_view, 5>, 4> kGroups = {{
      {"SYMM -Y, X-Y, 1/3+Z", "SYMM -X+Y, -X, 2/3+Z", "", "", ""},                                            // P31
      {"SYMM -Y, X-Y, 2/3+Z", "SYMM -X+Y, -X, 1/3+Z", "SYMM -X, -Y, 1/2+Z", "SYMM Y, -X+Y, 1/6+Z",
       "SYMM X-Y, X, 5/6+Z"},                                                                                  // P65
      {"SYMM -Y, X-Y, 2/3+Z", "SYMM -X+Y, -X, 1/3+Z", "SYMM -X, -Y, Z", "SYMM Y, -X+Y, 2/3+Z", "SYMM X-Y, X, 1/3+Z"},  // P62
      {"SYMM -Y, X-Y, Z", "SYMM -X+Y, -X, Z", "SYMM -X, -Y, 1/2+Z", "SYMM Y, -X+Y, 1/2+Z", "SYMM X-Y, X, 1/2+Z"},     // P63
  }};
  const auto& group = kGroups[rng.below(kGroups.size())];
  const size_t first = symm.front();
  for (size_t n = symm.size(); n-- > 0;) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(symm[n]));
  symm.clear();
  for (std::string_view line : group) {
    if (line.empty()) continue;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first + symm.size()), std::string(line));
    symm.push_back(first + symm.size());
  }
}

}  // namespace

void symm_decimals(std::string& text, Rng& rng) {
  std::vector<std::string> lines = text_lines(text);
  std::vector<size_t> symm;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (is_keyword_line(lines[i], "SYMM")) symm.push_back(i);
  }
  if (symm.empty()) return;
  // Now and then the SYMM lines of another primitive hexagonal group first.
  if (rng.below(3) == 0) other_symm_group(lines, symm, rng);
  // Now and then (one in three) the group's origin moved, so that its translations hold 24ths,
  // twelfths, eighths and quarters; drawn apart from the rest.
  Rng origin(rng.state ^ 0x6F726967696EULL);
  if (origin.below(3) == 0) {
    std::vector<OperatorParts> group;
    for (size_t n : symm) {
      const std::string& line = lines[n];
      const auto parts = operator_parts_of(std::string_view(line).substr(line.find_first_not_of(" \t", 4)));
      if (!parts) return;
      group.push_back(*parts);
    }
    with_origin_moved(group, drawn_origin(origin));
    for (size_t n = 0; n < symm.size(); ++n) {
      std::string op;
      for (const OperatorPart& part : group[n]) {
        std::string written = written_part(part, {0, origin.below(4) != 0});
        for (char& c : written) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        op += (op.empty() ? "" : ", ") + written;
      }
      lines[symm[n]] = "SYMM " + op;
    }
  }
  // Every fraction of one, some or all SYMM lines as a decimal of two to six places.
  std::vector<size_t> with_fractions;
  for (size_t n = 0; n < symm.size(); ++n) {
    if (lines[symm[n]].find('/') != std::string::npos) with_fractions.push_back(n);
  }
  if (with_fractions.empty()) return;
  const std::uint64_t which = rng.below(3);
  const size_t one = with_fractions[rng.below(with_fractions.size())];
  const int places = 2 + static_cast<int>(rng.below(5));
  const bool bare_points = origin.below(6) == 0;
  for (size_t n = 0; n < symm.size(); ++n) {
    if (n != one && (which == 0 || (which == 1 && rng.below(2) == 0))) continue;
    std::string& line = lines[symm[n]];
    for (size_t slash = line.find('/'); slash != std::string::npos; slash = line.find('/', slash + 1)) {
      size_t begin = slash, end = slash + 1;
      while (begin > 0 && is_digit(line[begin - 1])) --begin;
      while (end < line.size() && is_digit(line[end])) ++end;
      if (begin == slash || end == slash + 1) continue;
      const long long numerator = std::stoll(line.substr(begin, slash - begin));
      const long long denominator = std::stoll(line.substr(slash + 1, end - slash - 1));
      if (denominator == 0 || numerator >= denominator) continue;
      std::string decimal = as_decimal(numerator, denominator, rng.below(4) == 0 ? 2 + static_cast<int>(rng.below(5)) : places);
      if (bare_points) decimal.erase(0, 1);
      line.replace(begin, end - begin, decimal);
      slash = begin + decimal.size() - 1;
    }
  }
  text = joined_lines(lines, text.empty() || text.back() == '\n');
}

namespace {

// A SYMM line of an operator, each part's translation written in its form: "SYMM -Y, X-Y, 1/3+Z".
std::string symm_line(const OperatorParts& op, const std::array<TranslationForm, 3>& forms) {
  std::string line = "SYMM";
  for (size_t row = 0; row < 3; ++row) {
    std::string written = written_part(op[row], forms[row]);
    for (char& c : written) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    line += (row == 0 ? " " : ", ") + written;
  }
  return line;
}

// One to three whole cells, either way.
long long whole_cells(Rng& rng) { return static_cast<long long>(1 + rng.below(3)) * (rng.below(2) == 0 ? -1 : 1); }

// The SYMM lines of `lines` (their places in `symm`) as operators, one time in three those of
// another group put in their place; now and then, where `origin_moves` (torqae's lines alone:
// torqad reads halves, thirds, quarters and sixths), the origin moved by 24ths; translations
// before their terms, as the programs write them, three times in four. False where there is no
// SYMM line or one holds no operator.
bool listed_symm_lines(std::vector<std::string>& lines, std::vector<size_t>& symm, std::vector<Listed>& list, Rng& rng,
                       bool origin_moves) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (is_keyword_line(lines[i], "SYMM")) symm.push_back(i);
  }
  if (symm.empty()) return false;
  if (rng.below(3) == 0) other_symm_group(lines, symm, rng);
  for (size_t n : symm) {
    const std::string& line = lines[n];
    const auto parts = operator_parts_of(std::string_view(line).substr(line.find_first_not_of(" \t", 4)));
    if (!parts) return false;
    list.push_back({*parts, {}});
  }
  Rng origin(rng.state ^ 0x6F726967696EULL);
  if (origin_moves && origin.below(3) == 0) {
    std::vector<OperatorParts> group;
    for (const Listed& l : list) group.push_back(l.op);
    with_origin_moved(group, drawn_origin(origin));
    for (size_t n = 0; n < list.size(); ++n) list[n].op = group[n];
  }
  for (Listed& l : list) {
    for (TranslationForm& form : l.forms) form.before = rng.below(4) != 0;
  }
  return true;
}

// `text` (as `lines`) with its SYMM lines (at `symm`) replaced, from the first of them on, by the
// lines of `list`.
std::string with_symm_lines(const std::string& text, std::vector<std::string>& lines, const std::vector<size_t>& symm,
                            const std::vector<Listed>& list) {
  const size_t first = symm.front();
  for (size_t n = symm.size(); n-- > 0;) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(symm[n]));
  for (size_t n = 0; n < list.size(); ++n) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first + n), symm_line(list[n].op, list[n].forms));
  }
  return joined_lines(lines, text.empty() || text.back() == '\n');
}

}  // namespace

void symm_line_forms(std::string& text, Rng& rng, bool decimals) {
  std::vector<std::string> lines = text_lines(text);
  std::vector<size_t> symm;
  std::vector<Listed> list;
  if (!listed_symm_lines(lines, symm, list, rng, decimals)) return;
  const auto with_cells = [&](Listed& l) {
    OperatorPart& part = l.op[rng.below(3)];
    part.numerator += whole_cells(rng) * part.denominator;
  };
  // One to three of: the identity written out, an operator given twice, whole cells on a
  // translation, and (where decimals are read as 24ths) decimals below 0 or beyond 1.
  const std::uint64_t forms = 1 + rng.below(decimals ? 15 : 7);
  if (forms & 1) {
    // The identity, anywhere among the lines; now and then with whole cells (1+X, Y, Z-1).
    Listed identity{*operator_parts_of("x,y,z"), {}};
    for (TranslationForm& form : identity.forms) form.before = rng.below(2) == 0;
    if (rng.below(2) == 0) {
      with_cells(identity);
      if (rng.below(2) == 0) with_cells(identity);
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng.below(list.size() + 1)), identity);
  }
  if (forms & 2) {
    // An operator given again after it: as it was, with whole cells on a part, a translation
    // taken down a cell (-1/2+Z after 1/2+Z), or its fractions as decimals (0.5+Z after 1/2+Z).
    const size_t i = rng.below(list.size());
    Listed copy = list[i];
    const std::uint64_t kind = rng.below(decimals ? 4 : 3);
    if (kind == 1) with_cells(copy);
    if (kind == 2) {
      bool taken_down = false;
      for (OperatorPart& part : copy.op) {
        if (!taken_down && part.numerator > 0 && part.numerator < part.denominator) {
          part.numerator -= part.denominator;
          taken_down = true;
        }
      }
      if (!taken_down) with_cells(copy);
    }
    if (kind == 3) {
      for (TranslationForm& form : copy.forms) form.places = 2 + static_cast<int>(rng.below(5));
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1 + rng.below(list.size() - i)), copy);
  }
  if (forms & 4) {
    // Whole cells on a translation of one or two lines (4/3+Z, -2/3+Z, 1+X, Y-2).
    const std::uint64_t count = 1 + rng.below(2);
    for (std::uint64_t n = 0; n < count; ++n) with_cells(list[rng.below(list.size())]);
  }
  if (forms & 8) {
    // A translation as a decimal below 0 or beyond 1 (-0.1667+Z for 5/6+Z, 1.3333+Z for 1/3+Z),
    // in one line or all.
    const bool all = rng.below(2) == 0;
    const size_t one = rng.below(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (!all && i != one) continue;
      for (size_t row = 0; row < 3; ++row) {
        OperatorPart& part = list[i].op[row];
        if (part.numerator == 0) continue;
        part.numerator += (rng.below(2) == 0 ? -1 : 1) * part.denominator;
        list[i].forms[row].places = 2 + static_cast<int>(rng.below(5));
      }
    }
  }
  text = with_symm_lines(text, lines, symm, list);
}

namespace {

// A part with a translation (not 0) of an operator other than the identity: one drawn, or none.
std::optional<std::pair<size_t, size_t>> part_with_translation(const std::vector<OperatorParts>& ops, Rng& rng) {
  std::vector<std::pair<size_t, size_t>> found;
  for (size_t i = 0; i < ops.size(); ++i) {
    for (size_t row = 0; row < 3; ++row) {
      if (ops[i][row].numerator != 0 && !is_identity(ops[i])) found.emplace_back(i, row);
    }
  }
  if (found.empty()) return std::nullopt;
  return found[rng.below(found.size())];
}

// A translation t as a decimal a little off it, 0 to below 1: t + 0.01, t - 0.01, t + 0.03 to two
// places, t + 0.006 or t - 0.006 to three, or (with `next_24th`) t + 1/24 to two places or more.
std::string decimal_off(double t, Rng& rng, bool next_24th) {
  static constexpr std::array<std::pair<double, int>, 5> kOffsets = {{{0.01, 2}, {-0.01, 2}, {0.03, 2}, {0.006, 3}, {-0.006, 3}}};
  if (next_24th) {
    const long long n = std::llround(t * 24) + 1;
    return as_decimal(n % 24, 24, 2);
  }
  const auto [offset, places] = kOffsets[rng.below(kOffsets.size())];
  double value = t + offset;
  value -= std::floor(value);
  char decimal[32];
  std::snprintf(decimal, sizeof decimal, "%.*f", places, value);
  return decimal;
}

// The translation n/d (0 to below 1) as a sum of terms torqad reads, fractions of one digit
// below: whole cells up to a million and the fraction (524288+2/3, -3+1/6, 1000000 for 0), or two
// fractions (1/3+1/2 for 5/6, 1/2-1/6 for 1/3).
std::string search_sum(long long numerator, long long denominator, Rng& rng) {
  const auto term = [](long long n, long long d, bool first) {
    const long long g = gcd_of(n, d);
    n /= g;
    d /= g;
    return std::string(n < 0 ? "-" : first ? "" : "+") + std::to_string(n < 0 ? -n : n) + (d == 1 ? "" : "/" + std::to_string(d));
  };
  if (numerator != 0 && rng.below(3) == 0) {
    static constexpr std::array<std::pair<long long, long long>, 7> kFractions = {
        {{1, 2}, {1, 3}, {2, 3}, {1, 6}, {5, 6}, {1, 4}, {3, 4}}};
    for (int attempt = 0; attempt < 8; ++attempt) {
      const auto [an, ad] = kFractions[rng.below(kFractions.size())];
      const long long rest_n = numerator * ad - an * denominator, rest_d = denominator * ad;
      const long long g = gcd_of(rest_n, rest_d);
      if (rest_n != 0 && rest_d / g <= 6) return term(an, ad, true) + term(rest_n, rest_d, false);
    }
  }
  static constexpr std::array<long long, 9> kCells = {1, 2, 3, 256, 4096, 131072, 524288, 999999, 1000000};
  const long long cells = kCells[rng.below(kCells.size())] * (rng.below(3) == 0 ? -1 : 1);
  return term(cells, 1, true) + (numerator == 0 ? "" : term(numerator, denominator, false));
}

}  // namespace

void symm_places_and_groups(std::string& text, Rng& rng, bool phasing) {
  std::vector<std::string> lines = text_lines(text);
  std::vector<size_t> symm;
  std::vector<Listed> list;
  if (!listed_symm_lines(lines, symm, list, rng, phasing)) return;
  std::vector<OperatorParts> ops;
  for (const Listed& l : list) ops.push_back(l.op);
  const std::uint64_t kind = rng.below(phasing ? 5 : 2);
  if (kind == 0) {
    // Halves and whole cells as decimals of one place or none (.5+Z, 1.5+Z, 1.+X), in one line or
    // all, now and then after whole cells; the identity so (SYMM X, Y, 0.+Z), or a line again so
    // (.5+Z after 1/2+Z).
    const bool bare = rng.below(3) == 0;
    const auto one_place = [&](Listed& l) {
      for (TranslationForm& form : l.forms) {
        form.one_place = true;
        form.bare_point = bare;
        form.zero_too = rng.below(3) == 0;
      }
    };
    if (rng.below(3) == 0) {
      OperatorPart& part = list[rng.below(list.size())].op[rng.below(3)];
      if (part.denominator <= 2) part.numerator += whole_cells(rng) * part.denominator;
    }
    const bool all = rng.below(2) == 0;
    const size_t one = rng.below(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (all || i == one) one_place(list[i]);
    }
    std::uint64_t more = rng.below(4);
    // Where no half, whole cell or 0 so written stands, the identity does.
    bool written = false;
    for (const Listed& l : list) {
      for (size_t row = 0; row < 3; ++row) {
        const OperatorPart& part = l.op[row];
        written = written || (l.forms[row].one_place && part.denominator <= 2 && (part.numerator != 0 || l.forms[row].zero_too));
      }
    }
    if (!written) more |= 1;
    if (more & 1) {
      Listed identity{*operator_parts_of("x,y,z"), {}};
      one_place(identity);
      identity.forms[rng.below(3)].zero_too = true;
      if (rng.below(2) == 0) identity.op[rng.below(3)].numerator += whole_cells(rng);
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng.below(list.size() + 1)), identity);
    }
    if (more & 2) {
      const size_t i = rng.below(list.size());
      Listed copy = list[i];
      one_place(copy);
      if (rng.below(2) == 0) {
        OperatorPart& part = copy.op[rng.below(3)];
        part.numerator += whole_cells(rng) * part.denominator;
      }
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1 + rng.below(list.size() - i)), copy);
    }
  } else if (kind == 1 && !phasing) {
    // torqad: translations as sums of terms with whole cells up to a million, in one line or all.
    const bool all = rng.below(2) == 0;
    const size_t one = rng.below(list.size()), one_row = rng.below(3);
    for (size_t i = 0; i < list.size(); ++i) {
      if (!all && i != one) continue;
      for (size_t row = 0; row < 3; ++row) {
        const OperatorPart& part = list[i].op[row];
        if (part.numerator != 0 || (i == one && row == one_row) || rng.below(4) == 0) {
          list[i].forms[row].terms = search_sum(part.numerator, part.denominator, rng);
        }
      }
    }
  } else if (kind == 1) {
    // A translation as a decimal of one place or none of another value: 1. for 1/2 (the screw
    // lost), .5 for 0, 0.3 for 1/3; no group.
    const std::optional<std::pair<size_t, size_t>> at = part_with_translation(ops, rng);
    if (!at) return;
    const OperatorPart& part = list[at->first].op[at->second];
    const double t = static_cast<double>(part.numerator) / static_cast<double>(part.denominator);
    std::string decimal;
    if (part.denominator == 2) {
      static constexpr std::array<const char*, 4> kWhole = {"1.", "0.", "2.", "1.0"};
      decimal = kWhole[rng.below(kWhole.size())];
    } else {
      char written[16];
      std::snprintf(written, sizeof written, "%.1f", t);
      decimal = written;
      if (rng.below(3) == 0) decimal.erase(0, 1);
    }
    list[at->first].forms[at->second].terms = decimal;
  } else if (kind == 2) {
    // A line again with a translation a little off its own: 1/24 up (.54 beside .5), or off any
    // 24th (0.51 beside 1/2, 0.53 beside 0.5): a second operator, and no group.
    const std::optional<std::pair<size_t, size_t>> at = part_with_translation(ops, rng);
    if (!at) return;
    Listed copy = list[at->first];
    const OperatorPart& part = copy.op[at->second];
    copy.forms[at->second].terms =
        decimal_off(static_cast<double>(part.numerator) / static_cast<double>(part.denominator), rng, rng.below(3) == 0);
    if (part.denominator == 2 && rng.below(2) == 0) {
      list[at->first].forms[at->second].one_place = true;
      list[at->first].forms[at->second].bare_point = rng.below(2) == 0;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at->first + 1 + rng.below(list.size() - at->first)), copy);
  } else if (kind == 3) {
    // A translation off its 24th in its line (0.506+Z, 0.49+Z for 1/2+Z), or mistyped by 1/24
    // (13/24+Z): no group.
    const std::optional<std::pair<size_t, size_t>> at = part_with_translation(ops, rng);
    if (!at) return;
    OperatorPart& part = list[at->first].op[at->second];
    if (rng.below(3) == 0) {
      const long long twenty_fourths = (part.numerator * 24 / part.denominator + (rng.below(2) == 0 ? 1 : 23)) % 24;
      const long long g = gcd_of(twenty_fourths, 24);
      part.numerator = twenty_fourths / g;
      part.denominator = 24 / g;
    } else {
      list[at->first].forms[at->second].terms =
          decimal_off(static_cast<double>(part.numerator) / static_cast<double>(part.denominator), rng, false);
    }
  } else {
    // A list short of operators: the lines of a subgroup (the threefold axis's, or the twofold
    // axis's), which is read; or all lines but one, which is no group.
    const auto threefold = [](const OperatorParts& op) {
      return (op[0].axes == "-y" && op[1].axes == "x-y") || (op[0].axes == "-x+y" && op[1].axes == "-x");
    };
    const auto twofold = [](const OperatorParts& op) { return op[0].axes == "-x" && op[1].axes == "-y"; };
    std::vector<Listed> kept;
    if (rng.below(2) == 0) {
      const bool three = rng.below(2) == 0;
      for (const Listed& l : list) {
        if (three ? threefold(l.op) : twofold(l.op)) kept.push_back(l);
      }
    }
    if (kept.empty() || kept.size() == list.size()) {
      kept = list;
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(rng.below(kept.size())));
    }
    if (kept.empty()) return;
    list = kept;
  }
  text = with_symm_lines(text, lines, symm, list);
}

namespace {

// A translation n/d written as a sum of terms: two fractions (1/3+1/2 for 5/6, 1/2-1/6 for 1/3),
// or whole cells and a fraction (256+1/6, -3+1/6), the cells up to a million, now and then as one
// decimal (131072.1667).
std::string translation_as_sum(long long numerator, long long denominator, Rng& rng) {
  static constexpr std::array<std::pair<long long, long long>, 9> kFractions = {
      {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {3, 4}, {1, 6}, {5, 6}, {1, 8}, {1, 12}}};
  const auto term = [](long long n, long long d) {
    const long long g = gcd_of(n, d);
    n /= g;
    d /= g;
    return std::string(n < 0 ? "-" : "+") + std::to_string(n < 0 ? -n : n) + (d == 1 ? "" : "/" + std::to_string(d));
  };
  if (rng.below(2) == 0) {
    const auto [an, ad] = kFractions[rng.below(kFractions.size())];
    // n/d - an/ad, over d * ad.
    return term(an, ad) + term(numerator * ad - an * denominator, denominator * ad);
  }
  static constexpr std::array<long long, 8> kCells = {1, 2, 3, 256, 4096, 131072, 999999, 1000000};
  const long long cells = kCells[rng.below(kCells.size())] * (rng.below(3) == 0 ? -1 : 1);
  if (rng.below(3) == 0) {
    const std::string decimal = as_decimal(cells * denominator + numerator < 0 ? -(cells * denominator + numerator)
                                                                               : cells * denominator + numerator,
                                           denominator, 4);
    return (cells * denominator + numerator < 0 ? "-" : "+") + decimal;
  }
  return term(cells, 1) + (numerator == 0 ? "" : term(numerator, denominator));
}

}  // namespace

void operator_translation_forms(std::string& text, Rng& rng) {
  std::vector<std::string> lines = text_lines(text);
  std::optional<QuotedLoop> loop = quoted_loop(lines);
  if (!loop) return;
  bool monoclinic = false;
  for (const OperatorParts& op : loop->operators) monoclinic = monoclinic || (op[0].axes == "-x" && op[1].axes == "y" && op[2].axes == "-z");
  std::uint64_t kind = rng.below(5);
  if (kind == 3 && monoclinic) kind = 0;  // the cubic group in the cubic cell of torqae's file alone
  if (kind == 4) {
    // global_ ending the first data block: before the reflection loop (no reflection loop in the
    // block, refused at the global_ line), or after it (passed over), now and then with items.
    size_t reflections = lines.size();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (words_of(lines[i]) == std::vector<std::string>{"loop_"} && lines[i + 1].rfind("_refln_", 0) == 0) reflections = i;
    }
    if (reflections == lines.size()) return;
    std::vector<std::string> block = {rng.below(4) == 0 ? "GLOBAL_" : "global_"};
    if (rng.below(2) == 0) block.push_back("_audit_creation_method 'written by hand'");
    const size_t at = rng.below(3) == 0 ? lines.size() : reflections;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    text = joined_lines(lines, true);
    return;
  }
  std::vector<std::string> written;
  if (kind == 3) {
    // F 4 3 2 listed twice, the second time with whole cells on a part of each, and x,y,z a
    // third time: 193 rows, 96 operators. The cell made cubic.
    static constexpr std::array<std::array<std::string_view, 3>, 4> kCentrings = {
        {{"", "", ""}, {"", "+1/2", "+1/2"}, {"+1/2", "", "+1/2"}, {"+1/2", "+1/2", ""}}};
    std::vector<std::array<std::string, 3>> group;
    for (const auto& centring : kCentrings) {
      for (const auto& rows : torqa_test::cubic_rotations()) group.push_back({rows[0] + std::string(centring[0]), rows[1] + std::string(centring[1]), rows[2] + std::string(centring[2])});
    }
    for (int copy = 0; copy < 2; ++copy) {
      for (auto op : group) {
        if (copy == 1) op[rng.below(3)] += rng.below(2) == 0 ? "+1" : "-1";
        written.push_back(op[0] + "," + op[1] + "," + op[2]);
      }
    }
    written.insert(written.begin() + static_cast<std::ptrdiff_t>(1 + rng.below(written.size())), "x,y,z");
    for (std::string& line : lines) {
      const std::vector<std::string> words = words_of(line);
      if (words.size() != 2) continue;
      if (words[0] == "_cell_length_b" || words[0] == "_cell_length_c") line = words[0] + " 63.4";
      if (words[0] == "_cell_angle_gamma") line = words[0] + " 90";
    }
  } else {
    // The group, now and then another the cell allows, now and then its origin moved by 24ths.
    if (rng.below(3) == 0) {
      const auto& groups = monoclinic ? monoclinic_groups() : hexagonal_groups();
      loop->operators.clear();
      for (std::string_view op : groups[rng.below(groups.size())]) loop->operators.push_back(*operator_parts_of(op));
    }
    Rng origin(rng.state ^ 0x6F726967696EULL);
    if (kind != 2 && origin.below(3) == 0) with_origin_moved(loop->operators, drawn_origin(origin));
    std::vector<OperatorParts>& ops = loop->operators;
    if (kind == 0) {
      // Translations as sums of terms, in one operator or all: after the terms (z+1/3+1/2),
      // around them (1/3+z+1/2) or before them (1/3+1/2+z); a part without one now and then.
      const bool all = rng.below(2) == 0;
      const size_t one = rng.below(ops.size()), one_row = rng.below(3);
      for (size_t i = 0; i < ops.size(); ++i) {
        std::string op;
        for (size_t row = 0; row < 3; ++row) {
          const OperatorPart& part = ops[i][row];
          std::string terms = part.axes;
          if ((all || i == one) && (part.numerator != 0 || rng.below(4) == 0 || (i == one && row == one_row))) {
            const std::string sum = translation_as_sum(part.numerator, part.denominator, rng);
            const size_t second = sum.find_first_of("+-", 1);
            const std::uint64_t place = rng.below(4);
            const std::string axes = terms[0] == '-' ? terms : "+" + terms;
            if (place == 0 && second != std::string::npos) terms = sum.substr(0, second) + axes + sum.substr(second);
            else if (place == 1) terms = sum + axes;
            else terms += sum;
            if (terms[0] == '+') terms.erase(0, 1);
          } else if (part.numerator != 0) {
            terms = written_part(part, {});
          }
          op += (row == 0 ? "" : ",") + terms;
        }
        written.push_back(op);
      }
    } else if (kind == 1) {
      // A translation a little off its 24th, written to two to four places, that makes no group
      // (-x,y+0.506,-z, y+0.51, z+0.339): in an operator, or in a copy beside it.
      static constexpr std::array<std::pair<double, int>, 6> kOffsets = {
          {{0.006, 3}, {-0.006, 3}, {0.01, 2}, {-0.01, 2}, {0.02, 2}, {0.012, 4}}};
      std::vector<std::pair<size_t, size_t>> with_translation;
      for (size_t i = 0; i < ops.size(); ++i) {
        for (size_t row = 0; row < 3; ++row) {
          if (ops[i][row].numerator != 0) with_translation.emplace_back(i, row);
        }
      }
      // A group without translations takes one a little off 0 in an operator other than the identity.
      for (size_t i = 0; i < ops.size() && with_translation.empty(); ++i) {
        if (!is_identity(ops[i])) with_translation.emplace_back(i, rng.below(3));
      }
      if (with_translation.empty()) return;
      const auto [i, row] = with_translation[rng.below(with_translation.size())];
      const auto [offset, places] = kOffsets[rng.below(kOffsets.size())];
      const OperatorPart& part = ops[i][row];
      const double t = static_cast<double>(part.numerator) / static_cast<double>(part.denominator);
      char decimal[32];
      std::snprintf(decimal, sizeof decimal, "%.*f", places, std::fabs(t + offset));
      std::string off_text = decimal, own_text;
      bool beside = rng.below(3) == 0;
      // Now and then (one in two, drawn apart) with decimals of one place or none: another value
      // in place (1. for 1/2, .5 for 0, 0.3 for 1/3); beside the operator, its half written .5 or
      // 0.5, 1/24 up (.54) or off a 24th (0.53); or the identity as x,y,z+0. beside the centring
      // x,y,z+1/2.
      Rng short_rng(rng.state ^ 0x706C61636573ULL);
      const std::uint64_t short_form = short_rng.below(2) == 0 ? 1 + short_rng.below(3) : 0;
      if (short_form == 1) {
        beside = false;
        if (part.denominator == 2) {
          static constexpr std::array<const char*, 3> kWhole = {"1.", "0.", "2."};
          off_text = kWhole[short_rng.below(kWhole.size())];
        } else if (part.numerator == 0) {
          off_text = short_rng.below(2) == 0 ? ".5" : "0.5";
        } else {
          std::snprintf(decimal, sizeof decimal, "%.1f", t);
          off_text = decimal;
        }
      } else if (short_form == 2) {
        beside = true;
        off_text = decimal_off(t, short_rng, short_rng.below(2) == 0);
        if (part.denominator == 2) own_text = short_rng.below(2) == 0 ? ".5" : "0.5";
      }
      size_t identity_at = ops.size() + 2;  // past every line: none
      for (size_t k = 0; k < ops.size(); ++k) {
        std::string op, off;
        for (size_t r = 0; r < 3; ++r) {
          const bool own = k == i && r == row && !own_text.empty();
          op += (r == 0 ? "" : ",") + (own ? ops[k][r].axes + "+" + own_text : written_part(ops[k][r], {}));
          off += (r == 0 ? "" : ",") + (r == row ? ops[k][r].axes + "+" + off_text : written_part(ops[k][r], {}));
        }
        if (short_form == 3 && is_identity(ops[k])) identity_at = written.size();
        if (short_form == 3) written.push_back(op);
        else if (k != i) written.push_back(op);
        else if (beside) written.insert(written.end(), {op, off});
        else written.push_back(off);
      }
      if (short_form == 3) {
        static constexpr std::array<const char*, 4> kIdentity = {"x,y,z+0.", "x+0.,y,z", "x,y,z+1.", "x,y+.0,z"};
        static constexpr std::array<const char*, 3> kCentring = {"x,y,z+1/2", "x+1/2,y,z", "x,y+1/2,z"};
        if (identity_at >= written.size()) return;
        written[identity_at] = kIdentity[short_rng.below(kIdentity.size())];
        const size_t after = identity_at + 1 + short_rng.below(written.size() - identity_at);
        written.insert(written.begin() + static_cast<std::ptrdiff_t>(after), kCentring[short_rng.below(kCentring.size())]);
      }
    } else {
      // The origin moved by a shift that is no 24th (thousandths along one to three axes), the
      // translations it leaves written with two to six places; a shift that leaves a decimal
      // within reach of a 24th is drawn again.
      const int places = 2 + static_cast<int>(rng.below(5));
      for (int attempt = 0; attempt < 400 && written.empty(); ++attempt) {
        std::array<long long, 3> shift{};  // in 24000ths
        for (long long& p : shift) p = rng.below(2) == 0 ? 0 : 24 * static_cast<long long>(1 + rng.below(999));
        std::vector<std::string> list;
        bool near_a_24th = false, moved = false;
        for (const OperatorParts& op : ops) {
          std::string text_op;
          for (size_t r = 0; r < 3; ++r) {
            const OperatorPart& part = op[r];
            long long t = part.numerator * 24000 / part.denominator + shift[r];
            for (size_t at = 0; at < part.axes.size(); ++at) {
              const char c = part.axes[at];
              if (c != 'x' && c != 'y' && c != 'z') continue;
              t -= (at > 0 && part.axes[at - 1] == '-' ? -1 : 1) * shift[static_cast<size_t>(c - 'x')];
            }
            t = ((t % 24000) + 24000) % 24000;
            std::string term;
            if (t % 1000 == 0) {
              term = written_part({part.axes, t / 1000 / gcd_of(t / 1000, 24), 24 / gcd_of(t / 1000, 24)}, {});
            } else {
              char decimal[32];
              std::snprintf(decimal, sizeof decimal, "%.*f", places, static_cast<double>(t) / 24000);
              const double w = std::strtod(decimal, nullptr);
              near_a_24th = near_a_24th || std::fabs(w * 24 - std::round(w * 24)) < 0.0055 * 24;
              term = part.axes + "+" + decimal;
              moved = true;
            }
            text_op += (r == 0 ? "" : ",") + term;
          }
          list.push_back(text_op);
        }
        if (!near_a_24th && moved) written = list;
      }
      if (written.empty()) return;
    }
  }
  const std::uint64_t blanks = loop->blanks ? 1 : 0;
  for (std::string& op : written) op = std::string(1, loop->quote) + (blanks == 0 ? op : operator_with_blanks(op, 0)) + loop->quote;
  const size_t first = loop->lines.front();
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(loop->lines.back() + 1));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), written.begin(), written.end());
  text = joined_lines(lines, text.empty() || text.back() == '\n');
}

}  // namespace torqa_fuzz
