// Peak search - candidates of a map layer by layer, their normalisation and sort, special
// positions and acceptance.
#pragma once
#include "torqad/maps/fourier.hpp"
#include "torqad/run/solver.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace torqad {

// Running values of the peak search of one map.
struct PeakSearch {
  int mode = 0;
  std::int32_t n_entries_in_use = 0;
  std::int64_t capacity = 0;   // AtomList entry at which the store is full
  float threshold = 0;         // candidates must exceed it; only rises
  float top_height = 0;        // largest raw height stored
  float increment = 0;         // 1 % of the top height
  float sum_squares = 0;       // of the searched map values
  float points = 0;            // number of searched map points
  float normalisation = 1;     // reciprocal rms of the map, set at the end
};

// The symmetry of the ParameterBlock: operators from word 121 (identity first) and centring
// records from word 69 (sign, translation; the identity record first).
struct SymmetryImages {
  struct Operator {
    float r[9];
    float t[3];
  };
  struct Centring {
    float sign;
    float c[3];
  };
  std::vector<Operator> operators;
  std::vector<Centring> centrings;
};
SymmetryImages read_symmetry(const Solver& s);

// Squared length in A^2 of a reduced difference, from the metric of words 8 to 13.
struct CellMetric {
  float g[6];
  float distance_squared(float dx, float dy, float dz) const {
    return g[0] * dx * dx + g[1] * dy * dy + g[2] * dz * dz + g[3] * dy * dz + g[4] * dx * dz +
           g[5] * dx * dy;
  }
};
CellMetric read_metric(const Solver& s);

// A difference of fractional coordinates reduced into [-0.5, 0.5).
inline float reduce_difference(float d) { return d - std::floor(d + 0.5f); }

// Prepares the store before the first layer: n_atoms := n_fixed_atoms and the capacity.
void start_peak_search(Solver& s, PeakSearch& ps, std::int32_t n_entries_in_use, int mode);
// Mode 3: the capacity of the store, renewed at every layer.
void renew_minimum_function_capacity(Solver& s, PeakSearch& ps);
// Searches the middle layer j with its neighbours below and above (complex layers, real parts
// read) for strict maxima and stores the candidates.
void search_layer(Solver& s, PeakSearch& ps, const MapGrid& grid, const float* below,
                  const float* middle, const float* above, std::int32_t j);
// After the last layer: heights to rms units, the mode's threshold and the sort, strongest
// first (heights handed on negated).
void normalise_and_sort_peaks(Solver& s, PeakSearch& ps);
// Special positions and acceptance: turns the sorted candidates into the peak list.
void accept_peaks(Solver& s, const PeakSearch& ps);
}  // namespace torqad
