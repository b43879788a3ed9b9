// One fuzz run - a program called in-process in its own folder on one set of input files, and
// the checks of its exit status and result files.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace torqa_fuzz {

// How one result file stands when the run begins, beyond holding its old contents: a folder in
// its place (empty, or holding a file), an old file that is read-only, an old file whose
// replacement fails as on a full disk (every rename onto it is refused), symbolic links to a
// bait file planted under the names of its temporary and its kept old file (NAME.tmp<pid>,
// NAME.old<pid>), or stale regular files of those names. Or a file whose every write takes
// nothing (a result file's temporary, or the listing), as on a device that has no room but
// reports no error; or a symbolic link standing under the listing's name, dangling or to the
// bait file.
enum class HostileKind {
  none,
  folder,
  folder_with_a_file,
  read_only,
  refused_rename,
  planted_links,
  stale_files,
  writes_nothing,
  listing_link_dangling,
  listing_link_to_bait
};
struct HostileResult {
  std::string file;
  HostileKind kind = HostileKind::none;
};

// What a run is given: the files of its folder and its standard input.
struct RunInput {
  std::map<std::string, std::string> files;
  std::string standard_input;
  // The command line of this input, when it differs from the target's.
  std::vector<std::string> arguments{};
  // A result file in a hostile state, or none.
  HostileResult hostile{};
  // The size in bytes the run's files may grow to (a write beyond it fails as on a full disk);
  // 0: no limit.
  std::uint64_t file_size_limit = 0;
};

// The program in-process: arguments, standard input and console; returns the exit status.
using ProgramMain = std::function<int(const std::vector<std::string>&, const std::string&, std::ostream&)>;

// The default bound on a run's peak memory in MB: legal data that reach half the wavelength
// make torqae fill in some 300,000 reflections and take up to about 350 MB (with the
// sanitizers); a stray index beyond them took 550 MB to 2.9 GB.
inline constexpr double kDefaultMemoryLimitMb = 512;

// The columns a program takes from a CIF reflection loop by their data names: none judged;
// torqae's (h, k, l, Fo^2, its sigma, Fc and the phase); or torqaa's, which the file's list code
// chooses (4: h, k, l, Fc^2, Fo^2 and its sigma; 6: h, k, l, Fo^2, its sigma and Fc).
enum class ReflectionColumns { none, phasing, list_code };

// How a program reads the SYMM lines of its instruction file: torqae's reading (one number term a
// part, a decimal within 0.005 of a multiple of 1/24 that multiple, translations agreeing to the
// places written, the list checked for a group) or torqad's (the terms of a part summed exactly,
// then truncated to 24ths, fractions of one digit 1 to 6, no margins and no check).
enum class SymmReader { phasing, search };
// How a program is run and judged.
struct RunSpec {
  ProgramMain program;
  std::vector<std::string> arguments{};
  // Result files, present with old contents before the run: replaced after a normal end,
  // untouched after a failed one.
  std::vector<std::string> result_files;
  // Per result file, how the first words of its lines that hold text copied from the input as it
  // stands (not computed fields) begin, in capitals; the words are compared in any case.
  std::map<std::string, std::vector<std::string>> copied_line_starts;
  double time_limit_seconds = 20;  // of CPU time
  // A stop-request file the program honours after its data input (which clears a stale one):
  // the supervisor keeps it present while the run goes on, so that an input whose try limit
  // was lost still ends.
  std::string stop_file;
  // The most a run may take in memory above what the worker held when it began, in MB.
  double memory_limit_mb = kDefaultMemoryLimitMb;
  // Result files of phase records (3I4, F9.2, F8.4, F8.1, F8.2): every phase lies from 0 to
  // 360 (360.0 being what the F8.1 field prints for a phase just below it).
  std::vector<std::string> phase_files{};
  // Result files of reflection records that a normal end must not leave without one.
  std::vector<std::string> record_files{};
  // The console is a listing of computed figures: none may be asterisks or not finite, whatever
  // the exit status.
  bool judge_console = false;
  // The result files are one set that every commit writes whole: with one of them a folder, a
  // normal end may not leave another one new.
  bool one_set = false;
  // Some inputs run under a file-size limit (the program's listing, name.lst, cut short): after
  // exit 0 a listing as long as the limit must end with its closing box, i.e. be whole.
  bool limit_file_size = false;
  // A result file the program replaces during the run whenever it finds a better solution
  // (torqad's name.res, name.pdb beside it), or "". After exit 1 under a file-size limit it, and
  // the other result files with it, may be new: saved before the listing failed, which the
  // listing shows by the line of the try or the cycle it was saved for.
  std::string saved_during_run{};
  // The console messages that blame a result file that could not be written. The listing is
  // checked before any result file is replaced, so a failed run whose listing was cut at the
  // file-size limit must name the listing, not a result file, as the reason.
  std::vector<std::string> result_failure_messages{};
  // The listing the program writes as it goes (name.lst), or "" for none: some inputs find a
  // symbolic link under its name, or its writes take nothing.
  std::string listing{};
  // A structure-factor CIF file the program reads its symmetry from, or "": a normal end is a
  // fault when its symmetry loop holds a quoted operator that names no y axis, or an unquoted
  // line with a y that names no x or no z axis (an operator line, and a singular one, which the
  // program must refuse).
  std::string cif_file{};
  // The CIF file as the target gives it, when it is the file mutated (a normal run on it), or
  // "": a failed run (no hostile result file, no file-size limit) on a file that reads as this
  // one is a fault (see cif_reads_as_before).
  std::string cif_before{};
  // The columns the program takes from the CIF file's reflection loop by their data names: a
  // normal end on a file whose reflection loop lacks one is a fault (see missing_reflection_column).
  ReflectionColumns reflection_columns = ReflectionColumns::none;
  // The CIF file is judged as CIF syntax has it (see cif_twin): a run on a file that has a twin in
  // today's layout must give exactly the twin's output, and a normal end on a file whose first
  // data block has no symmetry loop before its reflection loop (none, or one only inside a text
  // field or a save frame) is a fault.
  bool judge_cif_syntax = false;
  // The program warns every CIF reflection row it skips as unreadable (torqae): against a twin that
  // leaves such rows out (a word, "?" or "." in a column it reads), its console and listing may
  // hold the warnings for them (and the count line past ten), and nothing else more. A program
  // that does not warn (torqaa) must give the twin's output exactly.
  bool warns_unreadable_rows = false;
  // The CIF file is read for its reflections alone (torqae's -x reference phases): it is judged
  // against its twin only, where the twin leaves no row out.
  bool cif_reference_only = false;
  // A CIF file the program must refuse, read as CIF has it (operators that form no
  // group, a loop of items of more than one row, a reflection loop without a column, no
  // reflection loop in the first data block) must be refused with the program's message at the
  // line at fault (torqae's bad-file message and its second line; torqaa's unsuitable-file one).
  bool judge_cif_refusals = false;
  // An instruction file the program reads its SYMM lines from, or "": a run on a file whose SYMM
  // lines write translations as decimals (0.333, 0.1667) must give the output of the same file
  // with the fractions they stand for (see symm_twin).
  std::string symm_file{};
  SymmReader symm_reader = SymmReader::phasing;
  // The result files and the listing that copy the instruction file's lines as written (torqad's
  // .res and .lst): against the SYMM twin, the lines it changes are taken out of them, or
  // written as the twin has them, before they are compared.
  std::vector<std::string> copies_instruction_lines{};
  // A CIF file without a twin (translations that are no 24ths) that the check reads to its end,
  // sure of it, with operators that form a group and nothing to refuse it for, must be read: a
  // failed run on it is a fault. For the targets whose file reads normally but for the forms
  // given to it alone.
  bool sure_cif_must_read = false;
  // The console shows torqae's parameter summary: a normal end with a solvent fraction outside
  // 0 <= s < 1 or a crossover fraction outside 0 <= c <= 1 in it is a fault (the command line
  // is bad).
  bool judge_fractions = false;
};

// The text placed in every result file before a run.
inline const std::string kOldResult = "old result file, left by an earlier run\n";

// Writes the inputs and the old result files into folder, runs the program there (the working
// folder is changed for the call and restored after it) and checks the run; returns the faults
// found, empty when the run passed.
std::vector<std::string> run_and_check(const RunSpec& spec, const RunInput& input, const std::string& folder);

// The text placed in a file inside a result file's folder.
inline const std::string kFolderContents = "a file inside a folder that stands where a result file goes\n";

// The faults of a run's result files after it ended with the given status: an exit status
// other than 0 or 1; after 1, an old result file changed or gone; after 0, asterisks or
// non-finite numbers in a computed field of a new result file; after any end, a result file's
// temporary left (NAME.tmp<pid>, or NAME.tmp<pid>.N after a name that was taken). With a
// hostile result file: its folder changed; a normal end although its replacement was refused
// or its writes took nothing (`refused` calls), or, for one set, with another result file new
// beside the folder; with links or stale files planted under the names of its temporary and
// kept old file, the file the links point at or a planted entry changed (an entry may be
// removed), or a result file that is a link; with a link under the listing's name, the file it
// points at changed or, for a dangling link, created. Under a file-size limit, a failed run may
// leave the results it saved during the run (saved_during_run) new.
std::vector<std::string> result_faults(const RunSpec& spec, const std::string& folder, int exit_status,
                                       const HostileResult& hostile = {}, int refused = 0,
                                       std::uint64_t file_size_limit = 0);

// The faults of the listings (name.lst) in the folder after exit 0 under a file-size limit: a
// listing as long as the limit that does not end with its closing box (a line of '+') was cut.
std::vector<std::string> cut_listing_faults(const std::string& folder, std::uint64_t file_size_limit);

// The faults of a failed run under a file-size limit: a listing cut at the limit (as long as
// the limit, without its closing box) while the console blames a result file.
std::vector<std::string> blamed_result_faults(const RunSpec& spec, const std::string& folder,
                                              std::uint64_t file_size_limit);

// Whether a result file that torqad saved during a run was saved while the listing was whole:
// the listing as the run left it holds the line its first record names, the try
// (" Try     n, CC All/Weak cc") for "REM TRY n   CC cc", the optimisation cycle ("CC = cc %")
// for "REM TRY n   FINAL CC cc".
bool saved_while_listing_whole(const std::string& result, const std::string& listing);

// The faults of a listing: asterisks or a non-finite number among its figures. A message line
// (beginning with "**") and the line after it, which may echo a line of the input, are text.
std::vector<std::string> listing_faults(const std::string& name, const std::string& text);

// Whether the symmetry loop of a CIF file, read line by line as the programs read it, holds a
// singular operator line before the loop ends (a new item, an unquoted line without Y): a
// quoted operator that names no y axis, or an unquoted line with a y that names no x or no z
// axis. A line is read as CIF values, its operator the value that holds x, y or z, an id in any
// form before or after it no part of it; data names alone directly after the key are further
// columns of the loop. Only a plain loop is judged: its key once (in any case, dotted or not), no
// reflection name on or before its line, no carriage return in the file, and every loop line up
// to the one found printable, at most 80 characters, neither blank nor holding a "_" (the
// further columns apart); anything else gives false.
bool loop_holds_singular_operator(const std::string& cif);

// Whether a CIF file reads as the file it was made from (`before`, which holds its symmetry key
// once, in lower case, and ends with its reflection loop): the same lines, except
//  - operators of the symmetry loop (its quoted lines) as other programs write them, the same
//    text without blanks: with blanks, after ids in any form or before them, in double quotes or
//    without quotes (where they hold a y, so that the line stays in the loop);
//  - the loop's key under its current name, the id column's key on a line of its own directly
//    before or after it, comment lines inside the loop or directly after its last operator;
//  - new items (a data name, loop_ or data_ in any case) directly after the loop's last operator
//    that hold none of the names the programs read (the cell's, the symmetry loop's, the
//    reflections', the list code);
//  - data names in any case and dotted after their category (_cell.length_a), cell values with
//    their uncertainty (63.40(2));
//  - the reflection loop's columns in any order, each record's values moved with their names,
//    and reflection columns that no program reads, with a plain value in each record.
// A carriage return, or a changed line that is longer than 80 characters or holds a character
// other than a printable one or a tab, gives false.
bool cif_reads_as_before(const std::string& before, const std::string& after);

// The twin of a CIF file in today's layout: the file as its programs read it, written in the
// layout they have always read. The first data block alone (a later data_ ends it), without
// comments, text fields and save frames (a text field is one value: an item whose value it is
// is left out), each item on one line of its name and value, the symmetry loop as its key and
// one quoted operator a line (the value of each row that holds x, y or z), and the reflection
// loop as the columns the programs read, one row a line. A row holds as many values as its
// loop has names, over one line or several. Nullopt where the judgement is unsure: a quote or a
// text field that never closes, a row that cannot be gathered, a value the programs read that
// is not a plain number, another loop, anything after the reflection loop in its block, a line
// of the twin longer than 80 characters, a carriage return or a character that is not printable.
std::optional<std::string> cif_twin(const std::string& cif);

// A CIF file read as CIF has it, for its twin and for what must refuse it. Lines end at
// LF, CR LF or CR alone. Beyond cif_twin's layout the twin holds: a symmetry loop of more than one
// column read row by row over lines (a line or a text field without an operator goes on in the
// next line; values carried into an operator's line are ids, an id left at the loop's end is
// passed over); a loop of one row of the items
// the programs read (the cell, the list code) as those items; phases below 0 brought into 0 to
// 360 (only where the sum is exact: quarters of a degree); and no row that holds a word ("?",
// ".", "abc", "n/a") in a column the programs read: such rows are counted.
struct CifRefusal {
  std::size_t line = 0, line_last = 0;  // the lines the message may name (1-based); 0: not judged
  std::string second_line;              // the message's second line, or "" (not judged)
  std::string reason;
  // A message at an earlier line is a fault the judgement does not know of, and no fault, where
  // it stands before this line; from it on (the symmetry loop, for a line refused in the loop)
  // the judgement knows the file, so a message there at another line is a fault.
  std::size_t known_from = 0;
};
struct CifReading {
  bool sure = false;  // the whole first data block read; nothing is judged otherwise
  std::optional<std::string> twin;
  std::size_t skipped_rows = 0;  // rows with a word in a column read, left out of the twin
  std::size_t symmetry_loop_line = 0;
  // Whether the operators (each read, none singular) form a group, and their rotations; nullopt
  // where an operator is not read so.
  std::optional<bool> operators_form_group, rotations_form_group;
  bool symmetry_rows_unfinished = false;  // values gathered to the loop's count with no operator
  // Lines of the symmetry loop the programs refuse at their own line: a line of values without an
  // operator in a loop of one column, an id that names an axis alone on its line or a text field
  // holding one (no operator) in a loop with an id column, an operator that is singular or of two
  // rows (torqae's second line then " Error in LATT or SYMM (only chiral space groups allowed)").
  std::vector<CifRefusal> symmetry_line_faults;
  std::size_t item_loop_second_row = 0;   // a loop of read items of two rows or more: its second row
  bool reflection_loop = false;
  std::vector<std::string> reflection_names;  // as read
  std::size_t reflections_begin = 0;
  std::size_t block_last_line = 0, block_end_line = 0;  // the first data block's last value, its end
  int cell_values = 0;                                   // cell items before the reflection loop
};
CifReading read_cif(const std::string& cif);

// What a program must refuse a CIF file for, where the reading is sure of one such fault only:
// torqae (phasing columns) with its bad-file message at the line given and its second line,
// torqaa (list-code columns) with its unsuitable-file message.
std::optional<CifRefusal> expected_cif_refusal(const CifReading& reading, ReflectionColumns columns);

// The faults of a run that must be refused: a normal end; after exit 1 another first message
// (torqae: the bad-file message at another line, unless at an earlier one, or another second
// line; torqaa: another message than its unsuitable-file one for `cif_file`).
std::vector<std::string> refusal_faults(const CifRefusal& refusal, ReflectionColumns columns, int status,
                                        const std::string& console, const std::string& cif_file);

// The operators of a symmetry loop, without blanks, as a group: whether the product of any two
// is in the list (translations modulo whole cells), or of their rotations alone, each up to its
// sign (as torqaa keeps them, one of R and -R for intensities); nullopt where an
// operator is not read (no three parts of terms in x, y, z and fractions) or singular.
std::optional<bool> operators_form_a_group(const std::vector<std::string>& operators, bool rotations_only);

// The operators of a symmetry loop as the programs take them, written in today's layout: each
// translation brought into 0 <= t < 1 (whole cells taken off) and written as a fraction, a
// decimal within 0.005 of a multiple of 1/24 as that multiple (0.33 as 1/3, 0.125 as 1/8), an
// operator listed twice (translations modulo whole cells) once, and the identity first, the
// others in the file's order; an operator already in today's layout keeps its text (without
// blanks). Nullopt where an operator is not read, or a translation is no multiple of 1/24 once
// it must be rewritten.
std::optional<std::vector<std::string>> operators_in_table_order(const std::vector<std::string>& operators);

// The twin of an instruction file (.ins, .res) as its SYMM lines are read: the same file with
// every translation of a SYMM line brought into 0 to below 1 (whole cells taken off: -1/2+Z as
// 1/2+Z, 1+X as X, 1.+X as X), every decimal that lies within 0.005 of a multiple of 1/24 written
// as that fraction (0.333 as 1/3, 0.1667 as 1/6, -0.1667 as 5/6, .5 as 1/2), and without a line
// that gives the identity or an operator a line before it gave (translations compared modulo
// whole cells, to the places written). With torqad's reading the terms of a part are summed
// (524288+2/3+Z as 2/3+Z) and truncated to its 24ths, and the twin's fractions have one digit
// below. Nullopt where nothing changes, or where the judgement is unsure: a line not read as three
// parts of terms in X, Y, Z (and, for torqae, one number each), a decimal beside a "/", a decimal
// that is no 24th outside 0 to 1, one whose copy is unsure, a line left out under a centred
// lattice.
std::optional<std::string> symm_twin(const std::string& instructions, SymmReader reader = SymmReader::phasing);
// The same, with the SYMM lines the twin changes: each as written, which of the file's lines
// written so it is (0 for the first), and as the twin has it (none for a line left out).
struct SymmTwinLine {
  std::string written;
  std::size_t occurrence = 0;
  std::optional<std::string> twin;
};
struct SymmTwin {
  std::string text;
  std::vector<SymmTwinLine> changed_lines;
};
std::optional<SymmTwin> symm_twin_of(const std::string& instructions, SymmReader reader = SymmReader::phasing);

// Whether the SYMM lines of an instruction file as torqae reads them, with the identity the file
// leaves implied, form a group (translations agreeing to the places written, an operator given
// twice no fault), and the line of the first SYMM line (from 1). The group is nullopt where the
// judgement is unsure: no SYMM line, a line not read or singular, a copy or a product unsure, or
// a lattice other than one LATT -1.
struct SymmGroup {
  std::optional<bool> group;
  std::size_t first_line = 0;
};
SymmGroup symm_group_of(const std::string& instructions);

// Whether the first data block of a CIF file, read as CIF syntax has it, holds a reflection loop
// and no symmetry loop (either key, in either spelling) before it: none at all, or one only
// inside a text field or a save frame. False where the file leaves the judgement unsure.
bool cif_lacks_symmetry_loop(const std::string& cif);

// The faults of a run on a CIF file against the run on its twin: where the twin's run ended
// normally, another exit status, console, result file or listing (clock and CPU times masked,
// and the numbers of the input's lines that messages name, as the layouts differ); where it
// failed, a normal end or another first message (its line numbers masked alike).
struct RunOutput {
  int status = 0;
  std::string console;
  std::map<std::string, std::string> files;
};
// Where the twin leaves out `skipped_rows` rows with words and the program warns such rows
// (`warns`), the warnings and the count line are taken out of both consoles and listings before
// they are compared, and the run's count of unreadable records must be the twin's and the rows
// left out.
std::vector<std::string> twin_output_faults(const RunOutput& run, const RunOutput& twin, std::size_t skipped_rows = 0,
                                            bool warns = false);

// The first column the program needs that the reflection loop of a CIF file lacks (its data name
// as read: lower case, "_" after the category), or nullopt. Only a plain loop is judged: the
// one loop_ line followed by lines of reflection names alone, no other line of the file naming a
// reflection column (the list code's line apart, which torqaa's columns need once, 4 or 6), no
// "." in a name but after its category, no carriage return.
std::optional<std::string> missing_reflection_column(const std::string& cif, ReflectionColumns columns);

// The faults of torqae's parameter summary in a console after a normal end: a solvent fraction
// (" -s 0.450  solvent fraction") outside 0 <= s < 1, a crossover fraction outside 0 <= c <= 1.
std::vector<std::string> fraction_faults(const std::string& console);

// The faults of a phase file's text: a phase outside 0 to 360.
std::vector<std::string> phase_faults(const std::string& name, const std::string& text);

// The faults of result-file text of a normal end: asterisks or non-finite numbers in a
// computed field (lines whose first word begins, in any case, with one of copied_line_starts are
// copied text).
std::vector<std::string> computed_field_faults(const std::string& name, const std::string& text,
                                               const std::vector<std::string>& copied_line_starts);

}  // namespace torqa_fuzz
