// Solvent mask - local density deviation over the spherical net, its contrast, the mask and its connectivity.
#pragma once
#include <cstdint>
#include <span>

#include "torqae/core/fourier_grid.hpp"
#include "torqae/maps/density_histogram.hpp"

namespace torqae {

// A point among the strongest part of the map; values above kMarkerFloor count as markers.
inline constexpr float kStrongPointMarker = 9.0e9f;
inline constexpr float kMarkerFloor = 8.0e9f;
// Half width of the crossover region never falls below this, so c = 0 gives a step.
inline constexpr float kMinimumCrossoverHalfWidth = 1.0e-4f;

// The slab as the mask steps see it: the complex slab map (from its word 1, real parts in the
// even elements), the map with its halo layers and the lowest equivalent slab point of every
// halo-map entry (both from their entry 1).
struct MaskMaps {
  float* slab;
  const float* halo;
  const std::int32_t* equivalent_points;
};

// Replaces the real part of every slab point by the standard deviation of the map over the
// 92-point net around it, or by the marker when its density is above the threshold. The
// deviation is computed once per set of symmetry-equivalent points (for the lowest-numbered
// one) and copied to the others. Returns the contrast n S2 / S1^2 - 1 of the computed
// deviations (0 when they are all zero). With a scratch of net_block_scratch_size values and
// nx a multiple of 16, the halo map is copied there with its rows extended periodically and
// the net sums of 16 neighbouring points are formed together, each point's in the same order,
// so the result is the same as without it. range, when given, receives the range of the new
// values that are not markers, as slab_value_range with the marker floor finds it afterwards.
float local_deviation(MaskMaps maps, const FourierGrid& grid, const SphereNet& net, float threshold,
                      std::span<float> scratch = {}, ValueRange* range = nullptr);

// Words of scratch with which local_deviation forms the net sums of 16 points together.
std::int64_t net_block_scratch_size(const FourierGrid& grid, const SphereNet& net);

// The mask value of every histogram bin from the slab fraction f_i at or below it: 0 below
// s - hw, 1 above s + hw, sin^2((u + 1) pi / 4) with u = (f_i - s) / hw between, where
// hw = max(c / 2, 1.0e-4). bins hold the weights on entry, the mask values on return; total
// is the slab's weight W.
void mask_values_of_bins(std::span<float> bins, float total, float solvent_fraction, float crossover_fraction);

// The mask of every slab point: its deviation (or marker) is binned over the range of the
// deviations, and replaced by the mask value of its bin minus 0.5 (positive: molecule). bins
// is the scratch of 3999 bins.
void mask_slab(float* slab, const FourierGrid& grid, float solvent_fraction, float crossover_fraction,
               std::span<float> bins);

// The same with the range of the values that are not markers already known (local_deviation
// gives it).
void mask_slab(float* slab, const FourierGrid& grid, float solvent_fraction, float crossover_fraction,
               std::span<float> bins, ValueRange range);

// The mean agreement of the mask between each point of layers 0..nz-2 and its 13 forward
// neighbours (nine in the next layer, four in its own), periodic in x and y: +1 when the two
// mask values are not of opposite sign, -1 otherwise.
float mask_connectivity(const float* slab, const FourierGrid& grid);

}  // namespace torqae
