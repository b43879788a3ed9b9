// Listing check - a run whose listing could not be written whole replaces no result file and ends with the listing's message.
#include "torqad/core/listing_check.hpp"

#include "common/program_error.hpp"

namespace torqad {

std::string listing_failure_message(const RunState& run) { return "CANNOT WRITE FILE " + run.file_name(".lst"); }

void require_whole_listing(const torqa::Printer& out, const RunState& run) {
  if (!out.listing_written_whole()) torqa::fail(listing_failure_message(run));
}

}  // namespace torqad
