// Signal steps of a run - local scaling, the signals, the statistics, the MAD combination and the FA file, pass by pass.
#pragma once
#include <array>
#include <cstdint>

#include "torqac/local_scaling.hpp"
#include "torqac/merged_set.hpp"
#include "torqac/run_state.hpp"
#include "torqac/shell_report.hpp"

namespace torqac {

// What the signal steps keep from one pass to the next.
struct SignalState {
  NeighbourOffsets offsets;
  ShellSums sums;
  std::int64_t reference_count = 0;  // merged reflections of the reference data set
  std::int64_t friedel_neighbours = 0;  // neighbours used by the local scaling of the SAD set
  std::array<float, kDataSetCount + 1> pass_s2_max{};  // largest s^2 of each pass, by data-set number
};

// The merged reflections at positions first..last (1-based, inclusive) of the store.
MergedSetView merged_view(DataSetArrays& data, std::int64_t first, std::int64_t last);

// What local scaling needs of the run's cell and space group.
ScalingGeometry scaling_geometry(const CellSymmetry& symmetry);

// The neighbourhood of local scaling, once the cell and the space group are known.
void set_up_local_scaling(const TorqacRun& run, SignalState& state);

// Right after the merge of a pass: local scaling of the Friedel pairs (with the CC(anom) sums).
void scale_merged_pass(TorqacRun& run, SignalState& state);

// After the unique-reflection line of a pass: the anomalous signal, the statistics of the data
// set, the scaling onto the reference and, for a derivative, the isomorphous signal.
void finish_pass_signal(TorqacRun& run, SignalState& state);

// After the last pass: the MAD or RIPAS combination, FA and alpha, the FA file and, without
// native data, the native file from the final data.
void finish_experiment(TorqacRun& run, SignalState& state);

}  // namespace torqac
