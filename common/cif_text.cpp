// CIF text - the values, data names, numbers and symmetry-loop lines of a CIF file as CIF writers
// give them, read alike by the phasing and the absorption programs.
#include "common/cif_text.hpp"

#include <algorithm>

#include "common/free_format.hpp"
#include "common/text_lines.hpp"

namespace torqa {

namespace {

constexpr std::string_view kBlanks = " \t";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The quoted operator whose raw text begins at its opening quote and finds no closing quote
// before a blank or the line's end: the reader's own rule says where it ends.
std::string_view unclosed_quoted_operator(std::string_view raw, QuotedOperatorEnd end) {
  const char quote = raw[0];
  const size_t start = 1;
  if (end == QuotedOperatorEnd::next_quote) {
    const size_t close = raw.find(quote, start);
    return raw.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
  }
  const size_t first_comma = raw.find(',', start);
  const size_t second_comma = first_comma == std::string_view::npos ? first_comma : raw.find(',', first_comma + 1);
  const size_t close = second_comma == std::string_view::npos ? second_comma : raw.find(quote, second_comma + 1);
  // A line cut short keeps the rows it completes.
  size_t stop = start;
  if (close != std::string_view::npos) {
    stop = close;
  } else if (second_comma != std::string_view::npos) {
    stop = second_comma;
  } else if (first_comma != std::string_view::npos) {
    stop = first_comma;
  }
  return raw.substr(start, stop - start);
}

void append_without_blanks(std::string& out, std::string_view text) {
  for (char c : text) {
    if (!is_blank(c)) out += c;
  }
}

}  // namespace

void append_cif_values(std::string_view line, std::int64_t line_number, std::vector<CifValue>& values) {
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    const char c = line[i];
    if (c == '#') return;  // a comment runs to the line's end
    CifValue& v = values.emplace_back();
    v.line = line_number;
    if (c == '\'' || c == '"') {
      v.quoted = true;
      size_t close = i + 1;
      while (close < n && !(line[close] == c && (close + 1 == n || is_blank(line[close + 1])))) ++close;
      v.closed = close < n;
      v.text = line.substr(i + 1, close - i - 1);
      v.raw = line.substr(i, std::min(close + 1, n) - i);
      i = close + 1;
    } else {
      size_t stop = i;
      while (stop < n && !is_blank(line[stop])) ++stop;
      v.text = line.substr(i, stop - i);
      v.raw = v.text;
      i = stop;
    }
  }
}

std::string canonical_cif_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = c == '.' ? '_' : lower_letter(c);
  return out;
}

bool same_cif_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_letter(x == '.' ? '_' : x) == lower_letter(y == '.' ? '_' : y);
         });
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

bool is_cif_symmetry_loop_key(std::string_view canonical_name) {
  return std::find(std::begin(kCifSymmetryLoopKeys), std::end(kCifSymmetryLoopKeys), canonical_name) !=
         std::end(kCifSymmetryLoopKeys);
}

CifLoopLine read_cif_loop_line(std::span<const CifValue> values, QuotedOperatorEnd end) {
  CifLoopLine out;
  // The operator: the first quoted value that holds an axis, else the first value without
  // quotes that does, else a quoted value without an axis (which no rotation can come of).
  size_t chosen = values.size();
  for (size_t i = 0; i < values.size() && chosen == values.size(); ++i) {
    if (values[i].quoted && names_an_axis(values[i].text)) chosen = i;
  }
  for (size_t i = 0; i < values.size() && chosen == values.size(); ++i) {
    if (!values[i].quoted && !values[i].text_field && names_an_axis(values[i].text)) chosen = i;
  }
  for (size_t i = 0; i < values.size() && chosen == values.size(); ++i) {
    if (values[i].quoted) chosen = i;
  }
  if (chosen == values.size()) return out;

  const CifValue& op = values[chosen];
  if (op.quoted && !op.closed) {
    append_without_blanks(out.operator_text, unclosed_quoted_operator(op.raw, end));
  } else if (!op.quoted) {
    const bool more_axes = std::any_of(values.begin() + static_cast<std::ptrdiff_t>(chosen) + 1, values.end(),
                                       [](const CifValue& v) { return !v.quoted && names_an_axis(v.text); });
    if (more_axes) {
      for (size_t i = chosen; i < values.size(); ++i) append_without_blanks(out.operator_text, values[i].raw);
    } else {
      append_without_blanks(out.operator_text, op.text);
    }
  } else {
    append_without_blanks(out.operator_text, op.text);
  }
  if (op.quoted || out.operator_text.find_first_of("yY") != std::string::npos) {
    out.kind = CifLoopLine::Kind::operator_line;
  }
  return out;
}

std::vector<CifLoopLine> read_cif_loop_line_operators(std::span<const CifValue> values, QuotedOperatorEnd end) {
  const auto quoted_operator = [](const CifValue& v) { return v.quoted && v.closed && names_an_axis(v.text); };
  if (std::count_if(values.begin(), values.end(), quoted_operator) < 2) return {read_cif_loop_line(values, end)};
  std::vector<CifLoopLine> operators;
  for (const CifValue& v : values) {
    if (quoted_operator(v)) operators.push_back(read_cif_loop_line(std::span<const CifValue>(&v, 1), end));
  }
  return operators;
}

bool names_an_axis(std::string_view text) { return text.find_first_of("xyzXYZ") != std::string_view::npos; }

int cif_column(std::span<const std::string> names, std::string_view wanted) {
  const auto at = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return same_cif_name(n, wanted); });
  return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

}  // namespace torqa
