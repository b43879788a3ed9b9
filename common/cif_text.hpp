// CIF text - the values, data names, numbers and loops of a CIF file as CIF writers give them,
// read alike by the phasing and the absorption programs.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torqa {

// One value of a CIF line.
struct CifValue {
  // Between its quotes, or the run of non-blanks.
  std::string_view text;
  bool quoted = false;
  // A quoted value ends at its quote followed by a blank or the line's end; one that finds no
  // such quote runs to the line's end and is not closed.
  bool closed = true;
  // Where the value begins in the line (at its opening quote when quoted).
  std::size_t start = 0;
};

// The values of a line: a value opened by a single or double quote runs to the same quote
// followed by a blank or the line's end, so a quote of the other kind, or the same quote inside
// a word, belongs to it; any other value is a run of non-blanks. Blanks are blanks and tabs.
std::vector<CifValue> cif_values(std::string_view line);

// A data name: a value without quotes that begins with "_".
bool is_cif_data_name(const CifValue& value);

// Data names are case-blind, and the current CIF dictionary writes a "." after a name's
// category where older files write "_" (_cell.length_a, _refln.index_h): both are one name.
enum class NameCase { as_written, lower };
// Writes every data name of the line (a value without quotes that begins with "_") in its form
// with "_", lower-cased when asked; values and quoted text stay as they stand.
void canonical_cif_data_names(std::string& line, NameCase letter_case);

// A CIF number may carry its standard uncertainty in parentheses (40.000(4), 100.00(1)): the
// number is the text before them. Other text comes back as it stands.
std::string_view without_uncertainty(std::string_view value);
std::optional<double> read_cif_real(std::string_view value);
std::optional<long long> read_cif_int(std::string_view value);

// The keys that open a CIF file's symmetry loop: the older name and the CIF dictionary's
// current one, which newer programs write. Either opens the same loop of operators.
inline constexpr std::string_view kCifSymmetryLoopKeys[] = {"_symmetry_equiv_pos_as_xyz",
                                                            "_space_group_symop_operation_xyz"};

// Whether the line holds a key that opens the symmetry loop, anywhere in it: in lower case as
// the dictionary writes it, or in upper case for a reader that turns its lines into upper case
// before it looks at them. A dotted name is found once the line's names are canonical.
bool holds_cif_symmetry_loop_key(std::string_view line, bool upper_case_line = false);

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
    comment,        // a CIF comment: passed over, the loop goes on
    data_names,     // data names alone: further columns of the loop while no operator came yet
    end_of_loop,    // a new CIF item, or a line without an operator
  };
  Kind kind = Kind::end_of_loop;
  // The operator without its blanks, which are no part of it ('x, y, z' is x,y,z).
  std::string operator_text;
};

// Reads one line of the symmetry loop. A line whose first non-blank character is "#" is a
// comment. A line of data names alone is data_names; any other new CIF item ends the loop
// whatever letters it holds: a data name with a value, or a line whose first word begins with
// the reserved word loop_ or data_ (in any case, as CIF reads them). Otherwise the line holds
// CIF values, and the operator is the value that holds x, y or z (either case); every other
// value, such as the operator's id before or after it, in quotes or not, is no part of it. A
// quoted operator makes the line an operator line whether it names the y axis or not, and so
// does one without quotes holding the letter Y (either case). Where values without quotes
// hold axes after the first that does (an operator written without quotes and with blanks),
// the operator runs from it to the line's end. A quoted value that holds no axis is an operator
// line too, when the line has no other operator. Any other line ends the loop. An operator line
// that holds no operator (fewer than three rows, a singular rotation such as 'x,x,z') is then
// the reader's to refuse, never a silent end of the loop.
CifLoopLine read_cif_loop_line(std::string_view line, QuotedOperatorEnd end = QuotedOperatorEnd::next_quote);

// Where each value a reader takes stands among a loop's columns.
template <std::size_t N>
struct CifColumns {
  std::array<int, N> at{};
  std::size_t values_needed = 0;  // values a data line must hold to reach every column

  // The taken values among a data line's items, in the order they were asked for; false when the
  // line holds too few values to reach every column.
  bool pick(std::span<const std::string_view> items, std::array<std::string_view, N>& values) const {
    if (items.size() < values_needed) return false;
    for (std::size_t v = 0; v < N; ++v) values[v] = items[static_cast<std::size_t>(at[v])];
    return true;
  }
};

// The data names that head a CIF loop, in the order of its columns. A line whose first word is
// loop_ starts a new list (with any names after it); lines of data names alone add to it; any
// other line, such as the loop's first values or an item with its value, closes it, and a later
// run of name lines starts a new list. Blank and comment lines change nothing. Lines are taken
// with their names in canonical form.
class CifLoopNames {
 public:
  // Takes one line; true when it belongs to the list (loop_ or names alone).
  bool take_line(std::string_view line);
  // Takes a line while the list is open, its names read in canonical form; true when the list is
  // still open after it: more names, or a blank or comment line among them. A reader that met
  // the loop's first names goes on with this until the loop's first values.
  bool continues_with(std::string_view line);
  // Whether the last line taken left the list open for more names.
  bool open() const { return open_; }
  // The column of each wanted name (in either letter case) in `columns`; false when the list
  // lacks one of them.
  bool find_columns(std::span<const std::string_view> wanted, std::span<int> columns) const;
  // The columns of the wanted names; none when the list lacks one, and then `missing` (when
  // given) names the first it lacks.
  template <std::size_t N>
  std::optional<CifColumns<N>> columns(const std::string_view (&wanted)[N], std::string_view* missing = nullptr) const {
    CifColumns<N> found;
    for (std::size_t v = 0; v < N; ++v) {
      if (!find_columns(std::span(&wanted[v], 1), std::span(&found.at[v], 1))) {
        if (missing != nullptr) *missing = wanted[v];
        return std::nullopt;
      }
      found.values_needed = std::max(found.values_needed, static_cast<std::size_t>(found.at[v]) + 1);
    }
    return found;
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  bool open_ = false;
};

}  // namespace torqa
