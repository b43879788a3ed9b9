// The listing of a run - a new file of the run's own under the listing's name, written as the run goes.
#include "common/listing_file.hpp"

#include <cerrno>

#include "common/file_system_calls.hpp"

namespace torqa {

namespace {

// Removals of what stands under the listing's name before the run gives up on creating it:
// an entry that comes back between the removal and the creation (a link planted there) is
// removed again, a few times, never followed.
constexpr int kListingAttempts = 3;

// The listing created new under its name; -1 when it could not be.
int create_listing(const std::string& path) {
  for (int attempt = 0; attempt < kListingAttempts; ++attempt) {
    if (file_system_calls().remove(path.c_str()) != 0 && errno != ENOENT) return -1;
    const int descriptor = create_new_file(path.c_str());
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

}  // namespace

ListingFile::ListingFile() : std::ostream(nullptr) { rdbuf(&buffer_); }

ListingFile::~ListingFile() {
  if (is_open()) close();
}

bool ListingFile::open(const std::string& path) {
  if (is_open()) return false;
  path_ = path;
  buffer_.attach(create_listing(path_), path_);
  clear(is_open() ? goodbit : failbit);
  return is_open();
}

bool ListingFile::close() {
  if (!is_open()) return false;
  const bool written = !bad() && buffer_.write_out();
  const bool closed = file_system_calls().close(buffer_.descriptor(), path_.c_str()) == 0;
  buffer_.attach(-1, std::string());
  if (!written || !closed) setstate(failbit);
  return written && closed;
}

}  // namespace torqa
