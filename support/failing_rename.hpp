// A replacement that fails for one chosen file - the rename step of result sets refusing a named target while it lives.
#pragma once
#include <string>

#include "common/atomic_file.hpp"

namespace torqa_test {

// While it lives, every rename onto a file of the given name (the last part of the path)
// fails as on a full disk; other renames go through. Shows what a result set leaves when one
// of its later members cannot take the place of its old file after earlier members have.
class FailingRename {
 public:
  explicit FailingRename(std::string file_name);
  ~FailingRename();
  FailingRename(const FailingRename&) = delete;
  FailingRename& operator=(const FailingRename&) = delete;

  // How many renames were refused.
  int refused() const;

 private:
  torqa::RenameStep previous_;
};

}  // namespace torqa_test
