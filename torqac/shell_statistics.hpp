// Statistics by resolution shell - the shell limits of a data set.
#pragma once
#include "torqac/run_state.hpp"

namespace torqac {

// Sets the ten shell limits and the rounded highest resolution from the largest s^2 of a
// data set: shells of 0.2 A above the highest resolution, widened at low resolution, and
// the first shell always everything beyond 8 A. Clears the merge sums of the shells.
void set_shell_limits(ShellStatistics& shells, float s2_max);

}  // namespace torqac
