// CIF reader - a CIF file read as CIF syntax has it: data blocks of items and loops, comments,
// text fields and save frames, each value handed out with the number of the line it stands on.
#include "common/cif_reader.hpp"

#include "common/text_lines.hpp"

namespace torqa {

namespace {

// A text field is one value, and no reader takes more of it than its first lines; a field that
// runs on without end (a ";" never closed) is not held whole.
constexpr std::size_t kLongestField = 1 << 20;

bool begins_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower_letter(text[i]) != word[i]) return false;
  }
  return true;
}

}  // namespace

CifReader::CifReader(std::istream& in) : in_(in) {}

// The next line of the file, whole at any length, control characters as blanks. A line ends at
// LF, at CR LF or at CR alone, so a file written with CR line ends reads as the same file with
// LF. Lines are read up to their LF; where such a read holds a CR before its last character, it
// holds several lines, and what follows the CR waits for the next calls.
bool CifReader::read_physical_line() {
  if (rest_at_ < rest_.size()) {
    take_line_from_rest();
    blank_control_characters(line_);
  } else {
    if (!std::getline(in_, line_)) return false;
    // A CR is a control character: a line without any, as most are, is looked at once.
    const std::size_t control = first_control_character(line_);
    if (control != std::string::npos) {
      const std::size_t cr = line_.find('\r', control);
      if (cr == line_.size() - 1) {
        line_.pop_back();  // CR LF, or a CR that ends the file
      } else if (cr != std::string::npos) {
        rest_.swap(line_);
        rest_at_ = 0;
        take_line_from_rest();
      }
      blank_control_characters(line_);
    }
  }
  ++line_number_;
  return true;
}

// The next line among those that one read up to an LF gave: up to the next CR, or to the end.
void CifReader::take_line_from_rest() {
  const std::size_t cr = rest_.find('\r', rest_at_);
  const std::size_t end = cr == std::string::npos ? rest_.size() : cr;
  line_.assign(rest_, rest_at_, end - rest_at_);
  // Past the CR: a CR that is the last character ends the last of these lines.
  rest_at_ = end + 1;
  if (rest_at_ >= rest_.size()) {
    rest_.clear();
    rest_at_ = 0;
  }
}

bool CifReader::load_line() {
  tokens_.clear();
  kinds_.clear();
  cursor_ = 0;
  if (!read_physical_line()) {
    line_.clear();
    end_line_ = line_number_ + 1;
    return false;
  }
  if (!line_.empty() && line_[0] == ';') {
    read_text_field();
  } else {
    tokenize(line_, line_number_);
  }
  return true;
}

void CifReader::read_text_field() {
  // The field runs from after the opening ";" to the next line that begins with ";"; what
  // follows that ";" on its line is read on as values.
  const std::int64_t opened = line_number_;
  field_.assign(line_, 1);
  bool closed = false;
  while (read_physical_line()) {
    if (!line_.empty() && line_[0] == ';') {
      closed = true;
      break;
    }
    if (field_.size() < kLongestField) {
      field_ += '\n';
      field_ += line_;
    }
  }
  if (!closed) line_.clear();
  CifValue v;
  v.text = field_;
  v.raw = field_;
  v.text_field = true;
  v.line = opened;
  tokens_.push_back(v);
  kinds_.push_back(TokenKind::value);
  if (closed) tokenize(std::string_view(line_).substr(1), line_number_);
}

void CifReader::tokenize(std::string_view text, std::int64_t line_number) {
  const std::size_t first = tokens_.size();
  append_cif_values(text, line_number, tokens_);
  for (std::size_t i = first; i < tokens_.size(); ++i) {
    const CifValue& v = tokens_[i];
    TokenKind kind = TokenKind::value;
    // Only a value without quotes may be a data name or a reserved word. A value as the line
    // writes it is never empty: it holds its opening quote or at least one non-blank, so a
    // quoted value, empty ('' or "") or not, begins with its quote and is a value whatever it
    // holds.
    const char f = v.raw.front();
    const bool may_be_word = f == '_' || ((f | 0x20) >= 'a' && (f | 0x20) <= 'z');
    if (may_be_word) {
      if (f == '_') {
        kind = TokenKind::name;
      } else if (begins_with_word(v.text, "data_")) {
        kind = TokenKind::data_block;
      } else if (begins_with_word(v.text, "loop_")) {
        kind = TokenKind::loop;
      } else if (begins_with_word(v.text, "save_")) {
        kind = v.text.size() == 5 ? TokenKind::save_end : TokenKind::save_frame;
      } else if (begins_with_word(v.text, "global_")) {
        kind = TokenKind::global_block;
      } else if (begins_with_word(v.text, "stop_")) {
        kind = TokenKind::other_reserved;
      }
    }
    kinds_.push_back(kind);
  }
}

CifReader::TokenKind CifReader::peek() {
  if (block_ended_) return TokenKind::end;
  while (cursor_ == tokens_.size()) {
    if (!load_line()) return TokenKind::end;
  }
  return kinds_[cursor_];
}

void CifReader::skip_save_frame() {
  for (TokenKind kind = peek(); kind != TokenKind::end; kind = peek()) {
    take();
    if (kind == TokenKind::save_end) return;
  }
}

// A global block opens no data block: its items, loops and frames run to the next data_ heading
// (or the file's end) and belong to no data set.
void CifReader::skip_global_block() {
  for (TokenKind kind = peek(); kind != TokenKind::end && kind != TokenKind::data_block; kind = peek()) take();
}

CifReader::Event CifReader::next() {
  in_loop_ = false;
  value_pending_ = false;
  for (;;) {
    const TokenKind kind = peek();
    switch (kind) {
      case TokenKind::end:
        return Event::end;
      case TokenKind::data_block:
        if (block_started_) {
          // The next block: what it holds belongs to another data set.
          block_ended_ = true;
          end_line_ = tokens_[cursor_].line;
          return Event::end;
        }
        block_started_ = true;
        take();
        break;
      case TokenKind::save_frame:
        take();
        skip_save_frame();
        break;
      case TokenKind::global_block:
        if (block_started_) {
          // A global block after the data block ends it, as the next data_ heading would.
          block_ended_ = true;
          end_line_ = tokens_[cursor_].line;
          return Event::end;
        }
        take();
        skip_global_block();
        break;
      case TokenKind::loop:
        loop_line_ = tokens_[cursor_].line;
        take();
        loop_names_.clear();
        loop_name_lines_.clear();
        while (peek() == TokenKind::name) {
          loop_names_.push_back(canonical_cif_name(tokens_[cursor_].text));
          loop_name_lines_.push_back(tokens_[cursor_].line);
          take();
        }
        in_loop_ = true;
        return Event::loop;
      case TokenKind::name:
        name_ = canonical_cif_name(tokens_[cursor_].text);
        name_line_ = tokens_[cursor_].line;
        name_line_text_ = line_;
        take();
        value_pending_ = peek() == TokenKind::value;
        return Event::item;
      default:
        // A value outside any item or loop, a frame's end without its start, or stop_.
        take();
        break;
    }
  }
}

bool CifReader::item_value(CifValue& value) {
  if (!value_pending_) return false;
  value_pending_ = false;
  value = tokens_[cursor_];
  take();
  return true;
}

void CifReader::read_item_as_loop() {
  loop_names_.assign(1, name_);
  loop_name_lines_.assign(1, name_line_);
  loop_line_ = name_line_;
  in_loop_ = true;
  value_pending_ = false;
}

bool CifReader::enters_symmetry_loop(Event event) {
  if (event == Event::item) {
    if (!is_cif_symmetry_loop_key(name_)) return false;
    read_item_as_loop();
    return true;
  }
  for (const std::string& name : loop_names_) {
    if (is_cif_symmetry_loop_key(name)) return true;
  }
  return false;
}

int CifReader::loop_column(std::string_view name) const { return cif_column(loop_names_, name); }

bool CifReader::loop_line_at_cursor(std::span<const CifValue>& values) {
  if (!in_loop_ || peek() != TokenKind::value) {
    in_loop_ = false;
    return false;
  }
  // The line's values: the tokens at the cursor that stand on the same line and are values.
  const std::size_t first = cursor_;
  const std::int64_t line = tokens_[first].line;
  std::size_t last = first;
  while (last < tokens_.size() && kinds_[last] == TokenKind::value && tokens_[last].line == line) ++last;
  cursor_ = last;
  values = std::span<const CifValue>(tokens_.data() + first, last - first);
  return true;
}

bool CifReader::next_loop_line(std::span<const CifValue>& values) { return loop_line_at_cursor(values); }

bool CifReader::next_row(CifRow& row) {
  std::span<const CifValue> values;
  if (!loop_line_at_cursor(values)) return false;
  const std::size_t count = loop_names_.size();
  row.line = values.front().line;
  row.values = values;
  if (values.size() >= count) {
    row.complete = true;
    return true;
  }
  // A row over several lines: its values are kept apart from the lines they came from, which
  // the reader reads past.
  row_text_.clear();
  row_pieces_.clear();
  auto keep = [&](std::span<const CifValue> line_values) {
    for (const CifValue& v : line_values) {
      row_pieces_.push_back({row_text_.size(), v.text.size()});
      row_text_ += v.text;
    }
  };
  keep(values);
  std::vector<CifValue>& gathered = gathered_;
  gathered.assign(values.begin(), values.end());
  row.complete = false;
  while (loop_line_at_cursor(values)) {
    keep(values);
    gathered.insert(gathered.end(), values.begin(), values.end());
    if (gathered.size() >= count) {
      row.complete = gathered.size() == count;
      break;
    }
  }
  for (std::size_t i = 0; i < gathered.size(); ++i) {
    gathered[i].text = std::string_view(row_text_).substr(row_pieces_[i].offset, row_pieces_[i].size);
    gathered[i].raw = gathered[i].text;
  }
  row.values = gathered;
  // A loop that ended before the row was complete is still read to its end by the next call.
  return true;
}

}  // namespace torqa
