// Atomic replacement of result files - each written beside its old file, renamed over it when complete, alone or as one set.
#include "common/atomic_file.hpp"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace torqa {

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
  // The process id keeps two runs in one folder from sharing a temporary file.
  temporary_path_ = path_ + ".tmp" + std::to_string(static_cast<long>(::getpid()));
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

bool AtomicFileWriter::commit() {
  if (!finish()) return false;
  if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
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

bool AtomicFileSet::commit() {
  // A target that is a folder cannot be replaced by a file: found before any rename, so
  // that the old files stay together.
  for (auto& member : members_) {
    std::error_code ignored;
    if (!member->finish() || std::filesystem::is_directory(member->path(), ignored)) {
      failed_path_ = member->path();
      return false;
    }
  }
  for (auto& member : members_) {
    if (!member->commit()) {
      failed_path_ = member->path();
      return false;
    }
  }
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& content) {
  AtomicFileWriter writer(path);
  if (!writer.is_open()) return false;
  writer.stream() << content;
  return writer.commit();
}

}  // namespace torqa
