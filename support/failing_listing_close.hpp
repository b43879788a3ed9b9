// A listing whose close fails - the close of every listing file failing while it lives.
#pragma once

#include "support/file_faults.hpp"

namespace torqa_test {

// While it lives, every close of a listing file (NAME.lst) closes the file but reports
// failure, as a network file system or a quota may report a write only at the close: shows how
// a run ends whose listing took every line but whose close failed.
class FailingListingClose : public FailingFileCalls {
 public:
  FailingListingClose() : FailingFileCalls({FileFault{FileCall::close, "*.lst"}}) {}

  // How many closes failed.
  int failed() const { return refused(); }
};

}  // namespace torqa_test
