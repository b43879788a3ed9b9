// The listing of a run - a new file of the run's own under the listing's name, written as the run goes.
#pragma once
#include <ostream>
#include <string>

#include "common/descriptor_buffer.hpp"

namespace torqa {

// The listing torqad and torqae write as the run goes. It is a new file of the run's own:
// whatever stands under its name (the listing of an earlier run, a symbolic link, dangling or
// not) is removed, never followed, and the file is created new there, so that no run writes
// through a link into another file or creates the file a link points at. A folder of that
// name is not removed: the listing cannot be opened. Writes go through the file-system calls
// in force, and one that fails leaves the stream failed, as a file stream's does.
class ListingFile : public std::ostream {
 public:
  ListingFile();
  // Writes out and closes a listing still open, as a file stream does.
  ~ListingFile() override;
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;

  // False when the listing could not be created (a folder of that name, no permission, or an
  // entry that came back under the name each time the one before was removed).
  bool open(const std::string& path);
  bool is_open() const { return buffer_.descriptor() >= 0; }

  // Writes out what is buffered and closes the file: false when a write, now or earlier, or
  // the close itself failed (a network file system or a quota may report a failed write only
  // at the close). The stream is failed then.
  bool close();

 private:
  DescriptorBuffer buffer_{DescriptorBuffer::kListingBytes};
  std::string path_;
};

}  // namespace torqa
