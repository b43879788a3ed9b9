// Density modification pass - slab synthesis, scaling, the stage's change of the map and the back-transformation.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/symmetry_operator.hpp"
#include "torqae/core/fourier_grid.hpp"
#include "torqae/core/map_statistics.hpp"
#include "torqae/core/switch_settings.hpp"
#include "torqae/maps/density_histogram.hpp"
#include "torqae/maps/map_coefficients.hpp"

namespace torqae {

// The site analysis a stage-4 pass hands over to once the scaled map lies in map_array and
// halo_map; the phasing run binds it to the run's sites, switches and site file. An empty one
// ends the run with a message that the revised sites are not available.
using SiteAnalysis = std::function<void()>;

// The four switches a solvent pass reads.
struct SolventSettings {
  float s;  // solvent fraction
  float c;  // fraction of pixels in the crossover region
  float g;  // solvent gamma flipping factor
  float v;  // low-density reduction factor
};
inline SolventSettings solvent_settings(const SwitchSettings& switches) {
  return {switches.s, switches.c, switches.g, switches.v};
}

// Everything a pass reads besides its columns and maps, as values.
struct MapPassSetting {
  ModificationStage stage = ModificationStage::truncation;
  std::int64_t n_refl = 0;           // reflections in the columns, measured and added
  int halo_synthesis_flag = 0;       // 1: some halo point has no equivalent slab point
  std::span<const torqa::SymmetryOperator> operators;  // the space group's, identity first
  FourierGrid grid;                                // the slab and its halo layers
  SphereNet net;                                   // the 92-point net of the local deviation
  SolventSettings solvent = solvent_settings(SwitchSettings{});  // the mask and the flattening
};

// One pass of density modification: expands the reflections into map coefficients,
// synthesises the slab (and, in stages 2 and 4 when asked, the halo layers), scales it to
// unit rms and fills halo_map; then stage 1 truncates the map to its strongest 7 %, stage 2
// applies the solvent mask with flattening and flipping (writing contrast and connectivity),
// stage 4 hands over to the site analysis. Stages 1 and 2 end with the structure factors of
// the changed map in a_out and b_out of entries 1..n_refl. A map that is zero everywhere gives
// A = B = 0. contrast is -2.0 after every pass but a stage-2 one. The reflections' images come
// from the maps' image table, formed by the first pass (the enantiomorph's operators are
// settled by then) and read by the rest. Allocates nothing once the maps' FFT plan and image
// table match the grid.
void modify_density(const MapPassSetting& setting, const MapPassColumns& columns, MapWorkArrays& maps,
                    MapStatistics& statistics, const SiteAnalysis& analyse_sites = {});

// The steps of the pass, for its benchmark and tests.

// z of slab layer iz (0-based, negative and >= nz for halo layers): z_min + iz dz.
float pass_layer_z(const FourierGrid& grid, int iz);

// Adds the coefficients of entries first..last (ordered by l') to one layer at height z:
// A_e c + B_e s to the real and A_e s - B_e c to the imaginary part at each entry's offset,
// c and s of 2 pi l' z evaluated once per distinct l'.
void add_layer_coefficients(const MapPassColumns& columns, std::int64_t first, std::int64_t last, float z,
                            float* layer);

// Sizes the z-column work copies for the grid (allocating only when the size changes).
void prepare_z_columns(ZColumnWork& work, const FourierGrid& grid);

// The slab map with every expanded coefficient added to each layer (no transform), as
// add_layer_coefficients forms it layer by layer, bit for bit: the sums run along the columns
// of work, each coefficient added to all layers of its column at once, then the columns are
// copied into the layers.
void synthesise_slab_sums(const MapPassColumns& columns, std::int64_t n_refl, std::int64_t m,
                          const FourierGrid& grid, float* slab, ZColumnWork& work);

// The FFT of every slab layer in the given direction.
void transform_slab(float* slab, const FourierGrid& grid, int direction, FftPlan& plan);

// Multiplies every real part of the slab's points by scale and clears every imaginary part;
// returns the range of the scaled values as slab_value_range finds it with no ceiling.
ValueRange scale_slab(float* slab, std::int64_t points, float scale);

// Sum of the squared real parts over the slab (double).
double slab_sum_of_squares(const float* slab, const FourierGrid& grid);

// Halves the end layers' real parts and clears every imaginary part.
void weight_end_layers(float* slab, const FourierGrid& grid);

// A and B of reflections 1..n_refl from the back-transformed layers: for every operator of
// the image table the layer values at (h', k') summed over the slab with the z factors of l',
// shifted by the operator's translation phase. The layers are first copied into the columns of
// work, so that each z sum reads neighbouring words; the sums of a reflection's operators run
// side by side, each over the layers in order. The table must have been prepared for the
// reflections and the grid (prepare_map_images).
void structure_factors_from_layers(const MapPassColumns& columns, std::int64_t n_refl, const MapImageTable& images,
                                   const FourierGrid& grid, const float* slab, ZColumnWork& work);

// Makes the maps' FFT plan and z-column work copies for the grid, once before the passes.
void prepare_map_transforms(MapWorkArrays& maps, const FourierGrid& grid);

}  // namespace torqae
