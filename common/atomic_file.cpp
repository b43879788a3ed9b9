// Atomic replacement of result files - each written beside its old file, renamed over it when complete, alone or as one set with a way back.
#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "common/file_system_calls.hpp"

namespace torqa {

namespace {

// Names tried for a temporary or a kept file before the run gives up on it: an earlier run
// that was killed leaves at most a few of them behind.
constexpr int kNameAttempts = 100;

// A flush the file system does not offer (EINVAL) has nothing to wait for; any other
// failure means the data may not be on the disk.
bool flushed(int descriptor, const std::string& path) {
  return file_system_calls().flush(descriptor, path.c_str()) == 0 || errno == EINVAL;
}

// The name of a temporary or a kept file: NAME<kind><process id>, and after a name that is
// already taken (a stale file of an earlier run that had this process id, a link planted
// there) NAME<kind><process id>.1, .2, ... The entry that stands there is left alone.
std::string beside(const std::string& path, const char* kind, int attempt) {
  std::string name = path + kind + std::to_string(static_cast<long>(::getpid()));
  if (attempt > 0) name += "." + std::to_string(attempt);
  return name;
}

// A temporary file created new for this run; -1 when none could be.
int create_temporary(const std::string& path, std::string& temporary_path) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_path = beside(path, ".tmp", attempt);
    const int descriptor = create_new_file(temporary_path.c_str());
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// How the old file of a member was kept while the new one took its place: none was there, a
// second name for it (a hard link), or the file itself renamed aside where links are not to
// be had.
enum class Kept { nothing, linked, moved_aside, failed };

// Keeps the old file of a member under a new name of the run's own, so that its name never
// stands empty and the way back can put it back.
Kept keep_old_file(const std::string& path, std::string& kept_path) {
  bool links = true;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    kept_path = beside(path, ".old", attempt);
    if (links) {
      if (file_system_calls().link(path.c_str(), kept_path.c_str()) == 0) return Kept::linked;
      const int error = errno;
      if (error == EEXIST) continue;
      if (error == ENOENT) return Kept::nothing;
      links = false;  // no second name to be had: the old file itself goes aside
    }
    if (file_system_calls().rename(path.c_str(), kept_path.c_str(), true) == 0) return Kept::moved_aside;
    const int error = errno;
    if (error == EEXIST) continue;
    if (error == ENOENT) return Kept::nothing;
    return Kept::failed;  // a file that may not be changed cannot go either
  }
  return Kept::failed;
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// Flushes a folder's entries (the renames into it) to the disk. A folder that cannot be
// opened for it is passed over.
bool flush_folder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return true;
  const bool done = flushed(descriptor, folder);
  file_system_calls().close(descriptor, folder.c_str());
  return done;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
  const int descriptor = create_temporary(path_, temporary_path_);
  buffer_.attach(descriptor, temporary_path_);
  if (!is_open()) {
    temporary_path_.clear();  // the name tried last is not this run's
    state_ = State::failed;
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (state_ != State::committed) discard();
}

bool AtomicFileWriter::finish() {
  if (state_ == State::finished) return true;
  if (state_ != State::writing) return false;
  stream_.flush();
  bool good = stream_.good() && buffer_.write_out() && flushed(buffer_.descriptor(), temporary_path_);
  good = file_system_calls().close(buffer_.descriptor(), temporary_path_.c_str()) == 0 && good;
  buffer_.attach(-1, std::string());
  if (!good) {
    discard();
    return false;
  }
  state_ = State::finished;
  return true;
}

void AtomicFileWriter::discard() {
  if (state_ == State::committed) return;
  if (is_open()) file_system_calls().close(buffer_.descriptor(), temporary_path_.c_str());
  buffer_.attach(-1, std::string());
  if (!temporary_path_.empty()) file_system_calls().remove(temporary_path_.c_str());
  temporary_path_.clear();
  state_ = State::failed;
}

// Puts the members of a set in place together, with the way back when one cannot be.
struct SetCommit {
  struct Replaced {
    std::string path;
    std::string kept_path;
    Kept kept;
  };

  std::string failed_path;
  std::vector<std::string> not_put_back;

  void cannot_put_back(const Replaced& r) {
    not_put_back.push_back(r.kept == Kept::nothing
                               ? " ** Old " + r.path + " could not be put back **"
                               : " ** Old " + r.path + " could not be put back: its old contents are in " + r.kept_path + " **");
  }

  // Gives a member its old file again: the kept one back under its name, or none.
  void put_back(const Replaced& r) {
    const bool back = r.kept == Kept::nothing ? file_system_calls().remove(r.path.c_str()) == 0
                                              : file_system_calls().rename(r.kept_path.c_str(), r.path.c_str(), false) == 0;
    if (!back) cannot_put_back(r);
  }

  bool fail(const std::string& path, std::vector<Replaced>& replaced) {
    failed_path = path;
    for (auto r = replaced.rbegin(); r != replaced.rend(); ++r) put_back(*r);
    // The lines name the members in the order of the set.
    std::reverse(not_put_back.begin(), not_put_back.end());
    return false;
  }

  bool commit(const std::vector<AtomicFileWriter*>& members) {
    // A target that is a folder cannot be replaced by a file: found before any rename.
    for (AtomicFileWriter* member : members) {
      std::error_code ignored;
      if (!member->finish() || std::filesystem::is_directory(member->path(), ignored)) {
        failed_path = member->path();
        return false;
      }
    }
    std::vector<Replaced> replaced;
    for (AtomicFileWriter* member : members) {
      Replaced r{member->path(), std::string(), Kept::nothing};
      r.kept = keep_old_file(r.path, r.kept_path);
      if (r.kept == Kept::failed) {
        member->discard();
        return fail(r.path, replaced);
      }
      if (file_system_calls().rename(member->temporary_path_.c_str(), r.path.c_str(), false) != 0) {
        member->discard();
        // The old file is still in its place, unless it went aside.
        if (r.kept == Kept::linked) file_system_calls().remove(r.kept_path.c_str());
        if (r.kept == Kept::moved_aside) put_back(r);
        return fail(r.path, replaced);
      }
      member->state_ = AtomicFileWriter::State::committed;
      replaced.push_back(std::move(r));
    }
    // Each folder once, when the last of its members is in place.
    for (std::size_t i = members.size(); i-- > 0;) {
      const std::string folder = folder_of(members[i]->path());
      bool later = false;
      for (std::size_t j = i + 1; j < members.size(); ++j) later = later || folder_of(members[j]->path()) == folder;
      if (!later && !flush_folder(folder)) return fail(members[i]->path(), replaced);
    }
    for (const Replaced& r : replaced) {
      if (r.kept != Kept::nothing) file_system_calls().remove(r.kept_path.c_str());
    }
    return true;
  }
};

bool AtomicFileWriter::commit() {
  if (state_ != State::writing && state_ != State::finished) return false;
  SetCommit set;
  return set.commit({this});
}

AtomicFileWriter& AtomicFileSet::add(std::string path) {
  members_.push_back(std::make_unique<AtomicFileWriter>(std::move(path)));
  return *members_.back();
}

bool AtomicFileSet::commit() {
  std::vector<AtomicFileWriter*> members;
  for (auto& member : members_) members.push_back(member.get());
  SetCommit set;
  const bool committed = set.commit(members);
  failed_path_ = std::move(set.failed_path);
  not_put_back_ = std::move(set.not_put_back);
  return committed;
}

bool write_file_atomically(const std::string& path, const std::string& content) {
  AtomicFileWriter writer(path);
  if (!writer.is_open()) return false;
  writer.stream() << content;
  return writer.commit();
}

}  // namespace torqa
