// CPU timers - CPU seconds charged to the component that is active between switches.
#include "torqad/core/cpu_timers.hpp"

namespace torqad {

void switch_timer(CpuTimers& t, const torqa::Clock& clock, TimerComponent component) {
  const int k = static_cast<int>(component);
  if (k <= 0) {
    t.seconds.fill(0);
    t.last_switch = 0;
    t.active = 0;
  }
  double now = clock.cpu_seconds();
  double dt = now - t.last_switch;
  t.last_switch = now;
  if (t.active != 0) {
    // A wrapped clock gives a negative difference; whole days bring it back.
    while (dt < 0) dt += 86400;
    if (t.active > 0) t.seconds[static_cast<size_t>(t.active)] += dt;
  }
  t.active = k;
}

}  // namespace torqad
