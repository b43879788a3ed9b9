// Packing test of a placed fragment - no atom closer than 1 A to an atom of a symmetry image.
#include "torqad/fragment/packing_test.hpp"

#include <cmath>
#include <cstddef>

namespace torqad {

namespace {

// Closest approach in A^2 allowed between two atoms of the packed fragment.
constexpr float kClashDistanceSquared = 1.0f;

inline float reduce(float d) { return d - std::floor(d + 0.5f); }

}  // namespace

float nearest_image_distance_squared(const std::array<float, 6>& metric, float dx, float dy,
                                     float dz) {
  dx = reduce(dx);
  dy = reduce(dy);
  dz = reduce(dz);
  return torqa::distance_squared(metric, dx, dy, dz);
}

bool fragment_packs(const PackingCell& cell, const PlacedFragment& fragment,
                    PackingImages& images) {
  const std::int32_t n = fragment.n_atoms;
  const auto count = static_cast<std::size_t>(n);
  if (images.x.size() < count) {
    images.x.resize(count);
    images.y.resize(count);
    images.z.resize(count);
  }
  const std::array<float, 3>& t = fragment.centre;
  const float near_centre = (2.0f * fragment.r_max + 1.0f) * (2.0f * fragment.r_max + 1.0f);
  const float near_atom = (fragment.r_max + 1.0f) * (fragment.r_max + 1.0f);
  auto distance = [&](float dx, float dy, float dz) {
    return nearest_image_distance_squared(cell.metric, dx, dy, dz);
  };

  for (std::size_t j = 0; j < cell.ops.size(); ++j) {
    const torqa::SymmetryOperator& op = cell.ops[j];
    for (std::size_t c = 0; c < cell.centrings.size(); ++c) {
      const CentringTranslation& cr = cell.centrings[c];
      if (j == 0 && c == 0) {
        // The fragment itself: each atom against the atoms before it.
        for (std::int32_t i = 1; i < n; ++i)
          for (std::int32_t k = 0; k < i; ++k)
            if (distance(fragment.x[i] - fragment.x[k], fragment.y[i] - fragment.y[k],
                         fragment.z[i] - fragment.z[k]) < kClashDistanceSquared)
              return false;
        continue;
      }
      auto image = [&](float x, float y, float z) {
        const std::array<float, 3> p = torqa::apply(op, {x, y, z});
        return std::array<float, 3>{cr.sign * p[0] + cr.v[0], cr.sign * p[1] + cr.v[1],
                                    cr.sign * p[2] + cr.v[2]};
      };
      const std::array<float, 3> centre = image(t[0], t[1], t[2]);
      if (distance(centre[0] - t[0], centre[1] - t[1], centre[2] - t[2]) > near_centre) continue;
      for (std::int32_t i = 0; i < n; ++i) {
        const std::array<float, 3> p = image(fragment.x[i], fragment.y[i], fragment.z[i]);
        images.x[static_cast<std::size_t>(i)] = p[0];
        images.y[static_cast<std::size_t>(i)] = p[1];
        images.z[static_cast<std::size_t>(i)] = p[2];
      }
      for (std::int32_t i = 0; i < n; ++i) {
        if (distance(fragment.x[i] - centre[0], fragment.y[i] - centre[1],
                     fragment.z[i] - centre[2]) > near_atom)
          continue;
        for (std::int32_t k = 0; k <= i; ++k)
          if (distance(fragment.x[i] - images.x[static_cast<std::size_t>(k)],
                       fragment.y[i] - images.y[static_cast<std::size_t>(k)],
                       fragment.z[i] - images.z[static_cast<std::size_t>(k)]) <
              kClashDistanceSquared)
            return false;
      }
    }
  }
  return true;
}

}  // namespace torqad
