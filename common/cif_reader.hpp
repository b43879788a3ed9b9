// CIF reader - a CIF file read as CIF syntax has it: data blocks of items and loops, comments,
// text fields, save frames and global blocks, each value handed out with the number of the line
// it stands on.
#pragma once
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cif_text.hpp"

namespace torqa {

// A row of a loop: its values in column order, and the line where it begins. A row is complete
// when it holds the loop's count of values (or more, all on one line); the lines gathered for a
// row that never completes (a line carries the values past the count, or the loop ends first)
// are one unreadable record.
struct CifRow {
  std::span<const CifValue> values;  // valid until the reader moves on
  std::int64_t line = 0;
  bool complete = false;
};

// Reads a CIF file from the start of a stream as a sequence of items (a data name with its
// value) and loops (names, then their values), in the first data block only: a second data_
// heading ends the reading. Whitespace includes comments ("#" at a line's start or after a
// blank, outside a quoted value), a line beginning with ";" opens a text field that is one
// value, and save frames and global blocks (global_ up to the next data_ heading) are passed
// over whole. Lines end at LF, CR LF or CR alone and are read whole at any length, control
// characters as blanks. Data names come in canonical form: lower case, with "_" where the
// current dictionary writes "." after the category (_refln.index_h is _refln_index_h).
class CifReader {
 public:
  enum class Event { item, loop, end };

  explicit CifReader(std::istream& in);

  // The next item or loop of the block, passing over what is left of the current one; `end` at
  // the end of the block (the file's end, or the next data_ or global_ heading).
  Event next();

  // The item's canonical data name, and the line it stands on.
  const std::string& name() const { return name_; }
  std::int64_t name_line() const { return name_line_; }
  // Takes the item's value; false when the name is followed by no value (by another name, a
  // reserved word or the end). The value's text stays valid until the reader moves on.
  bool item_value(CifValue& value);
  // Reads the item's value, and any further values that follow it before the next name, as
  // the rows of a loop with the item's name as its only column (an operator list written
  // without loop_ as some programs write it).
  void read_item_as_loop();

  // The text of the line the item's name stands on, control characters as blanks.
  const std::string& name_line_text() const { return name_line_text_; }

  // Whether the item or loop just reached opens a symmetry loop: a loop that lists either
  // operator key, or the key as an item (an operator list written without loop_, whose values
  // are then read as the loop's lines).
  bool enters_symmetry_loop(Event event);

  // The loop's canonical data names in column order, the line each stands on, and the line of
  // its loop_.
  const std::vector<std::string>& loop_names() const { return loop_names_; }
  std::int64_t loop_name_line(std::size_t column) const { return loop_name_lines_[column]; }
  std::int64_t loop_line() const { return loop_line_; }
  // The column of a canonical data name in the current loop; -1 when the loop lacks it.
  int loop_column(std::string_view name) const;

  // The values of the next line of the current loop that holds any (blank and comment lines
  // passed over); false once the loop ends (at a data name, a reserved word or the block's end).
  bool next_loop_line(std::span<const CifValue>& values);
  // The next row of the current loop, gathered over as many lines as it takes; false once the
  // loop ends.
  bool next_row(CifRow& row);

  // The line last read, control characters as blanks, and its number (from 1); the file's
  // messages show it.
  std::string_view line() const { return line_; }
  std::int64_t line_number() const { return line_number_; }
  // Where the block ended: the line of the data_ or global_ heading that ends it, or one past
  // the file's last line.
  std::int64_t end_line() const { return end_line_; }

 private:
  enum class TokenKind { value, name, loop, data_block, global_block, save_frame, save_end, other_reserved, end };
  TokenKind peek();
  void take() { ++cursor_; }
  bool load_line();
  bool read_physical_line();
  void take_line_from_rest();
  void tokenize(std::string_view text, std::int64_t line_number);
  void read_text_field();
  void skip_save_frame();
  void skip_global_block();
  // The values of the current line that stand at the cursor, when the loop goes on there.
  bool loop_line_at_cursor(std::span<const CifValue>& values);

  std::istream& in_;
  std::string line_;
  // The lines not yet handed out of a read up to an LF that held CRs, from rest_at_ on.
  std::string rest_;
  std::size_t rest_at_ = 0;
  std::string field_;  // the text of the last text field
  std::int64_t line_number_ = 0;
  std::int64_t end_line_ = 0;
  std::vector<CifValue> tokens_;  // the tokens of the current line
  std::vector<TokenKind> kinds_;
  std::size_t cursor_ = 0;
  bool block_started_ = false;
  bool block_ended_ = false;

  std::string name_;
  std::int64_t name_line_ = 0;
  std::string name_line_text_;
  bool value_pending_ = false;
  std::vector<std::string> loop_names_;
  std::vector<std::int64_t> loop_name_lines_;
  std::int64_t loop_line_ = 0;
  bool in_loop_ = false;
  // A row gathered over several lines: its values, and their texts kept apart from the lines
  // they came from.
  struct RowPiece {
    std::size_t offset, size;
  };
  std::string row_text_;
  std::vector<RowPiece> row_pieces_;
  std::vector<CifValue> gathered_;
};

// Reads the current loop as one row of values, the items its names would make written as pairs:
// `take(column, value)` for each value in column order, with the reader's line() the line the
// value was read from. Returns the line where a second row begins (0 when there is none), leaving
// the loop's further values unread.
template <typename Take>
std::int64_t read_one_row_loop(CifReader& cif, Take&& take) {
  const std::size_t columns = cif.loop_names().size();
  std::size_t column = 0;
  std::span<const CifValue> values;
  while (cif.next_loop_line(values)) {
    for (const CifValue& value : values) {
      if (column == columns) return value.line;
      take(column++, value);
    }
  }
  return 0;
}

}  // namespace torqa
