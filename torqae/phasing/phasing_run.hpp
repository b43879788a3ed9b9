// Phasing run - starting phases by input mode, the two-fold ambiguity, the density-modification cycles, the phase files, the revised sites and the closing box.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqae/core/map_statistics.hpp"
#include "torqae/core/reflection_columns.hpp"
#include "torqae/core/torqae_run.hpp"
#include "torqae/phasing/phasing_columns.hpp"

namespace torqae {

// One density-modification pass as the run asks for it: the stage, the column of map
// amplitudes and the halo flag. The weights are always fom, the phases phase, and the
// structure factors of the modified map come back in map_a and map_b. A stage-4 pass calls
// `analyse_sites` once its scaled map is ready.
struct MapPassRequest {
  ModificationStage stage = ModificationStage::truncation;
  RealColumn amplitude = RealColumn::f_native;
  int halo_synthesis_flag = 0;
};
using MapPass = std::function<void(TorqaeRun& run, const MapPassRequest& request,
                                   const std::function<void()>& analyse_sites)>;

// The named view of entries 1..M of the run's columns (element 0 of each column left out).
PhasingColumns phasing_columns(ReflectionColumns& columns, std::int64_t n_measured, std::int64_t n_total);

// 1 when some point of a halo layer has no equivalent slab point, so that the halo layers
// must be synthesised rather than copied.
int halo_synthesis_flag(const FourierGrid& grid, const MapWorkArrays& maps);

// Everything from the read data and the map grid to the end of the run: starting phases,
// the ambiguity step, heavy atoms, the cycles with the pseudo-free test and the stop
// request, the final pass, the phase files, with -b the revised sites, and the closing box.
// The result files replace their old ones after the closing box has reached the listing
// whole; a listing that could not be written whole ends the run with its message instead.
void run_phasing(TorqaeRun& run, const torqa::Clock& clock, const MapPass& map_pass);

// The closing box with the finishing time and the CPU seconds, an empty line first.
std::vector<std::string> finish_box_lines(const torqa::LocalTime& time, double cpu_seconds);

}  // namespace torqae
