// Input mutation - deterministic damage to a text file: byte flips, huge and non-finite numbers,
// truncation, long lines, stray indices.
#include "fuzz/mutation.hpp"

#include <array>
#include <cstdlib>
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The keyword of an instruction line is FIND, in any case.
bool is_find_line(std::string_view line) {
  if (line.size() < 4) return false;
  const std::string_view find = "FIND";
  for (size_t i = 0; i < 4; ++i) {
    const char c = line[i] >= 'a' && line[i] <= 'z' ? static_cast<char>(line[i] - 'a' + 'A') : line[i];
    if (c != find[i]) return false;
  }
  return true;
}

}  // namespace

void cap_find_atoms(std::string& text, long long cap, double largest_accepted) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + begin, end - begin);
    if (is_find_line(line)) {
      // The first number from column 5, as the instruction reader finds it: digits and a
      // point make it; a solidus, a comment or a continuation before it leave none.
      size_t first = 4;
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

std::uint64_t Rng::next() {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string mutate(const std::string& text, Rng& rng) {
  std::string out = text;
  const int count = 1 + static_cast<int>(rng.below(3));
  for (int m = 0; m < count; ++m) {
    switch (rng.below(10)) {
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
      default:
        edit_lines(out, rng);
        break;
    }
  }
  return out;
}

}  // namespace torqa_fuzz
