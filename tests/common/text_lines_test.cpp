// Text lines: the first control character of a line, found eight characters at a time, and
// control characters as blanks.
#include "common/text_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torqa {
namespace {

// Wherever it stands (in the words read eight at a time or in the tail after them), the first
// control character is found, and only it: bytes above 127 and blanks are no control characters.
TEST(TextLines, FirstControlCharacter) {
  const std::string plain = "   1   1   0  400.0  4.0  19.0  0.0";
  EXPECT_EQ(first_control_character(plain), std::string::npos);
  EXPECT_EQ(first_control_character(""), std::string::npos);
  EXPECT_EQ(first_control_character("\xc3\xa9\xe2\x82\xac \xff\x80 abcdefgh"), std::string::npos);
  for (const char c : {'\t', '\r', '\0', '\x1f', '\x7f'}) {
    for (std::size_t at : {0u, 5u, 7u, 8u, 15u, 16u, 33u, 34u}) {
      std::string line = plain + "\r";  // a later control character changes nothing
      line[at] = c;
      EXPECT_EQ(first_control_character(line), at) << static_cast<int>(c) << " at " << at;
    }
  }
}

TEST(TextLines, ControlCharactersAsBlanks) {
  std::string line = std::string("1\t2\r") + '\0' + "3 \xc3\xa9\x7f" + "45678901\x01";
  blank_control_characters(line);
  EXPECT_EQ(line, "1 2  3 \xc3\xa9 45678901 ");
}

}  // namespace
}  // namespace torqa
