// First-try Patterson map - the map kept for the run, its peak table and the search vectors.
#pragma once
#include "common/printer.hpp"
#include "common/operator_list.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_data.hpp"

#include <functional>

namespace torqad {

// Computes and keeps the Patterson map of the run (patterson_peak_search, asked for
// run.n_peaks_wanted peaks into atoms 1..n_atoms, their multiplicities in factor), lists its
// peaks and stores the search vectors at the top of the atom list.
void select_search_vectors(RunState& run, AtomList& at, const ParameterBlock& par, const torqa::UnitCell& cell,
                           const torqa::OperatorList& symmetry,
                           const float* factor, const torqa::Printer& out,
                           const std::function<void()>& patterson_peak_search);

}  // namespace torqad
