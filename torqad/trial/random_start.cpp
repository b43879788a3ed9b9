// Random starting atoms - positions drawn in the cell, kept apart from each other and from their own images.
#include "common/program_error.hpp"
#include "torqad/trial/random_start.hpp"
#include "common/numeric.hpp"
#include "torqad/core/cell_images.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <cmath>
#include <cstdint>

namespace torqad {

namespace {

// A difference that still carries the 99.5 of a stored centring translation (positive sum):
// its fractional part less 0.5 is the nearest-image difference.
float reduce_offset(float v) { return v - static_cast<float>(torqa::int_trunc(v)) - 0.5f; }

}  // namespace

void place_random_atoms(const AtomColumns& at, const CellSymmetry& cell, const ParameterBlock& par,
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
  const CoordinateOperators operators = coordinate_operators(cell.symmetry);
  const std::int32_t n_ops = operators.count;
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
    bool accepted = true;
    for (std::int32_t op = 0; op < n_ops && accepted; ++op) {
      float xo, yo, zo;
      operators.apply(op, x, y, z, xo, yo, zo);
      for (int rec = 1; rec <= cell.n_centrings && accepted; ++rec) {
        const CentringRecord& record = cell.record(rec);
        const float sign = record[0];
        const float px = sign * xo, py = sign * yo, pz = sign * zo;
        const float tx = record[1], ty = record[2], tz = record[3];
        for (std::int32_t j = 1; j <= count; ++j) {
          const float dx = reduce_offset(px - at.x[j] + tx);
          const float dy = reduce_offset(py - at.y[j] + ty);
          const float dz = reduce_offset(pz - at.z[j] + tz);
          if (torqa::distance_squared(cell.cell, dx, dy, dz) < min_sq) {
            accepted = false;
            break;
          }
        }
        if (!accepted || (op == 0 && rec == 1)) continue;
        const float dx = reduce_offset(px - x + tx);
        const float dy = reduce_offset(py - y + ty);
        const float dz = reduce_offset(pz - z + tz);
        if (torqa::distance_squared(cell.cell, dx, dy, dz) < 6.25f) accepted = false;
      }
    }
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
