// CIF symmetry loop - the operators of a CIF file's symmetry loop row by row, as CIF lays the rows
// out, read alike by the phasing and the absorption programs.
#include "common/cif_symmetry_loop.hpp"

#include <algorithm>

namespace torqa {

namespace {

bool names_an_axis(const CifValue& v) { return v.text.find_first_of("xyzXYZ") != std::string_view::npos; }

}  // namespace

CifSymmetryRows::CifSymmetryRows(CifReader& cif, QuotedOperatorEnd end)
    : cif_(cif), end_(end), columns_(cif.loop_names().size()) {}

CifSymmetryRows::Row CifSymmetryRows::next() {
  std::span<const CifValue> values;
  while (cif_.next_loop_line(values)) {
    const bool ids_only = columns_ > 1 && std::none_of(values.begin(), values.end(), names_an_axis);
    // Ids that leave the row short of its count go on in the next line.
    if (ids_only && carried_ + values.size() < columns_) {
      if (carried_ == 0) {
        const CifValue& first = values.front();
        fault_line_ = first.line;
        fault_text_ = first.text_field ? ";" + std::string(first.text.substr(0, first.text.find('\n')))
                                       : std::string(cif_.line());
      }
      carried_ += values.size();
      continue;
    }
    operators_ = read_cif_loop_line_operators(values, end_);
    if (operators_.front().kind == CifLoopLine::Kind::operator_line) {
      carried_ = 0;
      line_ = cif_.line_number();
      return Row::operators;
    }
    if (!ids_only) return Row::end;
    if (carried_ == 0) {
      fault_line_ = values.front().line;
      fault_text_ = cif_.line();
    }
    return Row::no_operator;
  }
  return Row::end;
}

}  // namespace torqa
