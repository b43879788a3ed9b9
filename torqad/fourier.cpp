// Fourier service - modes, z slab, grid, coefficient list and the layer loop.
#include "torqad/fourier.hpp"

namespace torqad {

void fourier_peak_search(Solver&, std::int32_t, int) { fatal_error("FOURIER SERVICE NOT AVAILABLE"); }

float element_radius(std::int32_t) { return 1.0f; }

}  // namespace torqad
