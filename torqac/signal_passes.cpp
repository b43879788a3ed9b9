// Signal steps of a run - local scaling, the signals, the statistics, the MAD combination and the FA file, pass by pass.
#include "torqac/signal_passes.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "common/reflection_count.hpp"
#include "torqac/fa_file.hpp"
#include "torqac/merge.hpp"
#include "torqac/reflection_output.hpp"
#include "torqac/shell_statistics.hpp"
#include "torqac/signal.hpp"

namespace torqac {

namespace {

template <class T>
std::span<T> column_span(Column<T>& column, std::int64_t first, std::size_t count) {
  if (count == 0) return {};
  return std::span<T>(&column[first], count);
}

SignalSettings signal_settings(const TorqacRun& run) {
  return SignalSettings{run.settings.fa_weight, run.settings.ripw_weight, run.settings.dsca_factor, run.experiment};
}

void write_fa_file(TorqacRun& run, const FaAlphaView& fa) {
  print_zero_signal_note(run.out);
  const std::string name = run.settings.file_stem + "_fa.hkl";
  torqa::AtomicFileWriter& file = open_result_file(run, name);
  const std::size_t written = write_fa_records(fa, file.stream());
  if (!file.stream().good()) torqa::fail(" ** Cannot open file " + name + " **");
  // An empty FA file is of no use to the search or the phasing; the older files stay.
  if (written == 0) torqa::fail(" ** No anomalous or isomorphous difference could be formed for " + name + " **");
  run.print("");
  run.print(fa_count_line(written, name));
}

// The count of allowed reflections behind %Complete walks every one of them. More than the
// store that MAXM reserves could hold (a stray record that a short wavelength lets through, a
// cell edge of thousands of A) would be counted for minutes: the run ends before, naming the
// resolution the count would reach and MAXM.
void check_possible_reflections(const TorqacRun& run, const ShellSums& sums) {
  const CellSymmetry& sym = run.symmetry;
  const double d = 1.0 / std::sqrt(static_cast<double>(counted_s_squared(sums, run.pass_s2_max)));
  const auto group = static_cast<std::int64_t>(sym.space_group.operators.size()) *
                     torqa::centring_multiplicity(sym.space_group.lattice());
  if (torqa::estimated_possible_reflections(sym.cell.volume, d, group) <= static_cast<double>(run.settings.capacity)) return;
  torqa::fail(" ** More possible reflections to " + torqa::format_fixed(d, 5, 3) + " Angstroms than MAXM " +
              std::to_string(run.settings.maxm) + " reserves **");
}

// The FA file of the final set at positions first..last and, without native data, xx.hkl of
// the same set. A final set without a reflection leaves nothing for either file; it ends the
// run before the FA file is formed, naming xx.hkl, as a native data set without a reflection does.
void write_final_files(TorqacRun& run, std::int64_t first, std::int64_t last) {
  const bool native_from_final_set = !run.experiment.has_native();
  if (native_from_final_set) check_native_reflections_left(run, last - first + 1);
  const MergedSetView final_set = merged_view(run.data, first, last);
  const FaAlphaView fa = fa_alpha_view(final_set);
  form_fa_and_alpha(final_set, fa, signal_settings(run));
  write_fa_file(run, fa);
  if (native_from_final_set) write_native_file(run, first, last);
}

}  // namespace

MergedSetView merged_view(DataSetArrays& data, std::int64_t first, std::int64_t last) {
  const std::size_t n = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
  return {column_span(data.set_flag, first, n),     column_span(data.index_h, first, n),
          column_span(data.index_k, first, n),      column_span(data.index_l, first, n),
          column_span(data.order_or_alpha, first, n),   column_span(data.intensity, first, n),
          column_span(data.f_plus, first, n),       column_span(data.f_minus, first, n),
          column_span(data.half_plus_a, first, n),  column_span(data.half_minus_a, first, n),
          column_span(data.half_plus_b, first, n),  column_span(data.half_minus_b, first, n),
          column_span(data.sigma, first, n),        column_span(data.sigma_mean, first, n),
          column_span(data.epsilon_root, first, n), column_span(data.norm_factor, first, n),
          column_span(data.s_squared, first, n)};
}

ScalingGeometry scaling_geometry(const CellSymmetry& symmetry) {
  ScalingGeometry g;
  g.cell = symmetry.cell;
  g.abc_d = symmetry.abc_d();
  g.lattice = symmetry.space_group.lattice();
  g.operators = symmetry.space_group.operators;
  return g;
}

void set_up_local_scaling(const TorqacRun& run, SignalState& state) {
  try {
    state.offsets = setup_neighbour_offsets(scaling_geometry(run.symmetry));
  } catch (const std::bad_alloc&) {
    torqa::fail(kLocalScalingMemoryMessage);
  }
}

void scale_merged_pass(TorqacRun& run, SignalState& state) {
  state.sums.start(run.shells.limit, run.shells.d_min);
  MergedSetView set = merged_view(run.data, run.pass_start + 1, run.data.reflection_count);
  const std::int64_t used = scale_friedel_pairs(set, scaling_geometry(run.symmetry), state.offsets, state.sums);
  if (run.pass == kSad) state.friedel_neighbours = used;
}

void finish_pass_signal(TorqacRun& run, SignalState& state) {
  DataSetArrays& data = run.data;
  const std::int64_t first = run.pass_start + 1, last = data.reflection_count;
  MergedSetView set = merged_view(data, first, last);
  state.pass_s2_max[static_cast<size_t>(run.pass)] = run.pass_s2_max;
  if (run.pass == kSad) run.print(friedel_pairs_line(state.friedel_neighbours, set.size()));

  form_anomalous_difference(set);
  accumulate_data_set_sums(state.sums, set);
  StatisticsRows rows;
  rows.anomalous = forms_anomalous_pairs(run.pass);
  rows.header_and_data = !run.experiment.rereads_native(run.pass);
  if (rows.header_and_data) {
    const CellSymmetry& sym = run.symmetry;
    const CellForCounting cell{sym.cell.a, sym.cell.b, sym.cell.c, sym.cell.reciprocal_metric, sym.space_group.lattice()};
    check_possible_reflections(run, state.sums);
    count_theoretical_reflections(state.sums, cell, sym.space_group.operators, run.pass_s2_max);
  }
  print_data_set_statistics(run.out, state.sums, run.shells.chi_numerator, run.shells.chi_denominator, rows);

  if (run.pass_start == 0) {
    // The first data set stored is the reference of every later one.
    state.reference_count = last;
  } else {
    MergedSetView reference = merged_view(data, 1, state.reference_count);
    scale_to_reference(reference, set, scaling_geometry(run.symmetry), state.offsets);
    if (run.pass == run.experiment.derivative()) {
      form_isomorphous_difference(reference, set, signal_settings(run), state.sums);
      print_derivative_statistics(run.out, state.sums);
    }
  }
}

void finish_experiment(TorqacRun& run, SignalState& state) {
  DataSetArrays& data = run.data;
  const Experiment& experiment = run.experiment;
  if (!experiment.combines_data_sets()) {
    // SAD, SIR, SIRAS and RIP: the last data set is the final one.
    write_final_files(run, run.pass_start + 1, data.reflection_count);
    return;
  }

  // MAD and RIPAS: every merged reflection of all data sets, sorted together by h, k and l.
  const std::int64_t stored = data.reflection_count;
  sort_section(data, 0, stored);
  std::vector<int> order(static_cast<size_t>(stored));
  for (std::int64_t i = 1; i <= stored; ++i) order[static_cast<size_t>(i - 1)] = data.sort_work[i] - 1;

  // The second best resolution of the data sets sets the shells of the combined data.
  std::vector<float> s2_max;
  unsigned given = 0;
  for (int set = kLrem; set <= kInfl; ++set) {
    if (!experiment.reads(set)) continue;
    given |= 1u << (set - kLrem);
    s2_max.push_back(state.pass_s2_max[static_cast<size_t>(set)]);
  }
  set_shell_limits(run.shells, combined_s2max(s2_max));
  state.sums.start(run.shells.limit, run.shells.d_min);

  MergedSetView all = merged_view(data, 1, stored);
  MergedSetView room = merged_view(data, stored + 1, data.capacity);
  const std::size_t combined = combine_mad_data(all, order, room, signal_settings(run), state.sums);
  data.reflection_count = stored + static_cast<std::int64_t>(combined);
  print_mad_correlations(run.out, state.sums, given, experiment.kind == ExperimentKind::kRipas);

  write_final_files(run, stored + 1, data.reflection_count);
}

}  // namespace torqac
