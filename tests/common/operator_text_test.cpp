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
      {"X,Y,Z+0.333", OperatorTextFault::None, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1.0f / 3.0f}},
      {"2X, Y, Z", OperatorTextFault::None, {2, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
      {"X+X, Y, Z", OperatorTextFault::RepeatedTerm, {}, {}},
      {"1/2+X+1/2, Y, Z", OperatorTextFault::RepeatedTerm, {}, {}},
      {"X, 1/2+Y, Z+1/2", OperatorTextFault::None, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0.5f, 0.5f}},
      {"X, Y, Z+1.2.3", OperatorTextFault::BadNumber, {}, {}},
      {"0.5.-X, Y, Z", OperatorTextFault::BadNumber, {}, {}},
      {"X, Y, Z+1.25", OperatorTextFault::None, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0.25f}},  // into the cell
  };
  for (const auto& c : symm) {
    const OperatorText got = read_symmetry_operator(c.text, kPhasingSymmRules);
    EXPECT_EQ(got.fault, c.fault) << c.text;
    if (c.fault != OperatorTextFault::None) continue;
    EXPECT_EQ(got.op.rotation, c.rotation) << c.text;
    EXPECT_EQ(got.op.translation, c.translation) << c.text;  // 0.333 exactly as 1/3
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

// Translations as the phasing program settles them: a decimal within 0.005 of a multiple of 1/24
// is that multiple, in the bits of the fraction (SYMM lines and CIF operators alike); a CIF
// operator's translations are brought into [0, 1), again in the bits of the fraction from 0 to 1.
// Fractions from 0 to 1 and decimals far from a 24th read as written.
TEST(OperatorText, TranslationsSettledAsTheirFractions) {
  const struct {
    const char* written;
    float symm;  // the SYMM line's translation along z
    float cif;   // the CIF operator's (both brought into the cell)
  } cases[] = {
      {"Z+1/3", 1.0f / 3.0f, 1.0f / 3.0f},
      {"Z+0.33", 1.0f / 3.0f, 1.0f / 3.0f},
      {"Z+0.333", 1.0f / 3.0f, 1.0f / 3.0f},
      {"Z+0.3333", 1.0f / 3.0f, 1.0f / 3.0f},
      {"Z+0.333333", 1.0f / 3.0f, 1.0f / 3.0f},
      {"Z+0.67", 2.0f / 3.0f, 2.0f / 3.0f},
      {"Z+0.17", 1.0f / 6.0f, 1.0f / 6.0f},
      {"Z+0.1667", 1.0f / 6.0f, 1.0f / 6.0f},
      {"Z+0.83", 5.0f / 6.0f, 5.0f / 6.0f},
      {"Z+0.125", 1.0f / 8.0f, 1.0f / 8.0f},
      {"Z+0.13", 1.0f / 8.0f, 1.0f / 8.0f},  // 0.005 from 1/8: within
      {"Z+0.12", 1.0f / 8.0f, 1.0f / 8.0f},
      {"Z+0.0833", 1.0f / 12.0f, 1.0f / 12.0f},
      {"Z+0.042", 1.0f / 24.0f, 1.0f / 24.0f},
      {"Z+0.5", 0.5f, 0.5f},
      {"Z+0.2", 0.2f, 0.2f},  // 0.0083 from 5/24: as written
      {"Z+0.1", 0.1f, 0.1f},
      {"Z+1/5", 0.2f, 0.2f},
      {"Z-0.33", 2.0f / 3.0f, 2.0f / 3.0f},
      {"Z-1/3", 2.0f / 3.0f, 2.0f / 3.0f},
      {"Z-1/6", 5.0f / 6.0f, 5.0f / 6.0f},
      {"Z+4/3", 1.0f / 3.0f, 1.0f / 3.0f},
      {"Z+1.3333", 1.0f / 3.0f, 1.0f / 3.0f},
      {"Z+1", 0.0f, 0.0f},
      {"Z-1", 0.0f, 0.0f},
      {"Z-0.001", 0.0f, 0.0f},
      {"Z+0.999", 0.0f, 0.0f},
      {"Z-1/5", 0.8f, 0.8f},
      {"Z+123456789012345678901234567890.33", 0.0f, 0.0f},  // no crystal's
  };
  for (const auto& c : cases) {
    const std::string symm = std::string("X, Y, ") + c.written;
    const OperatorText from_symm = read_symmetry_operator(symm, kPhasingSymmRules);
    EXPECT_EQ(from_symm.fault, OperatorTextFault::None) << symm;
    EXPECT_EQ(from_symm.op.translation[2], c.symm) << symm;
    const std::string cif = std::string("X,Y,") + c.written;
    EXPECT_EQ(read_symmetry_operator(cif, kPhasingCifRules).op.translation[2], c.cif) << cif;
  }
  // Every row, and the forms other programs write: the translation before the axis.
  EXPECT_EQ(read_symmetry_operator("-X+1,Y-0.5,-Z-1", kPhasingCifRules).op.translation, (Shift{0, 0.5f, 0}));
  EXPECT_EQ(read_symmetry_operator("X,Y,Z+1+1/3", kPhasingCifRules).op.translation[2], 1.0f / 3.0f);
  EXPECT_EQ(read_symmetry_operator("0.6667-X,0.3333+Y,Z", kPhasingCifRules).op.translation,
            (Shift{2.0f / 3.0f, 1.0f / 3.0f, 0}));
  // The other readers keep their own forms: the search program's 24ths by truncation, the plain
  // form as written.
  EXPECT_EQ(read_symmetry_operator("X, Y, Z+0.3", kSearchSymmRules).op.translation[2], 7.0f / 24.0f);
  EXPECT_FLOAT_EQ(read_symmetry_operator("X, Y, Z+0.33", kPlainRules).op.translation[2], 0.33f);
  EXPECT_EQ(read_symmetry_operator("X, Y, Z-1", kPlainRules).op.translation[2], -1.0f);
}

// The terms of a translation are summed as whole numbers over a common denominator, so a sum
// reads to the last bit as the one fraction it makes, however many cells it spans.
TEST(OperatorText, TranslationTermsSummedExactly) {
  const struct {
    const char* written;
    float z;
  } cases[] = {
      {"X,Y,Z+1/3+1/2", 5.0f / 6.0f},
      {"X,Y,1/3+Z+1/2", 5.0f / 6.0f},
      {"X,Y,Z+2/3+1/6", 5.0f / 6.0f},
      {"X,Y,Z+1/6+1/6+1/6+1/6+1/6", 5.0f / 6.0f},
      {"X,Y,Z+1/7+1/7", 2.0f / 7.0f},
      {"X,Y,Z+0.1+0.1+0.1", 0.3f},
      {"X,Y,Z+256+1/6", 1.0f / 6.0f},
      {"X,Y,Z+131072+1/6", 1.0f / 6.0f},
      {"X,Y,Z+131072.1667", 1.0f / 6.0f},
      {"X,Y,Z+262144.1667", 1.0f / 6.0f},
      {"X,Y,Z-999999-1/6", 5.0f / 6.0f},
      {"X,Y,Z+999999.1", 0.1f},
      {"X,Y,Z+0.5-1/3", 1.0f / 6.0f},
  };
  for (const auto& c : cases) {
    const OperatorText read = read_symmetry_operator(c.written, kPhasingCifRules);
    EXPECT_EQ(read.fault, OperatorTextFault::None) << c.written;
    EXPECT_EQ(read.op.translation[2], c.z) << c.written;
  }
  // A SYMM line holds one translation a row; it too is brought into the cell exactly.
  EXPECT_EQ(read_symmetry_operator("X, Y, -0.1667+Z", kPhasingSymmRules).op.translation[2], 5.0f / 6.0f);
  EXPECT_EQ(read_symmetry_operator("X, Y, 131072.1667+Z", kPhasingSymmRules).op.translation[2], 1.0f / 6.0f);
  EXPECT_EQ(read_symmetry_operator("X, Y, -1/2+Z", kPhasingSymmRules).op.translation[2], 0.5f);
}

// A decimal of two places or more has a margin of half a unit of its last place, and one made a
// 24th adds the distance it was moved. Fractions, whole numbers and decimals of one place or none
// are exact at their value (a 24th where the decimal lies near one): half a unit of such a place
// would span other operators of a group.
TEST(OperatorText, MarginsOfWrittenTranslations) {
  const struct {
    const char* written;
    double margin;
    float z;
  } cases[] = {
      {"X,Y,Z+1/2", 0.0, 0.5f},
      {"X,Y,Z+1", 0.0, 0.0f},
      {"X,Y,Z+0.506", 0.0005, 0.506f},
      {"X,Y,Z+0.51", 0.005, 0.51f},
      {"X,Y,Z-0.51", 0.005, 0.49f},
      {"X,Y,Z+0.50", 0.005, 0.5f},
      {"X,Y,Z+0.5000", 0.00005, 0.5f},
      {"X,Y,Z+0.33", 0.005 + (1.0 / 3.0 - 0.33), 1.0f / 3.0f},
      {"X,Y,Z+0.3333", 0.00005 + (1.0 / 3.0 - 0.3333), 1.0f / 3.0f},
      {"X,Y,Z+0.54", 0.005 + (13.0 / 24.0 - 0.54), 13.0f / 24.0f},
      {"X,Y,Z+0.12/2", 0.0025, 0.06f},
      {"X,Y,Z+0.1+0.25", 0.005, 0.35f},  // only the term of two places has a margin
      {"X,Y,Z+0.5+0.33", 0.005 + (5.0 / 6.0 - 0.83), 5.0f / 6.0f},
      // One place or none: exact.
      {"X,Y,Z+0.5", 0.0, 0.5f},
      {"X,Y,Z+.5", 0.0, 0.5f},
      {"X,Y,Z-.5", 0.0, 0.5f},
      {"X,Y,Z+1.5", 0.0, 0.5f},
      {"X,Y,Z+0.3", 0.0, 0.3f},
      {"X,Y,Z+1.", 0.0, 0.0f},
      {"X,Y,Z+0.", 0.0, 0.0f},
      {"X,Y,Z+2.", 0.0, 0.0f},
      {"X,Y,Z+0.1+0.1", 0.0, 0.2f},
      {"X,Y,Z+0.3+1/5", 0.0, 0.5f},
  };
  for (const auto& c : cases) {
    const OperatorText read = read_symmetry_operator(c.written, kPhasingCifRules);
    EXPECT_EQ(read.fault, OperatorTextFault::None) << c.written;
    EXPECT_FLOAT_EQ(read.op.translation[2], c.z) << c.written;
    EXPECT_NEAR(read.margin[2], c.margin, 1e-6) << c.written;
    EXPECT_EQ(read.margin[0], 0.0f) << c.written;
    EXPECT_EQ(read.written().margin, read.margin) << c.written;
    // A SYMM line, which holds one translation term a row, gives the same margin.
    const std::string symm = std::string(c.written).replace(0, 4, "X, Y, ");
    const OperatorText from_symm = read_symmetry_operator(symm, kPhasingSymmRules);
    if (from_symm.fault == OperatorTextFault::RepeatedTerm) continue;
    EXPECT_EQ(from_symm.fault, OperatorTextFault::None) << symm;
    EXPECT_EQ(from_symm.margin, read.margin) << symm;
  }
}

// The search program sums a translation's terms exactly, then takes its own 24ths of the sum as
// of one term (by truncation of 24.5 times the fraction, whole cells apart): a sum spanning many
// cells gives the 24th of the sum's fraction. A single term reads as it always has.
TEST(OperatorText, SearchSymmSumsTakenExactlyBeforeIts24ths) {
  const struct {
    const char* written;
    float z;
  } cases[] = {
      {"-X+Y, -X, 524288+2/3+Z", 16.0f / 24.0f},
      {"-X+Y, -X, 2/3+Z", 16.0f / 24.0f},
      {"X, Y, Z+1/3+1/2", 20.0f / 24.0f},
      {"X, Y, Z+0.2+0.2", 9.0f / 24.0f},  // 0.4, as one term reads it; each term alone gives 4/24
      {"X, Y, Z+0.3", 7.0f / 24.0f},
      {"X, Y, Z+1.3", 1.0f + 7.0f / 24.0f},
      {"X, Y, -1/3-1/3+Z", -16.0f / 24.0f},
      {"X, Y, 1000000+1/6+Z", 4.0f / 24.0f},
      {"X, Y, -999999-1/6+Z", -4.0f / 24.0f},
  };
  for (const auto& c : cases) {
    const OperatorText read = read_symmetry_operator(c.written, kSearchSymmRules);
    EXPECT_EQ(read.fault, OperatorTextFault::None) << c.written;
    EXPECT_EQ(read.op.translation[2], c.z) << c.written;
  }
}

}  // namespace
}  // namespace torqa
