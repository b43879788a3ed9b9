// Peak search - candidates of a map layer by layer, their normalisation and sort, special
// positions and acceptance.
#pragma once
#include "common/site_images.hpp"
#include "common/unit_cell.hpp"
#include "torqad/maps/fourier.hpp"
#include "torqad/core/solver_columns.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace torqad {

// What bounds the candidate store of one map besides its mode.
struct PeakStoreLimits {
  std::int32_t ld = 0;                // length of each reflection array
  std::int32_t n_fixed = 0;           // atoms before the store, kept as they are
  std::int32_t n_wanted = 0;          // peaks the acceptance may leave in the whole list
  std::int32_t top_free_index = 0;    // lowest atom entry of the blocks at the top
  std::int32_t top_block_start = 0;   // first atom of the seed set (minimum function)
  float equivalent_positions = 0;     // word 42
  float slab_depth = 0;               // z range of the map, zmax - zmin
};
inline PeakStoreLimits peak_store_limits(const RunState& run, const ParameterBlock& par,
                                         std::int32_t ld, float slab_depth) {
  return {ld,
          run.n_fixed_atoms,
          run.n_peaks_wanted,
          run.top_free_index,
          run.top_block_start,
          par.word(kWordEquivalentPositions),
          slab_depth};
}

// Scratch of the search of one layer, nx x ny values each: the largest neighbour value of
// every point (built in `sides`, which first holds the larger of its two neighbours along x),
// the row maxima of the layers below and above and of the middle layer, the middle layer's
// values, and the marks of one row's maxima.
struct NeighbourBounds {
  std::vector<float> across, own, sides, values, pair_row, own_row;
  std::vector<std::uint8_t> marks;
};

// Running values of the peak search of one map; the store holds atom entries
// limits.n_fixed + 1 to n_atoms.
struct PeakSearch {
  int mode = 0;
  std::int32_t n_entries_in_use = 0;
  PeakStoreLimits limits;
  std::int32_t n_atoms = 0;    // last entry of the peak list
  std::int64_t capacity = 0;   // AtomList entry at which the store is full
  float threshold = 0;         // candidates must exceed it; only rises
  float top_height = 0;        // largest raw height stored
  float increment = 0;         // 1 % of the top height
  float sum_squares = 0;       // of the searched map values
  float points = 0;            // number of searched map points
  float normalisation = 1;     // reciprocal rms of the map, set at the end
  NeighbourBounds bounds;      // scratch of the layer search
};

// Radius in A of the element of an ElementTypeCode (10 Z - 9); 1.0 for a code that names no
// element. Peaks keep this distance from fixed atoms; atoms touch within the sum of theirs.
float element_radius(std::int32_t type_code);

// Prepares the store before the first layer: an empty list behind the fixed atoms and the
// capacity.
void start_peak_search(PeakSearch& ps, const PeakStoreLimits& limits, std::int32_t n_entries_in_use,
                       int mode);
// Mode 3: the capacity of the store, renewed at every layer.
void renew_minimum_function_capacity(PeakSearch& ps);
// Searches the middle layer j with its neighbours below and above (complex layers, real parts
// read) for strict maxima and stores the candidates.
void search_layer(PeakSearch& ps, const PeakColumns& peaks, const MapGrid& grid, const float* below,
                  const float* middle, const float* above, std::int32_t j);
// After the last layer: heights to rms units, the mode's threshold and the sort, strongest
// first (heights handed on negated). The sort counters use sort_counters (array 2) behind the
// caller's entries.
void normalise_and_sort_peaks(PeakSearch& ps, const PeakColumns& peaks, std::int32_t* sort_counters);
// The instruction values the acceptance of peaks reads: PREJ for the peak-list maps, MIND for
// the others.
struct PeakAcceptance {
  float neighbours;       // PREJ: neighbours a peak of the list needs
  float self_distance;    // PREJ: nearest approach of a peak to its own images
  float mind_distance;    // MIND mdis
  float mind_equivalent;  // MIND mdeq
};
inline PeakAcceptance peak_acceptance(const ParameterBlock& par) {
  return {par.word(kWordPrej), par.word(kWordPrej + 1), par.word(kWordMindDistance),
          par.word(kWordMindEquivalent)};
}

// Special positions and acceptance: turns the sorted candidates into the peak list. The site
// images give the images and distances, the cell the edges; in mode 4 the SFAC entries type the
// accepted peaks.
void accept_peaks(PeakSearch& ps, const PeakColumns& peaks, const torqa::UnitCell& cell,
                  const torqa::SiteImages& images, const PeakAcceptance& acceptance, const SfacEntries& sfac);
}  // namespace torqad
