// Console and listing output - one line to both, to the listing only, or to the console only.
#pragma once
#include <ostream>
#include <string_view>

namespace torqa {

// Where a program's lines go. torqad and torqae keep a listing beside the console; torqac
// and torqaa have the console only (listing null). Tests point both at string streams.
struct Printer {
  std::ostream* console = nullptr;
  std::ostream* listing = nullptr;

  // A line to the listing and then the same line to the console.
  void both(std::string_view line) const;
  void to_listing(std::string_view line) const;
  void to_console(std::string_view line) const;
  void flush() const;

  // Flushes the listing; false when a write to it has failed (a full disk, a file-size
  // limit), so that the run can end before it replaces a result file. Once failed, the
  // listing takes no further line and stays failed. True without a listing.
  bool listing_written_whole() const;

  // Flushes the listing and, where it is a listing file, closes it and tests the close: false
  // when the listing was not written whole, because a write or the close itself failed (a
  // network file system or a quota may report a failed write only at the close). A run calls
  // it when the listing has taken its last line, before it reports a normal end; the listing
  // takes no further line. True without a listing.
  bool close_listing() const;
};

}  // namespace torqa
