// A listing whose close fails - the close step of common's printer failing while it lives.
#include "support/failing_listing_close.hpp"

namespace torqa_test {

namespace {

int failed_count = 0;

bool close_that_fails(std::ofstream& listing) {
  listing.close();
  ++failed_count;
  return false;
}

}  // namespace

FailingListingClose::FailingListingClose() {
  failed_count = 0;
  previous_ = torqa::exchange_listing_close_step(&close_that_fails);
}

FailingListingClose::~FailingListingClose() { torqa::exchange_listing_close_step(previous_); }

int FailingListingClose::failed() const { return failed_count; }

}  // namespace torqa_test
