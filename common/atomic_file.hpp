// Atomic replacement of a result file - written beside the old one, renamed over it when complete.
#pragma once
#include <fstream>
#include <string>

namespace torqa {

// A result file is written to a temporary file in the same folder and renamed over the old
// file by commit(). Until then, and when the run fails, the old file stays intact; an
// uncommitted temporary file is removed when the writer goes away.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False when the temporary file could not be created.
  bool is_open() const { return stream_.is_open(); }
  std::ofstream& stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Flush, close and rename over the target. False (and the old file untouched) when
  // writing or renaming failed.
  bool commit();

 private:
  std::string path_;
  std::string temporary_path_;
  std::ofstream stream_;
  bool committed_ = false;
};

// Write a whole text to a file atomically; false on failure.
bool write_file_atomically(const std::string& path, const std::string& content);

}  // namespace torqa
