// Lines of a data file read in blocks: the same lines as reading one line at a time, across
// block boundaries, with CR LF ends, empty lines, a line longer than a block and no final LF.
#include "common/data_lines.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/text_lines.hpp"

namespace torqa {
namespace {

std::vector<std::string> lines_one_at_a_time(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (read_line(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_in_blocks(const std::string& text) {
  std::istringstream in(text);
  DataLines reader(in);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

TEST(DataLines, SameLinesAsReadingOneAtATime) {
  std::string records;
  for (int i = 0; records.size() < 1200000; ++i) {
    records += std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
    records += i % 5 == 0 ? "\r\n" : "\n";
  }
  const std::string long_line(1100000, 'x');
  const std::vector<std::string> texts = {
      "",
      "\n",
      "one line without end",
      "a\r\nb\n\n\r\nc",
      records,
      records + long_line + "\n" + records + "last",
      long_line,
  };
  for (const std::string& text : texts) {
    const auto expected = lines_one_at_a_time(text);
    const auto got = lines_in_blocks(text);
    ASSERT_EQ(got.size(), expected.size()) << text.size();
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i + 1;
  }
}

}  // namespace
}  // namespace torqa
