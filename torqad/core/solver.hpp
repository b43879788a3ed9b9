// The solver's run - every shared block of one torqad run, owned by the entry point.
#pragma once
#include "common/clock.hpp"
#include "common/operator_list.hpp"
#include "common/printer.hpp"
#include "common/site_images.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/map_grid.hpp"
#include "torqad/core/patterson_grid.hpp"
#include "torqad/core/solver_data.hpp"
#include "torqad/core/search_state.hpp"
#include "torqad/core/trial_workspace.hpp"

#include <fstream>
#include <istream>
#include <memory>
#include <string>

namespace torqad {

// Everything one run shares, in one place so that each stage receives exactly the blocks of
// this run by reference. Stages add their own blocks here (the triplet relations live in
// reflection arrays 6 to 10; the Patterson grid and the peak list are owned by the Fourier
// service's own block).
struct Solver {
  RunState run;
  ParameterBlock par;
  // The cell and the space group as values beside their words, filled where the words are:
  // the cell by CELL, the operators and the lattice at the end of the instructions and again
  // when the data are expanded to the triclinic hemisphere.
  torqa::UnitCell cell;
  torqa::OperatorList symmetry;
  // The cell's metric with the group's operators and centring records (the inversion when
  // LATT is positive), formed from the two values above once they are final, at the end of the
  // reflection input: every position under symmetry asks it.
  torqa::SiteImages site_images;
  ReflectionArrays refl;
  AtomList atoms;
  TwinBlock twin;
  SavedInstructionLines saved;
  ShellBoundaries shells;
  SineTable sine;
  CosineWeightTable cosine_weights;
  CpuTimers timers;
  PattersonGrid patterson;  // the Patterson map of the first try, kept for the run
  MapGridChoices map_grids;  // the grids of the maps, chosen once for the run's reflections
  SearchState search;  // counts of the current search call, kept expanded set
  TrialWorkspace trial_work;

  torqa::Printer out;     // console and listing
  torqa::Clock clock = torqa::system_clock();

  std::istream* instructions = nullptr;  // the open instruction file
  std::istream* reflections = nullptr;   // the reflection file, or the instruction file (HKLF < 0)
  // Name of the reflection source and the number of its lines read before the first
  // reflection line (the instruction lines up to HKLF for inline reflections), so that a
  // warning can say where the data ended.
  std::string reflection_source_name;
  std::int32_t reflection_source_line = 0;
};

// What a stage hands back to the run loop: the run goes on, or it ends regularly (a stop
// request, the NTRY limit, the largest try number), whereupon the entry point prints the
// CPU-time report and exits with status 0.
enum class [[nodiscard]] RunProgress { go_on, ends };

// An input file that cannot be opened: the entry point writes " ** CANNOT OPEN FILE " and
// the name to the console only and exits with status 1, without the CPU-time report.
struct CannotOpenFile {
  std::string file_name;
};

}  // namespace torqad
