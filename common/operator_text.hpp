// Operator text - reading and writing a symmetry operator as instruction and CIF files give
// it ("-X+Y, -X, 2/3+Z").
#pragma once
#include <string>
#include <string_view>

#include "common/symmetry_operator.hpp"

namespace torqa {

// What the programs accept in operator text beyond the common form. The common form: three
// rows separated by commas; each row a sum of terms, a term an optional sign, an optional
// number (digits with a decimal point, or a fraction n/d) and an optional axis letter X, Y or
// Z (either case). A number written directly before a letter is that axis's coefficient (2X,
// 1/2X); a number alone is a translation, and the translations of a row add up. Blanks and any
// other characters are passed over without ending a number. A later term for the same axis
// replaces the earlier one. Nothing after the third row is read; rows the text does not reach
// stay zero.
struct OperatorTextRules {
  // A "!" starts a comment that ends the text, as in instruction files. A CIF file has no such
  // comment inside a quoted operator: there the "!" is one more stray character.
  bool exclamation_ends_text = false;
  // Translations snapped to 24ths of the edge by truncation, whole cells kept apart (0.33 and
  // 1/3 give 8/24, 0.3 gives 7/24).
  bool snap_translations_to_24ths = false;
  // A fraction's denominator is one digit 1 to 6 over a non-zero numerator, and one number
  // holds one fraction; anything else is a fault.
  bool strict_fractions = false;
  // Only the rotation is wanted: translations are left zero, and a "/" or "=" that would be a
  // fault is passed over.
  bool rotation_only = false;
  // A second coefficient for one axis of a row, or a second translation in a row, is a fault.
  bool refuse_repeated_terms = false;
  // A decimal number is read whole from its digits (correctly rounded through double
  // precision) instead of being built digit by digit in single precision; a second decimal
  // point in one number is then a fault.
  bool decimals_read_whole = false;
  // An axis letter counts only directly after its sign or at the start of its row, with that
  // sign as its coefficient; "x, y, z" then gives Y and Z no element, and "2X" none either.
  bool axis_needs_adjacent_sign = false;
  // A translation written as a decimal that lies within 0.005 of a multiple of 1/24 of the edge
  // is that multiple, in the bits the fraction gives it: 0.33, 0.333 and 0.3333 are 1/3, 0.17 and
  // 0.1667 are 1/6, 0.125 is 1/8. Any other decimal is read as written.
  bool decimals_as_24ths = false;
  // Each translation is brought into [0, 1) of the cell: x+1 is x, z-1/3 is z+2/3, with the
  // bits that the fraction from 0 to 1 gives.
  bool translations_into_cell = false;
  // The terms of a row's translation are summed exactly, as whole numbers over a common
  // denominator, before the sum becomes single precision: z+1/3+1/2 is z+5/6 and z+256+1/6 is
  // z+1/6 to the last bit (up to a million cells; beyond, or past what the sum can hold, the
  // terms are added in single precision). With snap_translations_to_24ths, a sum of two terms or
  // more gives the 24th of its fraction as one term would, whole cells dropped
  // (524288+2/3+Z is 2/3+Z); a single term is snapped as before.
  bool translations_summed_exactly = false;
};

// The substructure search's SYMM lines.
inline constexpr OperatorTextRules kSearchSymmRules{.exclamation_ends_text = true,
                                                    .snap_translations_to_24ths = true,
                                                    .strict_fractions = true,
                                                    .translations_summed_exactly = true};
// The absorption correction's CIF operators, of which only the rotation is kept.
inline constexpr OperatorTextRules kRotationOnlyRules{.rotation_only = true};
// The phasing program's SYMM lines (the caller checks the determinant).
inline constexpr OperatorTextRules kPhasingSymmRules{.exclamation_ends_text = true,
                                                     .refuse_repeated_terms = true,
                                                     .decimals_read_whole = true,
                                                     .decimals_as_24ths = true,
                                                     .translations_into_cell = true,
                                                     .translations_summed_exactly = true};
// The phasing program's quoted CIF operators.
inline constexpr OperatorTextRules kPhasingCifRules{.decimals_read_whole = true,
                                                    .axis_needs_adjacent_sign = true,
                                                    .decimals_as_24ths = true,
                                                    .translations_into_cell = true,
                                                    .translations_summed_exactly = true};

enum class OperatorTextFault {
  None,
  BadFraction,       // a "/" that does not stand between a numerator and a denominator
  ContinuationMark,  // an "=" inside the operator
  RepeatedTerm,      // a second term for one place, where the rules refuse it
  BadNumber,         // a number with two decimal points, where decimals are read whole
};

struct OperatorText {
  SymmetryOperator op{{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}};
  // Per row, how far the translation meant may lie from the one read: half a unit of the last
  // place of each decimal term of two places or more, and where the row holds one and its sum
  // was made a multiple of 1/24 also the distance it was moved; zero for fractions, whole
  // numbers and decimals of one place or none (.5, 0.3, 1.), which are exact at their value.
  TranslationMargin margin{0, 0, 0};
  int rows_given = 0;  // rows the text reaches, 1 to 3 (a comma opens the next row)
  OperatorTextFault fault = OperatorTextFault::None;

  WrittenOperator written() const { return {op, margin}; }
};

// Reads one operator from its text (the text after SYMM, or a CIF operator without quotes).
OperatorText read_symmetry_operator(std::string_view text, const OperatorTextRules& rules = {});

// How an operator is written.
struct OperatorTextStyle {
  // Between the rows: "," (CIF style) or ", " (the instruction files the programs write).
  std::string_view row_separator = ",";
  // Translations reduced into [0, 1) and written before the axes: as a fraction of twelfths
  // or 24ths ("1/2", "2/3", "1/8") when they are one, else with four decimals; or, with
  // decimal_translations, always as a decimal with up to five places ("0.5", "0.66667"), a
  // translation within 0.01 of a whole cell counting as none.
  bool decimal_translations = false;
  // An axis is written with "+" when its coefficient is at least smallest_positive, with "-"
  // when it is at most -smallest_negative; smaller coefficients are left out.
  float smallest_positive = 0.5f;
  float smallest_negative = 0.5f;
};

// The text of an operator: per row the translation, then the axes with their signs ("-X",
// "+Y").
std::string format_symmetry_operator(const SymmetryOperator& op, const OperatorTextStyle& style = {});

}  // namespace torqa
