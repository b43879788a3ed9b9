// Program errors - the one way a routine reports a condition that ends the run.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace torqa {

// Raised where a run cannot go on. The text is the program's message; each program's entry
// point adds its own frame around it (blank lines, " ** " markers where its messages lack
// them), its closing report and exit status 1. Lines after the message (the old result files
// a failed commit could not put back) are printed below it as they stand.
class ProgramError : public std::runtime_error {
 public:
  explicit ProgramError(const std::string& message, std::vector<std::string> lines_after = {})
      : std::runtime_error(message), lines_after_(std::move(lines_after)) {}
  const std::vector<std::string>& lines_after() const { return lines_after_; }

 private:
  std::vector<std::string> lines_after_;
};

// Ends the run with the message: throws ProgramError.
[[noreturn]] void fail(const std::string& message);
// Ends the run with the message and the lines to print below it.
[[noreturn]] void fail(const std::string& message, std::vector<std::string> lines_after);

}  // namespace torqa
