// The data-preparation run - banner, help text, instruction input, the passes over the data
// sets, the result files and the end box of torqac.
#include "torqac/torqac_run.hpp"

#include <new>

#include "common/banner_box.hpp"
#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "torqac/fa_instruction_file.hpp"
#include "torqac/instructions.hpp"
#include "torqac/merge.hpp"
#include "torqac/reflection_input.hpp"
#include "torqac/reflection_output.hpp"
#include "torqac/shell_statistics.hpp"
#include "torqac/signal_passes.hpp"

namespace torqac {

const char* const kHelpText = R"HELP(
 TORQAC reads a filename stem (denoted here by 'xx') on the command line
 plus some instructions from 'standard input'. It writes some statistics to
 'standard output' and prepares the three files needed to run TORQAD and
 TORQAE. TORQAC can be called from a GUI by a command line such as:

 torqac xx <t

 which would read the instructions from the file t, or (under most UNIX
 systems) by a simple shell script that includes the instructions, e.g.

 torqac xx <<EOF
 CELL 49.70 57.90 74.17 90 90 90
 SPAG P212121
 SAD elastase.sca
 FIND 12
 <<EOF
 torqad xx_fa
 torqae xx xx_fa -s0.37 -m20 -h -b
 torqae xx xx_fa -s0.37 -m20 -h -b -i

 which would also run torqad to locate the sulfur atoms and torqae (for
 both substructure enantiomers) to solve elastase by sulfur-SAD phasing.

 This script would read data from the .sca file and write the files xx.hkl
 (h,k,l,I,sig(I) in TORQA HKLF4 format for density modification by TORQAE)
 xx_fa.ins (cell, symmetry etc. for heavy atoms location by TORQAD) and
 xx_fa.hkl (h,k,l,FA,sig(FA),alpha for both TORQAD and TORQAE). The starting
 phases for density modification are estimated as (alpha + heavy-atom phase)
 in the simplified approach used by TORQAE.

 For SIR or SIRAS, two input reflections files are specified by the keywords
 NAT and SIR or SIRA; for MAD at least two of the reflection files HREM,
 LREM, PEAK and INFL are required and NAT may also be given if higher
 resolution native data are available (e.g. SMet for SeMet MAD). Reflection
 data should be in TORQA .hkl or SCALEPACK .sca format; many other programs,
 including SCALA and MUNDAL, can output .sca format too. The keywords CELL,
 SPAG (space group) SPAG (space group) and FIND (number of heavy atoms) are
 always required, SFAC, MIND, NTRY, SHEL, ESEL and DSUL may be given and will
 be written to the file xx_fa.ins for TORQAD. MAXM can be used to reserve
 memory in units of 1M reflections. For RIP phasing, NAT (or BEFORE) denotes
 the file before radiation damage and RIP (or AFTER) the data after radiation
 damage. For RIPAS the 'after' file must be called 'RIPA' and a keyword RIPW
 (default 0.6) gives the weight w to be assigned to the 'NAT' data in the
 estimation of the anomalous signal (a weight of 1-w is applied to the 'RIPA'
 data). Finally DSCA (default 0.98) gives the factor to multiply the native
 data for SIR and SIRAS or the 'after' data for RIP after the data have been
 put on the same scale (this allows for the extra scattering power of the
 heavy atoms etc.); this can be critical for RIP phasing.
)HELP";

namespace {

constexpr int kBoxWidth = 72;  // "+" in the rule of the banner and the end box
constexpr int kBannerStemWidth = 31;

void print_banner(TorqacRun& run, const std::string& stem_argument, const torqa::LocalTime& start) {
  run.print("");
  run.print(torqa::box_rule(kBoxWidth));
  run.print(torqa::box_line("  +  TORQAC - Create input files for TORQAD and TORQAE - Version 2006/3", kBoxWidth));
  // The banner shows the first 31 characters of the stem; the files use all of it.
  run.print(torqa::box_line("  +  " + torqa::pad_right(stem_argument, kBannerStemWidth) + " Started at " +
                                torqa::box_date(start),
                            kBoxWidth));
  run.print(torqa::box_rule(kBoxWidth));
  run.print(kHelpText);
}

void print_end_box(TorqacRun& run) {
  const std::string text =
      "  +  TORQAC for " + run.settings.file_stem + " finished at " + torqa::box_date(run.clock.local_time());
  run.print("");
  run.print(torqa::box_rule(kBoxWidth));
  // A long stem is cut where the box closes.
  run.print(torqa::box_line(torqa::pad_right(text, kBoxWidth - 1), kBoxWidth));
  run.print(torqa::box_rule(kBoxWidth));
  run.print("");
}

// A data set whose records were read but are every one systematically absent leaves nothing to
// phase with, whichever data set it is: the run ends naming its file, before any result file
// replaces an older one. Where the native file would be formed from that set alone, the message
// names the native file instead, as it does for native data that leave nothing.
void check_unique_reflections_left(const TorqacRun& run, int pass) {
  if (run.data.reflection_count > run.pass_start) return;
  if (run.experiment.native_file_from(pass)) check_native_reflections_left(run, 0);
  const std::string file = data_file_name(run.slots.text[static_cast<size_t>(pass)]).name;
  torqa::fail(" ** No reflection left from file " + file + " **");
}

}  // namespace

void run_pass(TorqacRun& run, int pass, SignalState& signal) {
  DataSetArrays& data = run.data;
  run.pass = pass;
  run.pass_start = data.reflection_count;
  read_reflection_file(run, pass);
  set_unique_indices(run);
  sort_section(data, run.pass_start, data.reflection_count - run.pass_start);
  set_shell_limits(run.shells, run.pass_s2_max);
  merge_pass(run);
  scale_merged_pass(run, signal);
  report_unique_reflections(run);
  finish_pass_signal(run, signal);
  check_unique_reflections_left(run, pass);

  if (pass == kNat) {
    write_native_file(run, run.pass_start + 1, data.reflection_count);
    // The native data stay only as the reference of a derivative; otherwise the next data set
    // is the reference.
    if (!run.experiment.has_derivative()) data.reflection_count = 0;
  }
  if (run.experiment.rereads_native(pass)) {
    repeat_native_count_line(run, data.reflection_count - run.pass_start);
    print_zero_signal_note(run.out);
  }
}

void run_passes(TorqacRun& run) {
  SignalState signal;
  set_up_local_scaling(run, signal);
  for (int pass = 1; pass <= kDataSetCount; ++pass) {
    if (run.experiment.reads(pass)) run_pass(run, pass, signal);
  }
  finish_experiment(run, signal);
}

int torqac_main(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                const torqa::Clock& clock) {
  TorqacRun run(out, clock);
  const torqa::LocalTime start = clock.local_time();
  const std::string stem_argument = arguments.empty() ? std::string() : arguments.back();
  print_banner(run, stem_argument, start);
  run.settings.file_stem = stem_argument.substr(0, stem_argument.find(' '));
  if (run.settings.file_stem.empty()) {
    out.flush();
    return 0;
  }
  run.print(" " + std::string(78, '='));
  try {
    read_instructions(run, in);
    set_up_run(run);
    run_passes(run);
    write_fa_instruction_file(run);
    commit_result_files(run);
  } catch (const torqa::ProgramError& error) {
    run.print("");
    run.print(error.what());
    for (const std::string& line : error.lines_after()) run.print(line);
    run.print("");
    out.flush();
    return 1;
  } catch (const std::bad_alloc&) {
    run.print("");
    run.print(kStorageMessage);
    run.print("");
    out.flush();
    return 1;
  }
  print_end_box(run);
  out.flush();
  return 0;
}

}  // namespace torqac
