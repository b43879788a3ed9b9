// Line search of the fragment translation - two sweeps along the axes on which the origin is fixed.
#include "torqad/fragment/line_search.hpp"

#include "common/numeric.hpp"

#include <algorithm>
#include <cmath>

namespace torqad {

namespace {

// Step multipliers: the sweeps start at 1, shrink by 0.4 and end below 0.3.
constexpr float kFirstStep = 1.0f;
constexpr float kStepShrink = 0.4f;
constexpr float kLastSweepAbove = 0.3f;
constexpr float kStepBackAbove = 0.5f;
constexpr float kSmallestCurvature = 1.0e-6f;

}  // namespace

std::int32_t line_search_step_limit(float unit) {
  const float period = unit > 0 ? 1.0f / unit : 0.0f;
  const std::int64_t limit = static_cast<std::int64_t>(torqa::int_trunc(period)) + 3;
  return static_cast<std::int32_t>(std::min<std::int64_t>(limit, 1000000000));
}

std::int32_t refine_translation(std::array<float, 3>& t, const LineSearchAxes& axes,
                                const TranslationTarget& target) {
  std::int32_t evaluations = 0;
  auto score = [&]() {
    ++evaluations;
    return target(t);
  };
  float current = score();
  float s = kFirstStep;
  while (std::fabs(s) > kLastSweepAbove) {
    for (int axis = 0; axis < 3; ++axis) {
      if (!axes.moves[static_cast<size_t>(axis)]) continue;
      float& coordinate = t[static_cast<size_t>(axis)];
      const float unit = axes.unit[static_cast<size_t>(axis)];
      const std::int32_t limit = axes.max_steps[static_cast<size_t>(axis)];
      float previous = current;
      coordinate += s * unit;
      float value = score();
      float before_previous;
      std::int32_t steps = 2;  // along the current direction, counted from the axis start
      if (value < previous) {
        // Downhill: turn round and go one step beyond the start.
        s = -s;
        coordinate += 2.0f * s * unit;
        before_previous = value;
        value = score();
        steps = 1;
      } else {
        before_previous = previous;
        previous = value;
        coordinate += s * unit;
        value = score();
      }
      while (value >= previous && steps < limit) {
        before_previous = previous;
        previous = value;
        coordinate += s * unit;
        value = score();
        ++steps;
      }
      if (value >= previous) {
        // A target that never fell within one cell period: stay at the last point.
        current = value;
      } else if (std::fabs(s) > kStepBackAbove) {
        coordinate -= s * unit;
        current = previous;
      } else {
        float curvature = 2.0f * previous - before_previous - value;
        if (curvature < kSmallestCurvature) curvature = kSmallestCurvature;
        coordinate += s * (0.5f * (value - before_previous) / curvature - 1.0f) * unit;
        current = score();
      }
    }
    s = kStepShrink * s;
  }
  return evaluations;
}

}  // namespace torqad
