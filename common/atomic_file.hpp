// Atomic replacement of result files - each written beside its old file, renamed over it when complete, alone or as one set with a way back.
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
  friend class AtomicFileSet;
  // Removes the temporary file; the old file stays.
  void discard();
  enum class State { writing, finished, failed, committed };
  std::string path_;
  std::string temporary_path_;
  std::ofstream stream_;
  State state_ = State::writing;
};

// The result files of one run, replaced together: no old file is replaced before every
// file of the set has been written whole, and when one cannot be replaced after others
// were (a full disk, a file that may not be changed), those are put back as they were. A
// set that is never committed (a run that fails or is stopped) leaves every old file as it
// was. Only a process killed between two renames can leave some members new, the others
// old, and the temporary and kept-back old files beside them.
class AtomicFileSet {
 public:
  // A new member, written to its temporary; is_open() is false when that could not be created.
  AtomicFileWriter& add(std::string path);

  // Completes every member, then renames each over its old file in the order they were
  // added, keeping each old file aside until the whole set is in place. False when a member
  // could not be completed or its target is a folder (no old file is then replaced), or when
  // a member could not be replaced (the members replaced before it then hold their old
  // contents again, and a member that had no old file is gone); failed_path() names that
  // member.
  bool commit();
  const std::string& failed_path() const { return failed_path_; }

 private:
  // How the old file of a replaced member was kept: none was there, a second name for it
  // (a hard link), or the file itself renamed aside where links are not to be had.
  enum class Kept { nothing, linked, moved_aside };
  struct Replaced {
    std::string path;
    std::string kept_path;
    Kept kept;
  };
  bool replace(AtomicFileWriter& member);
  void put_back_replaced();

  std::vector<std::unique_ptr<AtomicFileWriter>> members_;
  std::vector<Replaced> replaced_;
  std::string failed_path_;
};

// The step that renames a file over another, as std::rename: 0 on success. Tests put in a
// step that fails for a chosen target to show what a set leaves when its second replacement
// fails; the previous step is returned so that it can be put back.
using RenameStep = int (*)(const char* from, const char* to);
RenameStep exchange_rename_step(RenameStep step);

// Write a whole text to a file atomically; false on failure.
bool write_file_atomically(const std::string& path, const std::string& content);

}  // namespace torqa
