// Atomic replacement of result files - each written beside its old file, renamed over it when complete, alone or as one set with a way back.
#pragma once
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/descriptor_buffer.hpp"

namespace torqa {

// A result file is written to a temporary file of the run's own in the same folder, created
// new (never an entry that is already there, never through a symbolic link), flushed to the
// disk and renamed over the old file by commit(). Until then, and when the run fails, the old
// file stays intact; an uncommitted temporary file is removed when the writer goes away.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False when the temporary file could not be created.
  bool is_open() const { return buffer_.descriptor() >= 0; }
  std::ostream& stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Write out, flush to the disk and close the temporary file without touching the old one.
  // False (and the temporary removed) when it could not be written whole.
  bool finish();

  // Finish, then put in place as a set of one. False (and the old file in its place) when
  // writing or replacing failed.
  bool commit();

 private:
  friend class AtomicFileSet;
  friend struct SetCommit;
  // Removes the temporary file; the old file stays.
  void discard();
  enum class State { writing, finished, failed, committed };
  std::string path_;
  std::string temporary_path_;
  DescriptorBuffer buffer_;
  std::ostream stream_{&buffer_};
  State state_ = State::writing;
};

// The result files of one run, replaced together: no old file is replaced before every
// file of the set has been written whole and flushed to the disk, and when one cannot be
// replaced after others were (a full disk, a file that may not be changed), those are put
// back as they were. The folder is flushed once the set is in place. A set that is never
// committed (a run that fails or is stopped) leaves every old file as it was. Only a process
// killed between two renames can leave some members new, the others old, and the temporary
// and kept-back old files beside them.
class AtomicFileSet {
 public:
  // A new member, written to its temporary; is_open() is false when that could not be created.
  AtomicFileWriter& add(std::string path);

  // Completes every member, then renames each over its old file in the order they were
  // added, keeping each old file under a second name of the run's own until the whole set
  // is in place. False when a member could not be completed or its target is a folder (no
  // old file is then replaced), or when a member could not be replaced or the folder not
  // flushed (the members replaced then hold their old contents again, and a member that had
  // no old file is gone); failed_path() names that member.
  bool commit();
  const std::string& failed_path() const { return failed_path_; }

  // After a failed commit, one message line for each member whose old file the way back
  // could not put back (a lasting fault): where its old contents are, when they were kept.
  const std::vector<std::string>& not_put_back() const { return not_put_back_; }

 private:
  std::vector<std::unique_ptr<AtomicFileWriter>> members_;
  std::string failed_path_;
  std::vector<std::string> not_put_back_;
};

// Write a whole text to a file atomically; false on failure.
bool write_file_atomically(const std::string& path, const std::string& content);

}  // namespace torqa
