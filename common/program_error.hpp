// Program errors - the one way a routine reports a condition that ends the run.
#pragma once
#include <stdexcept>
#include <string>

namespace torqa {

// Raised where a run cannot go on. The text is the program's message; each program's entry
// point adds its own frame around it (blank lines, " ** " markers where its messages lack
// them), its closing report and exit status 1.
class ProgramError : public std::runtime_error {
 public:
  explicit ProgramError(const std::string& message) : std::runtime_error(message) {}
};

// Ends the run with the message: throws ProgramError.
[[noreturn]] void fail(const std::string& message);

}  // namespace torqa
