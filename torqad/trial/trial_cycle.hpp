// Trial cycle - the schedule one try follows and the cycle it has reached.
#pragma once
#include <cstdint>

namespace torqad {

// What one try knows beyond the shared blocks: the schedule the search driver asked for and
// the cycle reached. Read from RunState at the start of run_trial.
struct TrialCycle {
  std::int32_t entries_in_use = 0;
  std::int32_t cycle_count = 0;
  std::int32_t early_cycle_count = 0;
  std::int32_t atoms_wanted = 0;
  std::int32_t cycle = 0;
};

}  // namespace torqad
