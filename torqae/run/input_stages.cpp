// Input stages of a run - header, sites and reflections by input mode, the merge, and the map grid.
#include "torqae/run/input_stages.hpp"

#include <cmath>
#include <fstream>

#include "common/fixed_format.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/input/extrapolation.hpp"
#include "torqae/input/header_input.hpp"
#include "torqae/input/reflection_input.hpp"
#include "torqae/input/site_input.hpp"
#include "torqae/maps/map_grid.hpp"

namespace torqae {

namespace {

// Selects which reader read_reflection_file calls.
enum class ReflectionFileKind { native, fa, phase };

// A file that will not open is handed by name to fail_unable_to_open.
void open_or_fail(std::ifstream& file, const std::string& name) {
  file.open(name);
  if (!file.is_open()) fail_unable_to_open(name);
}

// Writes the count line and an empty line to both outputs.
void report_count(const TorqaeRun& run, std::int64_t count, const std::string& name) {
  run.out.both(reflections_read_line(count, name));
  run.out.both("");
}

// Reads one reflection file of the run by name and reports its count.
std::int64_t read_reflection_file(TorqaeRun& run, ReflectionFileKind kind, const std::string& name, std::int64_t& n) {
  // n is passed by reference to each reader, and the callers test it after the file. The returned
  // value is the count of this file alone.
  std::ifstream file;
  open_or_fail(file, name);
  ReflectionSource src{file, name, run.out, run.cell};
  std::int64_t count = 0;
  switch (kind) {
    case ReflectionFileKind::native: count = read_native_file(src, run.columns, n, run.switches.f); break;
    case ReflectionFileKind::fa: count = read_fa_file(src, run.columns, n, run.alpha_kind); break;
    case ReflectionFileKind::phase: count = read_phase_file(src, run.columns, n); break;
  }
  // Skipped records are reported before the count line.
  report_skipped_records(src);
  report_count(run, count, name);
  return count;
}

void read_sites_and_report(TorqaeRun& run, HeaderLines& lines) {
  // read_sites receives run.mode, so the mode in force while reading is kept for the report line.
  const InputMode mode_read = run.mode;
  read_sites(lines, run.mode, run.switches.h, run.cell, run.saved, run.sites);
  run.out.both(sites_read_line(run.sites.n, mode_read));
  run.out.both("");
}

}  // namespace

void read_inputs(TorqaeRun& run) {
  const RunFiles& f = run.files;
  const std::string xx = f.stem;
  const std::string yy = f.second_argument;
  const bool cif = run.mode == InputMode::cif || run.mode == InputMode::cif_with_fa;
  // CIF modes read the header from the first argument. The normal mode reads it from yy.res, and
  // all others from xx.ins.
  const std::string header_name = cif ? f.first_argument : (run.mode == InputMode::normal ? yy + ".res" : xx + ".ins");

  std::ifstream header_file;
  open_or_fail(header_file, header_name);
  HeaderLines header{header_file};
  read_header(header, cif ? HeaderKind::cif_file : HeaderKind::instruction_file, run.cell, run.saved.sfac);
  // Only these two modes take sites from the header file.
  if (run.mode == InputMode::single_stem || run.mode == InputMode::normal) read_sites_and_report(run, header);

  const bool phase_file = run.mode == InputMode::phase_file || run.mode == InputMode::phase_file_with_fa;
  // alpha_kind is -2 for phase files and 0 for the plain CIF mode. All other modes get -1 here,
  // before any FA reader sees it.
  run.alpha_kind = phase_file ? -2 : (run.mode == InputMode::cif ? 0 : -1);
  std::int64_t n = 0;
  // The phase file is read first, before the FA and native files.
  if (phase_file) {
    read_reflection_file(run, ReflectionFileKind::phase, f.first_argument, n);
    if (n == 0) fail_no_data();
  }
  if (cif) {
    // The reflections follow the header in the same file: their lines are counted on from it.
    ReflectionSource src{header_file, header_name, run.out, run.cell, header.line_counter};
    const std::int64_t count = read_cif_reflections(src, *header.cif, run.columns, n);
    report_skipped_records(src);
    report_count(run, count, header_name);
    if (n == 0) fail_no_data();
  }
  // The header file is closed only after the CIF reflections were read from it.
  header_file.close();
  if (run.mode == InputMode::cif_with_fa) {
    std::ifstream res_file;
    open_or_fail(res_file, yy + ".res");
    HeaderLines atom_lines{res_file};
    read_sites_and_report(run, atom_lines);
  }
  // FA data come from yy.hkl in these three modes only.
  if (run.mode == InputMode::normal || run.mode == InputMode::phase_file_with_fa ||
      run.mode == InputMode::cif_with_fa_and_sites) {
    read_reflection_file(run, ReflectionFileKind::fa, yy + ".hkl", n);
    if (n == 0) fail_no_data();
  }
  // Every mode but the CIF ones reads the native data from xx.hkl.
  if (run.mode == InputMode::single_stem || run.mode == InputMode::normal || phase_file) {
    if (read_reflection_file(run, ReflectionFileKind::native, xx + ".hkl", n) == 0) fail_no_data();
  }

  // Indices are brought to the unique setting before sorting, so the sort and the merge see the
  // final indices.
  set_unique_setting(run.columns, n, run.cell);
  sort_by_indices(run.columns, n);
  const MergeResult merged = merge_reflections(run.columns, n, run.cell, run.mode, run.switches.d);
  // Every reflection may be absent, cut or without native data: nothing to phase.
  if (merged.n_merged == 0) fail_no_data();
  // The merged list must leave kMapScratchEntries spare entries in the columns.
  if (merged.n_merged + kMapScratchEntries > run.columns.capacity) fail_too_many_reflections();
  run.n_measured = merged.n_merged;
  // n_total equals n_measured until set_up_map_grid adds the missing reflections.
  run.n_total = merged.n_merged;
  // For example, a largest s2 of 0.25 gives d_min = 1 / 0.5 = 2.0 A.
  run.d_min = 1.0f / std::sqrt(merged.largest_s2);
  run.out.both(" Maximum resolution of native data =" + torqa::format_fixed(run.d_min, 7, 3) + " Angstroms");
}

void set_up_map_grid(TorqaeRun& run) {
  // The limit depends on d_min, so this stage needs read_inputs to have run first.
  run.switches.e = extrapolation_limit(run.switches.e, run.d_min);
  const AddedReflections added =
      add_missing_reflections(run.columns, run.n_measured, run.cell, run.d_min, run.switches.e);
  // n_total now counts the measured and the added reflections; n_measured is unchanged.
  run.n_total = added.n_total;
  run.out.both(added_reflections_line(added, run.d_min, run.switches.e));
  run.out.both("");

  // The grid is chosen from the measured reflections only, scaled by -r, with the slab taken from
  // the cell.
  run.grid = fourier_grid(run.columns, run.n_measured, run.cell, run.switches.r, z_slab(run.cell));
  // The grid line goes to the console only.
  run.out.to_console(fourier_grid_line(run.grid));
  run.out.to_console("");
  run.net = sphere_net(run.cell.unit_cell, run.grid);
  run.out.both(" 92 point spherical net set up with radius 2.42A");
  run.out.both(extra_layers_line(run.grid));
  run.out.both("");
  // The grid's size is checked before anything is allocated for it.
  if (const std::string refusal = grid_size_refusal(run.grid); !refusal.empty()) stop_run(refusal);
  // The added reflections are checked against the grid too, because they reach beyond the measured
  // ones.
  if (!grid_holds_reflections(run.columns, run.n_total, run.cell, run.grid)) {
    stop_run(" ** Reflection indices reach beyond the Fourier grid - increase -r or -e **\n\n");
  }
  if (!allocate_map_work_arrays(run.grid, run.maps)) {
    stop_run(" ** Not enough memory for FFT - buy more RAM **\n\n");
  }
  // The equivalent points are found only after the work arrays exist.
  equivalent_points(run.grid, run.cell, run.maps);
}

}  // namespace torqae
