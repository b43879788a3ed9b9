// Text lines - a file's text as numbered lines, for tests that build one layout of a file from
// another by changing some of its lines, and compare outputs line by line.
#pragma once
#include <string>
#include <vector>

namespace torqa_test {

// The lines of a text, each with its line end.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Lines first to last (numbered from 1) of a text.
inline std::string lines_between(const std::string& text, int first, int last) {
  const auto lines = split_lines(text);
  std::string part;
  for (int i = first; i <= last; ++i) part += lines.at(i - 1);
  return part;
}

// The text with `count` lines from line `first` (numbered from 1) replaced by `replacement`
// (whole lines); a count of 0 inserts before line `first`.
inline std::string with_lines(const std::string& text, int first, int count, const std::string& replacement) {
  const auto lines = split_lines(text);
  std::string result;
  for (int i = 1; i < first; ++i) result += lines.at(i - 1);
  result += replacement;
  for (size_t i = first - 1 + count; i < lines.size(); ++i) result += lines[i];
  return result;
}

// The text with each run of two blanks written as a tab, as some writers lay out columns.
inline std::string with_tabs(const std::string& text) {
  std::string result = text;
  for (size_t at = result.find("  "); at != std::string::npos; at = result.find("  ", at + 1))
    result.replace(at, 2, "\t");
  return result;
}

// The text with each line ended by a carriage return and a line feed, as files written on
// another system come.
inline std::string with_crlf(const std::string& text) {
  std::string result;
  for (const std::string& line : split_lines(text))
    result += line.back() == '\n' ? line.substr(0, line.size() - 1) + "\r\n" : line;
  return result;
}

// The text with each line ended by a carriage return alone, as files written on older systems
// come.
inline std::string with_cr(const std::string& text) {
  std::string result;
  for (const std::string& line : split_lines(text))
    result += line.back() == '\n' ? line.substr(0, line.size() - 1) + "\r" : line;
  return result;
}

// Empty when two texts are alike; else the first line where they differ, both ways.
inline std::string first_difference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  const auto a = split_lines(got), b = split_lines(expected);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "first difference at line " + std::to_string(i + 1) + ":\n  got:      " + (i < a.size() ? a[i] : "(end)\n") +
         "  expected: " + (i < b.size() ? b[i] : "(end)\n");
}

}  // namespace torqa_test
