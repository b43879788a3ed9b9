// Atomic replacement of result files - each written beside its old file, renamed over it when complete, alone or as one set with a way back.
#include "common/atomic_file.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace torqa {

namespace {

RenameStep rename_step = &std::rename;

// The process id keeps two runs in one folder from sharing a temporary or a kept file.
std::string beside(const std::string& path, const char* kind) {
  return path + kind + std::to_string(static_cast<long>(::getpid()));
}

}  // namespace

RenameStep exchange_rename_step(RenameStep step) {
  const RenameStep previous = rename_step;
  rename_step = step;
  return previous;
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
  temporary_path_ = beside(path_, ".tmp");
  stream_.open(temporary_path_, std::ios::out | std::ios::trunc);
  if (!stream_.is_open()) state_ = State::failed;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (state_ != State::committed) {
    if (stream_.is_open()) stream_.close();
    std::remove(temporary_path_.c_str());
  }
}

bool AtomicFileWriter::finish() {
  if (state_ == State::finished) return true;
  if (state_ != State::writing) return false;
  stream_.flush();
  bool good = stream_.good();
  stream_.close();
  if (!good || stream_.fail()) {
    std::remove(temporary_path_.c_str());
    state_ = State::failed;
    return false;
  }
  state_ = State::finished;
  return true;
}

void AtomicFileWriter::discard() {
  if (state_ == State::committed) return;
  if (stream_.is_open()) stream_.close();
  std::remove(temporary_path_.c_str());
  state_ = State::failed;
}

bool AtomicFileWriter::commit() {
  if (!finish()) return false;
  if (rename_step(temporary_path_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_path_.c_str());
    state_ = State::failed;
    return false;
  }
  state_ = State::committed;
  return true;
}

AtomicFileWriter& AtomicFileSet::add(std::string path) {
  members_.push_back(std::make_unique<AtomicFileWriter>(std::move(path)));
  return *members_.back();
}

bool AtomicFileSet::replace(AtomicFileWriter& member) {
  Replaced r{member.path(), beside(member.path(), ".old"), Kept::nothing};
  const char* path = r.path.c_str();
  const char* kept = r.kept_path.c_str();
  // A second name keeps the old file while the new one takes its place, so that its name
  // never stands empty. A kept file of that name can only be left by a killed run of a
  // process with the same id.
  int linked = ::link(path, kept);
  if (linked != 0 && errno == EEXIST && ::unlink(kept) == 0) linked = ::link(path, kept);
  if (linked == 0) {
    r.kept = Kept::linked;
  } else if (errno != ENOENT) {
    // No link to be had (a file system without them, no room for another name): the old
    // file itself goes aside. A file that may not be changed cannot go either.
    if (rename_step(path, kept) == 0) {
      r.kept = Kept::moved_aside;
    } else if (errno != ENOENT) {
      member.discard();
      return false;
    }
  }
  if (!member.commit()) {
    if (r.kept == Kept::linked) ::unlink(kept);
    if (r.kept == Kept::moved_aside) rename_step(kept, path);
    return false;
  }
  replaced_.push_back(std::move(r));
  return true;
}

void AtomicFileSet::put_back_replaced() {
  for (auto r = replaced_.rbegin(); r != replaced_.rend(); ++r) {
    if (r->kept == Kept::nothing) {
      std::remove(r->path.c_str());
    } else {
      // Should even this fail, the old contents stay under the kept name.
      rename_step(r->kept_path.c_str(), r->path.c_str());
    }
  }
  replaced_.clear();
}

bool AtomicFileSet::commit() {
  // A target that is a folder cannot be replaced by a file: found before any rename.
  for (auto& member : members_) {
    std::error_code ignored;
    if (!member->finish() || std::filesystem::is_directory(member->path(), ignored)) {
      failed_path_ = member->path();
      return false;
    }
  }
  for (auto& member : members_) {
    if (!replace(*member)) {
      failed_path_ = member->path();
      put_back_replaced();
      return false;
    }
  }
  for (const Replaced& r : replaced_) {
    if (r.kept != Kept::nothing) ::unlink(r.kept_path.c_str());
  }
  replaced_.clear();
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& content) {
  AtomicFileWriter writer(path);
  if (!writer.is_open()) return false;
  writer.stream() << content;
  return writer.commit();
}

}  // namespace torqa
