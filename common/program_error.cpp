// Program errors - the one way a routine reports a condition that ends the run.
#include "common/program_error.hpp"

namespace torqa {

void fail(const std::string& message) { throw ProgramError(message); }

}  // namespace torqa
