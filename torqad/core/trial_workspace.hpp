// Trial workspace - scratch of the dual-space trial, kept from try to try.
#pragma once
#include <cstdint>
#include <vector>

namespace torqad {

// Kept for the whole run so that the cycles of a try allocate nothing once the first try has
// sized it: the reflection indices as contiguous reals, the symmetry images of the atoms,
// per-reflection sums and the two per-atom arrays of the weight refinement.
struct TrialWorkspace {
  std::vector<float> h, k, l;               // unique reflections, 0-based
  std::vector<std::int32_t> selected;       // reflection numbers of the current step
  std::vector<float> sh, sk, sl;            // their indices
  std::vector<float> sum_a, sum_b;          // their sums
  std::vector<float> atom_a, atom_b;        // sums over one atom's images
  std::vector<float> image_x, image_y, image_z, image_g;
  std::vector<float> work_cos, work_sin;    // f_i C_ij and f_i S_ij, atom-major
  bool work_arrays_held = false;
};

}  // namespace torqad
