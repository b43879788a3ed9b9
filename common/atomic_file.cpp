// Atomic replacement of a result file - written beside the old one, renamed over it when complete.
#include "common/atomic_file.hpp"

#include <cstdio>
#include <unistd.h>

namespace torqa {

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
  // The process id keeps two runs in one folder from sharing a temporary file.
  temporary_path_ = path_ + ".tmp" + std::to_string(static_cast<long>(::getpid()));
  stream_.open(temporary_path_, std::ios::out | std::ios::trunc);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) {
    if (stream_.is_open()) stream_.close();
    std::remove(temporary_path_.c_str());
  }
}

bool AtomicFileWriter::commit() {
  if (committed_ || !stream_.is_open()) return false;
  stream_.flush();
  bool good = stream_.good();
  stream_.close();
  if (!good || stream_.fail()) {
    std::remove(temporary_path_.c_str());
    return false;
  }
  if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_path_.c_str());
    return false;
  }
  committed_ = true;
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& content) {
  AtomicFileWriter writer(path);
  if (!writer.is_open()) return false;
  writer.stream() << content;
  return writer.commit();
}

}  // namespace torqa
