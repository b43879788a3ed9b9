// Packing test of a placed fragment - no atom closer than 1 A to an atom of a symmetry image.
#pragma once
#include "common/site_images.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace torqad {

// The placed fragment: n atoms at fractional x, y, z around its centre t, no atom farther
// than r_max A from it.
struct PlacedFragment {
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
  std::int32_t n_atoms = 0;
  std::array<float, 3> centre{};
  float r_max = 0;
};

// Scratch of the test: the placed atoms turned by one operator (R x + t), before the
// centring record's sign and translation.
struct PackingImages {
  std::vector<float> x, y, z;
};

// True when no two atoms of the fragment, and no atom and an atom of one of its symmetry
// images, are closer than 1 A. Symmetry operations whose image centre lies farther than
// 2 r_max + 1 A from the centre are passed over, and so are atoms farther than r_max + 1 A
// from an image centre.
bool fragment_packs(const torqa::SiteImages& group, const PlacedFragment& fragment, PackingImages& images);

}  // namespace torqad
