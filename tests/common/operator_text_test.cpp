// Operator text: the forms each program's reader accepts and refuses, and the writer's two
// styles, with a round trip through both.
#include "common/operator_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace torqa {
namespace {

using Rows = std::array<float, 9>;
using Shift = std::array<float, 3>;

const Rows kTwoFoldZ{-1, 0, 0, 0, -1, 0, 0, 0, 1};

const OperatorTextRules kInstructionRules = kSearchSymmRules;
const OperatorTextRules kPlainRules{};

TEST(OperatorText, FormsReadTheSameByEveryReader) {
  const struct {
    const char* text;
    Rows rotation;
    Shift translation;
  } cases[] = {
      {"-X, -Y, 1/2+Z", kTwoFoldZ, {0, 0, 0.5f}},
      {"1/2-X,-Y,Z+1/2", kTwoFoldZ, {0.5f, 0, 0.5f}},
      {"-x+1/2, -y, z+1/2", kTwoFoldZ, {0.5f, 0, 0.5f}},
      {"0.5-X,-Y,0.5+Z", kTwoFoldZ, {0.5f, 0, 0.5f}},
      {"-X+Y, -X, 2/3+Z", {-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 2.0f / 3.0f}},
      {"-Y, X-Y, 1/3+Z", {0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 1.0f / 3.0f}},
      {"1/2-X, -Y, -1/2+Z", kTwoFoldZ, {0.5f, 0, -0.5f}},
      {"Y,X,-Z, X", {0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 0}},  // nothing after the third row
      {"2X, 1/2Y, Z", {2, 0, 0, 0, 0.5f, 0, 0, 0, 1}, {0, 0, 0}},  // a number before a letter is its coefficient
      {"-X", {-1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},  // the rows not reached stay zero
  };
  for (const auto& c : cases) {
    for (const OperatorTextRules& rules : {kInstructionRules, kPlainRules}) {
      const OperatorText got = read_symmetry_operator(c.text, rules);
      EXPECT_EQ(got.fault, OperatorTextFault::None) << c.text;
      EXPECT_EQ(got.op.rotation, c.rotation) << c.text;
      EXPECT_EQ(got.op.translation, c.translation) << c.text;
    }
  }
  EXPECT_EQ(read_symmetry_operator("-X").rows_given, 1);
  EXPECT_EQ(read_symmetry_operator("-X,").rows_given, 2);
  EXPECT_EQ(read_symmetry_operator("X, Y, Z").rows_given, 3);
}

TEST(OperatorText, TranslationsSnappedTo24thsOnlyWhereAsked) {
  const struct {
    const char* text;
    float snapped;
    float exact;
  } cases[] = {
      {"Y,X,-Z+0.333", 8.0f / 24.0f, 0.333f},
      {"X,Y,Z+0.3", 7.0f / 24.0f, 0.3f},
      {"X,Y,Z+1.3", 1.0f + 7.0f / 24.0f, 1.3f},  // whole cells kept apart from the fraction
      {"X,Y,0.3+Z", 7.0f / 24.0f, 0.3f},         // also before the letter
      {"X,Y,Z-0.5", -0.5f, -0.5f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_symmetry_operator(c.text, kInstructionRules).op.translation[2], c.snapped) << c.text;
    EXPECT_FLOAT_EQ(read_symmetry_operator(c.text, kPlainRules).op.translation[2], c.exact) << c.text;
  }
}

TEST(OperatorText, FractionsAndMarksThatAreRefused) {
  const struct {
    const char* text;
    OperatorTextFault instruction;  // the substructure search's SYMM line
    OperatorTextFault plain;
  } cases[] = {
      {"1/7-X, Y, Z", OperatorTextFault::BadFraction, OperatorTextFault::None},
      {"1/12+X, Y, Z", OperatorTextFault::BadFraction, OperatorTextFault::None},
      {"0/2+X, Y, Z", OperatorTextFault::BadFraction, OperatorTextFault::None},
      {"/2+X, Y, Z", OperatorTextFault::BadFraction, OperatorTextFault::BadFraction},
      {"1/2/2+X, Y, Z", OperatorTextFault::BadFraction, OperatorTextFault::BadFraction},
      {"1/0+X, Y, Z", OperatorTextFault::BadFraction, OperatorTextFault::BadFraction},
      {"X, Y, Z+1/", OperatorTextFault::BadFraction, OperatorTextFault::BadFraction},
      {"X, Y, =", OperatorTextFault::ContinuationMark, OperatorTextFault::ContinuationMark},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_symmetry_operator(c.text, kInstructionRules).fault, c.instruction) << c.text;
    EXPECT_EQ(read_symmetry_operator(c.text, kPlainRules).fault, c.plain) << c.text;
  }
}

TEST(OperatorText, RotationOnlyPassesOverWhatFormsNoRotation) {
  // The absorption correction keeps only the rotation of a CIF operator: translations are
  // dropped, and a slash or mark that would be a fault elsewhere is passed over.
  const OperatorTextRules rotation_only = kRotationOnlyRules;
  const struct {
    const char* text;
    Rows rotation;
  } cases[] = {
      {"-x+y, y+1/3,-z+1/2", {-1, 1, 0, 0, 1, 0, 0, 0, -1}},
      {"X+1/12, Y/, =Z", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"2 -x, y, -z", {-1, 0, 0, 0, 1, 0, 0, 0, -1}},  // a leading loop number is a translation
      {"-X+Y,Y,1/2-Z", {-1, 1, 0, 0, 1, 0, 0, 0, -1}},
  };
  for (const auto& c : cases) {
    const OperatorText got = read_symmetry_operator(c.text, rotation_only);
    EXPECT_EQ(got.fault, OperatorTextFault::None) << c.text;
    EXPECT_EQ(got.op.rotation, c.rotation) << c.text;
    EXPECT_EQ(got.op.translation, (Shift{0, 0, 0})) << c.text;
  }
  EXPECT_FLOAT_EQ(read_symmetry_operator("X+1/12, Y, Z").op.translation[0], 1.0f / 12.0f);
}

TEST(OperatorText, ThePhasingProgramsForms) {
  // SYMM lines: one term per place, a decimal read whole; the caller checks the determinant.
  const struct {
    const char* text;
    OperatorTextFault fault;
    Rows rotation;
    Shift translation;
  } symm[] = {
      {"1/2-X, -Y, 1/2+Z", OperatorTextFault::None, kTwoFoldZ, {0.5f, 0, 0.5f}},
      {"0.5-X,-Y,0.5+Z", OperatorTextFault::None, kTwoFoldZ, {0.5f, 0, 0.5f}},
      {"-X+1/2,-Y,Z+1/2 ! a comment", OperatorTextFault::None, kTwoFoldZ, {0.5f, 0, 0.5f}},
      {"X,Y,Z+0.333", OperatorTextFault::None, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0.333f}},
      {"2X, Y, Z", OperatorTextFault::None, {2, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
      {"X+X, Y, Z", OperatorTextFault::RepeatedTerm, {}, {}},
      {"1/2+X+1/2, Y, Z", OperatorTextFault::RepeatedTerm, {}, {}},
      {"X, 1/2+Y, Z+1/2", OperatorTextFault::None, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0.5f, 0.5f}},
      {"X, Y, Z+1.2.3", OperatorTextFault::BadNumber, {}, {}},
      {"0.5.-X, Y, Z", OperatorTextFault::BadNumber, {}, {}},
      {"X, Y, Z+1.25", OperatorTextFault::None, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1.25f}},
  };
  for (const auto& c : symm) {
    const OperatorText got = read_symmetry_operator(c.text, kPhasingSymmRules);
    EXPECT_EQ(got.fault, c.fault) << c.text;
    if (c.fault != OperatorTextFault::None) continue;
    EXPECT_EQ(got.op.rotation, c.rotation) << c.text;
    EXPECT_EQ(got.op.translation, c.translation) << c.text;  // 0.333 exactly as float(0.333)
  }
  // Quoted CIF operators: an axis counts only right after its sign or at the start of its
  // row, so blanks after the commas leave Y and Z out and the determinant test fails.
  const struct {
    const char* text;
    Rows rotation;
    Shift translation;
  } cif[] = {
      {"x,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
      {"x, y, z", {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {"-x+1/2,y+1/2,-z", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.5f, 0.5f, 0}},
      {"-x, +y, -z+1/4", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0.25f}},
      {"2x,y,z", {0, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
  };
  for (const auto& c : cif) {
    const OperatorText got = read_symmetry_operator(c.text, kPhasingCifRules);
    EXPECT_EQ(got.fault, OperatorTextFault::None) << c.text;
    EXPECT_EQ(got.op.rotation, c.rotation) << c.text;
    EXPECT_EQ(got.op.translation, c.translation) << c.text;
  }
}

// A "!" starts a comment in instruction files (SYMM lines of either program) and ends the text
// there; a CIF file's quoted operator has no comment, and its "!" is passed over like any other
// stray character, so the operator is read whole.
TEST(OperatorText, ExclamationMarkEndsOnlyAnInstructionLine) {
  const Rows two_fold_b{-1, 0, 0, 0, 1, 0, 0, 0, -1};
  const Rows cut_after_y{-1, 0, 0, 0, 1, 0, 0, 0, 0};
  const struct {
    const char* name;
    OperatorTextRules rules;
    const char* text;
    Rows rotation;
    int rows_given;
  } cases[] = {
      {"search SYMM", kSearchSymmRules, "-X,Y!,-Z", cut_after_y, 2},
      {"phasing SYMM", kPhasingSymmRules, "-X,Y!,-Z", cut_after_y, 2},
      {"phasing SYMM", kPhasingSymmRules, "-X,Y,-Z ! two-fold along b", two_fold_b, 3},
      {"phasing CIF", kPhasingCifRules, "-x,y!,-z", two_fold_b, 3},
      {"phasing CIF", kPhasingCifRules, "-x!,y,-z!", two_fold_b, 3},
      {"rotation only", kRotationOnlyRules, "-x, y!, -z", two_fold_b, 3},
      {"rotation only", kRotationOnlyRules, "-x, !y, -z", two_fold_b, 3},
  };
  for (const auto& c : cases) {
    const OperatorText got = read_symmetry_operator(c.text, c.rules);
    EXPECT_EQ(got.fault, OperatorTextFault::None) << c.name << ": " << c.text;
    EXPECT_EQ(got.op.rotation, c.rotation) << c.name << ": " << c.text;
    EXPECT_EQ(got.rows_given, c.rows_given) << c.name << ": " << c.text;
  }
}

// A CIF symmetry loop goes on while its lines hold operators: a quoted line is one whether or
// not it names the y axis (a singular one is then refused, not dropped), and so is an unquoted
// line with a Y, an operator written without quotes. A new CIF item ends the loop whatever
// letters it holds: a data name, or the reserved words loop_ and data_ in any case and after
// blanks. Any other unquoted line without Y ends it too.
TEST(OperatorText, CifSymmetryLoopLines) {
  const struct {
    const char* line;
    bool operator_line;
  } cases[] = {
      // Quoted: an operator line with or without Y.
      {"'x,y,z'", true},
      {"'x,x,z'", true},
      {"'Z,X,X'", true},
      {"  'x, x, z'", true},
      {"\t'-x,-x,-z'", true},
      {"'", true},
      {"'_symmetry_space_group_name_H-M'", true},
      // Unquoted with Y: an operator, however it is written.
      {"x,-y,z", true},
      {"x+0.5,y+0.5,z", true},
      {"  -X+1/2,Y+1/2,-Z  ", true},
      {"x,x,y", true},
      {"y", true},
      {"1 x,y,z", true},
      // After the operator's id, a quoted operator is an operator line without Y too.
      {"1 'x,x,z'", true},
      {"loopy", true},
      {"datay", true},
      {"x loop_ y", true},
      {"y_", true},
      // New CIF items, whatever letters they hold.
      {"_symmetry_space_group_name_H-M 'P 1 21 1'", false},
      {"  _symmetry_Int_Tables_number 4", false},
      {"\t_space_group_crystal_system monoclinic", false},
      {"_y", false},
      {"loop_", false},
      {"loop_ _symmetry_y", false},
      {"  LOOP_", false},
      {"Loop_y", false},
      {"data_y", false},
      {"DATA_xyz", false},
      {"  Data_yy", false},
      {"_refln_index_h", false},
      {"_space_group_name_H-M_alt 'P 2'", false},
      // Unquoted without Y: the end of the loop.
      {"x,x,z", false},
      {"1", false},
      {"loop", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_cif_operator_line(c.line), c.operator_line) << "[" << c.line << "]";
}

// An operator without quotes is the same text its quoted form holds between the quotes: the
// blanks around it are no part of it, so an indented line reads like its quoted form under
// every reader's rules (the phasing program's rule that an axis follows its sign or starts its
// row would otherwise lose the first row's X).
TEST(OperatorText, AnUnquotedCifOperatorIsTheTextOfItsQuotedForm) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {
      {"x+0.5,y+0.5,z", "x+0.5,y+0.5,z"},
      {" x+0.5,y+0.5,z", "x+0.5,y+0.5,z"},
      {"\t -x,y+1/2,-z \t", "-x,y+1/2,-z"},
      {"  x, y, z  ", "x, y, z"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unquoted_cif_operator(c.line), c.text) << "[" << c.line << "]";
  const Rows centred_identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const OperatorTextRules& rules : {kPhasingCifRules, kRotationOnlyRules}) {
    const OperatorText read = read_symmetry_operator(unquoted_cif_operator("   x+0.5,y+0.5,z"), rules);
    EXPECT_EQ(read.fault, OperatorTextFault::None);
    EXPECT_EQ(read.rows_given, 3);
    EXPECT_EQ(read.op.rotation, centred_identity);
  }
}

// A loop line holds CIF values: the operator's id (digits alone) is no part of the operator,
// quoted or not; double quotes read as single quotes; a comment line is passed over, neither an
// operator nor the loop's end. Each reader ends a quoted operator by its own rule: at the next
// quote of the same kind, or at the quote after the second comma, keeping the rows a line cut
// short completes.
TEST(OperatorText, CifLoopLinesReadAsCifValues) {
  using Kind = CifLoopLine::Kind;
  constexpr QuotedOperatorEnd kNext = QuotedOperatorEnd::next_quote;
  constexpr QuotedOperatorEnd kAfterComma = QuotedOperatorEnd::quote_after_second_comma;
  const struct {
    const char* line;
    QuotedOperatorEnd end;
    Kind kind;
    const char* text;
  } cases[] = {
      // The id column before the operator, in every quoting.
      {"1 x,y,z", kNext, Kind::operator_line, "x,y,z"},
      {"4 x,-y,z", kNext, Kind::operator_line, "x,-y,z"},
      {"4 x,-y,z", kAfterComma, Kind::operator_line, "x,-y,z"},
      {"  12\t-x,y+1/2,-z  ", kNext, Kind::operator_line, "-x,y+1/2,-z"},
      {"4 'x, -y, z'", kNext, Kind::operator_line, "x, -y, z"},
      {"4 'x, -y, z'", kAfterComma, Kind::operator_line, "x, -y, z"},
      {"4 \"x, -y, z\"", kNext, Kind::operator_line, "x, -y, z"},
      {"4 \"X,-Y,Z\"", kAfterComma, Kind::operator_line, "X,-Y,Z"},
      {"2   '-x,y+1/2,-z'  ", kNext, Kind::operator_line, "-x,y+1/2,-z"},
      // Double quotes as single quotes, a quote of the other kind inside them passed on.
      {"\"x, -y, z\"", kNext, Kind::operator_line, "x, -y, z"},
      {"  \"-x+1/2,y,-z\"", kAfterComma, Kind::operator_line, "-x+1/2,y,-z"},
      {"\"x,y',z\"", kNext, Kind::operator_line, "x,y',z"},
      {"'x,y\",z'", kAfterComma, Kind::operator_line, "x,y\",z"},
      // A quoted operator without Y is an operator line, after an id or not (a singular one).
      {"\"x,x,z\"", kNext, Kind::operator_line, "x,x,z"},
      {"3 'x,x,z'", kNext, Kind::operator_line, "x,x,z"},
      {"3 \"z,x,x\"", kAfterComma, Kind::operator_line, "z,x,x"},
      // Digits that run on into the operator are no id.
      {"4x,-y,z", kNext, Kind::operator_line, "4x,-y,z"},
      {"4'x,-y,z'", kNext, Kind::operator_line, "4'x,-y,z'"},
      // An id without an operator, or before an unquoted value without Y: the loop's end.
      {"4", kNext, Kind::end_of_loop, "4"},
      {" 4  ", kNext, Kind::end_of_loop, "4"},
      {"4 x,x,z", kNext, Kind::end_of_loop, "x,x,z"},
      // Comment lines, whatever they hold.
      {"# two-fold along y", kNext, Kind::comment, ""},
      {"   #'x,y,z'", kAfterComma, Kind::comment, ""},
      {"\t#", kNext, Kind::comment, ""},
      // New items stay new items.
      {"_space_group_symop_id", kNext, Kind::end_of_loop, "_space_group_symop_id"},
      {"  _space_group_symop_operation_xyz", kNext, Kind::end_of_loop, "_space_group_symop_operation_xyz"},
      {"loop_", kNext, Kind::end_of_loop, "loop_"},
      // A quoted line cut short: read to its end, or kept to the rows it completes.
      {"2 \"-x,y,-z", kNext, Kind::operator_line, "-x,y,-z"},
      {"2 \"-x,y,-z", kAfterComma, Kind::operator_line, "-x,y"},
      {"'-x,y", kAfterComma, Kind::operator_line, "-x"},
      {"'-x", kAfterComma, Kind::operator_line, ""},
  };
  for (const auto& c : cases) {
    const CifLoopLine read = read_cif_loop_line(c.line, c.end);
    EXPECT_EQ(read.kind, c.kind) << "[" << c.line << "]";
    if (c.kind != Kind::comment) {
      EXPECT_EQ(read.operator_text, c.text) << "[" << c.line << "]";
    }
    EXPECT_EQ(is_cif_operator_line(c.line), c.kind == Kind::operator_line) << "[" << c.line << "]";
  }
  // Every form of one operator gives the operator of the plain quoted form, under each
  // reader's rules.
  const Rows two_fold_b{-1, 0, 0, 0, 1, 0, 0, 0, -1};
  for (const char* line : {"'-x,y,-z'", "2 -x,y,-z", "2 '-x,y,-z'", "2 \"-x,y,-z\"", "\"-x,y,-z\"", "  17\t-x,y,-z"}) {
    for (const OperatorTextRules& rules : {kPhasingCifRules, kRotationOnlyRules}) {
      for (const QuotedOperatorEnd end : {kNext, kAfterComma}) {
        const OperatorText read = read_symmetry_operator(read_cif_loop_line(line, end).operator_text, rules);
        EXPECT_EQ(read.fault, OperatorTextFault::None) << line;
        EXPECT_EQ(read.rows_given, 3) << line;
        EXPECT_EQ(read.op.rotation, two_fold_b) << line;
      }
    }
  }
}

// The symmetry loop opens at either key: the older _symmetry_equiv_pos_as_xyz and the current
// _space_group_symop_operation_xyz, in the case of the reader's lines; the loop's id columns
// and other keys do not open it.
TEST(OperatorText, CifSymmetryLoopKeys) {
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
}

SymmetryOperator operator_of(Rows rotation, Shift translation) {
  SymmetryOperator op;
  op.rotation = rotation;
  op.translation = translation;
  return op;
}

TEST(OperatorText, WriterStylesAndRoundTrip) {
  const OperatorTextStyle instruction{", ", false};
  const OperatorTextStyle decimal{", ", true};
  const struct {
    SymmetryOperator op;
    const char* cif;
    const char* instruction;
    const char* decimal;
  } cases[] = {
      {operator_of(kTwoFoldZ, {0.5f, 0, 0.5f}), "1/2-X,-Y,1/2+Z", "1/2-X, -Y, 1/2+Z", "0.5-X, -Y, 0.5+Z"},
      {operator_of({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 1.0f / 3.0f}), "-Y,X-Y,1/3+Z", "-Y, X-Y, 1/3+Z",
       "-Y, X-Y, 0.33333+Z"},
      {operator_of({-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 2.0f / 3.0f}), "-X+Y,-X,2/3+Z", "-X+Y, -X, 2/3+Z",
       "-X+Y, -X, 0.66667+Z"},
      // A product may carry -1/2 or a whole cell; the text gives the translation in the cell.
      {operator_of({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, -0.5f, 1.0f}), "-X,1/2+Y,-Z", "-X, 1/2+Y, -Z",
       "-X, 0.5+Y, -Z"},
      {operator_of({0, 1, 0, 1, 0, 0, 0, 0, -1}, {0.25f, 0.75f, 1.0f / 6.0f}), "1/4+Y,3/4+X,1/6-Z",
       "1/4+Y, 3/4+X, 1/6-Z", "0.25+Y, 0.75+X, 0.16667-Z"},
      {operator_of({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.125f, 5.0f / 6.0f, 0}), "1/8+X,5/6+Y,Z", "1/8+X, 5/6+Y, Z",
       "0.125+X, 0.83333+Y, Z"},
      {identity_operator(), "X,Y,Z", "X, Y, Z", "X, Y, Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_symmetry_operator(c.op), c.cif);
    EXPECT_EQ(format_symmetry_operator(c.op, instruction), c.instruction);
    EXPECT_EQ(format_symmetry_operator(c.op, decimal), c.decimal);
    // Read back, the operator comes home with its translation in the cell.
    const OperatorText back = read_symmetry_operator(format_symmetry_operator(c.op, instruction));
    EXPECT_EQ(back.op.rotation, c.op.rotation) << c.cif;
    for (size_t i = 0; i < 3; ++i) {
      const float t = c.op.translation[i];
      EXPECT_NEAR(back.op.translation[i], t - std::floor(t), 1e-6f) << c.cif;
    }
  }
}

}  // namespace
}  // namespace torqa
