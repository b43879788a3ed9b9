// CIF symmetry loop - the operators of a CIF file's symmetry loop row by row, as CIF lays the rows
// out, read alike by the phasing and the absorption programs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cif_reader.hpp"
#include "common/cif_text.hpp"

namespace torqa {

// Reads the rows of the symmetry loop the reader has just entered. A row holds one operator a
// line (or several quoted ones, each an operator). In a loop of more than one column a row may
// run over lines as any CIF row does: a line or a text field holding values but no operator (an
// id alone) goes on in the next lines, and the operator found there completes the row; the values
// carried into it are ids, no part of the operator. An id left alone at the loop's end is passed
// over. The loop ends only where CIF ends a loop (a data name, loop_, data_, global_, the file's
// end). Values that fill a row with no operator among them, or a line that gives no operator row
// (a value alone in a loop of one column, an id that names an axis standing alone), mean an
// operator was lost, and the file cannot be read: the list would be read short.
class CifSymmetryRows {
 public:
  enum class Row {
    operators,    // a row with its operators
    end,          // the loop has ended
    no_operator,  // a line, or the values of a whole row, that hold no operator
  };

  CifSymmetryRows(CifReader& cif, QuotedOperatorEnd end);

  Row next();

  // The operators of the row, and the line they stand on.
  const std::vector<CifLoopLine>& operators() const { return operators_; }
  std::int64_t line() const { return line_; }
  // Where a row without an operator begins (for a line that gives none, that line), and that
  // line's text as the reader shows lines.
  std::int64_t fault_line() const { return fault_line_; }
  const std::string& fault_text() const { return fault_text_; }

 private:
  void mark_row_start(const CifValue& first);

  CifReader& cif_;
  QuotedOperatorEnd end_;
  std::size_t columns_;
  std::size_t carried_ = 0;  // values of the row so far that hold no operator
  std::vector<CifLoopLine> operators_;
  std::int64_t line_ = 0;
  std::int64_t fault_line_ = 0;
  std::string fault_text_;
};

}  // namespace torqa
