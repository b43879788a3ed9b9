// Random starting atoms - positions drawn in the cell, kept apart from each other and from their own images.
#include "common/program_error.hpp"
#include "torqad/trial/random_start.hpp"
#include "common/numeric.hpp"
#include "common/site_images.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace torqad {

void place_random_atoms(const AtomColumns& at, const torqa::SiteImages& images, const ParameterBlock& par,
                        RunState& run, TrialCycle& t) {
  // A negative FIND number counts by its absolute value.
  const std::int32_t wanted = torqa::nint(std::fabs(par.word(kWordFindAtoms)));
  t.atoms_wanted = wanted;
  // The candidate itself sits one entry behind the placed atoms, all below the block kept
  // at the top of the atom list and the peak search's working room.
  const std::int32_t top = (run.top_free_index > 0 && run.top_free_index <= kLM + 1)
                               ? run.top_free_index
                               : kLM + 1;
  if (static_cast<std::int64_t>(wanted) + 1 > static_cast<std::int64_t>(top) - 1001) {
    torqa::fail("FIND ASKS FOR MORE ATOMS THAN THE ATOM LIST CAN HOLD");
  }
  const std::int64_t limit = 2 * static_cast<std::int64_t>(wanted) + 10;
  const float min_sq = par.word(kWordMindDistance) * par.word(kWordMindDistance);
  float* factor = at.factor;
  std::int32_t count = 0;

  for (std::int64_t candidate = 0; candidate < limit && count < wanted; ++candidate) {
    const float x = draw_generator1(run);
    const float y = draw_generator2(run);
    const float z = draw_generator3(run);
    const std::int32_t slot = count + 1;
    at.x[slot] = x;
    at.y[slot] = y;
    at.z[slot] = z;
    // Every image of the candidate (the difference formed before the 99.5-offset centring
    // translation is added) keeps MIND from the atoms placed, and 2.5 A from the candidate.
    const torqa::SitePosition p{x, y, z};
    const auto placed = static_cast<std::size_t>(count);
    const torqa::NearestImage nearest =
        images.nearest_image(p, {at.x + 1, placed}, {at.y + 1, placed}, {at.z + 1, placed}, torqa::kOffsetDifferenceFirst);
    const bool accepted = !(nearest.distance_squared < min_sq) &&
                          !(images.shortest_distance_to_own_images_squared(p, torqa::kOffsetDifferenceFirst) < 6.25f);
    if (!accepted) continue;
    ++count;
    at.type[count] = element_type_code(6);
    at.w[count] = 1.0f;
    factor[count] = 1.0f;
  }
  run.n_atoms = count;
  if (count == 0) torqa::fail("CELL TOO SMALL TO PLACE ATOMS RANDOMLY");
}

}  // namespace torqad
