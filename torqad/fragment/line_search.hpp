// Line search of the fragment translation - two sweeps along the axes on which the origin is fixed.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace torqad {

// The axes the line search moves along, the unit move along each (fraction of the cell
// edge) and the most steps it takes along one axis in one direction.
struct LineSearchAxes {
  std::array<bool, 3> moves{};
  std::array<float, 3> unit{};
  std::array<std::int32_t, 3> max_steps{};
};

// The most steps along an axis in one direction: one cell period of unit moves and three
// more, so that a target that never falls (no reflection with an index along the axis)
// still ends.
std::int32_t line_search_step_limit(float unit);

using TranslationTarget = std::function<float(const std::array<float, 3>&)>;

// Refines the translation t by two sweeps over the moving axes in the order x, y, z: the
// first with steps of one unit move that climbs until the target falls and steps back to the
// best point, the second with 0.4 of a unit that ends each axis at the vertex of the parabola
// through its last three points. Coordinates are not reduced into the cell. Returns the
// number of target evaluations.
std::int32_t refine_translation(std::array<float, 3>& t, const LineSearchAxes& axes,
                                const TranslationTarget& target);

}  // namespace torqad
