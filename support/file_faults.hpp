// File-system faults for the files a run writes - the calls that write them and take result files to their place failing for a chosen file while a fault lives.
#pragma once
#include <cerrno>
#include <string>
#include <vector>

#include "common/file_system_calls.hpp"

namespace torqa_test {

enum class FileCall { write, flush, close, link, rename, remove };

inline constexpr int kForGood = -1;
// Matches every file; "*.lst" every file whose name ends with ".lst", and so on.
inline constexpr const char* kAnyFile = "*";
// The error of a write that takes nothing and reports no error: it answers 0 bytes.
inline constexpr int kWritesNothing = 0;

// One call failing for one file: it goes through `after` times for that file, then fails
// `times` times (kForGood: on every call from then on) with `error`. The file is the last part
// of the path the call acts on: the target of link and rename, the file (or folder) the
// descriptor of write, flush and close was opened on (for a result file, its temporary).
struct FileFault {
  FileCall call;
  std::string file_name;
  int after = 0;
  int times = kForGood;
  int error = EIO;
};

// While it lives, the calls of common's result files and listings fail as its faults say;
// other calls go through. Shows what a run leaves when its writes or its commit meet a lasting
// or passing fault. One lives at a time: its faults are all the calls refuse.
class FailingFileCalls {
 public:
  explicit FailingFileCalls(std::vector<FileFault> faults);
  ~FailingFileCalls();
  FailingFileCalls(const FailingFileCalls&) = delete;
  FailingFileCalls& operator=(const FailingFileCalls&) = delete;

  // How many calls were refused.
  int refused() const;

 private:
  torqa::FileSystemCalls previous_;
};

// Every rename onto a file of the given name fails as on a full disk.
inline FileFault refused_renames(const std::string& file_name) {
  return FileFault{FileCall::rename, file_name, 0, kForGood, ENOSPC};
}

// Every write to a file of the given name answers 0 bytes, as on a device that has no room but
// reports no error.
inline FileFault writes_taking_nothing(const std::string& file_name) {
  return FileFault{FileCall::write, file_name, 0, kForGood, kWritesNothing};
}

// Every rename onto a file of the given name fails as on a full disk; "" refuses nothing.
class FailingRename : public FailingFileCalls {
 public:
  explicit FailingRename(const std::string& file_name) : FailingFileCalls({refused_renames(file_name)}) {}
};

// The name of the temporary a result file of the given name is written to first, in this
// process: NAME.tmp<process id>.
std::string temporary_name(const std::string& file_name);

// Every write to a file of the given name answers 0 bytes; "" refuses nothing.
class WritesTakingNothing : public FailingFileCalls {
 public:
  explicit WritesTakingNothing(const std::string& file_name) : FailingFileCalls({writes_taking_nothing(file_name)}) {}
};

}  // namespace torqa_test
