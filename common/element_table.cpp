// Element table - the 94 element symbols H to PU indexed by atomic number.
#include "common/element_table.hpp"

#include <cctype>

namespace torqa {

// Entry 0 is blank so that the index equals the atomic number. Each symbol is two upper-case
// characters, with a one-letter symbol padded by a blank: entry 6 is "C ".
const std::array<std::string_view, kElementCount + 1> kElementSymbols = {
    "  ", "H ", "HE", "LI", "BE", "B ", "C ", "N ", "O ", "F ", "NE", "NA", "MG", "AL", "SI", "P ", "S ",
    "CL", "AR", "K ", "CA", "SC", "TI", "V ", "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA", "GE",
    "AS", "SE", "BR", "KR", "RB", "SR", "Y ", "ZR", "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD",
    "IN", "SN", "SB", "TE", "I ", "XE", "CS", "BA", "LA", "CE", "PR", "ND", "PM", "SM", "EU", "GD",
    "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF", "TA", "W ", "RE", "OS", "IR", "PT", "AU", "HG",
    "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH", "PA", "U ", "NP", "PU"};

int atomic_number(std::string_view symbol) {
  if (symbol.empty() || symbol.size() > 2) return 0;
  // Builds the key the same way, upper case and padded with a blank, so "c", "C" and "Cl" become
  // "C " and "CL" and match 6 and 17.
  char key[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0]))),
                 symbol.size() == 2 ? static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[1]))) : ' '};
  // The search starts at 1, so the blank entry 0 never matches; an unknown symbol falls through to
  // 0.
  for (int z = 1; z <= kElementCount; ++z) {
    if (kElementSymbols[static_cast<size_t>(z)][0] == key[0] && kElementSymbols[static_cast<size_t>(z)][1] == key[1]) return z;
  }
  return 0;
}

std::string element_symbol_mixed_case(int z) {
  if (z < 1 || z > kElementCount) return "";
  std::string_view s = kElementSymbols[static_cast<size_t>(z)];
  std::string out(1, s[0]);
  // The second letter is lowered unless it is the padding blank, so "HE" gives "He" and "C " gives
  // "C".
  if (s[1] != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
  return out;
}

}  // namespace torqa
