// Program errors - the one way a routine reports a condition that ends the run.
#pragma once
#include <stdexcept>
#include <string>

namespace torqa {

// Thrown where a run cannot go on; each program's entry point turns it into its own framed
// message, report and exit status 1. The text is the message exactly as it is printed.
class ProgramError : public std::runtime_error {
 public:
  explicit ProgramError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace torqa
