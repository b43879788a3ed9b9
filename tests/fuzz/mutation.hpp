// Input mutation - deterministic damage to a text file: byte flips, huge and non-finite numbers,
// truncation, long lines, stray indices.
#pragma once
#include <cstdint>
#include <string>

namespace torqa_fuzz {

// A small generator with a fixed, platform-independent sequence for every seed.
struct Rng {
  std::uint64_t state;
  explicit Rng(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
  std::uint64_t next();
  // 0 .. n-1 (n > 0).
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// The text after one to three mutations chosen by the generator.
std::string mutate(const std::string& text, Rng& rng);

// Every FIND line of a torqad instruction file asks for at most `cap` atoms: a first number
// above it, up to `largest_accepted` (what the instruction reader takes), becomes `cap`, with
// the rest of the line as it was. Larger numbers and all other lines stay, so the reader's
// refusals are still met.
void cap_find_atoms(std::string& text, long long cap, double largest_accepted);

}  // namespace torqa_fuzz
