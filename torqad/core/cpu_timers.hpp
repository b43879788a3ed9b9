// CPU timers - CPU seconds charged to the component that is active between switches.
#pragma once
#include "common/clock.hpp"
#include "torqad/core/solver_data.hpp"

namespace torqad {

// The parts of a run CPU time is charged to, numbered as in the final CPU-time report.
enum class TimerComponent : int {
  reset = 0,          // not a component: clears all of them
  data_input = 1,     // data input and E values
  triplets = 2,       // triplet phase relations
  pats = 3,           // Patterson-seeded starts
  psmf = 4,           // full-symmetry Patterson superposition minimum function
  find = 5,           // dual-space recycling
  plop = 6,           // peak-list optimisation
  grop = 7,           // fragment placement
  ffts = 8,           // all FFTs
  peak_searches = 9,  // all peak searches
  rest = 10,
};

// Charges the CPU time since the previous switch, read from the clock, to the active
// component and makes component k active; TimerComponent::reset first clears all components.
void switch_timer(CpuTimers& timers, const torqa::Clock& clock, TimerComponent k);

}  // namespace torqad
