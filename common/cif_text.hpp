// CIF text - the values, data names, numbers and symmetry-loop lines of a CIF file as CIF writers
// give them, read alike by the phasing and the absorption programs.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torqa {

// One value of a CIF file.
struct CifValue {
  // Between its quotes, the run of non-blanks, or a text field's lines.
  std::string_view text;
  // As the line writes it, quotes included; a quoted value that is not closed runs to the
  // line's end.
  std::string_view raw;
  bool quoted = false;
  // A quoted value ends at its quote followed by a blank or the line's end; one that finds no
  // such quote runs to the line's end and is not closed.
  bool closed = true;
  bool text_field = false;
  // The line it stands on (a text field: the line of its opening ";"), from 1.
  std::int64_t line = 0;
};

// Appends the values of one line (a line that opens no text field), each with the line's
// number: a value opened by a single or double quote runs to the same quote followed by a blank
// or the line's end, so a quote of the other kind, or the same quote inside a word, belongs to
// it; any other value is a run of non-blanks; "#" at the line's start or after a blank begins a
// comment that runs to the line's end. Blanks are blanks and tabs. Data names and reserved words
// come as values without quotes too; the reader tells them apart.
void append_cif_values(std::string_view line, std::int64_t line_number, std::vector<CifValue>& values);

// Data names are case-blind, and the current CIF dictionary writes a "." after a name's
// category where older files write "_" (_cell.length_a, _refln.index_h): both are one name, whose
// canonical form is lower case with "_".
std::string canonical_cif_name(std::string_view name);
// Whether two data names are the same name, in either letter case.
bool same_cif_name(std::string_view a, std::string_view b);

// A CIF number may carry its standard uncertainty in parentheses (40.000(4), 100.00(1)): the
// number is the text before them. Other text comes back as it stands.
std::string_view without_uncertainty(std::string_view value);
std::optional<double> read_cif_real(std::string_view value);
std::optional<long long> read_cif_int(std::string_view value);

// The keys that open a CIF file's symmetry loop, in canonical form: the older name and the CIF
// dictionary's current one, which newer programs write. Either opens the same loop of operators.
inline constexpr std::string_view kCifSymmetryLoopKeys[] = {"_symmetry_equiv_pos_as_xyz",
                                                            "_space_group_symop_operation_xyz"};
bool is_cif_symmetry_loop_key(std::string_view canonical_name);

// Where a reader ends a quoted operator that finds no closing quote before a blank or the
// line's end (a line cut short, or a stray quote inside it).
enum class QuotedOperatorEnd {
  // At the next quote of the kind that opened it; a line without one runs to its end.
  next_quote,
  // At the next quote of that kind after the operator's second comma; a line cut short before
  // it keeps the rows it completes (the text up to its last comma).
  quote_after_second_comma,
};

// What a line of a CIF file's symmetry loop holds.
struct CifLoopLine {
  enum class Kind {
    operator_line,  // holds one operator (which may still be no valid one)
    end_of_loop,    // a line without an operator
  };
  Kind kind = Kind::end_of_loop;
  // The operator without its blanks, which are no part of it ('x, y, z' is x,y,z).
  std::string operator_text;
};

// Whether a value names an axis of an operator (x, y or z, either case).
bool names_an_axis(std::string_view text);

// Reads the values of one line of the symmetry loop. The operator is the value that holds x, y
// or z (either case); every other value, such as the operator's id before or after it, in quotes
// or not, is no part of it. A quoted operator makes the line an operator line whether it names
// the y axis or not, and so does one without quotes holding the letter Y (either case). Where
// values without quotes hold axes after the first that does (an operator written without quotes
// and with blanks), the operator runs from it to the line's last value. A quoted value that
// holds no axis is an operator line too, when the line has no other operator. Any other line
// ends the loop. An operator line that holds no operator (fewer than three rows, a singular
// rotation such as 'x,x,z') is then the reader's to refuse, never a silent end of the loop.
CifLoopLine read_cif_loop_line(std::span<const CifValue> values,
                               QuotedOperatorEnd end = QuotedOperatorEnd::next_quote);

// The operators of one line of the symmetry loop: the line's operator as read_cif_loop_line
// reads it, or, where the line holds several quoted values that name axes (a loop written with
// more than one row a line, as `'x, y, z' '-x, y, -z'`), each of them in turn, so that no
// operator of the line is lost.
std::vector<CifLoopLine> read_cif_loop_line_operators(std::span<const CifValue> values,
                                                      QuotedOperatorEnd end = QuotedOperatorEnd::next_quote);

// Where each value a reader takes stands among a loop's columns.
template <std::size_t N>
struct CifColumns {
  std::array<int, N> at{};
  std::size_t values_needed = 0;  // values a row must hold to reach every column

  // The taken values of a row, in the order they were asked for; false when the row holds too
  // few values to reach every column.
  bool pick(std::span<const CifValue> row, std::array<std::string_view, N>& values) const {
    if (row.size() < values_needed) return false;
    for (std::size_t v = 0; v < N; ++v) values[v] = row[static_cast<std::size_t>(at[v])].text;
    return true;
  }
};

// The column of a data name (in either letter case) among a loop's names; -1 when it lacks it.
int cif_column(std::span<const std::string> names, std::string_view wanted);

// The columns of the wanted names among a loop's names; none when the loop lacks one, and then
// `missing` (when given) names the first it lacks.
template <std::size_t N>
std::optional<CifColumns<N>> cif_columns(std::span<const std::string> names, const std::string_view (&wanted)[N],
                                         std::string_view* missing = nullptr) {
  CifColumns<N> found;
  for (std::size_t v = 0; v < N; ++v) {
    found.at[v] = cif_column(names, wanted[v]);
    if (found.at[v] < 0) {
      if (missing != nullptr) *missing = wanted[v];
      return std::nullopt;
    }
    found.values_needed = std::max(found.values_needed, static_cast<std::size_t>(found.at[v]) + 1);
  }
  return found;
}

}  // namespace torqa
