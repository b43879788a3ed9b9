// The phasing run's data - every table torqae_main owns, for the stage drivers.
#pragma once
#include <cstdint>
#include <string>

#include "common/clock.hpp"
#include "common/printer.hpp"
#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/fourier_grid.hpp"
#include "torqae/core/heavy_atom_sites.hpp"
#include "torqae/core/map_statistics.hpp"
#include "torqae/core/reflection_columns.hpp"
#include "torqae/core/saved_instruction_lines.hpp"
#include "torqae/core/switch_settings.hpp"

namespace torqae {

// The file names of a run, fixed by the command line.
struct RunFiles {
  std::string first_argument;  // xx, xx.phi or xx.fcf as given
  std::string second_argument; // yy, empty in the one-file modes
  std::string stem;            // xx: the first argument less ".phi" or ".fcf"
  std::string output_stem;     // stem, with -i stem + "_i"
  std::string listing;         // output_stem + ".lst"
};

// Everything a whole run holds. Only the stage drivers take it whole; kernels take the
// pieces they need.
struct TorqaeRun {
  torqa::Printer out;  // console and, once open, the listing
  SwitchSettings switches;
  InputMode mode = InputMode::normal;
  RunFiles files;
  CellSymmetryTable cell = initial_cell_symmetry_table();
  SavedInstructionLines saved;
  ReflectionColumns columns;
  // Phase shifts of the FA file: -1 only 90 and 270 (or none read), 0 some multiple of 180,
  // 1 any other value; -2 in the phase-file modes.
  std::int32_t alpha_kind = -1;
  std::int64_t n_measured = 0;  // N: merged reflections with native data
  std::int64_t n_total = 0;     // M: N plus those added by extrapolation
  float d_min = 0.0f;           // maximum resolution of the native data, A
  HeavyAtomSites sites;
  FourierGrid grid;
  SphereNet net;
  MapWorkArrays maps;
  MapStatistics statistics;
  ModificationStage modification_stage = ModificationStage::truncation;
};

}  // namespace torqae
