// CIF text: values, data names, numbers with their uncertainties, the lines of a symmetry loop
// and the names that head a loop, as CIF writers give them.
#include "common/cif_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/operator_text.hpp"

namespace torqa {
namespace {

using Rows = std::array<float, 9>;
using Kind = CifLoopLine::Kind;
constexpr QuotedOperatorEnd kNext = QuotedOperatorEnd::next_quote;
constexpr QuotedOperatorEnd kAfterComma = QuotedOperatorEnd::quote_after_second_comma;

// The values of one line, as the reader hands them out.
std::vector<CifValue> values_of(std::string_view line) {
  std::vector<CifValue> values;
  append_cif_values(line, 1, values);
  return values;
}

CifLoopLine loop_line(std::string_view line, QuotedOperatorEnd end = kNext) { return read_cif_loop_line(values_of(line), end); }

bool is_operator_line(const char* line) { return loop_line(line).kind == Kind::operator_line; }

// A quoted value ends at its quote followed by a blank or the line's end, so quotes inside a
// word belong to it; a value opened by a quote that never closes runs to the line's end.
TEST(CifText, ValuesOfALine) {
  const struct {
    const char* line;
    std::vector<std::string> texts;
    std::vector<bool> quoted;
  } cases[] = {
      {"1 'x, y, z'", {"1", "x, y, z"}, {false, true}},
      {"  '-x, y, -z'  2", {"-x, y, -z", "2"}, {true, false}},
      {"\"4\" '-x,-y,z+1/2'", {"4", "-x,-y,z+1/2"}, {true, true}},
      {"'it''s' \"a\"b\" c", {"it''s", "a\"b", "c"}, {true, true, false}},
      {"4'x,-y,z'", {"4'x,-y,z'"}, {false}},
      {"\t_cell.length_a\t40.000(4)", {"_cell.length_a", "40.000(4)"}, {false, false}},
      {"'x, y", {"x, y"}, {true}},
      {"", {}, {}},
      {"   ", {}, {}},
      // A comment runs from "#" at the line's start or after a blank to the line's end; inside
      // a word or a quoted value "#" is text.
      {"# 1 1 0 400.0", {}, {}},
      {"-x,y,-z # mirror", {"-x,y,-z"}, {false}},
      {"_refln_index_h   # from dataset d", {"_refln_index_h"}, {false}},
      {"a#b 'c # d' #e f", {"a#b", "c # d"}, {false, true}},
      {"1 'a b' 2", {"1", "a b", "2"}, {false, true, false}},
      // An empty quoted value is one value, empty, and so is what a lone quote at the line's
      // end leaves.
      {"'' \"\" 1", {"", "", "1"}, {true, true, false}},
      {"1 ''", {"1", ""}, {false, true}},
      {"\"\"", {""}, {true}},
      {"''''", {"''"}, {true}},
      {"2 '", {"2", ""}, {false, true}},
      {"\"", {""}, {true}},
  };
  for (const auto& c : cases) {
    const std::vector<CifValue> values = values_of(c.line);
    ASSERT_EQ(values.size(), c.texts.size()) << "[" << c.line << "]";
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i].text, c.texts[i]) << "[" << c.line << "] value " << i;
      EXPECT_EQ(values[i].quoted, c.quoted[i]) << "[" << c.line << "] value " << i;
    }
  }
  EXPECT_FALSE(values_of("'x, y").front().closed);
  EXPECT_EQ(values_of("2 'x, y").back().raw, "'x, y");
  EXPECT_TRUE(values_of("'x, y' ").front().closed);
  EXPECT_EQ(values_of("'x, y' ").front().raw, "'x, y'");
  EXPECT_TRUE(values_of("'' 1").front().closed);
  EXPECT_EQ(values_of("'' 1").front().raw, "''");
  EXPECT_FALSE(values_of("1 '").back().closed);
  EXPECT_EQ(values_of("1 '").back().raw, "'");
}

// The dotted names of the current dictionary and the older names with "_" are one name, in
// either case.
TEST(CifText, CanonicalDataNames) {
  const struct {
    const char* name;
    const char* canonical;
  } cases[] = {
      {"_cell.length_a", "_cell_length_a"},
      {"_REFLN.INDEX_H", "_refln_index_h"},
      {"_Space_Group_Symop.Operation_XYZ", "_space_group_symop_operation_xyz"},
      {"_refln.F_squared_meas", "_refln_f_squared_meas"},
      {"_symmetry_space_group_name_H-M", "_symmetry_space_group_name_h-m"},
      {"_refln_phase_calc", "_refln_phase_calc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonical_cif_name(c.name), c.canonical) << c.name;
    EXPECT_TRUE(same_cif_name(c.name, c.canonical)) << c.name;
  }
  EXPECT_TRUE(same_cif_name("_refln_F_calc", "_refln.f_calc"));
  EXPECT_FALSE(same_cif_name("_refln_F_calc", "_refln_F_calc_au"));
  EXPECT_FALSE(same_cif_name("_refln_index_h", "_refln_index_k"));
}

// A number with its standard uncertainty reads as the number; other text is left to the
// number reader to refuse.
TEST(CifText, NumbersWithTheirUncertainty) {
  const struct {
    const char* value;
    std::optional<double> real;
  } cases[] = {
      {"40.000(4)", 40.0},   {"100.00(1)", 100.0}, {"90", 90.0},       {"1.5e2(12)", 150.0},
      {"-0.25(3)", -0.25},   {"40.000", 40.0},     {"40.0(x)", {}},    {"40.0()", {}},
      {"(4)", {}},           {"40.0(4", {}},       {"40.0(4)(5)", {}}, {"?", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_cif_real(c.value), c.real) << c.value;
  EXPECT_EQ(read_cif_int("6(1)"), 6);
  EXPECT_EQ(read_cif_int("6"), 6);
  EXPECT_EQ(read_cif_int("6.0(1)"), std::nullopt);
}

// A CIF symmetry loop goes on while its lines hold operators: a quoted operator makes an
// operator line whether or not it names the y axis (a singular one is then refused, not
// dropped), and so does an unquoted one with a Y. A new CIF item ends the loop whatever letters
// it holds, and a line of data names alone is set apart for the reader to judge. Any other line
// without an operator ends it too.
TEST(CifText, SymmetryLoopLineKinds) {
  const struct {
    const char* line;
    Kind kind;
  } cases[] = {
      // Quoted: an operator line with or without Y.
      {"'x,y,z'", Kind::operator_line},
      {"'x,x,z'", Kind::operator_line},
      {"'Z,X,X'", Kind::operator_line},
      {"  'x, x, z'", Kind::operator_line},
      {"\t'-x,-x,-z'", Kind::operator_line},
      {"'", Kind::operator_line},
      {"'4'", Kind::operator_line},
      {"'_symmetry_space_group_name_H-M'", Kind::operator_line},
      // Unquoted with Y: an operator, however it is written.
      {"x,-y,z", Kind::operator_line},
      {"x+0.5,y+0.5,z", Kind::operator_line},
      {"  -X+1/2,Y+1/2,-Z  ", Kind::operator_line},
      {"x,x,y", Kind::operator_line},
      {"y", Kind::operator_line},
      {"1 x,y,z", Kind::operator_line},
      {"x, y, z", Kind::operator_line},
      {"1 'x,x,z'", Kind::operator_line},
      {"loopy", Kind::operator_line},
      {"datay", Kind::operator_line},
      {"x loop_ y", Kind::operator_line},
      {"y_", Kind::operator_line},
      // Unquoted without Y: the end of the loop.
      {"x,x,z", Kind::end_of_loop},
      {"4 x,x,z", Kind::end_of_loop},
      {"1", Kind::end_of_loop},
      {" 4  ", Kind::end_of_loop},
      {"1 2", Kind::end_of_loop},
      {"loop", Kind::end_of_loop},
      {"", Kind::end_of_loop},
  };
  for (const auto& c : cases) EXPECT_EQ(loop_line(c.line).kind, c.kind) << "[" << c.line << "]";
}

// The operator is the value that holds an axis, without its blanks; an id before or after it,
// in any form, is no part of it. Each reader ends a quoted operator that finds no closing quote
// by its own rule: at the next quote of the same kind, or at the quote after the second comma,
// keeping the rows a line cut short completes.
TEST(CifText, TheOperatorOfALoopLine) {
  const struct {
    const char* line;
    QuotedOperatorEnd end;
    const char* text;
  } cases[] = {
      // Ids before the operator, in every form and quoting.
      {"1 x,y,z", kNext, "x,y,z"},
      {"4 x,-y,z", kAfterComma, "x,-y,z"},
      {"  12\t-x,y+1/2,-z  ", kNext, "-x,y+1/2,-z"},
      {"4 'x, -y, z'", kNext, "x,-y,z"},
      {"4 'x, -y, z'", kAfterComma, "x,-y,z"},
      {"4 \"x, -y, z\"", kNext, "x,-y,z"},
      {"'4' '-x,-y,z+1/2'", kAfterComma, "-x,-y,z+1/2"},
      {"\"4\" '-x,-y,z+1/2'", kAfterComma, "-x,-y,z+1/2"},
      {"1a '-x,-y,z+1/2'", kAfterComma, "-x,-y,z+1/2"},
      {"1/2 '-x,-y,z+1/2'", kAfterComma, "-x,-y,z+1/2"},
      {"-1 x,y,z", kNext, "x,y,z"},
      {"\"2\" '-x, y, -z'", kNext, "-x,y,-z"},
      // Ids after the operator.
      {"'x,y,z' 1", kAfterComma, "x,y,z"},
      {"'-x, y+1/2, -z' '2'", kNext, "-x,y+1/2,-z"},
      {"-x,y,-z 2", kNext, "-x,y,-z"},
      // Blanks inside the operator are no part of it.
      {"'- x,y , z'", kAfterComma, "-x,y,z"},
      {"'-y, x-y, z+1/3'", kAfterComma, "-y,x-y,z+1/3"},
      // Without quotes and with blanks: from the first value with an axis to the line's end.
      {"x, y, z", kNext, "x,y,z"},
      {"3 -x, y+1/2, -z", kAfterComma, "-x,y+1/2,-z"},
      // Quotes of the other kind, or a quote inside a word, stay in the operator.
      {"\"x,y',z\"", kNext, "x,y',z"},
      {"'x,y\",z'", kAfterComma, "x,y\",z"},
      {"4x,-y,z", kNext, "4x,-y,z"},
      {"4'x,-y,z'", kNext, "4'x,-y,z'"},
      // A stray mark after the quoted operator is another value.
      {"'-x, y;, -z' ! y", kNext, "-x,y;,-z"},
      // A quoted operator without a closing quote before a blank or the line's end.
      {"2 \"-x,y,-z", kNext, "-x,y,-z"},
      {"2 \"-x,y,-z", kAfterComma, "-x,y"},
      {"'-x,y", kAfterComma, "-x"},
      {"'-x", kAfterComma, ""},
      {"'x,y,z'1", kNext, "x,y,z"},
      {"'x,y,z'1", kAfterComma, "x,y,z"},
      // An empty id, before the operator or after it, quoted either way.
      {"'' 'x, -y, z'", kNext, "x,-y,z"},
      {"\"\" x,-y,z", kAfterComma, "x,-y,z"},
      {"'x, -y, z' ''", kAfterComma, "x,-y,z"},
      {"-x,y,-z \"\"", kNext, "-x,y,-z"},
      // A line whose only quoted value is empty, or a lone quote, holds no operator: the reader
      // refuses it as it refuses any quoted value that is no operator.
      {"''", kNext, ""},
      {"''", kAfterComma, ""},
      {"1 '", kNext, ""},
      {"1 '", kAfterComma, ""},
  };
  for (const auto& c : cases) {
    const CifLoopLine read = loop_line(c.line, c.end);
    EXPECT_EQ(read.kind, Kind::operator_line) << "[" << c.line << "]";
    EXPECT_EQ(read.operator_text, c.text) << "[" << c.line << "]";
  }
  // Every form of one operator gives the operator of the plain quoted form, under each reader's
  // rules: the phasing program's rule that an axis follows its sign or starts its row no longer
  // loses the y and z of 'x, y, z'.
  const Rows two_fold_b{-1, 0, 0, 0, 1, 0, 0, 0, -1};
  for (const char* line : {"'-x,y,-z'", "2 -x,y,-z", "2 '-x,y,-z'", "2 \"-x,y,-z\"", "\"-x,y,-z\"", "  17\t-x,y,-z",
                           "'-x, y, -z'", "'2' '-x, y, -z'", "'-x, y, -z' 2", "b2 -x, y, -z", "' - x , y , - z '"}) {
    for (const OperatorTextRules& rules : {kPhasingCifRules, kRotationOnlyRules}) {
      for (const QuotedOperatorEnd end : {kNext, kAfterComma}) {
        const OperatorText read = read_symmetry_operator(loop_line(line, end).operator_text, rules);
        EXPECT_EQ(read.fault, OperatorTextFault::None) << line;
        EXPECT_EQ(read.rows_given, 3) << line;
        EXPECT_EQ(read.op.rotation, two_fold_b) << line;
      }
    }
  }
  EXPECT_TRUE(is_operator_line("'2' '-x, y, -z'"));
}

// A line with several quoted operators (a loop written with more than one row a line) gives each
// of them; a line with one, an unquoted operator with blanks, or an operator with its id gives
// the one operator of the line.
TEST(CifText, SeveralQuotedOperatorsOnALine) {
  const struct {
    const char* line;
    std::vector<std::string> texts;
  } cases[] = {
      {"'x, y, z' '-x, y, -z'", {"x,y,z", "-x,y,-z"}},
      {"1 'x,y,z' 2 \"-x,y,-z\" 3 'x+1/2,y+1/2,z'", {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z"}},
      {"1 'x, y, z' '2'", {"x,y,z"}},
      {"-x, y, -z", {"-x,y,-z"}},
      {"'x, y, z' 'x", {"x,y,z"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    for (const CifLoopLine& op : read_cif_loop_line_operators(values_of(c.line))) {
      EXPECT_EQ(op.kind, Kind::operator_line) << c.line;
      texts.push_back(op.operator_text);
    }
    EXPECT_EQ(texts, c.texts) << c.line;
  }
  EXPECT_EQ(read_cif_loop_line_operators(values_of("1 2")).front().kind, Kind::end_of_loop);
}

// The symmetry loop opens at either key, the older _symmetry_equiv_pos_as_xyz and the current
// _space_group_symop_operation_xyz, in any case and dotted or not once the name is canonical;
// the loop's id columns and other keys do not open it.
TEST(CifText, SymmetryLoopKeys) {
  const struct {
    const char* name;
    bool opens;
  } cases[] = {
      {"_symmetry_equiv_pos_as_xyz", true},
      {"_space_group_symop_operation_xyz", true},
      {"_SPACE_GROUP_SYMOP_OPERATION_XYZ", true},
      {"_space_group_symop.operation_xyz", true},
      {"_Symmetry_Equiv.Pos_As_XYZ", true},
      {"_space_group_symop_id", false},
      {"_symmetry_equiv_pos_site_id", false},
      {"_space_group_symop_operation", false},
      {"_space_group_symop_operation_xy", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_cif_symmetry_loop_key(canonical_cif_name(c.name)), c.opens) << c.name;
}

// A loop's names give the columns of the wanted names, in either case; a loop that lacks one
// names the first it lacks.
TEST(CifText, LoopNamesGiveTheColumns) {
  constexpr std::string_view kWanted[] = {"_refln_index_h", "_refln_F_calc", "_refln_phase_calc"};
  const std::vector<std::string> names = {"_refln_phase_calc", "_refln_index_k", "_refln_f_calc", "_refln_index_h"};
  const auto columns = cif_columns(std::span<const std::string>(names), kWanted);
  ASSERT_TRUE(columns.has_value());
  EXPECT_EQ(columns->at, (std::array<int, 3>{3, 2, 0}));
  EXPECT_EQ(columns->values_needed, 4u);
  const std::vector<CifValue> row = values_of("90.0 1 12.5 2");
  std::array<std::string_view, 3> picked;
  ASSERT_TRUE(columns->pick(row, picked));
  EXPECT_EQ(picked, (std::array<std::string_view, 3>{"2", "12.5", "90.0"}));
  EXPECT_FALSE(columns->pick(values_of("90.0 1 12.5"), picked));

  const std::vector<std::string> lacking = {"_refln_index_h", "_refln_phase_calc"};
  std::string_view missing;
  EXPECT_FALSE(cif_columns(std::span<const std::string>(lacking), kWanted, &missing).has_value());
  EXPECT_EQ(missing, "_refln_F_calc");
}

}  // namespace
}  // namespace torqa
