// Statistics by resolution shell - the shell limits of a data set.
#include "torqac/shell_statistics.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace torqac {

void set_shell_limits(ShellStatistics& shells, float s2_max) {
  // Data to lower resolution than about 4 A still get shells down to 4 A.
  s2_max = std::max(s2_max, 0.063f);
  shells.d_min = static_cast<float>(torqa::nint(100.0f / std::sqrt(s2_max))) * 0.01f;
  const float d_tenth = static_cast<float>(torqa::nint(10.0f * shells.d_min)) * 0.1f;
  for (int s = 1; s <= 10; ++s) {
    shells.limit[static_cast<size_t>(s - 1)] = d_tenth + 0.2f * static_cast<float>(11 - s);
  }
  shells.limit[0] = 8.0f;
  shells.limit[1] = std::max(shells.limit[1], 6.0f);
  shells.limit[2] = std::max(shells.limit[2], 5.0f);
  shells.limit[3] = std::max(shells.limit[3], 4.0f);
  for (int s = 5; s <= 10; ++s) {
    float& limit = shells.limit[static_cast<size_t>(s - 1)];
    limit = std::max(limit, 6.0f - 0.5f * static_cast<float>(s));
  }
  shells.chi_numerator.fill(0.0f);
  shells.chi_denominator.fill(0.0f);
}

}  // namespace torqac
