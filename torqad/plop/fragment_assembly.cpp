// Fragment assembly - the atoms of each fragment moved next to each other, and the fragments next to the first one.
#include "torqad/plop/fragment_assembly.hpp"

#include "torqad/maps/peaks.hpp"

#include <cstddef>

namespace torqad {

namespace {

inline torqa::SitePosition position(const AtomList& at, std::int32_t i) { return {at.x[i], at.y[i], at.z[i]}; }

// Puts candidate k onto the first image that touches the anchor; false when none does.
bool place_next_to(AtomList& at, const torqa::SiteImages& images, std::int32_t anchor, std::int32_t k) {
  const torqa::SitePosition xa = position(at, anchor);
  const float reach = element_radius(at.type[anchor]) + element_radius(at.type[k]);
  const torqa::NearestImage touch = images.first_image_within(position(at, k), xa, reach * reach, torqa::kOffsetImageFirst);
  if (touch.op < 0) return false;
  at.x[k] = xa[0] + touch.difference[0];
  at.y[k] = xa[1] + touch.difference[1];
  at.z[k] = xa[2] + touch.difference[2];
  return true;
}

void place_fragment(AtomList& at, std::int32_t n_atoms, const torqa::SiteImages& images, std::int32_t root,
                    std::int32_t* label) {
  label[root] = -root;
  std::int32_t anchor = root;
  for (;;) {
    std::int32_t k = root + 1;
    while (k <= n_atoms) {
      if (label[k] == root && at.type[k] > 0 && place_next_to(at, images, anchor, k)) {
        label[k] = -root;
        if (k > anchor) {
          ++k;
        } else {
          // A member before the anchor: it becomes the anchor and the scan starts over.
          anchor = k;
          k = root + 1;
        }
        continue;
      }
      ++k;
    }
    // Every placed member serves as an anchor in turn, in index order.
    std::int32_t next = 0;
    for (std::int32_t i = anchor + 1; i <= n_atoms; ++i) {
      if (label[i] == -root && at.type[i] > 0) {
        next = i;
        break;
      }
    }
    if (next == 0) return;
    anchor = next;
  }
}

// Centroid and number of the placed atoms of fragment k.
std::int32_t centroid(const AtomList& at, std::int32_t n_atoms, const std::int32_t* label, std::int32_t k,
                      float g[3]) {
  float sum[3] = {0, 0, 0};
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= n_atoms; ++i) {
    if (at.type[i] <= 0 || label[i] != -k) continue;
    sum[0] += at.x[i];
    sum[1] += at.y[i];
    sum[2] += at.z[i];
    ++n;
  }
  for (int r = 0; r < 3; ++r) g[r] = n > 0 ? sum[r] / static_cast<float>(n) : 0.0f;
  return n;
}

}  // namespace

void assemble_fragments(AtomList& at, std::int32_t n_atoms, const torqa::SiteImages& images, std::int32_t* label,
                        std::int32_t* size) {
  for (std::int32_t r = 1; r <= n_atoms; ++r)
    if (label[r] == r && at.type[r] > 0) place_fragment(at, n_atoms, images, r, label);

  std::int32_t first = 0;
  for (std::int32_t i = 1; i <= n_atoms; ++i) size[i] = 0;
  for (std::int32_t i = 1; i <= n_atoms; ++i) {
    if (at.type[i] <= 0 || label[i] >= 0) continue;
    if (first == 0) first = -label[i];
    ++size[-label[i]];
  }
  if (first == 0) return;

  float g_all[3];
  std::int32_t n_all = centroid(at, n_atoms, label, first, g_all);
  size[first] = -size[first];
  for (;;) {
    std::int32_t k = 0;
    for (std::int32_t i = 1; i <= n_atoms; ++i)
      if (size[i] > 0 && (k == 0 || size[i] > size[k])) k = i;
    if (k == 0) return;

    float g[3];
    const std::int32_t n = centroid(at, n_atoms, label, k, g);
    // Among equally near images the later operation wins. The fragment moves by x' = m x + u:
    // m the image's rotation with its sign, u what takes the centroid onto that image.
    const torqa::NearestImage near =
        images.nearest_image({g[0], g[1], g[2]}, {g_all[0], g_all[1], g_all[2]}, torqa::kOffsetImageFirst,
                             torqa::SiteImages::Tie::Last);
    torqa::SymmetryOperator move;
    if (near.op >= 0) {
      const float sign = images.record(near.record).sign;
      for (std::size_t e = 0; e < 9; ++e) move.rotation[e] = sign * images.op(near.op).rotation[e];
      const torqa::SitePosition mg = torqa::SiteImages::rotate(move, {g[0], g[1], g[2]});
      for (std::size_t r = 0; r < 3; ++r) move.translation[r] = g_all[r] + near.difference[r] - mg[r];
    }
    float sum[3] = {0, 0, 0};
    for (std::int32_t i = 1; i <= n_atoms; ++i) {
      if (at.type[i] <= 0 || label[i] != -k) continue;
      const torqa::SitePosition moved = torqa::SiteImages::rotate(move, position(at, i));
      at.x[i] = moved[0];
      at.y[i] = moved[1];
      at.z[i] = moved[2];
      sum[0] += at.x[i];
      sum[1] += at.y[i];
      sum[2] += at.z[i];
    }
    const float total = static_cast<float>(n_all + n);
    for (int r = 0; r < 3; ++r) g_all[r] = (static_cast<float>(n_all) * g_all[r] + sum[r]) / total;
    n_all += n;
    size[k] = -size[k];
  }
}

}  // namespace torqad
