// Space-group table: every record builds a closed group of the right size, in the order the
// instruction file lists its SYMM lines, from every accepted spelling of the symbol.
#include "torqac/space_group.hpp"

#include <gtest/gtest.h>

#include "common/operator_text.hpp"

#include <cmath>

#include "torqac/fa_instruction_file.hpp"

namespace torqac {
namespace {

// One row per table record: the symbol as a user would type it, the compressed symbol the table
// stores and the lookup hands back, the number of operators the group must have and its LATT code.
struct RecordCase {
  const char* typed;
  const char* record;
  int operators;
  int latt;
};

// The typed symbol of every record, its compressed form, the size of the group and the LATT code.
const RecordCase kRecords[kSpaceGroupRecordCount] = {
    {"P1", "P1", 1, -1},          {"A1", "A1", 1, -5},          {"B1", "B1", 1, -6},
    {"C1", "C1", 1, -7},          {"I1", "I1", 1, -2},          {"F1", "F1", 1, -4},
    {"P2", "P2", 2, -1},          {"P21", "P7", 2, -1},         {"C2", "C2", 2, -7},
    {"I2", "I2", 2, -2},          {"P222", "P82", 4, -1},       {"P2221", "P87", 4, -1},
    {"P2122", "P78", 4, -1},      {"P2212", "P272", 4, -1},     {"P21212", "P772", 4, -1},
    {"P22121", "P277", 4, -1},    {"P21221", "P727", 4, -1},    {"P212121", "P777", 4, -1},
    {"C2221", "C87", 4, -7},      {"A2122", "A78", 4, -5},      {"B2212", "B272", 4, -6},
    {"C222", "C82", 4, -7},       {"A222", "A82", 4, -5},       {"B222", "B82", 4, -6},
    {"F222", "F82", 4, -4},       {"I222", "I82", 4, -2},       {"I212121", "I777", 4, -2},
    {"P4", "P4", 4, -1},          {"P42", "P42", 4, -1},        {"P41", "P41", 4, -1},
    {"P43", "P43", 4, -1},        {"I4", "I4", 4, -2},          {"I41", "I41", 4, -2},
    {"P422", "P48", 8, -1},       {"P4212", "P472", 8, -1},     {"P4222", "P482", 8, -1},
    {"P42212", "P4272", 8, -1},   {"P4122", "P418", 8, -1},     {"P4322", "P438", 8, -1},
    {"P41212", "P4172", 8, -1},   {"P43212", "P4372", 8, -1},   {"I422", "I48", 8, -2},
    {"I4122", "I418", 8, -2},     {"P3", "P3", 3, -1},          {"P31", "P31", 3, -1},
    {"P32", "P9", 3, -1},         {"H3", "H3", 3, -3},          {"R3", "R3", 3, -1},
    {"P321", "P37", 6, -1},       {"P3121", "P317", 6, -1},     {"P3221", "P97", 6, -1},
    {"H32", "H9", 6, -3},         {"R32", "R9", 6, -1},         {"P312", "P312", 6, -1},
    {"P3112", "P3112", 6, -1},    {"P3212", "P372", 6, -1},     {"P6", "P6", 6, -1},
    {"P63", "P63", 6, -1},        {"P62", "P62", 6, -1},        {"P64", "P64", 6, -1},
    {"P61", "P61", 6, -1},        {"P65", "P65", 6, -1},        {"P622", "P68", 12, -1},
    {"P6322", "P638", 12, -1},    {"P6222", "P682", 12, -1},    {"P6422", "P648", 12, -1},
    {"P6122", "P618", 12, -1},    {"P6522", "P658", 12, -1},    {"P23", "P23", 12, -1},
    {"P213", "P73", 12, -1},      {"I23", "I23", 12, -2},       {"I213", "I73", 12, -2},
    {"F23", "F23", 12, -4},       {"P432", "P49", 24, -1},      {"P4232", "P429", 24, -1},
    {"P4132", "P419", 24, -1},    {"P4332", "P439", 24, -1},    {"I432", "I49", 24, -2},
    {"I4132", "I419", 24, -2},    {"F432", "F49", 24, -4},      {"F4132", "F419", 24, -4},
};

// Default cell for lookups. A case whose answer depends on the cell passes its own, as R3 does: on
// a hexagonal cell it becomes H3, on a rhombohedral one R3.
const std::array<float, 6> kCubicCell = {50, 50, 50, 90, 90, 90};

// One lookup result. On a refused symbol, count stays -1 and latt stays 0, so the tests can tell a
// refusal from a group of any size.
struct Lookup {
  std::string symbol;
  int count = -1;
  int latt = 0;
  std::vector<torqa::SymmetryOperator> ops;
};

// Pads the typed symbol with blanks on both sides, so every lookup also checks that surrounding
// blanks are ignored. The tests expect the compressed table symbol to be at the front of
// result.symbol afterwards.
Lookup look_up(const std::string& typed, const std::array<float, 6>& cell = kCubicCell) {
  Lookup result;
  result.symbol = "    " + typed + "   ";
  torqa::OperatorList group;
  // Group fields are copied only on success; on failure count and latt keep their defaults of -1
  // and 0.
  if (space_group_operators(result.symbol, cell, group)) {
    result.latt = group.latt;
    result.count = static_cast<int>(group.operators.size());
    result.ops = group.operators;
  }
  // Keeps the text before the first blank. With the padding untouched this would be empty, so a
  // symbol match shows the string was rewritten.
  result.symbol = result.symbol.substr(0, result.symbol.find(' '));
  return result;
}

// Centring translations of a LATT code, the zero vector first.
std::vector<std::array<float, 3>> centring_vectors(int latt) {
  // LATT codes as the table uses them: -1 (P records) keeps only the zero vector; -2 (I) adds the
  // body centre; -3 (H) adds the two obverse vectors; -4 (F) adds the three face centres; -5, -6
  // and -7 (A, B, C) add one face centre each.
  std::vector<std::array<float, 3>> v = {{0, 0, 0}};
  switch (latt) {
    case -2: v.push_back({0.5f, 0.5f, 0.5f}); break;
    case -3: v.push_back({2 / 3.0f, 1 / 3.0f, 1 / 3.0f}); v.push_back({1 / 3.0f, 2 / 3.0f, 2 / 3.0f}); break;
    case -4: v.push_back({0, 0.5f, 0.5f}); v.push_back({0.5f, 0, 0.5f}); v.push_back({0.5f, 0.5f, 0}); break;
    case -5: v.push_back({0, 0.5f, 0.5f}); break;
    case -6: v.push_back({0.5f, 0, 0.5f}); break;
    case -7: v.push_back({0.5f, 0.5f, 0}); break;
    default: break;
  }
  return v;
}

// Composes two operators with b applied first: the rotation is Ra·Rb and the translation is ta +
// Ra·tb. The closure check below multiplies every pair of operators this way.
torqa::SymmetryOperator product(const torqa::SymmetryOperator& a, const torqa::SymmetryOperator& b) {
  torqa::SymmetryOperator p;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += a.r(i, k) * b.r(k, j);
      p.rotation[static_cast<size_t>(3 * i + j)] = s;
    }
    float t = a.translation[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) t += a.r(i, k) * b.translation[static_cast<size_t>(k)];
    p.translation[static_cast<size_t>(i)] = t;
  }
  return p;
}

// Same operator up to a lattice translation (whole cells and centring vectors).
bool equivalent(const torqa::SymmetryOperator& a, const torqa::SymmetryOperator& b, int latt) {
  // Rotations are compared exactly; the determinant check below also relies on their entries being
  // exact small integers.
  if (a.rotation != b.rotation) return false;
  for (const auto& c : centring_vectors(latt)) {
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      float d = a.translation[static_cast<size_t>(i)] - b.translation[static_cast<size_t>(i)] - c[static_cast<size_t>(i)];
      // Rounding removes whole-cell shifts. For example, translations 1/2 and -1/2 differ by 1 and
      // so count as the same; the 1e-4 tolerance absorbs float error in thirds and sixths.
      if (std::fabs(d - std::round(d)) > 1e-4f) same = false;
    }
    if (same) return true;
  }
  return false;
}

// For each record, checks the stored symbol, LATT and operator count, that the identity comes
// first, that every rotation is proper, that no two operators coincide up to a lattice
// translation, and that every pairwise product stays in the group.
TEST(SpaceGroupTable, EveryRecordBuildsAClosedGroupOfItsSize) {
  for (int n = 0; n < kSpaceGroupRecordCount; ++n) {
    const RecordCase& c = kRecords[n];
    // Records are numbered from 1 in the trace so a failure names the table row as a person counts
    // it.
    SCOPED_TRACE(std::string("record ") + std::to_string(n + 1) + " " + c.typed);
    EXPECT_EQ(kSpaceGroupTable[static_cast<size_t>(n)].symbol, c.record);
    Lookup g = look_up(c.typed);
    ASSERT_EQ(g.symbol, c.record);
    ASSERT_EQ(g.latt, c.latt);
    ASSERT_EQ(g.count, c.operators);
    ASSERT_EQ(g.ops.size(), static_cast<size_t>(c.operators));
    EXPECT_EQ(g.ops[0].rotation, torqa::identity_operator().rotation);
    EXPECT_EQ(g.ops[0].translation, torqa::identity_operator().translation);
    for (size_t a = 0; a < g.ops.size(); ++a) {
      // Proper rotations only: the groups are chiral.
      const auto& r = g.ops[a];
      // Determinant by cofactor expansion along the first row; comparing to 1.0f exactly holds
      // because every entry is -1, 0 or 1.
      float det = r.r(0, 0) * (r.r(1, 1) * r.r(2, 2) - r.r(1, 2) * r.r(2, 1)) -
                  r.r(0, 1) * (r.r(1, 0) * r.r(2, 2) - r.r(1, 2) * r.r(2, 0)) +
                  r.r(0, 2) * (r.r(1, 0) * r.r(2, 1) - r.r(1, 1) * r.r(2, 0));
      EXPECT_EQ(det, 1.0f) << "operator " << a + 1;
      for (size_t b = 0; b < g.ops.size(); ++b) {
        if (a != b) {
          // Two operators equal up to whole cells or a centring vector would repeat a SYMM line.
          EXPECT_FALSE(equivalent(g.ops[a], g.ops[b], g.latt)) << a + 1 << " repeats " << b + 1;
        }
        torqa::SymmetryOperator p = product(g.ops[a], g.ops[b]);
        bool found = false;
        // Closure: the product must match some operator up to a lattice translation, since the
        // table lists one representative per coset.
        for (const auto& op : g.ops) found = found || equivalent(p, op, g.latt);
        EXPECT_TRUE(found) << "product of " << a + 1 << " and " << b + 1 << " is outside the group";
      }
    }
  }
}

// Skips operator 0, the identity, which the table puts first and which needs no SYMM line; P1
// therefore yields none.
std::vector<std::string> symm_lines(const Lookup& g) {
  std::vector<std::string> lines;
  for (size_t j = 1; j < g.ops.size(); ++j) lines.push_back(symm_text(g.ops[j]));
  return lines;
}

TEST(SpaceGroupTable, OperatorsComeInTheOrderOfTheSymmLines) {
  EXPECT_EQ(symm_lines(look_up("P212121")),
            (std::vector<std::string>{"1/2-X, -Y, 1/2+Z", "-X, 1/2+Y, 1/2-Z", "1/2+X, 1/2-Y, -Z"}));
  EXPECT_EQ(symm_lines(look_up("P43212")),
            (std::vector<std::string>{"1/2-Y, 1/2+X, 3/4+Z", "-X, -Y, 1/2+Z", "1/2+Y, 1/2-X, 1/4+Z",
                                      "1/2-X, 1/2+Y, 3/4-Z", "Y, X, -Z", "1/2+X, 1/2-Y, 1/4-Z", "-Y, -X, 1/2-Z"}));
  EXPECT_EQ(symm_lines(look_up("H32")),
            (std::vector<std::string>{"-Y, X-Y, Z", "-X+Y, -X, Z", "Y, X, -Z", "X-Y, -Y, -Z", "-X, -X+Y, -Z"}));
  // On a rhombohedral cell R3 keeps rhombohedral axes, so its operators are the pure axis
  // permutations with no translation.
  EXPECT_EQ(symm_lines(look_up("R3", {40, 40, 40, 70, 70, 70})), (std::vector<std::string>{"Z, X, Y", "Y, Z, X"}));
  EXPECT_EQ(symm_lines(look_up("P31")), (std::vector<std::string>{"-Y, X-Y, 1/3+Z", "-X+Y, -X, 2/3+Z"}));
  EXPECT_TRUE(symm_lines(look_up("P1")).empty());
}

TEST(SpaceGroupTable, EverySymmLineReadsBackAsTheSearchReadsIt) {
  // xx_fa.ins goes to the substructure search, which snaps translations to 24ths: every
  // operator of every table group must come back with its rotation and its translation in
  // the cell.
  const torqa::OperatorTextRules search = torqa::kSearchSymmRules;
  // Checks every operator generated from every record's generators, not just the first few,
  // against the parser's search rules.
  for (const SpaceGroupRecord& record : kSpaceGroupTable) {
    for (const torqa::SymmetryOperator& op : operators_from_generators(record.generators)) {
      const torqa::OperatorText back = torqa::read_symmetry_operator(symm_text(op), search);
      EXPECT_EQ(back.fault, torqa::OperatorTextFault::None) << record.symbol;
      EXPECT_EQ(back.rows_given, 3) << record.symbol;
      EXPECT_EQ(back.op.rotation, op.rotation) << record.symbol << " " << symm_text(op);
      for (size_t i = 0; i < 3; ++i) {
        // The expected translation is reduced into [0, 1); for example, -0.5 gives 0.5 and 1.0
        // gives 0.
        const float t = op.translation[i] - std::floor(op.translation[i]);
        EXPECT_NEAR(back.op.translation[i], t, 1e-6f) << record.symbol << " " << symm_text(op);
      }
    }
  }
}

// Translations are written reduced into the cell: -0.5 becomes 1/2, 1.0 disappears, and 9/4
// becomes 1/4. A zero translation leaves no fraction term.
TEST(SpaceGroupTable, SymmTextReducesTranslationsIntoTheCell) {
  torqa::SymmetryOperator op;
  op.rotation = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  op.translation = {-0.5f, 1.0f, 9.0f / 4.0f};
  EXPECT_EQ(symm_text(op), "1/2-X, -Y, 1/4+Z");
  // A non-diagonal rotation gives mixed terms such as -X+Y, and its translations in sixths are
  // written as reduced fractions.
  op.rotation = {0, 1, 0, -1, 1, 0, 0, 0, 1};
  op.translation = {1.0f / 6.0f, 5.0f / 6.0f, 2.0f / 3.0f};
  EXPECT_EQ(symm_text(op), "1/6+Y, 5/6-X+Y, 2/3+Z");
}

// A latt of 0 marks a symbol that must be refused; record and operators are then not checked.
struct SpellingCase {
  const char* typed;
  std::array<float, 6> cell;
  const char* record;  // "" when the symbol is refused
  int latt;
  int operators;
};

// Accepted forms include blanks, lower case, parenthesised screw axes, full monoclinic symbols
// with the axis on b, and R or H chosen by the cell. The refused cases are A121, symbols with
// inversion or mirrors such as P-1 and P21/c, and the empty string.
TEST(SpaceGroupSymbols, AcceptedAndRefusedSpellings) {
  const std::array<float, 6> hexagonal = {60, 60, 80, 90, 90, 120};
  const std::array<float, 6> rhombohedral = {40, 40, 40, 75, 75, 75};
  const SpellingCase cases[] = {
      {"P 21 21 21", kCubicCell, "P777", -1, 4},   {"p212121", kCubicCell, "P777", -1, 4},
      {"P2(1)2(1)2(1)", kCubicCell, "P777", -1, 4}, {"P 1 21 1", kCubicCell, "P7", -1, 2},
      {"P21", kCubicCell, "P7", -1, 2},            {"P 1 2 1", kCubicCell, "P2", -1, 2},
      {"C 1 2 1", kCubicCell, "C2", -7, 2},        {"i121", kCubicCell, "I2", -2, 2},
      {"A 1 2 1", kCubicCell, "", 0, 0},           {"R3", hexagonal, "H3", -3, 3},
      {"R 3", rhombohedral, "R3", -1, 3},          {"H3", rhombohedral, "H3", -3, 3},
      {"r32", hexagonal, "H9", -3, 6},             {"P2", kCubicCell, "P2", -1, 2},
      {"P4", kCubicCell, "P4", -1, 4},             {"P-1", kCubicCell, "", 0, 0},
      {"P21/c", kCubicCell, "", 0, 0},             {"P3212", hexagonal, "P372", -1, 6},
      {"P 32 2 1", hexagonal, "P97", -1, 6},       {"P777", kCubicCell, "P777", -1, 4},
      {"i 41 2 2", kCubicCell, "I418", -2, 8},     {"F 41 3 2", kCubicCell, "F419", -4, 24},
      {"", kCubicCell, "", 0, 0},                  {"P 43 21 2", kCubicCell, "P4372", -1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Lookup g = look_up(c.typed, c.cell);
    EXPECT_EQ(g.latt, c.latt);
    // For a refusal only the untouched count is checked, since the symbol string then holds
    // nothing meaningful.
    if (c.latt != 0) {
      EXPECT_EQ(g.symbol, c.record);
      EXPECT_EQ(g.count, c.operators);
    } else {
      EXPECT_EQ(g.count, -1) << "operator count must be left as it was";
    }
  }
}

}  // namespace
}  // namespace torqac
