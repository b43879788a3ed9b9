// Packing test of a placed fragment - no atom closer than 1 A to an atom of a symmetry image.
#include "torqad/fragment/packing_test.hpp"

#include <cstddef>

namespace torqad {

namespace {

// Closest approach in A^2 allowed between two atoms of the packed fragment.
constexpr float kClashDistanceSquared = 1.0f;

}  // namespace

bool fragment_packs(const torqa::SiteImages& group, const PlacedFragment& fragment, PackingImages& images) {
  const std::int32_t n = fragment.n_atoms;
  const auto count = static_cast<std::size_t>(n);
  if (images.x.size() < count) {
    images.x.resize(count);
    images.y.resize(count);
    images.z.resize(count);
  }
  const torqa::SitePosition& t = fragment.centre;
  const float near_centre = (2.0f * fragment.r_max + 1.0f) * (2.0f * fragment.r_max + 1.0f);
  const float near_atom = (fragment.r_max + 1.0f) * (fragment.r_max + 1.0f);
  const auto atom = [&](std::int32_t i) {
    return torqa::SitePosition{fragment.x[i], fragment.y[i], fragment.z[i]};
  };
  // Squared distance from site y to the image s r + T of a turned position r, floor-reduced
  // as y - image.
  const auto to_image = [&](const torqa::SitePosition& r, int c, const torqa::SitePosition& y) {
    return group.distance_squared(group.difference(r, c, y, torqa::kFloorOfSiteMinusImage));
  };

  for (int k = 0; k < group.operator_count(); ++k) {
    for (std::int32_t i = 0; i < n; ++i) {
      const torqa::SitePosition r = group.rotated(k, atom(i));
      images.x[static_cast<std::size_t>(i)] = r[0];
      images.y[static_cast<std::size_t>(i)] = r[1];
      images.z[static_cast<std::size_t>(i)] = r[2];
    }
    const torqa::SitePosition centre_turned = group.rotated(k, t);
    for (int c = 0; c < group.record_count(); ++c) {
      if (k == 0 && c == 0) {
        // The fragment itself: each atom against the atoms before it.
        for (std::int32_t i = 1; i < n; ++i)
          for (std::int32_t j = 0; j < i; ++j)
            if (group.distance_squared({torqa::reduce_by_floor(fragment.x[i] - fragment.x[j]),
                                        torqa::reduce_by_floor(fragment.y[i] - fragment.y[j]),
                                        torqa::reduce_by_floor(fragment.z[i] - fragment.z[j])}) <
                kClashDistanceSquared)
              return false;
        continue;
      }
      if (group.distance_squared(group.difference(centre_turned, c, t, torqa::kFloorOfImageMinusSite)) > near_centre)
        continue;
      for (std::int32_t i = 0; i < n; ++i) {
        if (to_image(centre_turned, c, atom(i)) > near_atom) continue;
        for (std::int32_t j = 0; j <= i; ++j) {
          const std::size_t u = static_cast<std::size_t>(j);
          if (to_image({images.x[u], images.y[u], images.z[u]}, c, atom(i)) < kClashDistanceSquared) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace torqad
