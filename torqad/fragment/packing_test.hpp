// Packing test of a placed fragment - no atom closer than 1 A to an atom of a symmetry image.
#pragma once
#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace torqad {

// A centring record: its sign (-1 for the images combined with the inversion) and its
// translation.
struct CentringTranslation {
  float sign = 1;
  std::array<float, 3> v{};
};

// What the packing test knows of the cell: the distance metric a^2, b^2, c^2, 2bc cos alpha,
// 2ac cos beta, 2ab cos gamma, the operators (identity first) and the centring records (the
// plain lattice point first).
struct PackingCell {
  std::array<float, 6> metric{};
  std::vector<torqa::SymmetryOperator> ops;
  std::vector<CentringTranslation> centrings;
};

// Squared distance in A^2 of two fractional positions, the difference taken to its nearest
// lattice image.
float nearest_image_distance_squared(const std::array<float, 6>& metric, float dx, float dy,
                                     float dz);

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

// Scratch of the test: the images of the placed atoms under one symmetry operation.
struct PackingImages {
  std::vector<float> x, y, z;
};

// True when no two atoms of the fragment, and no atom and an atom of one of its symmetry
// images, are closer than 1 A. Symmetry operations whose image centre lies farther than
// 2 r_max + 1 A from the centre are passed over, and so are atoms farther than r_max + 1 A
// from an image centre.
bool fragment_packs(const PackingCell& cell, const PlacedFragment& fragment,
                    PackingImages& images);

}  // namespace torqad
