// Space groups - the table of chiral space-group symbols and the operators built from their generators.
#include "torqac/space_group.hpp"

#include <cmath>
#include <stdexcept>

namespace torqac {

const std::array<SpaceGroupRecord, kSpaceGroupRecordCount> kSpaceGroupTable = {{
    {"P1", ""},
    {"A1", ""},
    {"B1", ""},
    {"C1", ""},
    {"I1", ""},
    {"F1", ""},
    {"P2", "UYW"},
    {"P7", "UEW"},
    {"C2", "UYW"},
    {"I2", "UYW"},
    {"P82", "UVZUYW"},
    {"P87", "UVFUYC"},
    {"P78", "DVWAVZ"},
    {"P272", "UEWXBW"},
    {"P772", "UVZAEW"},
    {"P277", "XVWUBF"},
    {"P727", "UYWDVC"},
    {"P777", "AVFUEC"},
    {"C87", "UVFUYC"},
    {"A78", "DVWAVZ"},
    {"B272", "UEWXBW"},
    {"C82", "UVZUYW"},
    {"A82", "XVWUVZ"},
    {"B82", "UYWXVW"},
    {"F82", "UVZUYW"},
    {"I82", "UVZUYW"},
    {"I777", "AVFUEC"},
    {"P4", "VXZ"},
    {"P42", "VXF"},
    {"P41", "VX1Z"},
    {"P43", "VX3Z"},
    {"I4", "VXZ"},
    {"I41", "VD1Z"},
    {"P48", "VXZUYW"},
    {"P472", "BDZAEW"},
    {"P482", "VXFUYW"},
    {"P4272", "BDFAEC"},
    {"P418", "VX1ZUYW"},
    {"P438", "VX3ZUYW"},
    {"P4172", "BD1ZAE1W"},
    {"P4372", "BD3ZAE3W"},
    {"I48", "VXZUYW"},
    {"I418", "VD1ZAY3W"},
    {"P3", "VTZ"},
    {"P31", "VT4Z"},
    {"P9", "VT5Z"},
    {"H3", "VTZ"},
    {"R3", "ZXY"},
    {"P37", "VTZYXW"},
    {"P317", "VT4ZYXW"},
    {"P97", "VT5ZYXW"},
    {"H9", "VTZYXW"},
    {"R9", "ZXYVUW"},
    {"P312", "VTZVUW"},
    {"P3112", "VT4ZVU5W"},
    {"P372", "VT5ZVU4W"},
    {"P6", "VTZUVZ"},
    {"P63", "VTZUVF"},
    {"P62", "VT5ZUVZ"},
    {"P64", "VT4ZUVZ"},
    {"P61", "VT4ZUVF"},
    {"P65", "VT5ZUVF"},
    {"P68", "VTZUVZYXW"},
    {"P638", "VTZUVFYXW"},
    {"P682", "VT5ZUVZYX5W"},
    {"P648", "VT4ZUVZYX4W"},
    {"P618", "VT4ZUVFYX4W"},
    {"P658", "VT5ZUVFYX5W"},
    {"P23", "UVZUYWZXY"},
    {"P73", "AVFUECZXY"},
    {"I23", "UVZUYWZXY"},
    {"I73", "AVFUECZXY"},
    {"F23", "UVZUYWZXY"},
    {"P49", "UVZUYWZXYYXW"},
    {"P429", "UVZUYWZXYEDC"},
    {"P419", "AVFUECZXY3Y1X1W"},
    {"P439", "AVFUECZXY1Y3X3W"},
    {"I49", "UVZUYWZXYYXW"},
    {"I419", "AVFUECZXY3Y1X1W"},
    {"F49", "UVZUYWZXYYXW"},
    {"F419", "UBFAEWZXY3Y1X3W"},
}};

namespace {

// Twelfths of a cell edge for the translation digits 1..7.
constexpr int kDigitTwelfths[8] = {0, 3, 6, 9, 4, 8, 2, 10};

// Composes c after m. The rotation is c.R times m.R and the translation is c.R times m.t plus c.t.
// Translations are never reduced modulo 1, so products can carry whole cell shifts.
torqa::SymmetryOperator multiply(const torqa::SymmetryOperator& c, const torqa::SymmetryOperator& m) {
  torqa::SymmetryOperator p;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += c.r(i, k) * m.r(k, j);
      p.rotation[static_cast<size_t>(3 * i + j)] = sum;
    }
    float t = 0.0f;
    for (int k = 0; k < 3; ++k) t += c.r(i, k) * m.translation[static_cast<size_t>(k)];
    p.translation[static_cast<size_t>(i)] = t + c.translation[static_cast<size_t>(i)];
  }
  return p;
}

// Looks at the rotation only. A trace of at least 2.9 can only come from all three diagonal
// elements being 1, so a product that differs from the identity by a pure translation also passes.
bool is_identity_rotation(const torqa::SymmetryOperator& op) {
  return op.r(0, 0) + op.r(1, 1) + op.r(2, 2) - std::fabs(op.r(0, 1)) - std::fabs(op.r(1, 0)) >= 2.9f;
}

// Decodes one generator starting at position `pos` of the code; pos moves behind it.
torqa::SymmetryOperator decode_generator(std::string_view code, size_t& pos) {
  // Each of the three rows is read as optional translation characters followed by exactly one
  // rotation letter.
  torqa::SymmetryOperator op;
  op.rotation.fill(0.0f);
  op.translation.fill(0.0f);
  for (int row = 0; row < 3; ++row) {
    while (true) {
      // A code that ends part-way through a row is an error, not a shorter operator.
      if (pos >= code.size()) throw std::logic_error("incomplete generator code");
      char c = code[pos++];
      if (c >= '1' && c <= '7') {
        // Digits only set this row's translation, in twelfths, and reading goes on; for example
        // '1' gives 3/12 = 0.25. A later digit or A-F letter replaces an earlier one.
        op.translation[static_cast<size_t>(row)] = static_cast<float>(kDigitTwelfths[c - '0']) / 12.0f;
        continue;
      }
      auto put = [&](int column, float value) { op.rotation[static_cast<size_t>(3 * row + column)] = value; };
      if (c >= 'A' && c <= 'F') {
        op.translation[static_cast<size_t>(row)] = 0.5f;
        // A-F add a half translation and then act as U-W or X-Z; for example 'E' gives t = 0.5 and
        // +1 in column 1.
        c = static_cast<char>(c <= 'C' ? c - 'A' + 'U' : c - 'D' + 'X');
      }
      if (c >= 'U' && c <= 'W') {
        put(c - 'U', -1.0f);
      } else if (c >= 'X' && c <= 'Z') {
        put(c - 'X', 1.0f);
      } else if (c == 'T') {
        // 'T' fills two columns of the row, +1 in column 0 and -1 in column 1.
        put(0, 1.0f);
        put(1, -1.0f);
      } else {
        throw std::logic_error("bad generator code");
      }
      break;
    }
  }
  return op;
}

}  // namespace

// Builds the operator list by closure. Each new generator is multiplied onto every operator after
// the identity, and the same is done with the latest product. The last product of each round is
// the next power of the generator. When that power's rotation is the identity, it is dropped and
// the next generator is read.
std::vector<torqa::SymmetryOperator> operators_from_generators(std::string_view code) {
  std::vector<torqa::SymmetryOperator> ops;
  ops.reserve(kMaxOperators);
  ops.push_back(torqa::identity_operator());
  size_t pos = 0;
  while (pos < code.size()) {
    ops.push_back(decode_generator(code, pos));
    const size_t g = ops.size();
    // Multiply the newest operator into the group until the powers come back to the identity.
    while (true) {
      const torqa::SymmetryOperator c = ops.back();
      for (size_t m = 1; m < g; ++m) {
        // The check runs before each push, so the list can hold the 24 operators plus the one
        // discarded product, and no more.
        if (ops.size() >= static_cast<size_t>(kMaxOperators)) throw std::logic_error("space group closure overflow");
        ops.push_back(multiply(c, ops[m]));
      }
      if (is_identity_rotation(ops.back())) {
        ops.pop_back();
        break;
      }
    }
  }
  return ops;
}

bool space_group_operators(std::string& symbol, const std::array<float, 6>& cell, torqa::OperatorList& group) {
  // Upper case, without blanks and parentheses, kept 80 characters wide as the record is.
  std::string s;
  for (char c : symbol) {
    if (c == ' ' || c == '(' || c == ')') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    s += c;
  }
  // The padding keeps the later prefix compares and the s[i + 1] shift within range.
  if (s.size() < 80) s.resize(80, ' ');

  // Full monoclinic symbols with b unique.
  if (s.compare(0, 5, "P1211") == 0) {
    s = "P21";
  } else if (s.compare(0, 4, "P121") == 0) {
    s = "P2";
  } else if (s.compare(0, 4, "C121") == 0) {
    s = "C2";
  } else if (s.compare(0, 4, "I121") == 0) {
    s = "I2";
  }
  // Each shortened symbol is padded again.
  if (s.size() < 80) s.resize(80, ' ');

  // A rhombohedral group on a hexagonal cell.
  if (s[0] == 'R' && cell[5] - cell[4] > 20.0f) s[0] = 'H';

  // Screw axes and twofold axes compressed to one digit within the first 11 characters.
  for (const auto& [pattern, digit] : {std::pair{"21", '7'}, std::pair{"22", '8'}, std::pair{"32", '9'}}) {
    while (true) {
      size_t p = s.substr(0, 11).find(pattern);
      if (p == std::string::npos) break;
      s[p] = digit;
      for (size_t i = p + 1; i <= 10; ++i) s[i] = s[i + 1];
    }
  }
  // The compressed symbol is handed back even when the lookup below fails.
  symbol = s;

  size_t n = s.find(' ');
  // A symbol of 80 or more characters without a blank has no end and is rejected.
  if (n == std::string::npos) return false;
  std::string_view typed(s.data(), n);
  const SpaceGroupRecord* found = nullptr;
  for (const auto& record : kSpaceGroupTable) {
    // The first record whose symbol equals the typed symbol in full is used.
    if (record.symbol == typed) {
      found = &record;
      break;
    }
  }
  if (!found) return false;

  // Every group of the table is chiral: the LATT code is negative.
  torqa::LatticeType lattice = torqa::LatticeType::P;
  // The lattice comes from the first letter. H denotes R centring on hexagonal axes.
  switch (s[0]) {
    case 'P': lattice = torqa::LatticeType::P; break;
    case 'I': lattice = torqa::LatticeType::I; break;
    case 'H': lattice = torqa::LatticeType::R; break;
    case 'F': lattice = torqa::LatticeType::F; break;
    case 'A': lattice = torqa::LatticeType::A; break;
    case 'B': lattice = torqa::LatticeType::B; break;
    case 'C': lattice = torqa::LatticeType::C; break;
    case 'R': lattice = torqa::LatticeType::P; break;  // rhombohedral axes: primitive
    default: return false;
  }
  // The lattice code is negated, which marks every group as chiral.
  group = torqa::make_operator_list(-static_cast<int>(lattice), operators_from_generators(found->generators));
  return true;
}

}  // namespace torqac
