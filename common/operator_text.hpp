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
};

// The substructure search's SYMM lines.
inline constexpr OperatorTextRules kSearchSymmRules{
    .exclamation_ends_text = true, .snap_translations_to_24ths = true, .strict_fractions = true};
// The absorption correction's CIF operators, of which only the rotation is kept.
inline constexpr OperatorTextRules kRotationOnlyRules{.rotation_only = true};
// The phasing program's SYMM lines (the caller checks the determinant).
inline constexpr OperatorTextRules kPhasingSymmRules{
    .exclamation_ends_text = true, .refuse_repeated_terms = true, .decimals_read_whole = true};
// The phasing program's quoted CIF operators.
inline constexpr OperatorTextRules kPhasingCifRules{.decimals_read_whole = true, .axis_needs_adjacent_sign = true};

enum class OperatorTextFault {
  None,
  BadFraction,       // a "/" that does not stand between a numerator and a denominator
  ContinuationMark,  // an "=" inside the operator
  RepeatedTerm,      // a second term for one place, where the rules refuse it
  BadNumber,         // a number with two decimal points, where decimals are read whole
};

struct OperatorText {
  SymmetryOperator op{{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}};
  int rows_given = 0;  // rows the text reaches, 1 to 3 (a comma opens the next row)
  OperatorTextFault fault = OperatorTextFault::None;
};

// Reads one operator from its text (the text after SYMM, or a CIF operator without quotes).
OperatorText read_symmetry_operator(std::string_view text, const OperatorTextRules& rules = {});

// The keys that open a CIF file's symmetry loop: the older name and the CIF dictionary's
// current one, which newer programs write. Either opens the same loop of operators.
inline constexpr std::string_view kCifSymmetryLoopKeys[] = {"_symmetry_equiv_pos_as_xyz",
                                                            "_space_group_symop_operation_xyz"};

// Whether the line holds a key that opens the symmetry loop, anywhere in it: in lower case as
// the dictionary writes it, or in upper case for a reader that turns its lines into upper case
// before it looks at them.
bool holds_cif_symmetry_loop_key(std::string_view line, bool upper_case_line = false);

// Where a reader ends a quoted operator.
enum class QuotedOperatorEnd {
  // At the next quote of the kind that opened it; a line without one runs to its end.
  next_quote,
  // At the next quote of that kind after the operator's second comma; a line cut short before
  // it keeps the rows it completes (the text up to its last comma).
  quote_after_second_comma,
};

// What a line of a CIF file's symmetry loop holds. The line holds CIF values: first, now and
// then, the operator's id (digits alone, as an _symmetry_equiv_pos_site_id or
// _space_group_symop_id column writes it), which is no part of the operator, then the operator,
// in single or double quotes or without quotes.
struct CifLoopLine {
  enum class Kind {
    operator_line,  // holds one operator (which may still be no valid one)
    comment,        // a CIF comment: passed over, the loop goes on
    end_of_loop,    // a new CIF item, or a line without an operator
  };
  Kind kind = Kind::end_of_loop;
  // The operator as the line gives it: the text between its quotes, or the value without
  // quotes (the rest of the line without the blanks around it); the id is left out.
  std::string_view operator_text;
};

// Reads one line of the symmetry loop. A line whose first non-blank character is "#" is a
// comment. A new CIF item ends the loop whatever letters it holds: a data name (first
// non-blank character "_") or a line whose first word begins with the reserved word loop_ or
// data_ (in any case, as CIF reads them). After the id, if any, an operator in quotes makes
// the line an operator line whether it names the y axis or not, and so does a value without
// quotes holding the letter Y (either case), an operator written without quotes as CIF allows
// for a value without blanks. Any other line ends the loop. An operator line that holds no
// operator (fewer than three rows, a singular rotation such as 'x,x,z') is then the reader's
// to refuse, never a silent end of the loop.
CifLoopLine read_cif_loop_line(std::string_view line, QuotedOperatorEnd end = QuotedOperatorEnd::next_quote);

// Whether a line of a CIF file's symmetry loop is an operator line (read_cif_loop_line).
bool is_cif_operator_line(std::string_view line);

// The operator of a symmetry-loop value that holds no quote: the text without the blanks
// around it, which is the text the same operator holds between its quotes, so that both forms
// are read alike.
std::string_view unquoted_cif_operator(std::string_view line);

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
