// Map statistics and modification stage - what a density-modification pass reports and does.
#pragma once

namespace torqae {

// Contrast (the squared coefficient of variation of the local density deviation; -2.0 when
// the last pass computed none) and connectivity (the mean agreement of the solvent mask
// between adjacent grid points) of the last modified map.
struct MapStatistics {
  float contrast = -2.0f;
  float connectivity = 0.0f;
};

// What a density-modification pass does with its map.
enum class ModificationStage : int {
  truncation = 1,  // starting phases: keep the strongest part of the map
  solvent = 2,     // the cycles: solvent mask, flattening and flipping
  sites = 4,       // the final pass that searches for revised heavy-atom sites
};

}  // namespace torqae
