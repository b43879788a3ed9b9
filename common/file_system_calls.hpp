// File-system calls behind the files a run writes - each as the POSIX call it stands for, exchangeable so that tests can make one fail for a chosen file.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace torqa {

// The file-system calls that write a run's files and take result files to their place, each
// as the POSIX call it stands for: 0 (write: the bytes taken) on success, -1 with errno on
// failure. write, flush and close name the file their descriptor was opened on. Tests put in
// calls that fail for a chosen file to show what a run leaves behind.
struct FileSystemCalls {
  ssize_t (*write)(int descriptor, const void* data, std::size_t size, const char* path);
  int (*flush)(int descriptor, const char* path);  // fsync
  int (*close)(int descriptor, const char* path);
  int (*link)(const char* from, const char* to);
  // Renames over an entry of that name, or with no_replace only into a new one (EEXIST).
  int (*rename)(const char* from, const char* to, bool no_replace);
  int (*remove)(const char* path);  // unlink: never a folder, never what a link points at
};

// A new file of the run's own, created for writing: never an entry that is already there,
// never through a symbolic link; mode 0666 less the umask, as any new file of the user's. The
// descriptor, or -1 with errno (EEXIST where something stands under the name).
int create_new_file(const char* path);

// The calls in force. There is one table for the whole process, shared by every file and every
// thread, and nothing guards its exchange: tests exchange it while no run writes.
const FileSystemCalls& file_system_calls();

// Puts in the calls the files take from now on, for the whole process; the previous ones are
// returned, so that they can be called on and put back.
//
// Some calls go around the table and cannot be made to fail through it: the creation of a new
// file (create_new_file, an open), the opening of the folder whose renames a result set flushes
// to the disk (its flush and close go through the table), the reading of every input file, the
// removal of a stop request (.fin) when a run takes it, and the console.
FileSystemCalls exchange_file_system_calls(FileSystemCalls calls);

}  // namespace torqa
