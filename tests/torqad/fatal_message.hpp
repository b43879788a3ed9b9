// The fatal message a call ends the run with, for tests of the solver's refusals.
#pragma once
#include "common/program_error.hpp"
#include "torqad/core/solver.hpp"

#include <functional>
#include <string>

namespace torqad::testing {

// The message of the program error the call throws; empty when it returns normally.
inline std::string fatal_message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const torqa::ProgramError& e) {
    return e.what();
  }
  return "";
}

}  // namespace torqad::testing
