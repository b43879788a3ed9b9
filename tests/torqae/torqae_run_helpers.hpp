// Test helpers for torqae - an in-process run with a fixed clock, its console text and status.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqae/run/torqae_main.hpp"

namespace torqae_test {

struct RunResult {
  int status = -1;
  std::string console;
};

inline torqa::Clock test_clock() {
  const torqa::LocalTime t{.year = 2026, .month = 3, .day = 7, .hour = 8, .minute = 5, .second = 9};
  return torqa::fixed_clock(t, 1.25);
}

// Runs torqae in the current folder.
inline RunResult run_torqae(const std::vector<std::string>& args) {
  std::ostringstream console;
  RunResult r;
  r.status = torqae::torqae_main(args, console, test_clock());
  r.console = console.str();
  return r;
}

// Number of times a text occurs in another.
inline int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

}  // namespace torqae_test
