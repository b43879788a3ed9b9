// Text lines - reading a file line by line as fixed-width records.
#include "common/text_lines.hpp"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace torqa {

bool read_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void blank_control_characters(std::string& line) {
  const std::size_t n = line.size();
  for (std::size_t i = first_control_character(line); i < n; ++i) {
    const unsigned char u = static_cast<unsigned char>(line[i]);
    if (u < 32 || u == 127) line[i] = ' ';
  }
}

std::size_t first_control_character(std::string_view line) {
  // Eight characters at a time: a word without a byte below 32 and without 127 is passed over
  // whole, so only the word that holds one is walked byte by byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const std::size_t n = line.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, line.data() + i, 8);
    const std::uint64_t below_32 = (w - kOnes * 32) & ~w & kHighs;
    const std::uint64_t x = w ^ (kOnes * 127);
    const std::uint64_t del = (x - kOnes) & ~x & kHighs;
    if ((below_32 | del) != 0) break;
  }
  for (; i < n; ++i) {
    const unsigned char u = static_cast<unsigned char>(line[i]);
    if (u < 32 || u == 127) return i;
  }
  return std::string_view::npos;
}

std::string to_upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace torqa
