// File-system faults for result sets - the calls that take result files to their place failing for a chosen file while a fault lives.
#pragma once
#include <cerrno>
#include <string>
#include <vector>

#include "common/atomic_file.hpp"

namespace torqa_test {

enum class FileCall { flush, close, link, rename, remove };

inline constexpr int kForGood = -1;
// Matches every file.
inline constexpr const char* kAnyFile = "*";

// One call failing for one file: it goes through `after` times for that file, then fails
// `times` times (kForGood: on every call from then on) with `error`. The file is the last part
// of the path the call acts on: the target of link and rename, the file (or folder) the
// descriptor of flush and close was opened on.
struct FileFault {
  FileCall call;
  std::string file_name;
  int after = 0;
  int times = kForGood;
  int error = EIO;
};

// While it lives, the calls of common's result files fail as its faults say; other calls go
// through. Shows what a result set leaves when its commit meets a lasting or passing fault.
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

// Every rename onto a file of the given name fails as on a full disk; "" refuses nothing.
class FailingRename : public FailingFileCalls {
 public:
  explicit FailingRename(const std::string& file_name)
      : FailingFileCalls({FileFault{FileCall::rename, file_name, 0, kForGood, ENOSPC}}) {}
};

}  // namespace torqa_test
