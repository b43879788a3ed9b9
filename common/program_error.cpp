// Program errors - the one way a routine reports a condition that ends the run.
#include "common/program_error.hpp"

namespace torqa {

void fail(const std::string& message) { throw ProgramError(message); }

void fail(const std::string& message, std::vector<std::string> lines_after) {
  throw ProgramError(message, std::move(lines_after));
}

}  // namespace torqa
