// Tests of torqae's header input: CELL, LATT, SYMM, SFAC, the CIF keys and operators, and the checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "common/cif_text.hpp"
#include "common/program_error.hpp"
#include "torqac/fa_instruction_file.hpp"
#include "torqac/space_group.hpp"
#include "torqae/input/header_input.hpp"

namespace torqae {
namespace {

struct HeaderResult {
  CellSymmetryTable table = initial_cell_symmetry_table();
  std::string sfac = "SFAC SE";
  std::string error;  // the console text of a failed pass
  std::int64_t lines_read = 0;
};

HeaderResult read_text(const std::string& text, HeaderKind kind) {
  std::istringstream in(text);
  HeaderLines lines(in);
  HeaderResult r;
  try {
    read_header(lines, kind, r.table, r.sfac);
  } catch (const torqa::ProgramError& e) {
    r.error = e.what();
  }
  r.lines_read = lines.line_counter;
  return r;
}

HeaderResult read_ins(const std::string& text) { return read_text(text, HeaderKind::instruction_file); }

std::string bad_line(int counter, const std::string& second) {
  std::string n = std::to_string(counter);
  return " ** Bad .ins, .res or .fcf file at line" + std::string(8 - n.size(), ' ') + n + " **\n " + second + "\n\n";
}

const char* const kP21 =
    "TITL p21\n"
    "CELL 1.0 10 20 30 90 90 90\n"
    "LATT -1\n"
    "SYMM -X, 1/2+Y, -Z\n"
    "SFAC SE\n"
    "UNIT 4\n";

TEST(TorqaeHeader, InstructionFileFillsTheTable) {
  HeaderResult r = read_ins(kP21);
  ASSERT_EQ(r.error, "");
  const CellSymmetryTable& t = r.table;
  EXPECT_EQ(t.word(kWordWavelength), 1.0f);
  EXPECT_EQ(t.word(kWordSquaredEdges + 2), 900.0f);
  EXPECT_NEAR(t.word(kWordReciprocalSquares), 0.01f, 1e-7f);
  EXPECT_NEAR(t.word(kWordReciprocalSquares + 1), 0.0025f, 1e-8f);
  EXPECT_NEAR(t.word(kWordReciprocalSquares + 2), 1.0f / 900.0f, 1e-8f);
  EXPECT_NEAR(t.word(kWordReciprocalCross), 0.0f, 1e-8f);
  EXPECT_EQ(t.latt(), -1.0f);
  EXPECT_EQ(t.operator_count(), 2);
  EXPECT_EQ(t.last_operator, 33);
  torqa::SymmetryOperator op = t.symmetry_operator(1);
  EXPECT_EQ(op.rotation, (std::array<float, 9>{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
  EXPECT_EQ(op.translation, (std::array<float, 3>{0, 0.5f, 0}));
  // One centring vector (0,0,0) stored with its offset, then one element factor.
  EXPECT_EQ(t.last_centring, 45);
  EXPECT_EQ(t.word(45), 99.5f);
  EXPECT_EQ(t.element_factor_count(), 1);
  EXPECT_EQ(t.element_factor(1), 34.0f);
  EXPECT_EQ(r.sfac, "SFAC SE");
  EXPECT_EQ(r.lines_read, 5);  // the pass ends at the SFAC line
}

TEST(TorqaeHeader, MonoclinicMetricMatchesTheReciprocalCell) {
  HeaderResult r = read_ins("CELL 1.54 10 12 14 90 120 90\nLATT -1\nSFAC C\n");
  ASSERT_EQ(r.error, "");
  // beta = 120: a* = 1/(a sin beta), c* = 1/(c sin beta), cos beta* = -cos beta = 0.5.
  const float sb2 = 0.75f;
  EXPECT_NEAR(r.table.word(kWordReciprocalSquares), 1.0f / (100.0f * sb2), 1e-6f);
  EXPECT_NEAR(r.table.word(kWordReciprocalSquares + 2), 1.0f / (196.0f * sb2), 1e-6f);
  EXPECT_NEAR(r.table.word(kWordReciprocalCross + 1), 2.0f * 0.5f / (10.0f * 14.0f * sb2), 1e-6f);
  EXPECT_NEAR(r.table.word(kWordDirectCross + 1), 2.0f * 10.0f * 14.0f * -0.5f, 1e-3f);
  EXPECT_NEAR(r.table.inverse_d_squared(1, 0, 1), 1 / 75.0f + 1 / 147.0f + 2 * 0.5f / (140 * sb2), 1e-6f);
}

TEST(TorqaeHeader, RefusedHeaders) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"six CELL numbers", "TITL x\nCELL 10 20 30 90 90 90\nLATT -1\nSFAC SE\n",
       bad_line(2, "CELL 10 20 30 90 90 90")},
      {"edge below 0.1", "CELL 1 0.05 20 30 90 90 90\nSFAC SE\n", bad_line(1, "CELL 1 0.05 20 30 90 90 90")},
      {"angle below 10", "CELL 1 10 20 30 90 9 90\nSFAC SE\n", bad_line(1, "CELL 1 10 20 30 90 9 90")},
      {"angles that form no cell", "CELL 1 10 20 30 150 150 150\nSFAC SE\n", bad_line(1, "CELL 1 10 20 30 150 150 150")},
      {"a flat cell", "CELL 1 10 20 30 90 30 120\nSFAC SE\n", bad_line(1, "CELL 1 10 20 30 90 30 120")},
      {"no LATT", "CELL 1 10 20 30 90 90 90\nSFAC SE\n",
       bad_line(2, " Error in LATT or SYMM (only chiral space groups allowed)")},
      {"LATT 1", "CELL 1 10 20 30 90 90 90\nLATT 1\nSFAC SE\n",
       bad_line(3, " Error in LATT or SYMM (only chiral space groups allowed)")},
      {"LATT without number", "CELL 1 10 20 30 90 90 90\nLATT\nSFAC SE\n", bad_line(2, "LATT")},
      {"LATT beyond 7", "CELL 1 10 20 30 90 90 90\nLATT -8\nSFAC SE\n", bad_line(2, "LATT -8")},
      {"no CELL", "LATT -1\nSFAC SE\n", bad_line(2, " Bad or missing CELL")},
      {"inversion operator", "CELL 1 10 20 30 90 90 90\nLATT -1\nSYMM -X,-Y,-Z\nSFAC SE\n",
       bad_line(4, " Error in LATT or SYMM (only chiral space groups allowed)")},
      {"operator 2X", "CELL 1 10 20 30 90 90 90\nLATT -1\nSYMM 2X,Y,Z\nSFAC SE\n", bad_line(3, "SYMM 2X,Y,Z")},
      {"SFAC C,N", "CELL 1 10 20 30 90 90 90\nLATT -1\nSFAC C,N\n", bad_line(3, "SFAC C,N")},
      {"no SFAC line", "CELL 1 10 20 30 90 90 90\nLATT -1\n", bad_line(3, "")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_ins(c.text).error, c.error) << c.name;
  }
}

// SYMM lines, with the implied identity and the centring of LATT, must form a group, as the
// operators of a CIF loop must: a list with an operator lost or mistyped, read as it stands, would
// be another space group. It is refused at its first SYMM line. A list short of the group's
// operators that is itself a group is read, and so is a decimal of one place or none, exact at
// its value.
TEST(TorqaeHeader, SymmLinesThatFormNoGroupAreRefusedAtTheFirst) {
  const auto file = [](const std::string& latt, const std::string& symm) {
    return "TITL t\nCELL 1.0 10 10 14 90 90 120\nLATT " + latt + "\n" + symm + "SFAC SE\nUNIT 4\n";
  };
  const std::string p61_but_twofold =
      "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n";
  const std::string no_group = bad_line(4, " Symmetry operators do not form a group");
  const struct {
    const char* name;
    std::string text;
    std::string error;
    int operators;  // in the table, when read
  } cases[] = {
      {"P 1 21 1 with a screw of 0.506", file("-1", "SYMM -X, 0.506+Y, -Z\n"), no_group, 0},
      {"0.51 beside 1/2", file("-1", "SYMM -X, 1/2+Y, -Z\nSYMM -X, 0.51+Y, -Z\n"), no_group, 0},
      {"P 2 21 21 with an operator mistyped by 1/24",
       file("-1", "SYMM X, -Y, -Z\nSYMM -X, 1/2+Y, 1/2-Z\nSYMM -X, 13/24-Y, 1/2+Z\n"), no_group, 0},
      {"P 61 with its twofold as 1.+Z", file("-1", p61_but_twofold + "SYMM -X, -Y, 1.+Z\n"), no_group, 0},
      {".54+Z after .5+Z, a second operator", file("-1", "SYMM -X, -Y, .5+Z\nSYMM -X, -Y, .54+Z\n"), no_group, 0},
      {"refused at the first SYMM line, the identity",
       file("-1", "SYMM X, Y, Z\nSYMM -X, 1/2+Y, -Z\nSYMM -X, 0.51+Y, -Z\n"), no_group, 0},
      {"P 61's operators with an R centring", file("-3", p61_but_twofold + "SYMM -X, -Y, 1/2+Z\n"), no_group, 0},
      {"C 2's centred twofold lost, primitive", file("-1", "SYMM -X, Y, -Z\nSYMM 1/2+X, 1/2+Y, Z\n"), no_group, 0},
      {"the first SYMM line after LATT",
       "TITL t\nCELL 1.0 10 10 14 90 90 120\nSYMM -X, 1/2+Y, -Z\nLATT -1\nSYMM -X, 0.51+Y, -Z\nSFAC SE\n",
       bad_line(3, " Symmetry operators do not form a group"), 0},
      // Read.
      {"P 1 21 1", file("-1", "SYMM -X, 1/2+Y, -Z\n"), "", 2},
      {"P 2 21 21 with one screw axis alone", file("-1", "SYMM -X, 1/2+Y, 1/2-Z\n"), "", 2},
      {"P 61 with its twofold as .5+Z", file("-1", p61_but_twofold + "SYMM -X, -Y, .5+Z\n"), "", 6},
      {"P 61 with its twofold as 1.5+Z", file("-1", p61_but_twofold + "SYMM -X, -Y, 1.5+Z\n"), "", 6},
      {"C 2 with its twofold as -X+0., Y+1., -Z", file("-7", "SYMM -X+0., Y+1., -Z\n"), "", 2},
      {"C 2 with a centred copy listed", file("-7", "SYMM -X, Y, -Z\nSYMM 1/2+X, 1/2+Y, Z\n"), "", 3},
      {"0.+Z is the identity, 1/2+Z no copy of it", file("-1", "SYMM X, Y, 0.+Z\nSYMM X, Y, 1/2+Z\n"), "", 2},
      {"0.51 beside 0.50, a copy", file("-1", "SYMM -X, 0.50+Y, -Z\nSYMM -X, 0.51+Y, -Z\n"), "", 2},
  };
  for (const auto& c : cases) {
    const HeaderResult r = read_ins(c.text);
    EXPECT_EQ(r.error, c.error) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(r.table.operator_count(), c.operators) << c.name;
    }
  }
}

// Every group of the data-preparation program's table, as it writes the LATT and SYMM lines of
// xx_fa.ins, is read with all its operators.
TEST(TorqaeHeader, SymmLinesOfEveryTableGroupAreAGroup) {
  for (const torqac::SpaceGroupRecord& record : torqac::kSpaceGroupTable) {
    for (const std::array<float, 6>& cell : {std::array<float, 6>{10, 10, 14, 90, 90, 120},
                                             std::array<float, 6>{10, 10, 10, 70, 70, 70}}) {
      std::string symbol(record.symbol);
      torqa::OperatorList group;
      ASSERT_TRUE(torqac::space_group_operators(symbol, cell, group)) << record.symbol;
      std::string text = "CELL 1.0 10 10 14 90 90 120\nLATT " + std::to_string(group.latt) + "\n";
      for (size_t j = 1; j < group.operators.size(); ++j) text += "SYMM " + torqac::symm_text(group.operators[j]) + "\n";
      const HeaderResult r = read_ins(text + "SFAC SE\n");
      EXPECT_EQ(r.error, "") << record.symbol << "\n" << text;
      EXPECT_EQ(r.table.operator_count(), static_cast<int>(group.operators.size())) << record.symbol;
    }
  }
}

// A cell edge from 10,000 A on, an angle from 180 degrees on, a wavelength outside 0..100 A or a
// number beyond single precision is no crystal's: the CELL line is a bad line. The largest
// values inside the ranges are accepted.
TEST(TorqaeHeader, CellValuesOutsideWhatACrystalCanHaveAreRefused) {
  const char* const refused[] = {
      "CELL 1 63 63 30 90 90 1E38",  "CELL 1 63 63 30 90 90 200",   "CELL 1 63 63 30 90 90 480",
      "CELL 1 1E6 63 30 90 90 90",   "CELL 1 63 20000 30 90 90 90", "CELL 1 63 63 10000 90 90 90",
      "CELL 1 63 63 30 180 90 90",   "CELL 0 63 63 30 90 90 90",    "CELL -1 63 63 30 90 90 90",
      "CELL 100 63 63 30 90 90 90",  "CELL 1E38 63 63 30 90 90 90", "CELL 1 63 63 30 90 90 1E39",
  };
  for (const char* cell : refused) {
    EXPECT_EQ(read_ins(std::string(cell) + "\nLATT -1\nSFAC SE\n").error, bad_line(1, cell)) << cell;
  }
  HeaderResult largest = read_ins("CELL 99.9 9999.9 9999.9 9999.9 90 90 170\nLATT -1\nSFAC SE\n");
  EXPECT_EQ(largest.error, "");
  EXPECT_FLOAT_EQ(largest.table.word(kWordWavelength), 99.9f);
  EXPECT_FLOAT_EQ(largest.table.word(kWordGamma), 170.0f);
}

TEST(TorqaeHeader, LinePreparationSkipsBlankAndIndentedLinesAndFoldsCase) {
  HeaderResult r = read_ins("\n cell 1 1 1 1 90 90 90\ncell\t1 10 20 30 90 90 90\n\nlatt -2\nsfac c n o s se\n");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.table.word(kWordA), 10.0f);
  EXPECT_EQ(r.lines_read, 6);
  EXPECT_EQ(r.sfac, "SFAC C N O S SE");
  ASSERT_EQ(r.table.element_factor_count(), 5);
  const float z[5] = {6, 7, 8, 16, 34};
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(r.table.element_factor(j), z[j - 1]);
  // I centring: (0,0,0) and (1/2,1/2,1/2), each component stored + 99.5.
  ASSERT_EQ(r.table.centring_count(), 2);
  EXPECT_EQ(r.table.centring(1), (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(r.table.word(r.table.first_centring() + 3), 100.0f);
}

TEST(TorqaeHeader, ParseSymmReadsFractionsDecimalsAndAnyOrder) {
  const std::array<float, 12> expected = {-1, 0, 0, 0, -1, 0, 0, 0, 1, 0.5f, 0, 0.5f};
  for (const char* text : {"1/2-X, -Y, 1/2+Z", "0.5-X,-Y,0.5+Z", "-X+1/2,-Y,Z+1/2", "-x+.5, -y, z+0.5 ! comment"}) {
    std::string upper(text);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(parse_symm(upper), expected) << text;
  }
  EXPECT_EQ(parse_symm("-Y,X-Y,Z+1/3")[9 + 2], 1.0f / 3.0f);
  // Errors: a repeated element or translation, a zero divisor, a determinant other than +-1.
  for (const char* text : {"X+X,Y,Z", "X,Y,Z+1/2+1/2", "X,Y,Z+1/0", "2X,Y,Z", "X,Y", "X,Y,Z+1.2.3"}) {
    EXPECT_EQ(parse_symm(text)[0], 999.0f) << text;
  }
  // An inversion passes here; the header pass refuses it.
  EXPECT_EQ(parse_symm("-X,-Y,-Z")[0], -1.0f);
}

// The operator of one line of a CIF symmetry loop, found among the line's values.
std::array<float, 12> operator_of_line(std::string_view line) {
  std::vector<torqa::CifValue> values;
  torqa::append_cif_values(line, 1, values);
  return parse_cif_operator(
      torqa::read_cif_loop_line(values, torqa::QuotedOperatorEnd::quote_after_second_comma).operator_text);
}

TEST(TorqaeHeader, QuotedCifOperators) {
  EXPECT_EQ(operator_of_line("  '-X+1/2,Y+1/2,-Z'"), (std::array<float, 12>{-1, 0, 0, 0, 1, 0, 0, 0, -1, 0.5f, 0.5f, 0}));
  EXPECT_EQ(operator_of_line("'X-Y,X,Z+1/6'"), (std::array<float, 12>{1, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1.0f / 6.0f}));
  // Decimal translations read as fractions do.
  EXPECT_EQ(operator_of_line("'-X+0.5,Y+.5,-Z'"), operator_of_line("'-X+1/2,Y+1/2,-Z'"));
  EXPECT_EQ(operator_of_line("'0.25-X,Y,-Z'")[9], 0.25f);
  // Blanks inside the quotes are no part of the operator, as refinement programs write it.
  EXPECT_EQ(operator_of_line("'X, Y, Z'"), operator_of_line("'X,Y,Z'"));
  EXPECT_EQ(operator_of_line("'-Y, X-Y, Z+1/3'"), operator_of_line("'-Y,X-Y,Z+1/3'"));
  EXPECT_EQ(operator_of_line("'- X,Y , Z'"), operator_of_line("'-X,Y,Z'"));
  // A CIF file has no comment inside the quotes: a "!" is passed over and the operator read whole.
  EXPECT_EQ(operator_of_line("'-X,Y!,-Z'"), operator_of_line("'-X,Y,-Z'"));
  EXPECT_EQ(operator_of_line("'-X!1/2,Y,-Z'"), operator_of_line("'-X1/2,Y,-Z'"));
}

std::string cif_file(const std::string& operators, const std::string& cell_lines) {
  return "data_test\n" + cell_lines +
         "loop_\n_symmetry_equiv_pos_as_xyz\n" + operators + "loop_\n_refln_index_h\n_refln_phase_calc\n";
}

const char* const kCifCell =
    "_cell_length_a 40.0\n_cell_length_b 50.0\n_cell_length_c 60.0\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 100.0\n_cell_angle_gamma 90\n";

TEST(TorqaeHeader, CifCentringIsFoundAndItsCopiesRemoved) {
  HeaderResult r = read_text(cif_file("'x,y,z'\n'-x,y,-z'\n'x+1/2,y+1/2,z'\n'-x+1/2,y+1/2,-z'\n", kCifCell),
                             HeaderKind::cif_file);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.table.word(kWordWavelength), 1.0f);
  EXPECT_EQ(r.table.word(kWordAlpha + 1), 100.0f);
  EXPECT_EQ(r.table.latt(), -7.0f);
  ASSERT_EQ(r.table.operator_count(), 2);
  EXPECT_EQ(r.table.symmetry_operator(1).rotation, (std::array<float, 9>{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
  ASSERT_EQ(r.table.centring_count(), 2);
  EXPECT_EQ(r.table.centring(1), (std::array<float, 3>{0.5f, 0.5f, 0}));
  EXPECT_EQ(r.table.element_factor(1), 34.0f);
}

TEST(TorqaeHeader, CifLatticeCodes) {
  struct Case {
    std::string operators;
    float latt;
    int operators_left;
  };
  const Case cases[] = {
      {"'x,y,z'\n'-x,-y,z'\n", -1.0f, 2},
      {"'x,y,z'\n'x+1/2,y+1/2,z+1/2'\n", -2.0f, 1},
      {"'x,y,z'\n'x,y+1/2,z+1/2'\n", -5.0f, 1},
      {"'x,y,z'\n'x+0.5,y,z+0.5'\n", -6.0f, 1},  // decimal translations
      {"'x,y,z'\n'x+2/3,y+1/3,z+1/3'\n'x+1/3,y+2/3,z+2/3'\n", -3.0f, 1},
      {"'x,y,z'\n'x,y+1/2,z+1/2'\n'x+1/2,y,z+1/2'\n'x+1/2,y+1/2,z'\n", -4.0f, 1},
  };
  for (const auto& c : cases) {
    HeaderResult r = read_text(cif_file(c.operators, kCifCell), HeaderKind::cif_file);
    ASSERT_EQ(r.error, "") << c.operators;
    EXPECT_EQ(r.table.latt(), c.latt) << c.operators;
    EXPECT_EQ(r.table.operator_count(), c.operators_left) << c.operators;
  }
}

TEST(TorqaeHeader, TheTableKeepsTheOperatorsItsWordsHold) {
  // The values are formed after the centring copies of a CIF list are merged away, so they
  // match the words operator for operator.
  const HeaderResult results[] = {
      read_ins(kP21),
      read_text(cif_file("'x,y,z'\n'x+1/2,y+1/2,z+1/2'\n'-x,-y,z'\n'-x+1/2,-y+1/2,z+1/2'\n", kCifCell),
                HeaderKind::cif_file),
  };
  for (const HeaderResult& r : results) {
    ASSERT_EQ(r.error, "");
    const CellSymmetryTable& t = r.table;
    ASSERT_EQ(t.operators.size(), 2u);
    ASSERT_EQ(t.operator_count(), 2);
    for (int i = 0; i < 2; ++i) {
      const torqa::SymmetryOperator words = t.symmetry_operator(i);
      EXPECT_EQ(t.operators[static_cast<size_t>(i)].rotation, words.rotation) << i;
      EXPECT_EQ(t.operators[static_cast<size_t>(i)].translation, words.translation) << i;
    }
    EXPECT_EQ(t.operators[1].rotation[0], -1.0f);
  }
  // Before any header is read the table holds the identity alone, as words and as value.
  const CellSymmetryTable start = initial_cell_symmetry_table();
  ASSERT_EQ(start.operators.size(), 1u);
  ASSERT_EQ(start.operator_count(), 1);
  EXPECT_EQ(start.operators[0].rotation, start.symmetry_operator(0).rotation);
  EXPECT_EQ(start.operators[0].translation, start.symmetry_operator(0).translation);
}

TEST(TorqaeHeader, RefusedCifHeaders) {
  // Operators of fewer than three rows, or with a singular rotation, are no operators.
  for (const char* op : {"'-x,y!'\n", "'-x,y'\n", "'-y,-y,-z'\n", "'-x,y,'\n"}) {
    HeaderResult bad = read_text(cif_file(std::string("'x,y,z'\n") + op, kCifCell), HeaderKind::cif_file);
    EXPECT_NE(bad.error.find("Error in LATT or SYMM"), std::string::npos) << op;
  }
  // Gamma before the lengths: the metric is formed from zero edges.
  HeaderResult early = read_text(cif_file("'x,y,z'\n", "_cell_angle_gamma 90\n_cell_length_a 40\n"), HeaderKind::cif_file);
  EXPECT_EQ(early.error, bad_line(2, "_CELL_ANGLE_GAMMA 90"));
  // A file without the reflection loop key.
  HeaderResult truncated = read_text("data_x\n_cell_length_a 40\n", HeaderKind::cif_file);
  EXPECT_EQ(truncated.error, bad_line(3, " No reflection loop in the first data block"));
  // Eight identity rotations, every half-cell translation, are more centrings than any lattice has.
  HeaderResult centrings = read_text(cif_file("'x,y,z'\n'x+1/2,y,z'\n'x,y+1/2,z'\n'x,y,z+1/2'\n'x+1/2,y+1/2,z'\n"
                                              "'x+1/2,y,z+1/2'\n'x,y+1/2,z+1/2'\n'x+1/2,y+1/2,z+1/2'\n",
                                              kCifCell),
                                     HeaderKind::cif_file);
  EXPECT_NE(centrings.error.find("at most 4"), std::string::npos);
  // An unquoted line without Y ends the operator loop: what follows is no operator.
  HeaderResult unquoted = read_text(
      cif_file("'x,y,z'\n'-x,-y,z'\n_space_group_name_H-M_alt 'P 2'\n'x,x,z'\n", kCifCell), HeaderKind::cif_file);
  EXPECT_EQ(unquoted.error, "");
  EXPECT_EQ(unquoted.table.operator_count(), 2);
  // An unquoted line with a Y is read as an operator from the start of the line.
  HeaderResult plain = read_text(cif_file("'x,y,z'\n-x,-y,z\n", kCifCell), HeaderKind::cif_file);
  EXPECT_EQ(plain.error, "");
  ASSERT_EQ(plain.table.operator_count(), 2);
  EXPECT_EQ(plain.table.symmetry_operator(1).rotation, (std::array<float, 9>{-1, 0, 0, 0, -1, 0, 0, 0, 1}));
}

// An operator written without quotes reads as the same text in quotes: indented or not, with
// decimal or fractional translations. The text of a quoted form that stops before its third
// row gives no operator either way.
TEST(TorqaeHeader, UnquotedCifOperatorsReadAsTheirQuotedForm) {
  for (const char* text : {"X+0.5,Y+0.5,Z", "-X,Y+1/2,-Z", "X-Y,X,Z+1/6", "0.25-X,Y,-Z", "-X,Y!,-Z", "X, Y, Z"}) {
    const std::array<float, 12> quoted = operator_of_line(std::string(" '") + text + "'");
    for (const std::string& line : {std::string(text), " " + std::string(text), "\t " + std::string(text) + "  "}) {
      EXPECT_EQ(operator_of_line(line), quoted) << "[" << line << "]";
    }
  }
  EXPECT_EQ(operator_of_line("  X+0.5,Y+0.5,Z"), (std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0}));
}

// A symmetry loop read from unquoted operators, or followed directly by a new CIF item (a data
// name or loop_ in any case) that holds a Y, fills the table as the quoted loop alone:
// the item ends the loop and is no operator.
TEST(TorqaeHeader, UnquotedOperatorsAndTheItemAfterTheLoopFillTheTableAsTheQuotedLoop) {
  const std::string quoted = "'x,y,z'\n'-x,y,-z'\n'x+1/2,y+1/2,z'\n'-x+1/2,y+1/2,-z'\n";
  const HeaderResult expected = read_text(cif_file(quoted, kCifCell), HeaderKind::cif_file);
  ASSERT_EQ(expected.error, "");
  ASSERT_EQ(expected.table.latt(), -7.0f);
  const std::string cases[] = {
      " x,y,z\n -x,y,-z\n x+0.5,y+0.5,z\n -x+0.5,y+0.5,-z\n",
      "x,y,z\n'-x,y,-z'\n  x+1/2,y+1/2,z\n-x+1/2,y+1/2,-z\n",
      quoted + "_symmetry_space_group_name_H-M 'C 1 2 1'\n",
      quoted + "  _symmetry_Int_Tables_number 5\n'x,x,z'\n",
      quoted + "_symmetry_cell_setting monoclinic\nx,x,y\n",
      quoted + "LOOP_\n_symmetry_y\n",
  };
  for (const std::string& operators : cases) {
    const HeaderResult r = read_text(cif_file(operators, kCifCell), HeaderKind::cif_file);
    EXPECT_EQ(r.error, "") << operators;
    EXPECT_EQ(r.table.words, expected.table.words) << operators;
    EXPECT_EQ(r.table.last_operator, expected.table.last_operator) << operators;
    EXPECT_EQ(r.table.last_centring, expected.table.last_centring) << operators;
  }
  // A cell key is a new item too: the quoted line after it is outside the loop.
  const HeaderResult cell_inside = read_text(
      cif_file("'x,y,z'\n'-x,y,-z'\n_cell_length_a 40.0\n'x,x,z'\n", kCifCell), HeaderKind::cif_file);
  EXPECT_EQ(cell_inside.error, "");
  EXPECT_EQ(cell_inside.table.operator_count(), 2);
}

// A loop line holds CIF values: the operator's id before it (digits alone), quoted or not,
// double quotes, comment lines inside the loop, and the current key of the loop, alone or with
// its id column: each loop fills the table as the plain quoted loop. A comment is no end of the
// loop, and an operator after an id that names no y axis is read and refused as singular.
TEST(TorqaeHeader, CifLoopsAsCifFilesWriteThemFillTheTableAsTheQuotedLoop) {
  const std::string quoted = "'x,y,z'\n'-x,y,-z'\n'x+1/2,y+1/2,z'\n'-x+1/2,y+1/2,-z'\n";
  const HeaderResult expected = read_text(cif_file(quoted, kCifCell), HeaderKind::cif_file);
  ASSERT_EQ(expected.error, "");
  ASSERT_EQ(expected.table.latt(), -7.0f);
  const std::string older_key = "_symmetry_equiv_pos_as_xyz\n";
  auto with_key = [&](const std::string& keys, const std::string& operators) {
    std::string text = cif_file(operators, kCifCell);
    return text.replace(text.find(older_key), older_key.size(), keys);
  };
  const std::string site_id = "_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n";
  const std::string symop = "_space_group_symop_id\n_space_group_symop_operation_xyz\n";
  const std::string cases[] = {
      with_key(site_id, "1 x,y,z\n2 -x,y,-z\n3 x+1/2,y+1/2,z\n4 -x+1/2,y+1/2,-z\n"),
      with_key(site_id, " 1 'x,y,z'\n 2 \"-x,y,-z\"\n 3\t'x+0.5,y+0.5,z'\n 4  \"-x+1/2,y+1/2,-z\"\n"),
      cif_file("\"x,y,z\"\n\"-x,y,-z\"\n  \"x+1/2,y+1/2,z\"\n\"-x+1/2,y+1/2,-z\"\n", kCifCell),
      cif_file("# the two-fold axis along y\n'x,y,z'\n'-x,y,-z'\n  # x+1/2,y+1/2,z\n#\n'x+1/2,y+1/2,z'\n'-x+1/2,y+1/2,-z'\n",
               kCifCell),
      with_key("_space_group_symop_operation_xyz\n", quoted),
      with_key(symop, "1 x,y,z\n2 -x,y,-z\n# centring\n3 x+1/2,y+1/2,z\n4 -x+1/2,y+1/2,-z\n"),
      with_key(symop, quoted + "_space_group_symop_id\n"),
  };
  for (const std::string& text : cases) {
    const HeaderResult r = read_text(text, HeaderKind::cif_file);
    EXPECT_EQ(r.error, "") << text;
    EXPECT_EQ(r.table.words, expected.table.words) << text;
    EXPECT_EQ(r.table.last_operator, expected.table.last_operator) << text;
    EXPECT_EQ(r.table.last_centring, expected.table.last_centring) << text;
  }
  // An operator that names no y axis after its id, quoted or not, stands in the loop and is
  // refused at its own line, the last of the loop (the two keys end at line 10, the comment lines
  // counted).
  for (const std::string& operators : {std::string("1 'x,y,z'\n2 'x,x,z'\n"), std::string("1 x,y,z\n2 \"z,x,x\"\n"),
                                       std::string("# y\n1 x,y,z\n# y\n2 'x,x,z'\n")}) {
    const int lines = static_cast<int>(std::count(operators.begin(), operators.end(), '\n'));
    const HeaderResult r = read_text(with_key(symop, operators), HeaderKind::cif_file);
    EXPECT_EQ(r.error, bad_line(10 + lines, " Error in LATT or SYMM (only chiral space groups allowed)")) << operators;
  }
}

// A symmetry loop that ends before its first operator names no group: the line that ends it is
// refused, never read as the identity alone. Data names directly after the key are further
// columns of the loop (an id listed after the operator), and the other loop key directly after
// the first opens the loop again: both read as the plain loop.
TEST(TorqaeHeader, ASymmetryLoopWithoutOperatorsIsRefused) {
  const std::string older_key = "_symmetry_equiv_pos_as_xyz\n";
  auto with_key = [&](const std::string& keys, const std::string& operators) {
    std::string text = cif_file(operators, kCifCell);
    return text.replace(text.find(older_key), older_key.size(), keys);
  };
  // data_test, six cell lines and loop_ come before the loop key at line 9.
  EXPECT_EQ(read_text(cif_file("", kCifCell), HeaderKind::cif_file).error, bad_line(10, "LOOP_"));
  EXPECT_EQ(read_text(cif_file("# no operator\n", kCifCell), HeaderKind::cif_file).error, bad_line(11, "LOOP_"));
  // Names directly after the key are columns of the loop, so the phase key among them cannot
  // end a header whose loop has no operator yet: the loop_ after it is refused.
  EXPECT_EQ(read_text(with_key(older_key + "_refln_index_h\n_refln_phase_calc\n", ""), HeaderKind::cif_file).error,
            bad_line(12, "LOOP_"));
  // A name and a value after the key: the value is the first of the row that the operator on the
  // next line completes.
  EXPECT_EQ(read_text(with_key(older_key + "_cell_length_a 40.0\n", "'x,y,z'\n"), HeaderKind::cif_file).error, "");

  const std::string quoted = "'x,y,z'\n'-x,y,-z'\n";
  const HeaderResult expected = read_text(cif_file(quoted, kCifCell), HeaderKind::cif_file);
  ASSERT_EQ(expected.error, "");
  for (const std::string& text :
       {with_key(older_key + "_space_group_symop_operation_xyz\n", quoted),
        with_key("_space_group_symop_operation_xyz\n_space_group_symop_id\n", "'x,y,z' 1\n'-x,y,-z' 2\n"),
        with_key("_space_group_symop.operation_xyz\n  _space_group_symop.id\n# ids after\n", "x,y,z 1\n-x,y,-z 2\n")}) {
    const HeaderResult r = read_text(text, HeaderKind::cif_file);
    EXPECT_EQ(r.error, "") << text;
    EXPECT_EQ(r.table.words, expected.table.words) << text;
  }
}

// A quoted line of the symmetry loop is an operator line even where it names no y axis: the
// operator is read, not taken for the end of the loop, and refused as singular at its own line,
// wherever it stands in the loop. So is an unquoted line with a Y that holds no operator.
TEST(TorqaeHeader, CifOperatorsWithoutAYAxisAreRefusedAsSingular) {
  struct Case {
    const char* operators;
    int line;  // the singular operator's line (the loop's key stands on line 9)
  };
  const Case cases[] = {
      {"'x,y,z'\n'x,x,z'\n'-x,y,-z'\n", 11},
      {"'x,y,z'\n'z,x,x'\n", 11},
      {"'x,y,z'\n  'x, x, z'\n", 11},
      {"'x,x,z'\n'x,y,z'\n", 10},
      {"'x,y,z'\n'-x,-y,z'\nX,X,Y\n", 12},
      {"'x,y,z'\n  -x,y\n'-x,-y,z'\n", 11},
  };
  for (const Case& c : cases) {
    HeaderResult r = read_text(cif_file(c.operators, kCifCell), HeaderKind::cif_file);
    EXPECT_EQ(r.error, bad_line(c.line, " Error in LATT or SYMM (only chiral space groups allowed)")) << c.operators;
  }
}

// Each CIF cell value is checked as it is read, also when it follows the gamma key (the metric
// is formed at gamma, but every later stage reads the angles and edges themselves).
TEST(TorqaeHeader, CifCellValuesOutsideWhatACrystalCanHaveAreRefused) {
  struct Case {
    std::string cell_lines;
    int line;
    std::string shown;
  };
  const std::string lengths = "_cell_length_a 40.0\n_cell_length_b 50.0\n_cell_length_c 60.0\n";
  const Case cases[] = {
      {lengths + "_cell_angle_alpha 1e38\n_cell_angle_beta 90\n_cell_angle_gamma 90\n", 5, "_CELL_ANGLE_ALPHA 1E38"},
      {lengths + "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 200\n", 7, "_CELL_ANGLE_GAMMA 200"},
      {lengths + "_cell_angle_alpha 90\n_cell_angle_beta 30\n_cell_angle_gamma 120\n", 7, "_CELL_ANGLE_GAMMA 120"},
      {"_cell_length_a 20000\n", 2, "_CELL_LENGTH_A 20000"},
      {"_cell_length_b 0\n", 2, "_CELL_LENGTH_B 0"},
      {"_cell_length_c 1e39\n", 2, "_CELL_LENGTH_C 1E39"},
      {std::string(kCifCell) + "_cell_angle_beta 480\n", 8, "_CELL_ANGLE_BETA 480"},
      {std::string(kCifCell) + "_cell_length_a 1e6\n", 8, "_CELL_LENGTH_A 1E6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_text(cif_file("'x,y,z'\n", c.cell_lines), HeaderKind::cif_file).error, bad_line(c.line, c.shown))
        << c.cell_lines;
  }
  // A value that is no number at all (a question mark, a word) is refused at its own line, not
  // found missing at the gamma line; so is a cell item without a value.
  EXPECT_EQ(read_text(cif_file("'x,y,z'\n", "_cell_length_a ?\n" + std::string(kCifCell)), HeaderKind::cif_file).error,
            bad_line(2, "_CELL_LENGTH_A ?"));
  EXPECT_EQ(read_text(cif_file("'x,y,z'\n", lengths + "_cell_angle_alpha ?\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"),
                      HeaderKind::cif_file)
                .error,
            bad_line(5, "_CELL_ANGLE_ALPHA ?"));
  EXPECT_EQ(read_text(cif_file("'x,y,z'\n", lengths + "_cell_angle_alpha\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"),
                      HeaderKind::cif_file)
                .error,
            bad_line(5, "_CELL_ANGLE_ALPHA"));
  EXPECT_EQ(read_text(cif_file("'x,y,z'\n", lengths + "_cell_angle_alpha\n  unknown\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"),
                      HeaderKind::cif_file)
                .error,
            bad_line(6, "  UNKNOWN"));
}

TEST(TorqaeHeader, OperatorAndElementLimitsEndWithTheBadLineMessage) {
  // 192 distinct operators besides the implied identity: the last is one too many.
  std::string many = "CELL 1 10 10 10 90 90 90\nLATT -1\n";
  for (int i = 0; i < kMaxOperators; ++i) many += "SYMM -X,-Y," + std::to_string(i) + "/192+Z\n";
  HeaderResult r = read_ins(many + "SFAC SE\n");
  EXPECT_EQ(r.error, bad_line(2 + kMaxOperators, " Too many symmetry operators (at most 192)"));
  // The limit counts operators, not lines: the identity written out and each operator again,
  // moved by a whole cell, add nothing. The 192 form a group: a twofold and translations along
  // z in 96ths.
  std::string copies = "CELL 1 10 10 10 90 90 90\nLATT -1\nSYMM X,Y,Z\n";
  for (int i = 0; i < kMaxOperators / 2; ++i) {
    const std::string z = std::to_string(i) + "/96+Z";
    copies += "SYMM -X,-Y," + z + "\nSYMM 1-X,-Y," + z + "\n";
    if (i > 0) copies += "SYMM X,Y," + z + "\n";
  }
  HeaderResult fits_limit = read_ins(copies + "SYMM 1+X,Y,Z\nSFAC SE\n");
  EXPECT_EQ(fits_limit.error, "");
  EXPECT_EQ(fits_limit.table.operator_count(), kMaxOperators);

  std::string sfac = "CELL 1 10 10 10 90 90 90\nLATT -1\nSFAC";
  for (int i = 0; i < 40; ++i) sfac += " C";
  HeaderResult fits = read_ins(sfac + "\n");  // the line ends at column 80
  EXPECT_EQ(fits.error, "");
  EXPECT_EQ(fits.table.element_factor_count(), 37);
}

}  // namespace
}  // namespace torqae
