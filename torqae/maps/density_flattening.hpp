// Density flattening and flipping - the change of the scaled map before its back-transformation.
#pragma once
#include <cstdint>

#include "torqae/core/fourier_grid.hpp"

namespace torqae {

// Stage 1: every slab point below the threshold becomes 0.0 (real parts of the complex slab
// map from its word 1).
void truncate_map(float* slab, const FourierGrid& grid, float threshold);

// The new density of one point with mask value p (0 solvent, 1 molecule) and scaled density
// y: p w^2 / sqrt(w^2 + v^2) - g y (1 - p) with w = max(y, 1.0e-4). The molecule loses its
// weak and negative density, the solvent is flipped and scaled by g.
float flattened_density(float p, float y, float low_density_reduction, float flipping_factor);

// Stage 2: every slab point of the complex slab map, whose real part holds the mask value
// minus 0.5, gets its flattened density, computed from the scaled map in the slab layers of
// halo (from its entry 1).
void flatten_and_flip(float* slab, const float* halo, const FourierGrid& grid, float low_density_reduction,
                      float flipping_factor);

}  // namespace torqae
