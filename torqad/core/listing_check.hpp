// Listing check - a run whose listing could not be written whole replaces no result file and ends with the listing's message.
#pragma once
#include "common/printer.hpp"
#include "torqad/core/solver_data.hpp"

#include <string>

namespace torqad {

// The fatal message of a listing that could not be written whole: it names the listing.
std::string listing_failure_message(const RunState& run);

// Flushes the listing of out; when a write to it has failed (a full disk, a file-size limit)
// the run ends here through the fatal path with the message above. Called before every
// replacement of name.res and name.pdb, so that a listing cut short never sits beside newer
// results.
void require_whole_listing(const torqa::Printer& out, const RunState& run);

}  // namespace torqad
