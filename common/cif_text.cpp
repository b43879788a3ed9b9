// CIF text - the values, data names, numbers and loops of a CIF file as CIF writers give them,
// read alike by the phasing and the absorption programs.
#include "common/cif_text.hpp"

#include <algorithm>

#include "common/free_format.hpp"
#include "common/text_lines.hpp"

namespace torqa {

namespace {

constexpr std::string_view kBlanks = " \t";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper_letter(x) == upper_letter(y); });
}

// Whether the text begins with the reserved word (given in upper case), in any case.
bool begins_with_reserved_word(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && same_letters(text.substr(0, word.size()), word);
}

bool holds_axis(std::string_view text) { return text.find_first_of("xyzXYZ") != std::string_view::npos; }

bool is_new_item(std::string_view word) {
  return word.front() == '_' || begins_with_reserved_word(word, "LOOP_") || begins_with_reserved_word(word, "DATA_");
}

// The quoted operator that begins at the opening quote at `open` and finds no closing quote
// before a blank or the line's end: the reader's own rule says where it ends.
std::string_view unclosed_quoted_operator(std::string_view line, size_t open, QuotedOperatorEnd end) {
  const char quote = line[open];
  const size_t start = open + 1;
  if (end == QuotedOperatorEnd::next_quote) {
    const size_t close = line.find(quote, start);
    return line.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
  }
  const size_t first_comma = line.find(',', start);
  const size_t second_comma = first_comma == std::string_view::npos ? first_comma : line.find(',', first_comma + 1);
  const size_t close = second_comma == std::string_view::npos ? second_comma : line.find(quote, second_comma + 1);
  // A line cut short keeps the rows it completes.
  size_t stop = start;
  if (close != std::string_view::npos) {
    stop = close;
  } else if (second_comma != std::string_view::npos) {
    stop = second_comma;
  } else if (first_comma != std::string_view::npos) {
    stop = first_comma;
  }
  return line.substr(start, stop - start);
}

std::string without_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!is_blank(c)) out += c;
  }
  return out;
}

}  // namespace

std::vector<CifValue> cif_values(std::string_view line) {
  std::vector<CifValue> values;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    CifValue v;
    v.start = i;
    const char c = line[i];
    if (c == '\'' || c == '"') {
      v.quoted = true;
      size_t close = i + 1;
      while (close < n && !(line[close] == c && (close + 1 == n || is_blank(line[close + 1])))) ++close;
      v.closed = close < n;
      v.text = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t stop = i;
      while (stop < n && !is_blank(line[stop])) ++stop;
      v.text = line.substr(i, stop - i);
      i = stop;
    }
    values.push_back(v);
  }
  return values;
}

bool is_cif_data_name(const CifValue& value) {
  return !value.quoted && !value.text.empty() && value.text.front() == '_';
}

void canonical_cif_data_names(std::string& line, NameCase letter_case) {
  for (const CifValue& v : cif_values(line)) {
    if (!is_cif_data_name(v)) continue;
    for (size_t i = v.start; i < v.start + v.text.size(); ++i) {
      if (line[i] == '.') line[i] = '_';
      if (letter_case == NameCase::lower) line[i] = lower_letter(line[i]);
    }
  }
}

std::string_view without_uncertainty(std::string_view value) {
  // digits (one or more) in parentheses at the end, after the number
  if (value.size() < 4 || value.back() != ')') return value;
  const size_t open = value.rfind('(');
  if (open == std::string_view::npos || open == 0 || open + 2 >= value.size()) return value;
  for (size_t i = open + 1; i + 1 < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return value;
  }
  return value.substr(0, open);
}

std::optional<double> read_cif_real(std::string_view value) { return read_free_real(without_uncertainty(value)); }

std::optional<long long> read_cif_int(std::string_view value) { return read_free_int(without_uncertainty(value)); }

bool holds_cif_symmetry_loop_key(std::string_view line, bool upper_case_line) {
  // The key as the dictionary writes it, or in upper case letter for letter.
  auto same = [upper_case_line](char in_line, char in_key) {
    return in_line == (upper_case_line ? upper_letter(in_key) : in_key);
  };
  for (std::string_view key : kCifSymmetryLoopKeys) {
    if (std::search(line.begin(), line.end(), key.begin(), key.end(), same) != line.end()) return true;
  }
  return false;
}

CifLoopLine read_cif_loop_line(std::string_view line, QuotedOperatorEnd end) {
  CifLoopLine out;
  const size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return out;
  if (line[first] == '#') {
    out.kind = CifLoopLine::Kind::comment;
    return out;
  }
  const std::vector<CifValue> values = cif_values(line);
  if (is_new_item(line.substr(first))) {
    if (std::all_of(values.begin(), values.end(), [](const CifValue& v) { return is_cif_data_name(v); })) {
      out.kind = CifLoopLine::Kind::data_names;
    }
    return out;
  }
  // The operator: the first quoted value that holds an axis, else the first value without
  // quotes that does, else a quoted value without an axis (which no rotation can come of).
  const CifValue* chosen = nullptr;
  for (const CifValue& v : values) {
    if (v.quoted && holds_axis(v.text)) {
      chosen = &v;
      break;
    }
  }
  for (size_t i = 0; chosen == nullptr && i < values.size(); ++i) {
    if (!values[i].quoted && holds_axis(values[i].text)) chosen = &values[i];
  }
  for (size_t i = 0; chosen == nullptr && i < values.size(); ++i) {
    if (values[i].quoted) chosen = &values[i];
  }
  if (chosen == nullptr) return out;

  std::string_view text = chosen->text;
  if (chosen->quoted && !chosen->closed) {
    text = unclosed_quoted_operator(line, chosen->start, end);
  } else if (!chosen->quoted) {
    const bool more_axes = std::any_of(chosen + 1, values.data() + values.size(),
                                       [](const CifValue& v) { return !v.quoted && holds_axis(v.text); });
    if (more_axes) {
      text = line.substr(chosen->start);
      text = text.substr(0, text.find_last_not_of(kBlanks) + 1);
    }
  }
  out.operator_text = without_blanks(text);
  if (chosen->quoted || out.operator_text.find_first_of("yY") != std::string::npos) {
    out.kind = CifLoopLine::Kind::operator_line;
  }
  return out;
}

bool CifLoopNames::take_line(std::string_view line) {
  const size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos || line[first] == '#') return false;
  const std::vector<CifValue> values = cif_values(line);
  size_t next = 0;
  if (!values.front().quoted && same_letters(values.front().text, "LOOP_")) {
    names_.clear();
    open_ = true;
    next = 1;
  } else if (std::all_of(values.begin(), values.end(), [](const CifValue& v) { return is_cif_data_name(v); })) {
    if (!open_) names_.clear();
    open_ = true;
  } else {
    open_ = false;
    return false;
  }
  for (; next < values.size() && is_cif_data_name(values[next]); ++next) names_.emplace_back(values[next].text);
  // A value after loop_ and its names is the loop's first value: the list is complete.
  if (next < values.size()) open_ = false;
  return true;
}

bool CifLoopNames::continues_with(std::string_view line) {
  if (!open_) return false;
  std::string canonical(line);
  canonical_cif_data_names(canonical, NameCase::as_written);
  take_line(canonical);
  return open_;
}

bool CifLoopNames::find_columns(std::span<const std::string_view> wanted, std::span<int> columns) const {
  for (size_t w = 0; w < wanted.size(); ++w) {
    const auto at =
        std::find_if(names_.begin(), names_.end(), [&](const std::string& n) { return same_letters(n, wanted[w]); });
    if (at == names_.end()) return false;
    columns[w] = static_cast<int>(at - names_.begin());
  }
  return true;
}

}  // namespace torqa
