// Lines of a data file read in large blocks - the records of a reflection file handed out one
// by one without a copy.
#pragma once
#include <cstddef>
#include <istream>
#include <string_view>
#include <vector>

namespace torqa {

// The lines of a stream, each without its end-of-line characters (LF or CR LF), read in blocks
// of a megabyte; a last line without LF counts as a line. A line of any length is handed out
// whole.
class DataLines {
 public:
  explicit DataLines(std::istream& in) : in_(in), buffer_(kBlockSize) {}

  // The next line, valid until the next call; false at the end of the stream.
  bool next(std::string_view& line);

 private:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // Reads more of the stream behind the unread bytes; false when nothing more came.
  bool refill();

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the unread bytes
  bool at_end_ = false;
};

}  // namespace torqa
