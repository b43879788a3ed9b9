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

bool is_operator_line(const char* line) { return read_cif_loop_line(line).kind == Kind::operator_line; }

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
  };
  for (const auto& c : cases) {
    const std::vector<CifValue> values = cif_values(c.line);
    ASSERT_EQ(values.size(), c.texts.size()) << "[" << c.line << "]";
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i].text, c.texts[i]) << "[" << c.line << "] value " << i;
      EXPECT_EQ(values[i].quoted, c.quoted[i]) << "[" << c.line << "] value " << i;
    }
  }
  EXPECT_FALSE(cif_values("'x, y").front().closed);
  EXPECT_TRUE(cif_values("'x, y' ").front().closed);
}

// The dotted names of the current dictionary and the older names with "_" are one name, in
// either case; values, quoted text and words that are no data names keep their dots.
TEST(CifText, CanonicalDataNames) {
  const struct {
    const char* line;
    NameCase letter_case;
    const char* canonical;
  } cases[] = {
      {"_cell.length_a 40.000", NameCase::as_written, "_cell_length_a 40.000"},
      {"  _REFLN.INDEX_H", NameCase::as_written, "  _REFLN_INDEX_H"},
      {"_Space_Group_Symop.Operation_XYZ", NameCase::lower, "_space_group_symop_operation_xyz"},
      {"loop_ _refln.F_squared_meas _refln.phase_calc", NameCase::lower, "loop_ _refln_f_squared_meas _refln_phase_calc"},
      {"_symmetry_space_group_name_H-M 'P 1.2'", NameCase::lower, "_symmetry_space_group_name_h-m 'P 1.2'"},
      {"'_cell.length_a' 1.5 x.y_", NameCase::lower, "'_cell.length_a' 1.5 x.y_"},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    canonical_cif_data_names(line, c.letter_case);
    EXPECT_EQ(line, c.canonical) << "[" << c.line << "]";
  }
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
      // Data names alone.
      {"_space_group_symop_id", Kind::data_names},
      {"  _symmetry_equiv_pos_site_id", Kind::data_names},
      {"_y", Kind::data_names},
      {"_space_group_symop.id _space_group_symop.operation_xyz", Kind::data_names},
      // New CIF items, whatever letters they hold.
      {"_symmetry_space_group_name_H-M 'P 1 21 1'", Kind::end_of_loop},
      {"  _symmetry_Int_Tables_number 4", Kind::end_of_loop},
      {"\t_space_group_crystal_system monoclinic", Kind::end_of_loop},
      {"loop_", Kind::end_of_loop},
      {"loop_ _symmetry_y", Kind::end_of_loop},
      {"  LOOP_", Kind::end_of_loop},
      {"Loop_y", Kind::end_of_loop},
      {"data_y", Kind::end_of_loop},
      {"DATA_xyz", Kind::end_of_loop},
      {"  Data_yy", Kind::end_of_loop},
      {"_space_group_name_H-M_alt 'P 2'", Kind::end_of_loop},
      // Unquoted without Y: the end of the loop.
      {"x,x,z", Kind::end_of_loop},
      {"4 x,x,z", Kind::end_of_loop},
      {"1", Kind::end_of_loop},
      {" 4  ", Kind::end_of_loop},
      {"1 2", Kind::end_of_loop},
      {"loop", Kind::end_of_loop},
      {"", Kind::end_of_loop},
      {"   ", Kind::end_of_loop},
      // Comment lines, whatever they hold.
      {"# two-fold along y", Kind::comment},
      {"   #'x,y,z'", Kind::comment},
      {"\t#", Kind::comment},
  };
  for (const auto& c : cases) EXPECT_EQ(read_cif_loop_line(c.line).kind, c.kind) << "[" << c.line << "]";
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
  };
  for (const auto& c : cases) {
    const CifLoopLine read = read_cif_loop_line(c.line, c.end);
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
        const OperatorText read = read_symmetry_operator(read_cif_loop_line(line, end).operator_text, rules);
        EXPECT_EQ(read.fault, OperatorTextFault::None) << line;
        EXPECT_EQ(read.rows_given, 3) << line;
        EXPECT_EQ(read.op.rotation, two_fold_b) << line;
      }
    }
  }
  EXPECT_TRUE(is_operator_line("'2' '-x, y, -z'"));
}

// The symmetry loop opens at either key: the older _symmetry_equiv_pos_as_xyz and the current
// _space_group_symop_operation_xyz, in the case of the reader's lines; the loop's id columns
// and other keys do not open it.
TEST(CifText, SymmetryLoopKeys) {
  const struct {
    const char* line;
    bool upper_case_line;
    bool opens;
  } cases[] = {
      {"_symmetry_equiv_pos_as_xyz", false, true},
      {"  _space_group_symop_operation_xyz", false, true},
      {"_SYMMETRY_EQUIV_POS_AS_XYZ", true, true},
      {" _SPACE_GROUP_SYMOP_OPERATION_XYZ", true, true},
      {"LOOP_ _SPACE_GROUP_SYMOP_OPERATION_XYZ", true, true},
      // Each reader looks for the key in the case of its lines.
      {"_SPACE_GROUP_SYMOP_OPERATION_XYZ", false, false},
      {"_space_group_symop_operation_xyz", true, false},
      // Other keys of the loop, and keys cut short.
      {"_space_group_symop_id", false, false},
      {"_SPACE_GROUP_SYMOP_ID", true, false},
      {"_symmetry_equiv_pos_site_id", false, false},
      {"_space_group_symop_operation", false, false},
      {"_SPACE_GROUP_SYMOP_OPERATION_XY", true, false},
      {"", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holds_cif_symmetry_loop_key(c.line, c.upper_case_line), c.opens) << "[" << c.line << "]";
  }
  // The dotted and mixed-case forms, once their names are canonical.
  for (const char* written : {"_space_group_symop.operation_xyz", "_Symmetry_Equiv.Pos_As_XYZ"}) {
    std::string line = written;
    canonical_cif_data_names(line, NameCase::lower);
    EXPECT_TRUE(holds_cif_symmetry_loop_key(line)) << written;
  }
}

// The names that head a loop give its columns: loop_ starts the list, name lines add to it, the
// first values close it. Blank and comment lines change nothing; a run of names without loop_
// forms a list of its own.
TEST(CifText, LoopNamesGiveTheColumns) {
  constexpr std::string_view kWanted[] = {"_refln_index_h", "_refln_F_calc", "_refln_phase_calc"};
  const struct {
    std::vector<const char*> lines;
    std::vector<int> columns;  // empty: a wanted name is missing
  } cases[] = {
      {{"loop_", "_refln_index_h", "_refln_index_k", "_refln_F_calc", "_refln_phase_calc"}, {0, 2, 3}},
      {{"loop_", "_refln_phase_calc", "", "# the amplitudes", "_REFLN_F_CALC", "_refln_index_h"}, {2, 1, 0}},
      {{"loop_ _refln_index_h _refln_F_calc", "_refln_phase_calc"}, {0, 1, 2}},
      // A new loop_ or a run of names after values starts a new list.
      {{"loop_", "_refln_F_calc", "1.0", "loop_", "_refln_index_h", "_refln_phase_calc"}, {}},
      {{"_cell_length_a 10", "_refln_index_h", "_refln_F_calc", "_refln_phase_calc"}, {0, 1, 2}},
      {{"loop_", "_refln_index_h", "_refln_F_calc", "1 2.0 3.0", "_refln_phase_calc"}, {}},
      // A value on the loop_ line closes the list.
      {{"loop_ _refln_index_h _refln_F_calc 1", "_refln_phase_calc"}, {}},
      {{"loop_", "_refln_index_h", "_refln_F_calc"}, {}},
  };
  for (const auto& c : cases) {
    CifLoopNames names;
    for (const char* line : c.lines) names.take_line(line);
    std::array<int, 3> columns{};
    EXPECT_EQ(names.find_columns(kWanted, columns), !c.columns.empty()) << c.lines.front();
    if (!c.columns.empty()) {
      EXPECT_EQ(std::vector<int>(columns.begin(), columns.end()), c.columns) << c.lines.front();
    }
  }
  CifLoopNames names;
  EXPECT_TRUE(names.take_line("loop_"));
  EXPECT_TRUE(names.open());
  EXPECT_TRUE(names.take_line("_refln_index_h"));
  EXPECT_FALSE(names.take_line("   "));
  EXPECT_TRUE(names.open());
  EXPECT_FALSE(names.take_line("1 2 3"));
  EXPECT_FALSE(names.open());
}

}  // namespace
}  // namespace torqa
