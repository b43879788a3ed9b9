// File-system calls behind the files a run writes - each as the POSIX call it stands for, exchangeable so that tests can make one fail for a chosen file.
#include "common/file_system_calls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace torqa {

namespace {

ssize_t write_descriptor(int descriptor, const void* data, std::size_t size, const char*) {
  return ::write(descriptor, data, size);
}

int flush_descriptor(int descriptor, const char*) { return ::fsync(descriptor); }

int close_descriptor(int descriptor, const char*) { return ::close(descriptor); }

int rename_entry(const char* from, const char* to, bool no_replace) {
  if (!no_replace) return ::rename(from, to);
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system that cannot refuse the replacement itself: the name is looked at first.
  struct stat entry {};
  if (::lstat(to, &entry) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::rename(from, to);
}

FileSystemCalls calls{&write_descriptor, &flush_descriptor, &close_descriptor, &::link, &rename_entry, &::unlink};

}  // namespace

int create_new_file(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

const FileSystemCalls& file_system_calls() { return calls; }

FileSystemCalls exchange_file_system_calls(FileSystemCalls replacement) {
  const FileSystemCalls previous = calls;
  calls = replacement;
  return previous;
}

}  // namespace torqa
