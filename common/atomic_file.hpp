// Atomic replacement of result files - each written beside its old file, renamed over it when complete, alone or as one set.
#pragma once
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

  // Flush and close the temporary file without touching the old one. False (and the
  // temporary removed) when it could not be written whole.
  bool finish();

  // Finish, then rename over the target. False (and the old file untouched) when writing
  // or renaming failed.
  bool commit();

 private:
  enum class State { writing, finished, failed, committed };
  std::string path_;
  std::string temporary_path_;
  std::ofstream stream_;
  State state_ = State::writing;
};

// The result files of one run, replaced together: no old file is replaced before every
// file of the set has been written whole. A set that is never committed (a run that fails
// or is stopped) leaves every old file as it was.
class AtomicFileSet {
 public:
  // A new member, written to its temporary; is_open() is false when that could not be created.
  AtomicFileWriter& add(std::string path);

  // Completes every member, then renames each over its old file in the order they were
  // added. False when a member could not be completed or its target is a folder (no old
  // file is then replaced), or when a rename fails; failed_path() names that member.
  bool commit();
  const std::string& failed_path() const { return failed_path_; }

 private:
  std::vector<std::unique_ptr<AtomicFileWriter>> members_;
  std::string failed_path_;
};

// Write a whole text to a file atomically; false on failure.
bool write_file_atomically(const std::string& path, const std::string& content);

}  // namespace torqa
