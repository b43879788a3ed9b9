// Keywords of torqac's instructions - the slot number of each keyword, the data-set numbers
// among them and their four-character names.
#pragma once
#include <array>
#include <string_view>

namespace torqac {

// Keyword numbers: the slot number of each instruction, and for 1..8 the data-set number,
// which is also the number of the pass that reads and merges that data set.
enum Keyword : int {
  kNat = 1,
  kSad = 2,
  kSir = 3,
  kSira = 4,
  kLrem = 5,
  kHrem = 6,
  kPeak = 7,
  kInfl = 8,
  kCell = 9,
  kSpag = 10,
  kFind = 11,
  kSfac = 12,
  kMind = 13,
  kNtry = 14,
  kShel = 15,
  kMaxm = 16,
  kRip = 17,
  kRipa = 18,
  kRipw = 19,
  kDsul = 20,
  kEsel = 21,
  kDsca = 22,
  kSmad = 23,
};
constexpr int kKeywordCount = 23;
constexpr int kDataSetCount = 8;

// The keywords as four characters, indexed by keyword number (entry 0 unused).
inline constexpr std::array<std::string_view, kKeywordCount + 1> kKeywordTable = {
    "",     "NAT ", "SAD ", "SIR ", "SIRA", "LREM", "HREM", "PEAK", "INFL", "CELL", "SPAG", "FIND",
    "SFAC", "MIND", "NTRY", "SHEL", "MAXM", "RIP ", "RIPA", "RIPW", "DSUL", "ESEL", "DSCA", "SMAD"};

// Bits of the data-set mask: bit k-1 for data set k.
constexpr int data_set_bit(int k) { return 1 << (k - 1); }

}  // namespace torqac
