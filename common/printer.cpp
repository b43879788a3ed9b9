// Console and listing output - one line to both, to the listing only, or to the console only.
#include "common/printer.hpp"

#include "common/listing_file.hpp"

namespace torqa {

void Printer::both(std::string_view line) const {
  to_listing(line);
  to_console(line);
}

void Printer::to_listing(std::string_view line) const {
  if (listing) *listing << line << '\n';
}

void Printer::to_console(std::string_view line) const {
  if (console) *console << line << '\n';
}

void Printer::flush() const {
  if (listing) listing->flush();
  if (console) console->flush();
}

bool Printer::listing_written_whole() const {
  if (!listing) return true;
  listing->flush();
  return !listing->fail();
}

bool Printer::close_listing() const {
  if (!listing) return true;
  const bool written = listing_written_whole();
  auto* file = dynamic_cast<ListingFile*>(listing);
  const bool closed = file == nullptr || !file->is_open() || file->close();
  return written && closed;
}

}  // namespace torqa
