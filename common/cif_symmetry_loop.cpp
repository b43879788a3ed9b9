// CIF symmetry loop - the operators of a CIF file's symmetry loop row by row, as CIF lays the rows
// out, read alike by the phasing and the absorption programs.
#include "common/cif_symmetry_loop.hpp"

#include <algorithm>

namespace torqa {

CifSymmetryRows::CifSymmetryRows(CifReader& cif, QuotedOperatorEnd end)
    : cif_(cif), end_(end), columns_(cif.loop_names().size()) {}

CifSymmetryRows::Row CifSymmetryRows::next() {
  std::span<const CifValue> values;
  while (cif_.next_loop_line(values)) {
    const bool ids_only = columns_ > 1 && std::none_of(values.begin(), values.end(),
                                                       [](const CifValue& v) { return names_an_axis(v.text); });
    if (ids_only && carried_ == 0) mark_row_start(values.front());
    // Ids that leave the row short of its count go on in the next line.
    if (ids_only && carried_ + values.size() < columns_) {
      carried_ += values.size();
      continue;
    }
    operators_ = read_cif_loop_line_operators(values, end_);
    if (operators_.front().kind == CifLoopLine::Kind::operator_line) {
      carried_ = 0;
      line_ = cif_.line_number();
      return Row::operators;
    }
    // Only CIF ends the loop: a line that gives no operator (a value alone in a loop of one
    // column, an id that names an axis) is refused at its own line, a row of ids where it began.
    if (!ids_only) mark_row_start(values.front());
    return Row::no_operator;
  }
  return Row::end;
}

// A row of ids begins: its line, and the line's text as a message shows it (a text field's opening
// line).
void CifSymmetryRows::mark_row_start(const CifValue& first) {
  fault_line_ = first.line;
  fault_text_ = first.text_field ? ";" + std::string(first.text.substr(0, first.text.find('\n')))
                                 : std::string(cif_.line());
}

}  // namespace torqa
