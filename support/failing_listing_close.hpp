// A listing whose close fails - the close step of common's printer failing while it lives.
#pragma once

#include "common/printer.hpp"

namespace torqa_test {

// While it lives, every close of a listing file closes the file but reports failure, as a
// network file system or a quota may report a write only at the close: shows how a run ends
// whose listing took every line but whose close failed.
class FailingListingClose {
 public:
  FailingListingClose();
  ~FailingListingClose();
  FailingListingClose(const FailingListingClose&) = delete;
  FailingListingClose& operator=(const FailingListingClose&) = delete;

  // How many closes failed.
  int failed() const;

 private:
  torqa::ListingCloseStep previous_;
};

}  // namespace torqa_test
