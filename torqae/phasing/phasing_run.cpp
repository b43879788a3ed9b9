// Phasing run - starting phases by input mode, the two-fold ambiguity, the density-modification cycles, the phase files, the revised sites and the closing box.
#include "torqae/phasing/phasing_run.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/banner_box.hpp"
#include "common/fixed_format.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/phasing/ambiguity.hpp"
#include "torqae/phasing/normalisation.hpp"
#include "torqae/phasing/phase_combination.hpp"
#include "torqae/phasing/phase_files.hpp"
#include "torqae/phasing/reference_phases.hpp"
#include "torqae/phasing/stage_report.hpp"
#include "torqae/phasing/starting_phases.hpp"
#include "torqae/sites/site_analysis.hpp"

namespace torqae {

namespace {

using R = RealColumn;

// Columns are stored from element 1 on, so this view skips element 0 and takes n entries; for n =
// 3 it covers elements 1, 2 and 3.
std::span<float> entries(ReflectionColumns& columns, R c, std::int64_t n) {
  return columns.column(c).subspan(1, static_cast<size_t>(n));
}

// The run's tables and the order of the steps; one object per run.
class PhasingRun {
 public:
  // c_ is built here, once, as views of entries 1..M of the run's columns, and every step reads
  // and writes the reflection data through it.
  PhasingRun(TorqaeRun& run, const MapPass& map_pass)
      : run_(run),
        columns_(run.columns),
        out_(run.out),
        n_(run.n_measured),
        m_(run.n_total),
        c_(phasing_columns(run.columns, run.n_measured, run.n_total)),
        map_pass_(map_pass),
        mode_(run.mode) {}

  // The halo flag is fixed first because every map pass carries it. Reference phases are read
  // before any statistics, which compare against them. The native E values are made before any
  // correlation uses e_native. The expected-amplitude fit is taken after the starting phases, and
  // the cycles then use it for the extrapolated reflections.
  void run(const torqa::Clock& clock) {
    halo_flag_ = halo_synthesis_flag(run_.grid, run_.maps);
    if (run_.switches.x != 0) read_reference_phases_file();
    normalise(n_, R::f_native, R::sig_f, R::e_native);
    // Only the measured entries 0..N-1 start with no retained phase and zero retained weight; the
    // extrapolated entries are left as they are.
    for (std::int64_t r = 0; r < n_; ++r) {
      c_.retained_fom[static_cast<size_t>(r)] = 0.0f;
      c_.retained_phase[static_cast<size_t>(r)] = kMissingPhase;
    }
    starting_phases();
    run_.modification_stage = ModificationStage::solvent;
    fit_ = fit_expected_amplitudes(amplitude_fit_columns(c_), run_.d_min);
    cycles();
    final_pass();
    // Before the files are written, fa and the flags are cleared for all M entries, extrapolated
    // ones included.
    for (std::int64_t r = 0; r < m_; ++r) {
      c_.fa[static_cast<size_t>(r)] = 0.0f;
      c_.flags[static_cast<size_t>(r)] = 0;
    }
    // The run's result files replace their old ones together, once every one is complete.
    torqa::AtomicFileSet results;
    write_phase_file(results, run_.files.output_stem + ".phs", columns_, m_);
    if (b_is_set(run_.switches)) revised_sites(results);
    // The closing box is the listing's last text: the result files replace their old ones
    // only once the listing has taken it whole and has been closed, so that a listing cut short
    // (a full disk, a file-size limit, a close that fails) never sits beside new results.
    const std::vector<std::string> box = finish_box_lines(clock.local_time(), clock.cpu_seconds());
    // The listing takes the box and is closed before commit, so a failed close ends the run while
    // the old result files are still in place. The console gets the box only after the new files
    // are in.
    for (const std::string& line : box) out_.to_listing(line);
    if (!out_.close_listing()) fail_unable_to_write(run_.files.listing);
    if (!results.commit()) fail_unable_to_open(results.failed_path(), results.not_put_back());
    for (const std::string& line : box) out_.to_console(line);
  }

 private:
  // The statistics routines take the entries from the first one on.
  std::span<float> from_first(R c) { return columns_[c].subspan(1); }
  // The shell normalisation works from entry 1 on; `presence` names the column whose marks tell
  // which entries take part.
  void normalise(std::int64_t n, R a, R presence, R e) {
    normalise_shells(n, from_first(a), from_first(presence), from_first(R::s2), from_first(R::sqrt_eps), from_first(e));
  }
  void correlate(std::int64_t n, R x, R y, R w) {
    correlation_percent(n, from_first(x), from_first(y), from_first(w), from_first(R::s2), profile_);
  }
  // Without the x switch no reference phases were read, so there is nothing to compare against and
  // the report is skipped.
  void statistics(R current, R weight) {
    if (run_.switches.x == 0) return;
    phase_statistics(out_, static_cast<int>(n_), c_.reference_phase, entries(columns_, current, n_),
                     entries(columns_, weight, n_), c_.centric_phase);
  }
  // Every line that reports a stage reaches the listing at once, so that a user following
  // the listing sees the run progress.
  void report(int cycle, const char* caption) {
    report_stage(out_, static_cast<int>(n_), cycle, c_.fom, run_.statistics.connectivity, run_.statistics.contrast,
                 caption);
    out_.flush();
  }
  // The stage is stored in the run before the pass is called; `analyse` is empty unless the sites
  // step supplies one.
  void pass(ModificationStage stage, R amplitude, const std::function<void()>& analyse = {}) {
    run_.modification_stage = stage;
    map_pass_(run_, MapPassRequest{stage, amplitude, halo_flag_}, analyse);
  }

  // A missing file stops the run with the unable-to-open message, and a loop without a usable
  // phase column stops it as a corrupted file. Otherwise both counts are reported in 7-wide
  // fields.
  void read_reference_phases_file() {
    std::string name = run_.files.stem + ".fcf";
    std::ifstream in(name);
    if (!in.is_open()) fail_unable_to_open(name);
    ReferenceMatch match = read_reference_phases(in, static_cast<int>(n_), static_cast<int>(m_), columns_.h().subspan(1),
                                                 columns_.k().subspan(1), columns_.l().subspan(1),
                                                 entries(columns_, R::reference_phase, m_));
    if (!match.has_phase_column) stop_run(" ** Corrupted file " + name + " **\n");
    out_.both(torqa::format_int(match.lines_read, 7) + " reflections read from " + name + "," +
              torqa::format_int(match.matched, 7) + " phases assigned");
    out_.flush();
  }

  // Weights of the phases read from a CIF file, from the agreement of their amplitudes with
  // the native data.
  void cif_weights(bool cap_mean) {
    // fc_mean is brought to the E scale in map_a and correlated with the native E values. The
    // resulting profile then sets the phase weights; cap_mean is passed straight on to
    // cif_phase_weights.
    normalise(n_, R::fc_mean, R::sig_f, R::map_a);
    correlate(n_, R::map_a, R::e_native, R::sig_f);
    cif_phase_weights(cif_weight_columns(c_), c_.map_a, profile_, cap_mean);
  }

  // The input mode decides where the start ends. A CIF returns after its weights, and a phase file
  // returns with nothing done. With FA data, fa is normalised and its sigmas scaled first. Only
  // the remaining modes reach heavy-atom phases.
  void starting_phases() {
    if (mode_ == InputMode::cif) {
      cif_weights(true);
      return;
    }
    if (mode_ == InputMode::phase_file) return;
    normalise(n_, R::fa, R::sig_fa, R::e_fa);
    scale_fa_sigmas(fa_sigma_columns(c_));
    if (mode_ == InputMode::phase_file_with_fa) return;
    if (mode_ == InputMode::cif_with_fa_and_sites) {
      cif_weights(false);
      return;
    }
    // From here on, single_stem uses the heavy-atom phases alone. The other modes first derive
    // phases from FA, keep them as the retained phase and weight, and may resolve the two-fold
    // ambiguity.
    heavy_atom_phases();
    if (mode_ != InputMode::single_stem) {
      correlate(n_, R::e_calc, R::e_fa, R::s2);
      report_overall_cc(out_, profile_[kProfileOverall]);
      out_.flush();
      starting_phases_from_fa(fa_phase_columns(c_), profile_, run_.alpha_kind);
      statistics(R::phase, R::fom);
      report(0, "for initial phases");
      for (std::int64_t r = 0; r < n_; ++r) {
        c_.retained_phase[static_cast<size_t>(r)] = c_.phase[static_cast<size_t>(r)];
        c_.retained_fom[static_cast<size_t>(r)] = c_.fom[static_cast<size_t>(r)];
      }
      // The ambiguity step runs unless the n switch is set or alpha_kind is 1.
      if (!run_.switches.n && run_.alpha_kind != 1) resolve_ambiguity();
    }
    // Heavy atoms are always included for single_stem; for the other modes this happens only when
    // the h switch is set.
    if (mode_ == InputMode::single_stem || run_.switches.h != 0) {
      correlate(n_, R::e_calc, R::e_native, R::f_heavy);
      include_heavy_atoms(heavy_atom_phase_columns(c_), profile_);
      statistics(R::phi_heavy, R::map_a);
      statistics(R::phase, R::fom);
      report(0, "after including heavy atoms");
    }
  }

  // The substructure is inverted before the sites are expanded, so that the expansion uses the
  // changed operators. The operator values are stored again only when the inversion actually
  // changed them.
  void heavy_atom_phases() {
    HeavyAtomSites& sites = run_.sites;
    std::vector<torqa::SymmetryOperator>& ops = run_.cell.operators;
    std::span<float> x = std::span<float>(sites.x).subspan(1), y = std::span<float>(sites.y).subspan(1),
                     z = std::span<float>(sites.z).subspan(1), w = std::span<float>(sites.weight).subspan(1);
    if (run_.switches.i) {
      // The enantiomorph's screw translations change the table's operators and their words together.
      if (invert_substructure(ops, run_.cell.latt(), x, y, z, static_cast<int>(sites.n))) {
        report_enantiomorph(out_);
        store_operator_values(run_.cell);
      }
    }
    // The expanded sites are written into the same arrays, and the returned count is the number
    // that the structure-factor sum then reads.
    std::int64_t n_expanded = expand_sites(x, y, z, w, sites.n, ops);
    heavy_atom_structure_factors(heavy_atom_columns(c_), x, y, z, w, n_expanded);
    normalise(n_, R::f_heavy, R::phi_heavy, R::e_calc);
  }

  // A truncation pass on the native amplitudes gives the map coefficients, from which a half-plane
  // is chosen for each selected reflection; the correlation of that map with e_native then feeds
  // the combination.
  void resolve_ambiguity() {
    select_ambiguity_reflections(ambiguity_selection_columns(c_));
    pass(ModificationStage::truncation, R::f_native);
    choose_half_planes(half_plane_columns(c_), run_.alpha_kind);
    normalise(n_, R::map_a, R::work_phase, R::map_b);
    correlate(n_, R::map_b, R::e_native, R::work_phase);
    combine_half_planes(half_plane_combination_columns(c_), profile_);
    statistics(R::work_phase, R::map_a);
    statistics(R::phase, R::fom);
    report(0, "after resolving 2-fold ambiguity");
  }

  // The map without the test reflections predicts their amplitudes; their correlation with
  // the observed ones is the pseudo-free CC.
  void pseudo_free_test(bool final_pass) {
    select_pseudo_free_set(map_amplitude_columns(c_), run_.switches.z);
    pass(ModificationStage::solvent, R::fa);
    pseudo_free_amplitudes(pseudo_free_columns(c_), final_pass);
    normalise(n_, R::fa, R::work_phase, R::map_b);
    correlate(n_, R::map_b, R::e_native, R::work_phase);
  }
  void report_pseudo_free() {
    out_.both(pseudo_free_cc_line(profile_[kProfileOverall]));
    out_.flush();
  }

  // last can grow when a stop request is found. If the .fin file is seen in cycle 5 of 20, last
  // becomes 6; if it is seen in cycle 20, last becomes 21. When the file cannot be removed, the
  // request is not honoured and the file is checked again in the next cycle.
  void cycles() {
    int last = run_.switches.m;
    const std::string stop_file = run_.files.output_stem + ".fin";
    for (int cycle = 1; cycle <= last; ++cycle) {
      if (pseudo_free_before_cycle(cycle, last, run_.switches.j)) {
        pseudo_free_test(false);
        report_pseudo_free();
      }
      set_cycle_amplitudes(map_amplitude_columns(c_), cycle, run_.switches.z);
      pass(ModificationStage::solvent, R::fa);
      modified_phases(modified_phase_columns(c_));
      // Normalisation covers all M entries so that the extrapolated reflections get E values,
      // while the correlation below covers only the N measured ones.
      normalise(m_, R::fa, R::work_phase, R::map_b);
      // The extrapolated entries are updated from the amplitude fit only when there are any.
      if (m_ > n_) update_extrapolated(extrapolated_columns(c_), fit_, cycle, last);
      correlate(n_, R::map_b, R::e_native, R::work_phase);
      combine_phases(phase_combination_columns(c_), profile_, run_.switches.w);
      cap_weights_by_resolution(weight_columns(c_), run_.d_min);
      statistics(R::phase, R::fom);
      report(cycle, "for dens.mod.");
      // A stop request ends the run after one more cycle.
      std::FILE* request = std::fopen(stop_file.c_str(), "r");
      if (request != nullptr) {
        std::fclose(request);
        if (std::remove(stop_file.c_str()) == 0) last = cycle + 1;
      }
    }
  }

  // The pseudo-free test of the final pass leaves its profile in profile_, which calibrates the
  // weights before the mapCC table and the pseudo-free line are reported.
  void final_pass() {
    pseudo_free_test(true);
    calibrate_weights(weight_columns(c_), profile_);
    mapcc_table(out_, static_cast<int>(n_), run_.cell.operators, columns_.h().subspan(1), columns_.k().subspan(1),
                columns_.l().subspan(1), c_.f_native, c_.fom, c_.s2);
    report_pseudo_free();
  }

  // The .pha file joins the result set first, then the .hat file. The site analysis runs inside
  // the stage pass through `analyse` and writes to the .hat stream.
  void revised_sites(torqa::AtomicFileSet& results) {
    write_heavy_atom_phase_file(results, run_.files.output_stem + ".pha", columns_, n_, run_.switches.b);
    std::string name = run_.files.output_stem + ".hat";
    torqa::AtomicFileWriter& hat = results.add(name);
    if (!hat.is_open()) fail_unable_to_open(name);
    const CellSymmetryTable& cell = run_.cell;
    HatHeader header;
    header.wavelength = cell.word(kWordWavelength);
    // The six cell words are read in turn from kWordA on.
    for (int q = 0; q < 6; ++q) header.cell[static_cast<size_t>(q)] = cell.word(kWordA + q);
    header.latt = cell.latt();
    header.operators = cell.operators;
    header.sfac_line = run_.saved.sfac;
    header.unit_line = run_.saved.unit;
    HeavyAtomSites& sites = run_.sites;
    InputSites input{std::span<const float>(sites.x).subspan(1), std::span<const float>(sites.y).subspan(1),
                     std::span<const float>(sites.z).subspan(1), std::span<const float>(sites.weight).subspan(1),
                     static_cast<int>(sites.n)};
    const FourierGrid& grid = run_.grid;
    auto analyse = [&]() {
      SiteMap map;
      // The halo map and its equivalent points are viewed from element 1 on, like the columns.
      map.values = std::span<float>(run_.maps.halo_map).subspan(1);
      map.equivalent_points = std::span<const std::int32_t>(run_.maps.equivalent_points).subspan(1);
      map.nx = grid.nx;
      map.ny = grid.ny;
      map.nz = grid.nz;
      map.extra_layers = grid.extra_layers;
      map.z_min = grid.z_min;
      map.z_max = grid.z_max;
      analyse_sites(out_, hat.stream(), header, map, cell.site_images, input, run_.switches.q, kSiteDim - sites.n,
                    mode_ == InputMode::phase_file_with_fa);
    };
    pass(ModificationStage::sites, R::fa, analyse);
  }

  TorqaeRun& run_;
  ReflectionColumns& columns_;
  // n_ and m_ copy the run's measured and total counts. profile_ is overwritten by each
  // correlation and read by the step that follows it, and fit_ is set once in run() for
  // update_extrapolated.
  const torqa::Printer& out_;
  std::int64_t n_, m_;
  PhasingColumns c_;
  const MapPass& map_pass_;
  InputMode mode_;
  int halo_flag_ = 0;
  CorrelationProfile profile_{};
  ExpectedAmplitudeFit fit_{};
};

}  // namespace

// Every view holds n_total entries from element 1 on, the measured ones first; the two counts are
// narrowed to int for the view.
PhasingColumns phasing_columns(ReflectionColumns& columns, std::int64_t n_measured, std::int64_t n_total) {
  PhasingColumns c;
  c.n_measured = static_cast<int>(n_measured);
  c.n_total = static_cast<int>(n_total);
  size_t m = static_cast<size_t>(n_total);
  c.h = columns.h().subspan(1, m);
  c.k = columns.k().subspan(1, m);
  c.l = columns.l().subspan(1, m);
  c.flags = columns.flags().subspan(1, m);
  c.fa = entries(columns, R::fa, n_total);
  c.sig_fa = entries(columns, R::sig_fa, n_total);
  c.alpha = entries(columns, R::alpha, n_total);
  c.f_native = entries(columns, R::f_native, n_total);
  c.sig_f = entries(columns, R::sig_f, n_total);
  c.f_heavy = entries(columns, R::f_heavy, n_total);
  c.phi_heavy = entries(columns, R::phi_heavy, n_total);
  c.phase = entries(columns, R::phase, n_total);
  c.fom = entries(columns, R::fom, n_total);
  c.s2 = entries(columns, R::s2, n_total);
  c.sqrt_eps = entries(columns, R::sqrt_eps, n_total);
  c.e_calc = entries(columns, R::e_calc, n_total);
  c.e_fa = entries(columns, R::e_fa, n_total);
  c.e_native = entries(columns, R::e_native, n_total);
  c.work_phase = entries(columns, R::work_phase, n_total);
  c.map_a = entries(columns, R::map_a, n_total);
  c.map_b = entries(columns, R::map_b, n_total);
  c.centric_phase = entries(columns, R::centric_phase, n_total);
  c.retained_fom = entries(columns, R::retained_fom, n_total);
  c.retained_phase = entries(columns, R::retained_phase, n_total);
  c.reference_phase = entries(columns, R::reference_phase, n_total);
  return c;
}

int halo_synthesis_flag(const FourierGrid& grid, const MapWorkArrays& maps) {
  if (maps.equivalent_points.empty()) return 0;
  std::int64_t layer = static_cast<std::int64_t>(grid.nx) * grid.ny;
  std::int64_t below = grid.extra_layers * layer;
  std::int64_t above_start = (static_cast<std::int64_t>(grid.extra_layers) + grid.nz) * layer;
  std::int64_t end = std::min<std::int64_t>(maps.work_dim, static_cast<std::int64_t>(maps.equivalent_points.size()) - 1);
  for (std::int64_t p = 1; p <= end; ++p) {
    bool halo = p <= below || p > above_start;
    if (halo && maps.equivalent_points[static_cast<size_t>(p)] == maps.work_dim) return 1;
  }
  return 0;
}

// One PhasingRun object serves each call and lives only for that call.
void run_phasing(TorqaeRun& run, const torqa::Clock& clock, const MapPass& map_pass) {
  PhasingRun phasing(run, map_pass);
  phasing.run(clock);
}

// The box is 68 characters wide. It shows the finishing time as hh:mm:ss and the CPU seconds in a
// 13-wide field with two decimals.
std::vector<std::string> finish_box_lines(const torqa::LocalTime& time, double cpu_seconds) {
  constexpr int kBoxWidth = 68;
  return {"", torqa::box_rule(kBoxWidth),
          torqa::box_line("  +  TORQAE finished at " + torqa::hh_mm_ss(time) + "      Total time:" +
                              torqa::format_fixed(cpu_seconds, 13, 2) + " secs",
                          kBoxWidth),
          torqa::box_rule(kBoxWidth)};
}

}  // namespace torqae
