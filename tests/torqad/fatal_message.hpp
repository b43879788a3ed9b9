// The fatal message a call ends the run with, for tests of the solver's refusals.
#pragma once
#include "torqad/run/solver.hpp"

#include <functional>
#include <string>

namespace torqad::testing {

// The message of the FatalError the call throws; empty when it returns normally.
inline std::string fatal_message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.message;
  }
  return "";
}

}  // namespace torqad::testing
