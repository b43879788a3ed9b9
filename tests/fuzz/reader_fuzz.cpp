// Reader fuzz check - every program run on mutated copies of the bundled examples: no
// sanitizer report, no run over its time bound, exit status 0 or 1, no asterisks or
// non-finite numbers in computed fields after a normal end, old result files intact after a
// failed one. See README.md in this folder, or run with --help.
#include "common/atomic_file.hpp"
#include "common/clock.hpp"
#include "common/listing_file.hpp"
#include "common/search_limits.hpp"
#include "common/unit_cell.hpp"
#include "fuzz/mutation.hpp"
#include "fuzz/run_check.hpp"
#include "fuzz/worker_pool.hpp"
#include "support/file_faults.hpp"
#include "torqaa/torqaa_run.hpp"
#include "torqac/torqac_run.hpp"
#include "torqad/run/start_up.hpp"
#include "torqae/run/torqae_main.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace torqa_fuzz {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(TORQA_SOURCE_DIR) / "examples";

const char* const kUsage =
    "reader_fuzz - runs the programs in-process on deterministically mutated copies of the\n"
    "bundled examples and reports every fault: a sanitizer report, a run over its time or\n"
    "memory bound, an exit status other than 0 or 1, asterisks or non-finite numbers in a\n"
    "computed field of a result file after a normal end or among torqae's listed figures, a\n"
    "phase outside 0.0 to 359.9 as printed, a normal end with an empty FA or native file, an\n"
    "old result file changed by a failed run, a result set replaced in part when one of its\n"
    "files was a folder or could not be replaced, a link or stale file planted under the name\n"
    "of a result file's temporary or kept old file written through or reused, a link under\n"
    "the listing's name followed, a normal end although a file's writes took nothing, a\n"
    "result file's temporary left, a listing cut at a file-size limit after a normal end, a\n"
    "normal end on a CIF file whose symmetry loop holds a singular operator line, a failed\n"
    "run on a CIF file that reads as before (operators with blanks, without quotes, beside\n"
    "ids in any form or in double quotes, comment lines or the current key in the loop, a new\n"
    "item after it, names in any case or dotted, cell values with uncertainties, reflection\n"
    "columns in another order or unread), a normal end on a CIF reflection loop that lacks a\n"
    "needed column, a run on a CIF file that gives another output than its twin in today's\n"
    "layout (the file as CIF syntax reads it: text fields, save frames, comments, later data\n"
    "blocks, rows over lines, long lines, CR line ends, empty values, symmetry rows over lines,\n"
    "one-row loops of items, phases below 0, rows with words left out and warned, operator\n"
    "lists in any order, with whole cells, decimals, sums of terms or an operator twice, global_\n"
    "blocks) or torqae's and torqad's SYMM lines (decimals, whole cells, the identity, an\n"
    "operator again, torqad's sums of terms) than their twin with fractions from 0 to 1, a\n"
    "normal end on a CIF file without a symmetry loop outside text fields and save frames, on\n"
    "torqae's SYMM lines that form no group, or a CIF file that must be refused (operators\n"
    "that form no group, to the places their decimals are written, a line of\n"
    "the symmetry loop without an operator, an id naming an axis, a singular operator, a loop of\n"
    "items of two rows, a reflection loop without a column, no reflection loop) read or refused\n"
    "with another message or line, one that must be read refused, or a normal end with a solvent\n"
    "or crossover fraction out of its range.\n"
    "\n"
    "  reader_fuzz [--inputs N] [--first-seed S] [--jobs J] [--target NAME] [--time-limit T]\n"
    "              [--memory-limit M] [--keep] [--list] [--self-check]\n"
    "\n"
    "  --inputs N       mutated inputs per target, seeds S .. S+N-1 (default 100)\n"
    "  --first-seed S   first seed (default 1); the same seed gives the same input everywhere\n"
    "  --jobs J         worker processes (default 4)\n"
    "  --target NAME    only the targets whose name begins with NAME (repeatable)\n"
    "  --time-limit T   CPU seconds one run may take (default 20)\n"
    "  --memory-limit M megabytes one run may take at its peak (default 512)\n"
    "  --keep           keep the folders of passed runs too\n"
    "  --list           list the targets and end\n"
    "  --self-check     run stand-in programs that commit each kind of fault, and check that\n"
    "                   every one is reported\n"
    "\n"
    "A failing input stays in its folder (named in the report) with console.txt, the files\n"
    "as the program left them and, for a program that reads standard input, stdin.txt;\n"
    "hostile.txt says which result file or listing stood in the way, when one did.\n"
    "Exit status: 0 when no run had a fault, 1 when one had, 2 on a bad command line.\n";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first n lines of a text.
std::string first_lines(const std::string& text, int n) {
  size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? text : text.substr(0, at);
}

// The resolution of an index triple in the cell of the hexagonal SeMet and mercury examples
// (a = 63.4, c = 83.8 A).
double hexagonal_spacing(int h, int k, int l) {
  const double s2 = 4.0 / 3.0 * (h * h + h * k + k * k) / (63.4 * 63.4) + l * l / (83.8 * 83.8);
  return s2 > 0 ? 1 / std::sqrt(s2) : 1e9;
}

// The resolution of a record of those examples from its first three I4 fields.
double hexagonal_d(const std::string& record) {
  return hexagonal_spacing(std::atoi(record.substr(0, 4).c_str()), std::atoi(record.substr(4, 4).c_str()),
                           std::atoi(record.substr(8, 4).c_str()));
}

// The first `header` lines and `count` records spread evenly over the rest (those to
// `d_min`), so that a small set still reaches every direction of the data's sphere (a map grid
// is sized from them).
std::string spread_records(const std::string& text, int header, int count, double d_min = 0) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (static_cast<int>(lines.size()) < header || line.size() < 12 || hexagonal_d(line) >= d_min) lines.push_back(line);
  }
  std::string out;
  for (int i = 0; i < header && i < static_cast<int>(lines.size()); ++i) out += lines[static_cast<size_t>(i)] + "\n";
  const size_t records = lines.size() > static_cast<size_t>(header) ? lines.size() - static_cast<size_t>(header) : 0;
  const size_t step = std::max<size_t>(1, records / static_cast<size_t>(count));
  for (size_t i = static_cast<size_t>(header); i < lines.size(); i += step) out += lines[i] + "\n";
  return out;
}

// The text with its first occurrence of `from` replaced (the text unchanged without one).
std::string with(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

torqa::Clock fixed_time() {
  torqa::LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 14;
  t.hour = 12;
  return torqa::fixed_clock(t, 1.0);
}

int run_torqad(const std::vector<std::string>& args, const std::string&, std::ostream& console) {
  return torqad::torqad_main(args, console, fixed_time());
}

int run_torqac(const std::vector<std::string>& args, const std::string& input, std::ostream& console) {
  std::istringstream in(input);
  return torqac::torqac_main(args, in, console, fixed_time());
}

int run_torqae(const std::vector<std::string>& args, const std::string&, std::ostream& console) {
  return torqae::torqae_main(args, console, fixed_time());
}

int run_torqaa(const std::vector<std::string>& args, const std::string&, std::ostream& console) {
  return torqaa::torqaa_main(args, console);
}

// A request the mutated input may make only up to a cap: a keyword, the cap, and the largest
// number its reader accepts (larger numbers stay, for the reader to refuse).
struct KeywordCap {
  std::string keyword;
  long long cap;
  double largest_accepted;
};

// One reader under test: a program, its base inputs and the one input that is mutated.
struct Target {
  std::string name;
  RunSpec spec;
  RunInput base;
  std::string mutated;  // a file name, or "" for the standard input
  // A keyword whose first number is lowered to a cap after the mutation (see kFindCap), or none.
  std::optional<KeywordCap> cap;
  // What the mutated file is, for the mutations that know its shape.
  InputShape shape;
  // The command line is varied instead of a file: the target's arguments, then switches drawn
  // for the seed.
  bool vary_switches = false;
  // For reflection data read with a wavelength: the file whose CELL line gives it ("" for the
  // standard input). One input in kHalfWavelengthOneIn then also has a stray record at exactly
  // half the wavelength.
  std::optional<std::string> wavelength_from{};
  // A change that leaves the mutated file reading as before, or none: one input in
  // kSameReadingOneIn is the file with this change alone, in place of the mutations, so
  // that a failed run on it is found (RunSpec::cif_before).
  std::function<void(std::string&, Rng&)> same_reading{};
  // Forms of CIF syntax that leave the mutated file reading as its twin in today's layout, or
  // none: one input in kTwinReadingOneIn of the rest is the file with these alone (now and then
  // after same_reading's), judged against its twin (RunSpec::judge_cif_syntax).
  std::function<void(std::string&, Rng&)> twin_reading{};
  // A change the program must refuse, or none: one input in kRefusedChangeOneIn of the rest is
  // the file with this change alone (a reflection loop without a column the program needs,
  // judged by RunSpec::reflection_columns).
  std::function<void(std::string&, Rng&)> refused_change{};
  // Forms that every input of the target is its file with, alone (in place of the mutations), or
  // none: the operator lists, refused loop lines and global_ blocks of the targets made for them.
  std::function<void(std::string&, Rng&)> forms_alone{};
};

// The changes that leave a CIF file reading as before: operators without their quotes or a new
// item after the loop; an id column, double quotes, comment lines or the loop's current key;
// or both, the quoted operators that are left rewritten second; and the forms other programs
// write (blanks, ids in any form, names in any case or dotted, uncertainties, reflection columns
// in another order), alone or after the others.
void cif_reading_as_before(std::string& text, Rng& rng) {
  const std::uint64_t kind = rng.below(6);
  if (kind == 0 || kind == 2 || kind == 4) unquoted_operators_or_item_after_loop(text, rng);
  if (kind == 1 || kind == 2 || kind == 5) ids_double_quotes_or_comments_in_loop(text, rng);
  if (kind >= 3) as_other_programs_write_it(text, rng);
}

// How often an input is its file with only a change that leaves it reading as before, how often
// one of the rest is its file with only forms of CIF syntax (judged against its twin), and how
// often one of the rest is its file with only a change the program must refuse.
constexpr std::uint64_t kSameReadingOneIn = 8;
constexpr std::uint64_t kTwinReadingOneIn = 7;
constexpr std::uint64_t kRefusedChangeOneIn = 12;

// The changes a CIF program must refuse: a reflection loop without a column it reads, a
// symmetry loop hidden in a text field or a save frame, or none; operators that form no group, a
// loop of items of two rows, no phase column, no reflection loop in the first data block.
void cif_refused_change(std::string& text, Rng& rng) {
  const std::uint64_t kind = rng.below(3);
  if (kind == 0) reflection_loop_without_a_column(text, rng);
  else if (kind == 1) symmetry_loop_hidden(text, rng);
  else cif_edge_refusals(text, rng);
}

// The changes that leave a CIF file reading as its twin: the forms of CIF syntax, the edges of
// CIF (empty values, CR line ends, long lines, rows over lines, one-row loops, phases below 0,
// rows with words), or both.
void cif_twin_forms(std::string& text, Rng& rng) {
  const std::uint64_t kind = rng.below(4);
  if (kind >= 2) cif_syntax_forms(text, rng);
  if (kind != 2) cif_edge_forms(text, rng);
}

// The forms of a CIF file's symmetry loop and blocks that the targets made for them take, one
// input each: operator lists that read as the group they list (now and then with the forms of
// CIF syntax and its edges after them), judged against their twins; lines of the loop refused at
// their own line; a global_ block before the data block (now and then after an operator list's
// forms), judged against the file without it.
void cif_operator_forms(std::string& text, Rng& rng) {
  // One input in three: the translations in other forms (sums of terms, decimals off a 24th, an
  // origin shift that is no 24th, a group listed twice, global_ ending the block), drawn apart.
  if (Rng translations(rng.state ^ 0x7472616E736CULL); translations.below(3) == 0) {
    operator_translation_forms(text, translations);
    return;
  }
  const std::uint64_t kind = rng.below(8);
  if (kind < 4) {
    operator_list_forms(text, rng);
    if (rng.below(4) == 0) cif_twin_forms(text, rng);
  } else if (kind < 6) {
    symmetry_loop_line_refusals(text, rng);
  } else {
    if (rng.below(3) == 0) operator_list_forms(text, rng);
    global_block_before_data(text, rng);
  }
}

// The forms of SYMM lines that the targets made for them take, one input each: one in three
// (drawn apart) the places of their translations (halves and whole cells of one place or none;
// torqad's sums of terms), lists that are no group and lists short of a group (torqae); the rest
// lines that add nothing, whole cells and (torqae) decimals out of 0 to 1.
void symm_forms(std::string& text, Rng& rng, bool phasing) {
  if (Rng places(rng.state ^ 0x706C61636573ULL); places.below(3) == 0) {
    symm_places_and_groups(text, places, phasing);
    return;
  }
  symm_line_forms(text, rng, phasing);
}

// How often a stray record is placed at exactly half the wavelength: a record there is legal
// data at the edge of what the readers keep, whatever order the programs sum 1/d^2 in.
constexpr std::uint64_t kHalfWavelengthOneIn = 8;

// A FIND of thousands of atoms in the small example's cell is a long run by request, not a
// hang: the random start places every atom against the atoms placed before it, and a try
// without PATS runs as many cycles as atoms (FIND 32768 takes about 30 s in the Release build
// and minutes with the sanitizers), so the time bound cannot tell it from a loop that never
// ends. The mutated instruction files of torqad therefore ask for at most 999 atoms (about 5 s
// with the sanitizers); larger numbers that the reader refuses are left as they are.
constexpr long long kFindAtomsCap = 999;
const KeywordCap kFindCap{"FIND", kFindAtomsCap, static_cast<double>(torqa::kMaxSearchCount)};

// torqac's MAXM reserves its reflection store in millions of records: a store of hundreds of
// millions is memory by request, which the sanitizer build's shadow of the reserved arrays turns
// into gigabytes (the Release build never touches the pages). The mutated instructions ask for at
// most 8 million; values from 2148 on, which the reader refuses, stay.
const KeywordCap kMaxmCap{"MAXM", 8, 2147};

// torqac's input for the SAD example on its first 200 reflections, with the smallest store.
const std::string kTorqacSad = "CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nSAD peak.sca\nFIND 4\nSFAC SE\nMAXM 1\n";

// The four selenium sites of the SeMet example as atom lines.
const std::string kSeleniumSites =
    "SE1   1  0.71870  0.34220  0.05180  1.0000\n"
    "SE2   1  0.40410  0.99270  0.19360  0.8000\n"
    "SE3   1  0.22530  0.57990  0.00840  0.6000\n"
    "SE4   1  0.95540  0.41300  0.23310  0.5000\n";

// Fixed columns: scalepack records, torqae's native and FA records, phase records.
const FieldLayout kScalepackLayout = {4, 4, 4, 8, 8, 8, 8};
const FieldLayout kNativeLayout = {4, 4, 4, 8, 8};
const FieldLayout kFaLayout = {4, 4, 4, 8, 8, 4};
const FieldLayout kPhaseLayout = {4, 4, 4, 9, 8, 8, 8};

// The resolution of torqae's data in A: a map of the whole sphere to 2 A (the missing
// reflections filled in) is slow in the sanitizer build.
constexpr double kTorqaeDataResolution = 3.2;

// The cycles of density modification that torqae's varied command lines ask for at most: a
// run of hundreds of cycles is long by request (see the README).
constexpr int kMaxCycles = 3;

// The files torqac writes for the small SAD example (xx.hkl, xx_fa.hkl) and xx_fa.res: its
// instruction file with the four selenium sites after a MOVE that keeps them where they are,
// as a search would leave it.
RunInput torqac_sad_outputs(const std::string& scratch) {
  const std::filesystem::path folder = std::filesystem::path(scratch) / "torqac-sad-base";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "peak.sca") << spread_records(read_file(kExamples / "sad-semet/peak.sca"), 3, 200, kTorqaeDataResolution);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ostringstream console;
  run_torqac({"xx"}, kTorqacSad, console);
  std::filesystem::current_path(home);
  RunInput input;
  for (const char* name : {"xx.hkl", "xx_fa.hkl"}) input.files[name] = read_file(folder / name);
  const std::string ins = read_file(folder / "xx_fa.ins");
  const size_t hklf = ins.find("HKLF");
  input.files["xx_fa.res"] = ins.substr(0, hklf == std::string::npos ? ins.size() : hklf) + "MOVE 0 0 0 1\n" + kSeleniumSites +
                             (hklf == std::string::npos ? std::string() : ins.substr(hklf));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return input;
}

// The six operators of P61 as a CIF symmetry loop gives them.
const char* const kP61Operators[] = {"x,y,z", "x-y,x,z+1/6", "-y,x-y,z+1/3", "-x,-y,z+1/2", "-x+y,-x,z+2/3", "y,-x+y,z+5/6"};

// torqae's inputs beyond the normal mode's, from one normal run on the prepared SAD data: 300 of
// the phased reflections it wrote as xx.phi, xx_fa.res as xx.ins, and xx.fcf: the cell, the P61 operators and
// the phased reflections (Fo^2 and its sigma from F, F itself as Fc) as a CIF file.
void add_phase_and_cif_inputs(RunInput& input, const std::string& scratch) {
  const std::filesystem::path folder = std::filesystem::path(scratch) / "torqae-base";
  std::filesystem::create_directories(folder);
  for (const auto& [name, text] : input.files) std::ofstream(folder / name) << text;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ostringstream console;
  torqae::torqae_main({"xx", "xx_fa", "-m1", "-l1"}, console, fixed_time());
  std::filesystem::current_path(home);
  // 300 of its records keep the runs short.
  const std::string phs = spread_records(read_file(folder / "xx.phs"), 0, 300);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (phs.empty()) {
    // Every torqae target would then only test the failure of its base run.
    std::cerr << "torqae's run on the unmutated SAD example wrote no phases:\n" << console.str();
    std::exit(2);
  }
  input.files["xx.phi"] = phs;
  input.files["xx.ins"] = input.files["xx_fa.res"];
  std::string cif = "data_xx\n_cell_length_a 63.4\n_cell_length_b 63.4\n_cell_length_c 83.8\n_cell_angle_alpha 90\n"
                    "_cell_angle_beta 90\n_cell_angle_gamma 120\nloop_\n_symmetry_equiv_pos_as_xyz\n";
  for (const char* op : kP61Operators) cif += "'" + std::string(op) + "'\n";
  cif += "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
         "_refln_F_calc\n_refln_phase_calc\n";
  std::istringstream records(phs);
  for (std::string line; std::getline(records, line);) {
    std::istringstream fields(line);
    int h = 0, k = 0, l = 0;
    double f = 0, fom = 0, phase = 0, sigma = 0;
    if (!(fields >> h >> k >> l >> f >> fom >> phase >> sigma)) continue;
    char row[128];
    std::snprintf(row, sizeof row, "%4d%4d%4d %10.2f %9.2f %9.2f %6.1f\n", h, k, l, f * f, 2 * f * sigma, f, phase);
    cif += row;
  }
  input.files["xx.fcf"] = cif;
}

// The instruction keywords torqad copies into its result file as they stand.
std::vector<std::string> torqad_copied_lines() {
  return {"TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "DISP", "BASF", "TWIN", "PLOP", "GROP",
          "FIND", "PATS", "MIND", "NTRY", "SEED", "SHEL", "ESEL", "TEST", "DSUL", "PSMF", "TANG", "KEEP",
          "WEED", "MOVE", "TEMP", "TRIC", "TRIK", "NTPR", "CCWT", "FRES", "PREJ", "SKIP", "WGHT", "MERG",
          "SIZE", "HKLF", "END", "REM ", "AFIX", "PART", "RESI", "MOLE", "FVAR", "FEND", "HETA", "ATOM"};
}

std::vector<Target> targets(const std::string& scratch) {
  std::vector<Target> list;
  // torqad: the P61 example with its first 150 reflections to 3 A and one try; a stop
  // request stands throughout, so that an instruction file whose NTRY was lost still ends
  // after a try.
  {
    std::string ins = read_file(kExamples / "torqad/semet_fa.ins");
    ins = with(with(ins, "NTRY 100", "NTRY 1"), "SHEL 999 2.0", "SHEL 999 3.0");
    const std::string hkl = first_lines(read_file(kExamples / "torqad/semet_fa.hkl"), 150);
    RunSpec spec{run_torqad, {"semet_fa"}, {"semet_fa.res", "semet_fa.pdb"}, {}, 20, "semet_fa.fin"};
    spec.one_set = true;
    spec.copied_line_starts["semet_fa.res"] = torqad_copied_lines();
    spec.limit_file_size = true;
    spec.saved_during_run = "semet_fa.res";
    spec.result_failure_messages = {" ** CANNOT OPEN .res OR .pdb FILE"};
    spec.listing = "semet_fa.lst";
    const RunInput input{{{"semet_fa.ins", ins}, {"semet_fa.hkl", hkl}}, "", {}};
    const InputShape instructions{{}, one_of({other_space_group_instructions, other_space_group_instructions, flat_cell})};
    list.push_back({"torqad-instructions", spec, input, "semet_fa.ins", kFindCap, instructions});
    list.push_back({"torqad-reflections", spec, input, "semet_fa.hkl", {}, {kFaLayout, nullptr}});
    // The random start of the search (no Patterson seeding), with DSUL and TANG in play.
    RunInput random_start = input;
    random_start.files["semet_fa.ins"] = with(with(ins, "PATS\n", "DSUL 1 1.5\n"), "SEED 1\n", "SEED 1\nTANG 2\n");
    list.push_back({"torqad-random-start", spec, random_start, "semet_fa.ins", kFindCap, instructions});
    // The peak-list optimisation of atoms given in the instruction file, without a search.
    RunInput atoms = input;
    atoms.files["semet_fa.ins"] =
        with(with(with(with(ins, "PATS\n", ""), "FIND 4\n", ""), "MIND -1.5 -0.1\n", ""), "HKLF", kSeleniumSites + "PLOP 2 4\nHKLF");
    list.push_back({"torqad-atoms", spec, atoms, "semet_fa.ins", kFindCap, instructions});
    // The SYMM lines with the identity written out, an operator given twice and whole cells
    // (no decimals: torqad reads them its own way), judged against the same file without the
    // lines that add nothing and with the fractions from 0 to 1; its .res and listing copy the
    // instruction lines as written.
    RunSpec symm = spec;
    symm.symm_file = "semet_fa.ins";
    symm.copies_instruction_lines = {"semet_fa.res", "semet_fa.lst"};
    symm.symm_reader = SymmReader::search;
    list.push_back({"torqad-symm-lines", symm, input, "semet_fa.ins", {}, {}});
    list.back().forms_alone = [](std::string& text, Rng& rng) { symm_forms(text, rng, false); };
  }
  // torqac: SAD on the first 200 records of the SeMet peak data, SIRAS on the mercury data.
  {
    RunSpec spec{run_torqac, {"xx"}, {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}, {}, 20, ""};
    spec.one_set = true;
    spec.copied_line_starts["xx_fa.ins"] = {"TITL", "SFAC"};
    spec.record_files = {"xx.hkl", "xx_fa.hkl"};
    const std::string peak = first_lines(read_file(kExamples / "sad-semet/peak.sca"), 203);
    const InputShape scalepack{kScalepackLayout, without_friedel_mates};
    list.push_back({"torqac-instructions", spec, {{{"peak.sca", peak}}, kTorqacSad, {}}, "", kMaxmCap,
                    {{}, other_torqac_cell_or_group}});
    list.push_back({"torqac-sad-scalepack", spec, {{{"peak.sca", peak}}, kTorqacSad, {}}, "peak.sca", {}, scalepack});
    list.back().wavelength_from = "";
    const std::string siras =
        "CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nNAT native.sca\nSIRA deriv.sca\nFIND 4\nMAXM 1\n";
    const std::string native = first_lines(read_file(kExamples / "siras-hg/native.sca"), 203);
    const std::string deriv = first_lines(read_file(kExamples / "siras-hg/deriv.sca"), 203);
    const RunInput input{{{"native.sca", native}, {"deriv.sca", deriv}}, siras, {}};
    list.push_back({"torqac-siras-native", spec, input, "native.sca", {}, scalepack});
    list.back().wavelength_from = "";
    list.push_back({"torqac-siras-derivative", spec, input, "deriv.sca", {}, scalepack});
    list.back().wavelength_from = "";
  }
  // torqae in each of its modes: native and FA data prepared by torqac from 200 records of the
  // SAD example to 3.2 A, the four selenium sites, the phases and the CIF file of one normal run;
  // one cycle of density modification and a store of a million reflections (a stray index that
  // makes the run fill in reflections far beyond the data can take hundreds of MB before the
  // store is full).
  {
    RunInput prepared = torqac_sad_outputs(scratch);
    add_phase_and_cif_inputs(prepared, scratch);
    // Every result file of either hand, and the listing's figures, are judged.
    RunSpec spec{run_torqae, {"xx", "xx_fa", "-m1", "-l1"},
                 {"xx.phs", "xx.pha", "xx.hat", "xx_i.phs", "xx_i.pha", "xx_i.hat"}, {}, 20, ""};
    spec.phase_files = {"xx.phs", "xx.pha", "xx_i.phs", "xx_i.pha"};
    spec.judge_console = true;
    spec.judge_fractions = true;
    spec.limit_file_size = true;
    spec.listing = "xx.lst";
    for (const std::string& name : spec.result_files) spec.result_failure_messages.push_back(" ** Unable to open file " + name + " **");
    const InputShape instructions{{}, one_of({other_space_group_instructions, other_space_group_instructions, flat_cell})};
    // The CIF file: another space group, a flat cell, a stray character in a quoted operator,
    // a singular operator line, operators without quotes or a new item after the loop, the
    // forms other programs write, a reflection column lost, or Fo^2, its sigma or Fc far beyond
    // any measurement.
    const InputShape cif{{}, one_of({other_space_group_cif, flat_cell, stray_character_in_operator, singular_operator_line,
                                     unquoted_operators_or_item_after_loop, ids_double_quotes_or_comments_in_loop,
                                     as_other_programs_write_it, reflection_loop_without_a_column,
                                     cif_syntax_forms, cif_syntax_forms, symmetry_loop_hidden, cif_edge_forms,
                                     cif_edge_forms, cif_edge_refusals,
                                     [](std::string& text, Rng& rng) { huge_free_format_values(text, rng, {3, 4, 5}); }})};
    // The phase file read free-format: amplitudes far beyond any measurement.
    const InputShape phase_file{kPhaseLayout,
                                [](std::string& text, Rng& rng) { huge_free_format_values(text, rng, {3}); }};
    list.push_back({"torqae-native", spec, prepared, "xx.hkl", {}, {kNativeLayout, nullptr}});
    list.back().wavelength_from = "xx_fa.res";
    list.push_back({"torqae-fa", spec, prepared, "xx_fa.hkl", {}, {kFaLayout, nullptr}});
    list.back().wavelength_from = "xx_fa.res";
    list.push_back({"torqae-sites", spec, prepared, "xx_fa.res", {}, instructions});
    list.push_back({"torqae-switches", spec, prepared, "", {}, {}, true});
    RunSpec one_stem = spec;
    one_stem.arguments = {"xx", "-m1", "-l1"};
    list.push_back({"torqae-atoms-instructions", one_stem, prepared, "xx.ins", {}, instructions});
    RunSpec phases = spec;
    phases.arguments = {"xx.phi", "-m1", "-l1"};
    list.push_back({"torqae-phase-file", phases, prepared, "xx.phi", {}, phase_file});
    list.back().wavelength_from = "xx.ins";
    phases.arguments = {"xx.phi", "xx_fa", "-m1", "-l1"};
    list.push_back({"torqae-phase-file-instructions", phases, prepared, "xx.ins", {}, instructions});
    RunSpec from_cif = spec;
    from_cif.cif_file = "xx.fcf";
    from_cif.cif_before = prepared.files["xx.fcf"];
    from_cif.reflection_columns = ReflectionColumns::phasing;
    from_cif.judge_cif_syntax = true;
    from_cif.warns_unreadable_rows = true;
    from_cif.judge_cif_refusals = true;
    from_cif.arguments = {"xx.fcf", "-m1", "-l1"};
    list.push_back({"torqae-cif", from_cif, prepared, "xx.fcf", {}, cif});
    list.back().same_reading = cif_reading_as_before;
    list.back().twin_reading = cif_twin_forms;
    list.back().refused_change = cif_refused_change;
    from_cif.arguments = {"xx.fcf", "xx_fa", "-m1", "-l1"};
    list.push_back({"torqae-cif-sites", from_cif, prepared, "xx.fcf", {}, cif});
    list.back().same_reading = cif_reading_as_before;
    list.back().twin_reading = cif_twin_forms;
    list.back().refused_change = cif_refused_change;
    // The CIF file with operator lists in other orders and forms, refused loop lines and global_
    // blocks alone, judged against their twins and by their refusals.
    RunSpec operators = from_cif;
    operators.arguments = {"xx.fcf", "-m1", "-l1"};
    operators.cif_before.clear();
    operators.sure_cif_must_read = true;
    list.push_back({"torqae-cif-operators", operators, prepared, "xx.fcf", {}, {}});
    list.back().forms_alone = cif_operator_forms;
    // With FA data and sites, whose result (xx.hat) lists the operators as they were taken.
    operators.arguments = {"xx.fcf", "xx_fa", "-m1", "-l1"};
    list.push_back({"torqae-cif-sites-operators", operators, prepared, "xx.fcf", {}, {}});
    list.back().forms_alone = cif_operator_forms;
    // The normal mode's instruction file with its SYMM lines' fractions written as decimals,
    // judged against the same file with the fractions.
    RunSpec symm = spec;
    symm.symm_file = "xx_fa.res";
    list.push_back({"torqae-symm-decimals", symm, prepared, "xx_fa.res", {}, {}});
    list.back().forms_alone = symm_decimals;
    // Its SYMM lines with the identity written out, an operator given twice, whole cells and
    // decimals below 0 or beyond 1, judged against the same file without the lines that add
    // nothing and with the fractions from 0 to 1.
    list.push_back({"torqae-symm-lines", symm, prepared, "xx_fa.res", {}, {}});
    list.back().forms_alone = [](std::string& text, Rng& rng) { symm_forms(text, rng, true); };
    // The normal mode with the CIF file as reference phases (-x): read for its reflections alone,
    // judged against its twin.
    RunSpec reference = spec;
    reference.arguments = {"xx", "xx_fa", "-m1", "-l1", "-x"};
    reference.cif_file = "xx.fcf";
    reference.judge_cif_syntax = true;
    reference.cif_reference_only = true;
    list.push_back({"torqae-cif-reference", reference, prepared, "xx.fcf", {},
                    {{}, one_of({cif_syntax_forms, cif_edge_forms, cif_edge_forms})}});
    list.back().twin_reading = cif_twin_forms;
  }
  // torqaa: the absorption example.
  {
    RunSpec spec{run_torqaa, {"-e4", "-o3", "absorb"}, {"absorb.hkl"}, {}, 20, ""};
    spec.cif_file = "absorb.fcf";
    spec.reflection_columns = ReflectionColumns::list_code;
    spec.judge_cif_syntax = true;
    spec.judge_cif_refusals = true;
    const RunInput input{{{"absorb.raw", read_file(kExamples / "torqaa/absorb.raw")},
                          {"absorb.fcf", read_file(kExamples / "torqaa/absorb.fcf")}},
                         ""};
    list.push_back({"torqaa-raw", spec, input, "absorb.raw", {}, {}});
    RunSpec fcf = spec;
    fcf.cif_before = input.files.at("absorb.fcf");
    list.push_back({"torqaa-fcf", fcf, input, "absorb.fcf", {},
                    {{}, one_of({other_space_group_cif, stray_character_in_operator, singular_operator_line,
                                 unquoted_operators_or_item_after_loop, ids_double_quotes_or_comments_in_loop,
                                 as_other_programs_write_it, reflection_loop_without_a_column, cif_syntax_forms,
                                 cif_syntax_forms, symmetry_loop_hidden, cif_edge_forms, cif_edge_forms,
                                 cif_edge_refusals})}});
    list.back().same_reading = cif_reading_as_before;
    list.back().twin_reading = cif_twin_forms;
    list.back().refused_change = cif_refused_change;
    RunSpec operators = spec;
    list.push_back({"torqaa-fcf-operators", operators, input, "absorb.fcf", {}, {}});
    list.back().forms_alone = cif_operator_forms;
  }
  return list;
}

// FNV-1a of the target's name, so that targets draw different mutations for one seed.
std::uint64_t name_hash(const std::string& name) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h;
}

// One input in four of a target with a result set finds one of its result files in a hostile
// state (a folder in its place, with or without a file in it, read-only, a replacement that
// fails as on a full disk, links or stale files under the names of its temporary and kept old
// file, writes to its temporary that take nothing) or, for a target with a listing, a symbolic
// link under the listing's name (dangling or to a bait file) or writes to the listing that take
// nothing, drawn apart from the mutations so that a seed's mutated files stay what they were.
HostileResult hostile_result(const Target& target, long long seed) {
  const std::vector<std::string>& files = target.spec.result_files;
  if (files.size() < 2) return {};
  Rng rng(static_cast<std::uint64_t>(seed) * 1000003ULL + name_hash("hostile result " + target.name));
  if (rng.below(4) != 0) return {};
  std::vector<HostileKind> kinds = {HostileKind::folder,        HostileKind::folder_with_a_file, HostileKind::read_only,
                                    HostileKind::refused_rename, HostileKind::planted_links,     HostileKind::stale_files,
                                    HostileKind::writes_nothing};
  const std::string& listing = target.spec.listing;
  if (!listing.empty()) kinds.insert(kinds.end(), {HostileKind::listing_link_dangling, HostileKind::listing_link_to_bait});
  const HostileKind kind = kinds[rng.below(kinds.size())];
  if (kind == HostileKind::listing_link_dangling || kind == HostileKind::listing_link_to_bait) return {listing, kind};
  // Writes that take nothing: a result file's temporary, or the listing as often as one of them.
  const std::size_t choices = files.size() + (kind == HostileKind::writes_nothing && !listing.empty() ? 1 : 0);
  const std::size_t chosen = rng.below(choices);
  return {chosen < files.size() ? files[chosen] : listing, kind};
}

std::string hostile_description(const HostileResult& hostile) {
  switch (hostile.kind) {
    case HostileKind::folder: return hostile.file + " is an empty folder\n";
    case HostileKind::folder_with_a_file: return hostile.file + " is a folder with a file in it\n";
    case HostileKind::read_only: return hostile.file + " is read-only\n";
    case HostileKind::refused_rename: return "every rename onto " + hostile.file + " fails as on a full disk\n";
    case HostileKind::planted_links:
      return "links to bait.txt stand under the names of the temporary and the kept old file of " + hostile.file + "\n";
    case HostileKind::stale_files:
      return "stale files stand under the names of the temporary and the kept old file of " + hostile.file + "\n";
    case HostileKind::writes_nothing:
      return "every write to " + hostile.file + " (a result file's temporary, or the listing) takes nothing\n";
    case HostileKind::listing_link_dangling:
      return "a dangling link to missing.txt stands under the listing's name " + hostile.file + "\n";
    case HostileKind::listing_link_to_bait:
      return "a link to bait.txt stands under the listing's name " + hostile.file + "\n";
    case HostileKind::none: break;
  }
  return "";
}

// One input in four of torqad's and torqae's targets without a hostile result file runs under
// a file-size limit (see the README), drawn apart from the mutations: half of the limits fall
// within the listings of the small examples (torqad's and torqae's take 1 to 7 KB), half beyond
// them, where a listing fits and torqae's phase files (about 120 KB) may not. 0: no limit.
constexpr std::uint64_t kSmallestFileSizeLimit = 512;  // room for a sanitizer's report
constexpr std::uint64_t kListingSizes = 8192;
constexpr std::uint64_t kLargestFileSizeLimit = 262144;

std::uint64_t file_size_limit(const Target& target, long long seed) {
  if (!target.spec.limit_file_size) return 0;
  Rng rng(static_cast<std::uint64_t>(seed) * 1000003ULL + name_hash("file-size limit " + target.name));
  if (rng.below(4) != 0) return 0;
  return rng.below(2) == 0 ? kSmallestFileSizeLimit + rng.below(kListingSizes - kSmallestFileSizeLimit)
                           : kListingSizes + rng.below(kLargestFileSizeLimit - kListingSizes);
}

RunInput mutated_files(const Target& target, long long seed);

// The mutated input of a target for one seed, with a hostile result file or a file-size limit
// now and then.
RunInput mutated_input(const Target& target, long long seed) {
  RunInput input = mutated_files(target, seed);
  // The targets of forms alone are judged against their twins and refusals, which a hostile
  // result file or a file-size limit would leave unjudged; the other targets meet those.
  if (target.forms_alone) return input;
  input.hostile = hostile_result(target, seed);
  if (input.hostile.kind != HostileKind::none) input.files["hostile.txt"] = hostile_description(input.hostile);
  if (input.hostile.kind == HostileKind::none) input.file_size_limit = file_size_limit(target, seed);
  if (input.file_size_limit > 0) input.files["file-size-limit.txt"] = std::to_string(input.file_size_limit) + " bytes\n";
  return input;
}

// The mutated files (or command line) of a target for one seed.
RunInput mutated_files(const Target& target, long long seed) {
  RunInput input = target.base;
  Rng rng(static_cast<std::uint64_t>(seed) * 1000003ULL + name_hash(target.name));
  if (target.vary_switches) {
    input.arguments = target.spec.arguments;
    for (const std::string& s : torqae_switches(rng, kMaxCycles)) input.arguments.push_back(s);
    std::string line;
    for (const std::string& a : input.arguments) line += a + " ";
    input.files["command-line.txt"] = line + "\n";
    return input;
  }
  std::string& text = target.mutated.empty() ? input.standard_input : input.files[target.mutated];
  if (target.forms_alone) {
    target.forms_alone(text, rng);
    return input;
  }
  if (target.same_reading || target.twin_reading) {
    Rng same(static_cast<std::uint64_t>(seed) * 1000003ULL + name_hash("same reading " + target.name));
    if (target.same_reading && same.below(kSameReadingOneIn) == 0) {
      target.same_reading(text, same);
      return input;
    }
    if (target.twin_reading && same.below(kTwinReadingOneIn) == 0) {
      // Now and then after the forms other programs write, which read as before too.
      if (same.below(4) == 0 && target.same_reading) target.same_reading(text, same);
      target.twin_reading(text, same);
      return input;
    }
    if (target.refused_change && same.below(kRefusedChangeOneIn) == 0) {
      target.refused_change(text, same);
      return input;
    }
  }
  text = mutate(text, rng, target.shape);
  if (target.cap) cap_first_number(text, target.cap->keyword, target.cap->cap, target.cap->largest_accepted);
  if (target.wavelength_from && rng.below(kHalfWavelengthOneIn) == 0) {
    const bool from_standard_input = target.wavelength_from->empty();
    std::string& cell_text = from_standard_input ? input.standard_input : input.files[*target.wavelength_from];
    record_at_half_wavelength(text, cell_text, rng, target.shape.layout, hexagonal_spacing);
    if (from_standard_input) input.files["stdin.txt"] = cell_text;
  }
  if (target.mutated.empty()) input.files["stdin.txt"] = text;
  return input;
}

// A stand-in that copies its instruction file (in.ins) into its result file as written, with
// more lines after it, and writes the other result files.
int instructions_copied(std::ostream& console, const std::string& more) {
  std::ifstream in("in.ins");
  std::ostringstream copy;
  copy << in.rdbuf();
  std::ofstream("out.res") << copy.str() << more;
  std::ofstream("out.phs") << "";
  std::ofstream("out.hkl") << "   1   2   3  100.00    4.00\n";
  std::ofstream("out_fa.hkl") << "   1   2   3  100.00    4.00\n";
  console << "P31\n";
  return 0;
}

// Stand-in programs, one per kind of fault the check must report, and one that is sound.
struct SelfCheckCase {
  std::string name;
  ProgramMain program;
  bool fault;
  // A result file in a hostile state, and whether the result files are judged as one set.
  HostileResult hostile{};
  bool one_set = false;
  std::uint64_t file_size_limit = 0;  // the run's, 0 for none
  // The CIF file given to the run as in.fcf, or "" where the stand-in writes its own.
  std::string cif{};
  // The instruction file given to the run as in.ins (its SYMM lines judged by their twin), or "".
  std::string ins{};
  SymmReader symm_reader = SymmReader::phasing;
};

void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

// A listing longer than the self-check's file-size limit, a try line of torqad's and the
// result file saved for it.
const std::string kLongListing = std::string(999, 'x') + "\n";
const std::string kTryLine = " Try     1, CC All/Weak 50.00 / 20.00, best 50.00 / 20.00, best PATFOM  0.00\n";
const std::string kSavedTry = "REM TRY      1   CC 50.00   CC(weak) 20.00   TIME       0 SECS\nEND \n";

// A CIF symmetry loop of two operators, the same loop with a quoted operator that names no y
// axis or an unquoted line with a y that names no z axis between them; the file the CIF
// stand-ins are judged against (cif_before), and changes to it that read as before or not. The
// reflection loop holds every column torqae reads.
const std::string kReflectionLoop =
    "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
    "_refln_F_calc\n_refln_phase_calc\n   1   2   3     400.00      8.00     18.00   45.0\n";
const std::string kCifOperators = "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z'\n";
const std::string kCifWithoutY =
    "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'x,x,z'\n'-x,y,-z'\n" + kReflectionLoop;
const std::string kCifUnquotedWithoutZ =
    "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n x,x,y\n'-x,y,-z'\n" + kReflectionLoop;
const std::string kCifBefore = kCifOperators + kReflectionLoop;
const std::string kCifUnquoted = "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_as_xyz\n x,y,z\n-x,y,-z\n" + kReflectionLoop;
const std::string kCifItemAfterLoop = kCifOperators + "_symmetry_space_group_name_H-M 'P 1 2 1'\n" + kReflectionLoop;
const std::string kCifItemInsideLoop =
    "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n_symmetry_Int_Tables_number 3\n'-x,y,-z'\n" +
    kReflectionLoop;
const std::string kCifCellKeyAfterLoop = kCifOperators + "_cell_length_b 40\n" + kReflectionLoop;
// The loop of kCifBefore as other programs write it: an id column, double quotes, a comment
// line holding a y, the current key.
const std::string kCifLoopForms =
    "_cell_length_a 40\nloop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 x,y,z\n"
    "# the two-fold axis along y\n2 \"-x,y,-z\"\n" + kReflectionLoop;
// An operator after its id that names no y axis: an operator line, and a singular one.
const std::string kCifIdBeforeOperatorWithoutY =
    "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x,y,z'\n2 'x,x,z'\n"
    "3 '-x,y,-z'\n" + kReflectionLoop;
// A comment line that holds no y ends no loop: the singular operator after it is judged.
const std::string kCifCommentBeforeOperatorWithoutY =
    "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n# no operator\n\"z,x,x\"\n'-x,y,-z'\n" +
    kReflectionLoop;
// kCifBefore as other writers give it: dotted names in capitals, the cell edge with its
// uncertainty, blanks in the operators, ids in other forms after them under a trailing id
// column, the reflection columns in another order with a column no program reads.
const std::string kCifOtherWriters =
    "_CELL.LENGTH_A 40.00(3)\nloop_\n_Space_Group_Symop.Operation_XYZ\n_space_group_symop.id\n'x, y, z' '1'\n"
    "'- x , y , - z'  1a\nloop_\n_refln.phase_calc\n_refln_index_l\n_REFLN_INDEX_H\n_refln_index_k\n"
    "_refln_observed_status\n_refln_F_calc\n_refln_F_squared_sigma\n_refln_F_squared_meas\n"
    " 45.0 3 1 2 o 18.00 8.00 400.00\n";
// Ids of other forms before the operators: quoted, double-quoted, signed before an operator
// without quotes, a fraction.
const std::string kCifIdsBefore =
    "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n\"1\" 'x,y,z'\n"
    "-2 -x,y,-z\n" + kReflectionLoop;
// Changes that read otherwise: a cell edge that is another number, reflection names moved
// without their values.
const std::string kCifOtherCell = "_cell_length_a 41(2)\n" + kCifBefore.substr(kCifBefore.find("loop_"));
const std::string kCifNamesMovedAlone = kCifOperators +
    "loop_\n_refln_index_k\n_refln_index_h\n_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
    "_refln_F_calc\n_refln_phase_calc\n   1   2   3     400.00      8.00     18.00   45.0\n";
// A singular operator after the trailing id column, with a quoted id before it.
const std::string kCifTrailingIdWithoutY =
    "_cell_length_a 40\nloop_\n_space_group_symop.operation_xyz\n_space_group_symop_id\n'x,y,z' 1\n'2' 'x,x,z'\n"
    "'-x,y,-z' 3\n" + kReflectionLoop;
// Ids alone on the lines before their operators, one quoted: ids, not operators without y.
const std::string kCifQuotedIdsAlone =
    "_cell_length_a 40\nloop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n'1'\n'x,y,z'\n2\n'-x,y,-z'\n" +
    kReflectionLoop;
// The reflection loop without the phase column.
const std::string kCifWithoutPhase = kCifOperators +
    "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
    "_refln_F_calc\n   1   2   3     400.00      8.00     18.00\n";

// torqaa's layout: a list code, operators with blanks, the columns of list code 4.
const std::string kAbsorbLayout =
    "data_synthetic\n_torqa_refln_list_code 4\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z'\nloop_\n"
    "_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_calc\n_refln_F_squared_meas\n"
    "_refln_F_squared_sigma\n   2   2  15     4166.9     4166.9     84.3\n   7   6   8      475.5      475.5     10.5\n";

// kCifBefore with a cell of six edges and angles and a few more records, as the forms of CIF
// syntax take it apart.
const std::string kCifSyntaxBefore =
    "data_xx\n_cell_length_a 40\n_cell_length_b 41\n_cell_length_c 42\n_cell_angle_alpha 90\n_cell_angle_beta 95\n"
    "_cell_angle_gamma 90\n" + kCifOperators.substr(kCifOperators.find("loop_")) + kReflectionLoop +
    "   1   2   4     300.00      6.00     16.00   40.0\n   0   0   2     900.00     18.00     30.00  180.0\n";

// kCifSyntaxBefore as CIF syntax allows it: a text field carrying a cell and a symmetry loop, a
// save frame, comments after a cell value, the loop's key, an operator written without quotes
// and the reflection names, a quoted unread value with a blank, the last name and the first row
// on one line, a row over two lines with a comment line between, a commented-out row, a padded
// row and a second data block. Its twin, written by hand in today's layout.
const std::string kCifSyntaxForms =
    "data_xx\n_cell_length_a 40   # from the refinement\n_cell_length_b 41\n_iucr_refine_fcf_details\n;\n"
    "_cell_length_c 20.000\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, z'\n;\n_cell_length_c 42\n"
    "save_copy\n_cell_angle_beta 90\nsave_\n_cell_angle_alpha 90\n_cell_angle_beta 95\n_cell_angle_gamma 90\nloop_\n"
    "_symmetry_equiv_pos_as_xyz # as x,y,z\n'x,y,z'\n-x,y,-z # the two-fold axis along y\nloop_\n_refln_index_h # h\n"
    "_refln_index_k\n_refln_index_l\n_refln_observed_status\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
    "_refln_F_calc\n_refln_phase_calc   1   2   3  'a b'   400.00      8.00     18.00   45.0\n"
    "   1   2   4  o     300.00\n# the weak_reflections follow\n\n 6.00     16.00   40.0\n"
    "#  1   1   1  o  900.00  30.00  30.00  90.0\n"
    "   0   0   2 'it's'                                                                900.00  18.00  30.00  180.0\n"
    "data_second\n   5   5   5  o  100.0  1.0  10.0  0.0\n";
const std::string kCifSyntaxTwin =
    "data_xx\n_cell_length_a 40\n_cell_length_b 41\n_cell_length_c 42\n_cell_angle_alpha 90\n_cell_angle_beta 95\n"
    "_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z'\nloop_\n_refln_index_h\n_refln_index_k\n"
    "_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_F_calc\n_refln_phase_calc\n"
    "1 2 3 400.00 8.00 18.00 45.0\n1 2 4 300.00 6.00 16.00 40.0\n0 0 2 900.00 18.00 30.00 180.0\n";
// kCifSyntaxBefore with its symmetry loop only inside a text field, only inside a save frame, or
// in a second data block.
const std::string kCifSymmetryInTextField =
    "data_xx\n_cell_length_a 40\n_iucr_refine_instructions_details\n;\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z'\n;\n" +
    kReflectionLoop;
const std::string kCifSymmetryInSaveFrame =
    "data_xx\n_cell_length_a 40\nsave_symmetry\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z'\nsave_\n" +
    kReflectionLoop;
const std::string kCifSymmetryInSecondBlock =
    "data_xx\n_cell_length_a 40\n" + kReflectionLoop + "data_yy\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n";

// The edges of CIF in kCifSyntaxBefore, with CR LF line ends: items with empty values, the cell
// as a loop of one row over two lines, an id column whose rows run over lines (the id as a text
// field, the id alone on the line before its operator), a reflection column of empty values, a
// phase below 0 of each turn, and a row with a word in a column read. Its twin is
// kCifSyntaxTwin, without the row with the word.
std::string with_line_ends(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}
const std::string kCifEdges = with_line_ends(
    "data_xx\n_iucr_refine_fcf_details ''\nloop_\n_cell_length_a\n_cell_length_b\n_cell_length_c\n_cell_angle_alpha\n"
    "_cell_angle_beta\n_cell_angle_gamma\n  40  41  42\n  90  95  90\n_publ_section_comment\n\"\"\nloop_\n"
    "_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n;\n1\n;\n'x, y, z'\n2\n'-x, y, -z'\nloop_\n_refln_index_h\n"
    "_refln_index_k\n_refln_index_l\n_refln_include_status\n_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_F_calc\n"
    "_refln_phase_calc\n   1   2   3 ''   400.00      8.00     18.00  -315.0\n   1   2   4 \"\"   300.00      6.00     16.00   40.0\n"
    "   1   1   1 ''   n/a      1.00      1.00   10.0\n   0   0   2 ''   900.00     18.00     30.00 -180.0\n",
    "\r\n");
// kCifSyntaxBefore with an operator that makes no group of it (its translation mistyped, which
// torqaa, keeping rotations alone, does not see), one listed twice, the cell as a loop of two
// rows, without the phase column, with its reflection loop in a second data block, and with ids
// that never reach an operator.
const std::string kCifMistypedTranslation = with(kCifSyntaxBefore, "'-x,y,-z'", "'-x,y+1/3,-z'");
const std::string kCifOperatorAdded = with(kCifSyntaxBefore, "'-x,y,-z'\n", "'-x,y,-z'\n'y,x,-z'\n");
const std::string kCifOperatorTwice = with(kCifSyntaxBefore, "'-x,y,-z'\n", "'-x,y,-z'\n'-x, y, -z'\n");
const std::string kCifCellLoopOfTwoRows = with(
    kCifSyntaxBefore, "_cell_length_a 40\n_cell_length_b 41\n_cell_length_c 42\n_cell_angle_alpha 90\n_cell_angle_beta 95\n_cell_angle_gamma 90\n",
    "loop_\n_cell_length_a\n_cell_length_b\n_cell_length_c\n_cell_angle_alpha\n_cell_angle_beta\n_cell_angle_gamma\n"
    "40 41 42 90 95 90\n40 41 42\n90 95 90\n");
const std::string kCifSyntaxWithoutPhase =
    with(with(with(with(kCifSyntaxBefore, "_refln_phase_calc\n", ""), "   45.0\n", "\n"), "   40.0\n", "\n"), "  180.0\n", "\n");
const std::string kCifReflectionsInSecondBlock = with(kCifSyntaxBefore, "loop_\n_refln_index_h", "data_second\nloop_\n_refln_index_h");
const std::string kCifIdsWithoutOperator =
    with(kCifSyntaxBefore, "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n",
         "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x,y,z'\n2\n3\n");
// Operator lists that read as the group they list, each the twin of kCifSyntaxBefore's (or of
// its operators in fractions): the identity moved, whole cells added, the identity twice and an
// operator again with whole cells, thirds written as decimals (P31), a global_ block before the
// data block holding items, a symmetry loop with a wrong operator and a loop of h, k, l.
const std::string kCifIdentityMoved = with(kCifSyntaxBefore, "'x,y,z'\n'-x,y,-z'\n", "'-x,y,-z'\n'x,y,z'\n");
const std::string kCifWholeCells = with(kCifSyntaxBefore, "'x,y,z'\n'-x,y,-z'\n", "'x+1,y,z-1'\n'-x+1,y,-z-1'\n");
const std::string kCifOperatorsAgain =
    with(kCifSyntaxBefore, "'x,y,z'\n'-x,y,-z'\n", "'x,y,z'\n'x, y, z'\n'-x,y,-z'\n'-x,y+2,-z+1'\n");
const std::string kCifThirdsAsDecimals =
    with(kCifSyntaxBefore, "'-x,y,-z'\n", "'-y,x-y,z+0.33'\n'-x+y,-x,z+0.6667'\n");
const std::string kCifThirdsTwin = with(kCifSyntaxTwin, "'-x,y,-z'\n", "'-y,x-y,z+1/3'\n'-x+y,-x,z+2/3'\n");
const std::string kCifGlobalBlock =
    "global_\n_cell_length_a 20\nloop_\n_symmetry_equiv_pos_as_xyz\n'x+1/2,y,z'\nloop_\n_refln_index_h\n_refln_index_k\n"
    "_refln_index_l\n1 2 3\n" + kCifSyntaxBefore;
// Lines of the symmetry loop refused at their own line (11, 12 or 12-13): a value without an
// operator in the loop of one column, an id that names an axis alone, a text field holding one,
// a singular operator, an operator of two rows.
const std::string kCifLineWithoutOperator = with(kCifSyntaxBefore, "'-x,y,-z'\n", "7\n'-x,y,-z'\n");
const std::string kCifAxisId = with(kCifSyntaxBefore, "_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z'\n",
                                    "_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x,y,z'\nx3\n'-x,y,-z'\n");
const std::string kCifAxisTextField =
    with(kCifSyntaxBefore, "_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z'\n",
         "_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x,y,z'\n;mirror y\n;\n'-x,y,-z'\n");
const std::string kCifSingularOperator = with(kCifSyntaxBefore, "'-x,y,-z'\n", "'x, x, z'\n'-x,y,-z'\n");
const std::string kCifTwoRowOperator = with(kCifSyntaxBefore, "'-x,y,-z'\n", "'x, y'\n'-x,y,-z'\n");
// An instruction file whose SYMM lines give thirds as decimals, and the same with the fractions.
const std::string kInsThirdsAsDecimals = "TITL P31\nCELL 0.98 40 40 42 90 90 120\nLATT -1\nSYMM -Y, X-Y, 0.333+Z\n"
                                         "SYMM -X+Y, -X, 0.67+Z\nSFAC SE\nHKLF 3\n";
const std::string kInsThirds = "TITL P31\nCELL 0.98 40 40 42 90 90 120\nLATT -1\nSYMM -Y, X-Y, 1/3+Z\n"
                               "SYMM -X+Y, -X, 2/3+Z\nSFAC SE\nHKLF 3\n";
// P31's SYMM lines as torqad may write them, a translation summed over many whole cells, and
// P21's with its screw off its half.
const std::string kInsThirdsAsSums = "TITL P31\nCELL 0.98 40 40 42 90 90 120\nLATT -1\nSYMM -Y, X-Y, 524288+1/3+Z\n"
                                     "SYMM -X+Y, -X, Z-3+1/2+1/6\nSFAC SE\nHKLF 3\n";
const std::string kInsScrewOffItsHalf = "TITL P21\nCELL 0.98 40 50 60 90 100 90\nLATT -1\nSYMM -X, 0.506+Y, -Z\n"
                                        "SFAC SE\nHKLF 3\n";
// P31's SYMM lines with the identity written out among them, the second operator given again
// a cell down, and a decimal below 0: the twin is kInsThirds.
const std::string kInsLinesAgain = "TITL P31\nCELL 0.98 40 40 42 90 90 120\nLATT -1\nSYMM -Y, X-Y, 1/3+Z\n"
                                   "SYMM 1+X, Y, Z-1\nSYMM -X+Y, -X, -0.3333+Z\nSYMM -X+Y, -X, Z-1/3\nSFAC SE\nHKLF 3\n";
// The CIF operators with translations as sums of terms, and its twin; P 1 21 1 with the screw's
// translation written off its half (no group); P 21 21 21 with its origin moved by (0.1, 0.2,
// 0.3), which no 24th is, written to two places (a group, no twin); a global_ line before the
// reflection loop, which ends the first data block there.
const std::string kCifTranslationSums =
    with(kCifSyntaxBefore, "'-x,y,-z'\n", "'-y,x-y,z+1/6+1/6'\n'-x+y,-x,1/3+z+256+1/3'\n");
const std::string kCifTranslationSumsTwin = kCifThirdsTwin;
const std::string kCifScrewOffItsHalf = with(kCifSyntaxBefore, "'-x,y,-z'\n", "'-x,y+0.506,-z'\n");
const std::string kCifOriginShiftNo24th =
    with(kCifSyntaxBefore, "'-x,y,-z'\n", "'-x+0.70,-y+0.40,z+1/2'\n'-x+0.20,y+1/2,-z+0.10'\n'x+1/2,-y+0.90,-z+0.60'\n");
const std::string kCifGlobalBeforeReflections = with(kCifSyntaxBefore, "'-x,y,-z'\nloop_\n", "'-x,y,-z'\nglobal_\nloop_\n");

// The first line after the symmetry loop's key in in.fcf, and whether a file holds a text.
std::string first_operator_of_in_fcf() {
  std::ifstream in("in.fcf");
  for (std::string line; std::getline(in, line);) {
    if (line == "_symmetry_equiv_pos_as_xyz" && std::getline(in, line)) return line;
  }
  return "";
}
bool file_holds(const char* name, const std::string& text) {
  std::ifstream in(name);
  return std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos;
}
// A row with words in columns read, for the stand-ins that warn them; twelve such rows.
const std::string kCifWordRows = kCifSyntaxBefore + "   2   2   2   abc   1.00   1.00   10.0\n   3   3   3   4.0   ?   1.00   10.0\n";
std::string twelve_word_rows() {
  std::string text = kCifSyntaxBefore;
  for (int i = 0; i < 12; ++i) text += "   2   2   " + std::to_string(i + 3) + "   n/a   1.00   1.00   10.0\n";
  return text;
}

// Stand-ins that read in.fcf: one reads it as CIF syntax has it (its output the same for a file
// and its twin), the others by its lines, refusing comments, or by its layout.
int lines_of_in_fcf() {
  std::ifstream in("in.fcf");
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}
bool in_fcf_holds(char c) {
  std::ifstream in("in.fcf");
  return std::string(std::istreambuf_iterator<char>(in), {}).find(c) != std::string::npos;
}
// The lines of in.fcf that hold a word where a number goes ("abc", " ? "): each warned as the
// programs warn an unreadable record.
// The first ten are warned one by one, and more than ten counted on a line after the file's,
// unless `counted` is false (a stand-in that loses the count).
int word_rows_of_in_fcf(std::ostream& console, bool counted = true) {
  std::ifstream in("in.fcf");
  int rows = 0, number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find("abc") == std::string::npos && line.find(" ? ") == std::string::npos && line.find("n/a") == std::string::npos) {
      continue;
    }
    if (++rows <= 10) console << " ** Warning: unreadable record at line " << number << " of in.fcf skipped **\n";
  }
  if (rows > 10 && counted) console << " ** " << rows << " unreadable records of in.fcf were skipped **\n";
  return rows;
}

// A result file saved as the programs save theirs: exit 1 when it could not be saved, or, a
// faulty stand-in, exit 0 whatever happened.
int saved_result(const std::vector<std::string>&, const std::string&, std::ostream&) {
  return torqa::write_file_atomically("out.res", "CC  41.20\n") ? 0 : 1;
}
int saved_result_failure_ignored(const std::vector<std::string>&, const std::string&, std::ostream&) {
  torqa::write_file_atomically("out.res", "CC  41.20\n");
  return 0;
}

// A listing created as the programs create theirs, a line written to it; exit 1 when it could
// not be written whole.
int new_listing() {
  torqa::ListingFile listing;
  listing.open("out.lst");
  listing << " a line of the listing\n";
  return listing.close() ? 0 : 1;
}

// Takes and touches this many megabytes, then gives them back.
int touched_megabytes(std::size_t megabytes) {
  std::vector<char> block(megabytes << 20, 1);
  volatile char* touched = block.data();
  return touched[block.size() / 2] == 1 ? 0 : 1;
}

std::vector<SelfCheckCase> self_check_cases() {
  return {
      {"sound-run", [](const auto&, const auto&, auto&) { write("out.res", "CC  41.20\n"); return 0; }, false},
      {"sound-failure", [](const auto&, const auto&, auto&) { return 1; }, false},
      {"copied-asterisks", [](const auto&, const auto&, auto&) { write("out.res", "TITL **\nCC  41.20\n"); return 0; },
       false},
      {"exit-status-2", [](const auto&, const auto&, auto&) { return 2; }, true},
      {"asterisks", [](const auto&, const auto&, auto&) { write("out.res", "CC ******\n"); return 0; }, true},
      {"not-a-number", [](const auto&, const auto&, auto&) { write("out.res", "CC   -nan\n"); return 0; }, true},
      {"damaged-old-file", [](const auto&, const auto&, auto&) { write("out.res", ""); return 1; }, true},
      {"removed-old-file", [](const auto&, const auto&, auto&) { std::filesystem::remove("out.res"); return 1; }, true},
      {"endless-loop",
       [](const auto&, const auto&, auto&) {
         for (volatile bool forever = true; forever;) {
         }
         return 0;
       },
       true},
      {"crash", [](const auto&, const auto&, auto&) { std::abort(); return 0; }, true},
      // A run that takes 700 MB for a small input, and one that stays well below the bound.
      {"memory-hog", [](const auto&, const auto&, auto&) { return touched_megabytes(700); }, true},
      {"modest-memory", [](const auto&, const auto&, auto&) { return touched_megabytes(40); }, false},
      {"negative-phase",
       [](const auto&, const auto&, auto&) { write("out.phs", "   1   1   0  1040.30  0.0000    -9.0   60.72\n"); return 0; },
       true},
      {"phase-over-360",
       [](const auto&, const auto&, auto&) { write("out.phs", "   1   1   0  1040.30  0.0000   360.1   60.72\n"); return 0; },
       true},
      // A phase just below 360 is written 0.0, never 360.0.
      {"phase-printed-360",
       [](const auto&, const auto&, auto&) {
         write("out.phs", "   1   1   0  1040.30  0.0000   360.0   60.72\n   2   1   0    10.30  0.5000     0.0    6.72\n");
         return 0;
       },
       true},
      {"phases-0-to-359.9",
       [](const auto&, const auto&, auto&) {
         write("out.phs", "   1   1   0  1040.30  0.0000   359.9   60.72\n   2   1   0    10.30  0.5000     0.0    6.72\n");
         return 0;
       },
       false},
      {"listing-asterisks",
       [](const auto&, const auto&, auto& console) { console << " <wt> =****** for dens.mod. cycle 1\n"; return 0; }, true},
      {"listing-not-a-number",
       [](const auto&, const auto&, auto& console) { console << " Pseudo-free CC =   nan %\n"; return 1; }, true},
      // A message and the input line it shows are text, and the resolution table starts at inf.
      {"listing-message",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line 3 **\n CELL 1 ** nan\n d    inf - 4.35\n";
         return 1;
       },
       false},
      {"empty-fa-file", [](const auto&, const auto&, auto&) { write("out_fa.hkl", ""); return 0; }, true},
      {"empty-native-file", [](const auto&, const auto&, auto&) { write("out.hkl", ""); return 0; }, true},
      {"terminator-only-fa-file", [](const auto&, const auto&, auto&) { write("out_fa.hkl", "   0   0   0\n"); return 0; },
       true},
      {"phase-set-half-replaced", [](const auto&, const auto&, auto&) { write("out.phs", "   1   1   0  1040.30  0.0000    10.0   60.72\n"); return 1; },
       true},
      {"uncaught-exception", [](const auto&, const auto&, auto&) -> int { throw std::runtime_error("stand-in"); },
       true},
      // A folder where a result file goes: a run of one set that ends normally with another
      // file of the set new has replaced part of it.
      {"set-replaced-beside-a-folder", [](const auto&, const auto&, auto&) { write("out.res", "CC  41.20\n"); return 0; },
       true, {"out.phs", HostileKind::folder}, true},
      {"set-kept-beside-a-folder", [](const auto&, const auto&, auto&) { return 1; }, false,
       {"out.phs", HostileKind::folder}, true},
      {"folder-emptied",
       [](const auto&, const auto&, auto&) { std::filesystem::remove("out.phs/kept"); return 1; }, true,
       {"out.phs", HostileKind::folder_with_a_file}, true},
      {"read-only-file-replaced", saved_result, false, {"out.res", HostileKind::read_only}},
      // A replacement that fails as on a full disk must end the run with its error.
      {"refused-replacement-ignored", saved_result_failure_ignored, true, {"out.res", HostileKind::refused_rename}},
      {"refused-replacement-reported", saved_result, false, {"out.res", HostileKind::refused_rename}},
      // Links and stale files under the names of a result file's temporary and kept old file:
      // a run writes its own files beside them.
      {"planted-link-followed",
       [](const auto&, const auto&, auto&) {
         const std::string temporary = "out.res.tmp" + std::to_string(::getpid());
         write(temporary, "CC  41.20\n");
         std::filesystem::rename(temporary, "out.res");
         return 0;
       },
       true, {"out.res", HostileKind::planted_links}},
      {"planted-link-left-alone", saved_result, false, {"out.res", HostileKind::planted_links}},
      {"stale-file-reused",
       [](const auto&, const auto&, auto&) {
         write("out.res.old" + std::to_string(::getpid()), "old CC\n");
         return torqa::write_file_atomically("out.res", "CC  41.20\n") ? 0 : 1;
       },
       true, {"out.res", HostileKind::stale_files}},
      {"stale-file-left-alone", saved_result, false, {"out.res", HostileKind::stale_files}},
      // Writes to a result file's temporary or to the listing that take nothing: a run that
      // tries to write the file must end with its error, and leave no temporary.
      {"writes-taking-nothing-ignored", saved_result_failure_ignored, true, {"out.res", HostileKind::writes_nothing}},
      {"writes-taking-nothing-reported", saved_result, false, {"out.res", HostileKind::writes_nothing}},
      {"temporary-left",
       [](const auto&, const auto&, auto&) { write(torqa_test::temporary_name("out.res"), "CC  41.20\n"); return 1; },
       true},
      {"listing-taking-nothing-ignored", [](const auto&, const auto&, auto&) { new_listing(); return 0; }, true,
       {"out.lst", HostileKind::writes_nothing}},
      {"listing-taking-nothing-reported", [](const auto&, const auto&, auto&) { return new_listing(); }, false,
       {"out.lst", HostileKind::writes_nothing}},
      // A symbolic link under the listing's name: a listing written through it changes the file
      // it points at or creates it; a listing created new leaves both alone.
      {"listing-link-followed", [](const auto&, const auto&, auto&) { write("out.lst", " a line\n"); return 0; }, true,
       {"out.lst", HostileKind::listing_link_to_bait}},
      {"dangling-listing-link-followed", [](const auto&, const auto&, auto&) { write("out.lst", " a line\n"); return 0; },
       true, {"out.lst", HostileKind::listing_link_dangling}},
      {"listing-link-removed", [](const auto&, const auto&, auto&) { return new_listing(); }, false,
       {"out.lst", HostileKind::listing_link_to_bait}},
      {"dangling-listing-link-removed", [](const auto&, const auto&, auto&) { return new_listing(); }, false,
       {"out.lst", HostileKind::listing_link_dangling}},
      // Under a file-size limit of 512 bytes: a listing of 1,000 bytes is cut; one of exactly
      // 512 bytes that ends with its closing box fits.
      {"listing-cut-normal-end", [](const auto&, const auto&, auto&) { write("out.lst", kLongListing); return 0; }, true,
       {}, false, 512},
      {"listing-just-fits",
       [](const auto&, const auto&, auto&) { write("out.lst", std::string(440, 'x') + "\n  " + std::string(68, '+') + "\n"); return 0; },
       false, {}, false, 512},
      {"listing-cut-failed-run", [](const auto&, const auto&, auto&) { write("out.lst", kLongListing); return 1; }, false,
       {}, false, 512},
      // A failed run whose listing was cut must name the listing, not a result file, as the reason.
      {"listing-cut-result-blamed",
       [](const auto&, const auto&, auto& console) {
         write("out.lst", kLongListing);
         console << "\n ** Unable to open file out.phs **\n\n";
         return 1;
       },
       true, {}, false, 512},
      // A result saved during the run: before the listing was cut (its try or cycle line is in
      // what the listing kept), or after.
      {"saved-after-listing-cut",
       [](const auto&, const auto&, auto&) {
         write("out.lst", kLongListing + kTryLine);
         write("out.res", kSavedTry);
         return 1;
       },
       true, {}, false, 512},
      {"saved-before-listing-cut",
       [](const auto&, const auto&, auto&) {
         write("out.lst", kTryLine + kLongListing);
         write("out.res", kSavedTry);
         return 1;
       },
       false, {}, false, 512},
      {"optimised-before-listing-cut",
       [](const auto&, const auto&, auto&) {
         write("out.lst", " Peaklist optimization cycle  2    CC = -7.81 %    BG = 1.318   for    4 atoms\n" + kLongListing);
         write("out.res", "REM TRY      1   FINAL CC -7.81   TIME       0 SECS\nREM Fragments: 1 1 1 1\nEND \n");
         return 1;
       },
       false, {}, false, 512},
      // A quoted operator without a y axis is singular: only a run that refuses it is sound.
      {"operator-without-y-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifWithoutY); return 0; }, true},
      {"operator-without-y-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifWithoutY); return 1; }, false},
      {"unquoted-operator-without-z-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifUnquotedWithoutZ); return 0; }, true},
      {"operators-with-y",
       [](const auto&, const auto&, auto&) {
         write("in.fcf", kCifOperators + kReflectionLoop + "'x,x,z'\n");  // after the loop's end
         return 0;
       },
       false},
      // Operators without their quotes and a new item after the loop read as before: a run
      // that fails on them is wrong; a run that fails on other changes may be right.
      {"unquoted-operators-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifUnquoted); return 1; }, true},
      {"item-after-loop-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifItemAfterLoop); return 1; }, true},
      {"unquoted-operators-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifUnquoted); return 0; }, false},
      {"item-inside-loop-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifItemInsideLoop); return 1; }, false},
      {"cell-key-after-loop-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifCellKeyAfterLoop); return 1; }, false},
      {"singular-operator-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifUnquotedWithoutZ); return 1; }, false},
      // An id column, double quotes, comment lines and the current key read as before too, and a
      // singular operator after an id or a comment line is judged as any other.
      {"loop-forms-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifLoopForms); return 1; }, true},
      {"loop-forms-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifLoopForms); return 0; }, false},
      {"operator-after-id-without-y-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifIdBeforeOperatorWithoutY); return 0; }, true},
      {"operator-after-comment-without-y-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifCommentBeforeOperatorWithoutY); return 0; }, true},
      {"operator-after-id-without-y-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifIdBeforeOperatorWithoutY); return 1; }, false},
      // Blanks, ids in any form before or after the operators, the trailing id column, names in
      // any case or dotted, a cell value with its uncertainty and reflection columns in another
      // order read as before; another cell edge, or names moved without their values, may not.
      {"other-writers-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifOtherWriters); return 1; }, true},
      {"other-writers-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifOtherWriters); return 0; }, false},
      {"ids-before-refused", [](const auto&, const auto&, auto&) { write("in.fcf", kCifIdsBefore); return 1; }, true},
      {"other-cell-refused", [](const auto&, const auto&, auto&) { write("in.fcf", kCifOtherCell); return 1; }, false},
      {"names-moved-alone-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifNamesMovedAlone); return 1; }, false},
      {"quoted-ids-alone-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifQuotedIdsAlone); return 0; }, false},
      {"trailing-id-operator-without-y-read",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifTrailingIdWithoutY); return 0; }, true},
      // A reflection loop without a column the program reads must be refused.
      {"column-missing-read", [](const auto&, const auto&, auto&) { write("in.fcf", kCifWithoutPhase); return 0; }, true},
      {"column-missing-refused",
       [](const auto&, const auto&, auto&) { write("in.fcf", kCifWithoutPhase); return 1; }, false},
      // A CIF file in the forms of CIF syntax must give its twin's output: the same console and
      // result files after a normal end, a failure with the same message (its line aside) where
      // the twin fails.
      {"cif-syntax-read-as-twin",
       [](const auto&, const auto&, auto& console) { console << " 3 reflections read\n"; write("out.res", "CC  41.20\n"); return 0; },
       false, {}, false, 0, kCifSyntaxForms},
      // Clock and CPU times, and the lines of the file that warnings name, may differ from the
      // twin's.
      {"cif-read-as-twin-at-other-times-and-lines",
       [](const auto&, const auto&, auto& console) {
         const int n = lines_of_in_fcf() % 10;
         console << " ** Warning: unreadable record at line " << lines_of_in_fcf() << " of in.fcf skipped **\n";
         console << "  +  Started at 12:0" << n << ":00 on 14 Dec 2026  +\n  " << n << ".5 - 4.0 A\n"
                 << "  +  TORQAE finished at 12:0" << n << ":01      Total time:         " << n << ".00 secs  +\n";
         write("out.res", "REM TRY      1   CC 50.00   TIME       " + std::to_string(n) + " SECS\n");
         return 0;
       },
       false, {}, false, 0, kCifSyntaxForms},
      {"cif-lines-counted",
       [](const auto&, const auto&, auto& console) { console << " " << lines_of_in_fcf() << " reflections read\n"; return 0; },
       true, {}, false, 0, kCifSyntaxForms},
      {"cif-result-by-layout",
       [](const auto&, const auto&, auto&) { write("out.res", "CC  " + std::to_string(lines_of_in_fcf()) + "\n"); return 0; },
       true, {}, false, 0, kCifSyntaxForms},
      {"cif-comments-refused",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line 2 **\n";
         return in_fcf_holds('#') ? 1 : 0;
       },
       true, {}, false, 0, kCifSyntaxForms},
      {"cif-refused-as-twin",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line " << std::setw(7) << lines_of_in_fcf() << " **\n";
         return 1;
       },
       false, {}, false, 0, kCifSyntaxForms},
      {"cif-refused-otherwise",
       [](const auto&, const auto&, auto& console) {
         console << (in_fcf_holds(';') ? " ** Bad or missing CELL **\n" : " ** No reflections **\n");
         return 1;
       },
       true, {}, false, 0, kCifSyntaxForms},
      {"cif-read-where-twin-refused", [](const auto&, const auto&, auto&) { return in_fcf_holds('#') ? 0 : 1; }, true, {},
       false, 0, kCifSyntaxForms},
      // Lines ended by CR LF read as lines: a stand-in that counts LF alone gives another output
      // than the twin's.
      {"cif-edges-read-as-twin",
       [](const auto&, const auto&, auto& console) {
         word_rows_of_in_fcf(console);
         console << " 3 reflections read\n";
         return 0;
       },
       false, {}, false, 0, kCifEdges},
      {"cif-edges-lines-counted",
       [](const auto&, const auto&, auto& console) { console << " " << lines_of_in_fcf() << " lines\n"; return 0; }, true,
       {}, false, 0, with_line_ends(kCifSyntaxBefore, "\r")},
      // Rows with words in columns read: warned, and otherwise the twin's output without them; not
      // warned, a fault.
      {"word-rows-warned",
       [](const auto&, const auto&, auto& console) {
         word_rows_of_in_fcf(console);
         console << " 3 reflections read\n";
         return 0;
       },
       false, {}, false, 0, kCifWordRows},
      {"twelve-word-rows-counted",
       [](const auto&, const auto&, auto& console) {
         word_rows_of_in_fcf(console);
         console << " 3 reflections read\n";
         return 0;
       },
       false, {}, false, 0, twelve_word_rows()},
      {"twelve-word-rows-not-counted",
       [](const auto&, const auto&, auto& console) {
         word_rows_of_in_fcf(console, false);
         console << " 3 reflections read\n";
         return 0;
       },
       true, {}, false, 0, twelve_word_rows()},
      {"word-rows-skipped-silently",
       [](const auto&, const auto&, auto& console) { console << " 3 reflections read\n"; return 0; }, true, {}, false, 0,
       kCifWordRows},
      {"word-rows-read",
       [](const auto&, const auto&, auto& console) {
         console << " " << 3 + word_rows_of_in_fcf(console) << " reflections read\n";
         return 0;
       },
       true, {}, false, 0, kCifWordRows},
      // Operators that form no group must be refused at the symmetry loop's loop_ line with the
      // message's second line; a list with an operator twice forms one.
      {"no-group-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0, kCifOperatorAdded},
      {"no-group-refused",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       8 **\n  Symmetry operators do not form a group\n";
         return 1;
       },
       false, {}, false, 0, kCifOperatorAdded},
      {"no-group-refused-at-its-key",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       9 **\n  Symmetry operators do not form a group\n";
         return 1;
       },
       true, {}, false, 0, kCifOperatorAdded},
      {"operator-twice-refused",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       8 **\n  Symmetry operators do not form a group\n";
         return 1;
       },
       true, {}, false, 0, kCifOperatorTwice},
      // A reflection loop without the phase column is refused where its reflections begin; a cell
      // loop of two rows at its second row.
      {"no-phase-refused-where-reflections-begin",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      19 **\n  No _refln_phase_calc column in the reflection loop\n";
         return 1;
       },
       false, {}, false, 0, kCifSyntaxWithoutPhase},
      {"no-phase-refused-past-the-block",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      23 **\n \n";
         return 1;
       },
       true, {}, false, 0, kCifSyntaxWithoutPhase},
      {"cell-loop-of-two-rows-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0,
       kCifCellLoopOfTwoRows},
      // A file whose only symmetry loop is inside a text field or a save frame, or in a later data
      // block, has none: it must be refused.
      {"symmetry-in-text-field-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0,
       kCifSymmetryInTextField},
      {"symmetry-in-save-frame-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0,
       kCifSymmetryInSaveFrame},
      {"symmetry-in-second-block-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0,
       kCifSymmetryInSecondBlock},
      {"symmetry-in-text-field-refused", [](const auto&, const auto&, auto&) { return 1; }, false, {}, false, 0,
       kCifSymmetryInTextField},
      // Fractions in the summary of a normal end: a solvent fraction of 65 or 1, a crossover
      // fraction above 1; the limits that hold.
      {"solvent-fraction-65",
       [](const auto&, const auto&, auto& console) { console << " -s65.000  solvent fraction\n"; return 0; }, true},
      {"solvent-fraction-1",
       [](const auto&, const auto&, auto& console) { console << " -s 1.000  solvent fraction\n"; return 0; }, true},
      {"crossover-fraction-above-1",
       [](const auto&, const auto&, auto& console) {
         console << " -c 1.010  fraction of pixels in crossover region\n";
         return 0;
       },
       true},
      {"fractions-at-their-limits",
       [](const auto&, const auto&, auto& console) {
         console << " -s 0.000  solvent fraction\n -c 1.000  fraction of pixels in crossover region\n"
                    " -s 0.990  solvent fraction\n -c 0.000  fraction of pixels in crossover region\n";
         return 0;
       },
       false},
      {"bad-fraction-refused",
       [](const auto&, const auto&, auto& console) { console << " -s65.000  solvent fraction\n"; return 1; }, false},
      // Operator lists are read as the group they list: a run that takes the file's order, its
      // decimals as written or a global_ block's data gives another output than the twin's.
      {"identity-moved-read-in-file-order",
       [](const auto&, const auto&, auto& console) { console << first_operator_of_in_fcf() << "\n"; return 0; }, true, {},
       false, 0, kCifIdentityMoved},
      {"identity-moved-read-as-twin", [](const auto&, const auto&, auto& console) { console << "P 1 2 1\n"; return 0; },
       false, {}, false, 0, kCifIdentityMoved},
      {"whole-cells-kept",
       [](const auto&, const auto&, auto& console) { console << (file_holds("in.fcf", "+1") ? "C 1 2 1\n" : "P 1 2 1\n"); return 0; },
       true, {}, false, 0, kCifWholeCells},
      {"operator-again-kept",
       [](const auto&, const auto&, auto& console) { console << " " << lines_of_in_fcf() << " operators\n"; return 0; }, true,
       {}, false, 0, kCifOperatorsAgain},
      {"thirds-read-as-written",
       [](const auto&, const auto&, auto& console) { console << (file_holds("in.fcf", "0.33") ? "0.330\n" : "0.333\n"); return 0; },
       true, {}, false, 0, kCifThirdsAsDecimals},
      {"global-block-read",
       [](const auto&, const auto&, auto& console) {
         if (!file_holds("in.fcf", "global_")) return 0;
         console << " ** Bad .ins, .res or .fcf file at line       5 **\n  Symmetry operators do not form a group\n";
         return 1;
       },
       true, {}, false, 0, kCifGlobalBlock},
      {"global-block-passed-over", [](const auto&, const auto&, auto&) { return 0; }, false, {}, false, 0, kCifGlobalBlock},
      // Lines of the symmetry loop refused at their own line: a normal end, or a refusal at the
      // loop_ line or the phase column's line, is a fault.
      {"line-without-operator-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0,
       kCifLineWithoutOperator},
      {"line-without-operator-refused-at-its-line",
       [](const auto&, const auto&, auto& console) { console << " ** Bad .ins, .res or .fcf file at line      11 **\n \n"; return 1; },
       false, {}, false, 0, kCifLineWithoutOperator},
      {"line-without-operator-refused-as-no-group",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       8 **\n  Symmetry operators do not form a group\n";
         return 1;
       },
       true, {}, false, 0, kCifLineWithoutOperator},
      {"axis-id-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0, kCifAxisId},
      {"axis-id-refused-at-its-line",
       [](const auto&, const auto&, auto& console) { console << " ** Bad .ins, .res or .fcf file at line      12 **\n \n"; return 1; },
       false, {}, false, 0, kCifAxisId},
      {"axis-text-field-refused-at-the-next-operator",
       [](const auto&, const auto&, auto& console) { console << " ** Bad .ins, .res or .fcf file at line      14 **\n \n"; return 1; },
       true, {}, false, 0, kCifAxisTextField},
      {"singular-operator-refused-at-the-phase-column",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      20 **\n Error in LATT or SYMM (only chiral space groups allowed)\n";
         return 1;
       },
       true, {}, false, 0, kCifSingularOperator},
      {"singular-operator-refused-at-its-line",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      11 **\n Error in LATT or SYMM (only chiral space groups allowed)\n";
         return 1;
       },
       false, {}, false, 0, kCifSingularOperator},
      {"two-row-operator-refused-otherwise",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      11 **\n Symmetry operators do not form a group\n";
         return 1;
       },
       true, {}, false, 0, kCifTwoRowOperator},
      // Decimals of SYMM lines are the fractions they stand for.
      {"symm-decimals-read-as-written",
       [](const auto&, const auto&, auto& console) { console << (file_holds("in.ins", "0.67") ? "0.670\n" : "0.667\n"); return 0; },
       true, {}, false, 0, "", kInsThirdsAsDecimals},
      {"symm-decimals-read-as-fractions", [](const auto&, const auto&, auto& console) { console << "P31\n"; return 0; }, false,
       {}, false, 0, "", kInsThirdsAsDecimals},
      // SYMM lines that add nothing (the identity, an operator again) and translations out of 0
      // to 1 read as the lines without them, with fractions from 0 to 1; the lines copied into
      // the result file as written are no fault, another result is.
      {"symm-identity-read-as-another-operator",
       [](const auto&, const auto&, auto& console) { console << (file_holds("in.ins", "1+X") ? "P31 and 1\n" : "P31\n"); return 0; },
       true, {}, false, 0, "", kInsLinesAgain},
      {"symm-lines-again-refused",
       [](const auto&, const auto&, auto& console) {
         if (!file_holds("in.ins", "Z-1/3")) return 0;
         console << " ** Bad .ins, .res or .fcf file at line       7 **\n";
         return 1;
       },
       true, {}, false, 0, "", kInsLinesAgain},
      {"symm-lines-copied-with-more",
       [](const auto&, const auto&, auto& console) {
         return instructions_copied(console, file_holds("in.ins", "1+X") ? "REM the identity again\n" : "");
       },
       true, {}, false, 0, "", kInsLinesAgain},
      {"symm-lines-copied-as-written", [](const auto&, const auto&, auto& console) { return instructions_copied(console, ""); },
       false, {}, false, 0, "", kInsLinesAgain},
      {"symm-line-again-copied-as-written",
       [](const auto&, const auto&, auto& console) { return instructions_copied(console, ""); }, false, {}, false, 0, "",
       with(kInsThirds, "SFAC", "SYMM -Y, X-Y, 1/3+Z\nSFAC")},
      // SYMM lines that form no group (a screw off its half) must be refused at the first SYMM
      // line; a list short of operators that is a group must not be refused for it. torqad's sums
      // of terms are read as their fraction.
      {"symm-no-group-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0, "", kInsScrewOffItsHalf},
      {"symm-no-group-refused-at-another-line",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       5 **\n Symmetry operators do not form a group\n";
         return 1;
       },
       true, {}, false, 0, "", kInsScrewOffItsHalf},
      {"symm-no-group-refused-at-first-symm",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       4 **\n Symmetry operators do not form a group\n";
         return 1;
       },
       false, {}, false, 0, "", kInsScrewOffItsHalf},
      {"symm-short-group-refused",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       4 **\n Symmetry operators do not form a group\n";
         return 1;
       },
       true, {}, false, 0, "", kInsThirds},
      {"symm-short-group-read", [](const auto&, const auto&, auto&) { return 0; }, false, {}, false, 0, "", kInsThirds},
      {"symm-sums-read-as-written",
       [](const auto&, const auto&, auto& console) { console << (file_holds("in.ins", "524288") ? "P3\n" : "P31\n"); return 0; },
       true, {}, false, 0, "", kInsThirdsAsSums, SymmReader::search},
      {"symm-sums-read-as-fractions", [](const auto&, const auto&, auto& console) { console << "P31\n"; return 0; }, false,
       {}, false, 0, "", kInsThirdsAsSums, SymmReader::search},
      // Translations as sums of terms read as their fraction; a screw off its half refused as no
      // group at the loop_ line; an origin moved by no 24th read (its refusal a fault); global_
      // before the reflection loop refused at its own line.
      {"translation-sums-read-as-written",
       [](const auto&, const auto&, auto& console) { console << (file_holds("in.fcf", "256") ? "P 1\n" : "P 31\n"); return 0; },
       true, {}, false, 0, kCifTranslationSums},
      {"translation-sums-read-as-fractions", [](const auto&, const auto&, auto& console) { console << "P 31\n"; return 0; },
       false, {}, false, 0, kCifTranslationSums},
      {"screw-off-its-half-read", [](const auto&, const auto&, auto&) { return 0; }, true, {}, false, 0, kCifScrewOffItsHalf},
      {"screw-off-its-half-refused",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line       8 **\n Symmetry operators do not form a group\n";
         return 1;
       },
       false, {}, false, 0, kCifScrewOffItsHalf},
      {"origin-shift-refused",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      10 **\n Error in LATT or SYMM (only chiral space groups allowed)\n";
         return 1;
       },
       true, {}, false, 0, kCifOriginShiftNo24th},
      {"origin-shift-read", [](const auto&, const auto&, auto&) { return 0; }, false, {}, false, 0, kCifOriginShiftNo24th},
      {"global-before-reflections-refused-past-it",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      16 **\n No reflection loop in the first data block\n";
         return 1;
       },
       true, {}, false, 0, kCifGlobalBeforeReflections},
      {"global-before-reflections-refused-at-it",
       [](const auto&, const auto&, auto& console) {
         console << " ** Bad .ins, .res or .fcf file at line      12 **\n No reflection loop in the first data block\n";
         return 1;
       },
       false, {}, false, 0, kCifGlobalBeforeReflections},
#ifdef TORQA_SANITIZED
      {"heap-overflow",
       [](const auto&, const auto&, auto&) {
         std::vector<int> v(10);
         volatile std::size_t i = 10;
         return v.data()[i];
       },
       true},
      // Beyond the allocation limit set below: the program is told there is no memory and ends
      // with its error, which is no fault.
      {"refused-allocation",
       [](const auto&, const auto&, auto&) {
         void* (*volatile allocate)(std::size_t) = std::malloc;  // never elided by the compiler
         void* block = allocate(std::size_t{2} << 30);
         if (block == nullptr) return 1;
         std::free(block);
         return 0;
       },
       false},
#endif
  };
}

std::string one_line_of(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '|';
  }
  return text;
}

int self_check(const std::string& scratch, int jobs) {
  const std::vector<SelfCheckCase> cases = self_check_cases();
  std::vector<RunSpec> specs;
  specs.reserve(cases.size());
  for (const SelfCheckCase& c : cases) {
    RunSpec spec{c.program, {}, {"out.res", "out.phs", "out.hkl", "out_fa.hkl"}, {}, 2, ""};
    spec.copied_line_starts["out.res"] = {"TITL"};
    spec.phase_files = {"out.phs"};
    spec.record_files = {"out.hkl", "out_fa.hkl"};
    spec.judge_console = true;
    spec.one_set = c.one_set;
    spec.saved_during_run = "out.res";
    spec.result_failure_messages = {" ** Unable to open file out.phs **"};
    spec.cif_file = "in.fcf";
    spec.cif_before = kCifBefore;
    spec.reflection_columns = ReflectionColumns::phasing;
    spec.judge_cif_syntax = true;
    spec.warns_unreadable_rows = true;
    spec.judge_cif_refusals = true;
    spec.judge_fractions = true;
    spec.listing = "out.lst";
    spec.symm_file = "in.ins";
    spec.symm_reader = c.symm_reader;
    spec.copies_instruction_lines = {"out.res"};
    spec.sure_cif_must_read = true;
    specs.push_back(spec);
  }
  std::vector<FuzzJob> list;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const HostileResult hostile = cases[i].hostile;
    list.push_back({cases[i].name, 1, &specs[i],
                    [hostile, limit = cases[i].file_size_limit, cif = cases[i].cif, ins = cases[i].ins] {
                      RunInput input;
                      input.hostile = hostile;
                      input.file_size_limit = limit;
                      if (!cif.empty()) input.files["in.fcf"] = cif;
                      if (!ins.empty()) input.files["in.ins"] = ins;
                      return input;
                    }});
  }
  const PoolReport report = run_pool(list, jobs, scratch, false);
  int wrong = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const bool found = !report.jobs[i].faults.empty();
    const bool right = report.jobs[i].done && found == cases[i].fault;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << cases[i].name << ": "
              << (found ? report.jobs[i].faults.front().substr(0, 100) : std::string("no fault")) << "\n";
  }
  // The cap on FIND: only atom counts the reader accepts are lowered, the rest of the line
  // and every other line stay.
  const std::pair<std::string, std::string> find_lines[] = {
      {"FIND 32768/6\n", "FIND 999/6\n"},     {"find -9999 30\n", "find -999 30\n"},
      {"FINDER 5000", "FINDER 999"},           {"FIND 999\nSYMM 9999/6+Z\n", "FIND 999\nSYMM 9999/6+Z\n"},
      {"FIND 99999999\n", "FIND 99999999\n"}, {"FIND 3e9\n", "FIND 3e9\n"},
      {"FIND / 5000\n", "FIND / 5000\n"},     {"PLOP 5000\nFIND 1e5\n", "PLOP 5000\nFIND 1e5\n"},
  };
  for (const auto& [line, expected] : find_lines) {
    std::string text = line;
    cap_first_number(text, "FIND", kFindAtomsCap, torqa::kMaxSearchCount);
    const bool right = text == expected;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "FIND cap: " << one_line_of(line) << " -> " << one_line_of(text) << "\n";
  }
  // The cap on torqac's store: stores up to what MAXM accepts are lowered.
  const std::pair<std::string, std::string> maxm_lines[] = {
      {"MAXM 198\n", "MAXM 8\n"}, {"MAXM 2147\n", "MAXM 8\n"}, {"MAXM 2148\n", "MAXM 2148\n"}, {"MAXM 1\n", "MAXM 1\n"}};
  for (const auto& [line, expected] : maxm_lines) {
    std::string text = line;
    cap_first_number(text, kMaxmCap.keyword, kMaxmCap.cap, kMaxmCap.largest_accepted);
    const bool right = text == expected;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "MAXM cap: " << one_line_of(line) << " -> " << one_line_of(text) << "\n";
  }
  // Values put into fields: right-justified in a fixed field, the field widened when the value
  // is longer; a word keeps the blank before it.
  struct FieldCase {
    std::string line;
    std::size_t field;
    std::string value;
    FieldLayout layout;
    std::string expected;
  };
  const FieldCase field_cases[] = {
      {"   1   2   3  100.00    4.00\n", 3, "1e8", {4, 4, 4, 8, 8}, "   1   2   3     1e8    4.00\n"},
      {"   1   2   3  100.00    4.00\n", 3, "100000000", {4, 4, 4, 8, 8}, "   1   2   3100000000    4.00\n"},
      {"   1   2   3  100.00    4.00\n", 0, "700", {4, 4, 4, 8, 8}, " 700   2   3  100.00    4.00\n"},
      {"   1   2   3  100.00\n", 4, "1", {4, 4, 4, 8, 8}, "   1   2   3  100.00\n"},
      {"CELL 0.98 63.4 63.4\n", 2, "1+30", {}, "CELL 0.98 1+30 63.4\n"},
      {"CELL 0.98 63.4 63.4\n", 0, "SPAG", {}, "SPAG 0.98 63.4 63.4\n"},
  };
  for (const FieldCase& c : field_cases) {
    std::string text = c.line;
    put_in_field(text, 0, c.field, c.value, c.layout);
    const bool right = text == c.expected;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "field " << c.field << " of " << one_line_of(c.line) << " <- " << c.value
              << ": " << one_line_of(text) << "\n";
  }
  // The column a reflection loop lacks: torqae needs seven; torqaa the three of its list code
  // beside the indices. A loop that is not the one place naming reflections is not judged.
  const auto absorb_file = [](const std::string& code, const std::string& names) {
    return "_torqa_refln_list_code " + code + "\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\nloop_\n" + names +
           "   2   2  15     4166.9     4166.9     84.3\n";
  };
  const std::string indices = "_refln_index_h\n_refln_index_k\n_refln_index_l\n";
  const struct {
    std::string cif;
    ReflectionColumns columns;
    std::optional<std::string> missing;
  } column_cases[] = {
      {kCifBefore, ReflectionColumns::phasing, std::nullopt},
      {kCifOtherWriters, ReflectionColumns::phasing, std::nullopt},
      {kCifWithoutPhase, ReflectionColumns::phasing, "_refln_phase_calc"},
      {kCifWithoutPhase + "# _refln_phase_calc\n", ReflectionColumns::phasing, std::nullopt},
      {kAbsorbLayout, ReflectionColumns::list_code, std::nullopt},
      {absorb_file("4", indices + "_refln_F_squared_meas\n_refln_F_squared_sigma\n"), ReflectionColumns::list_code,
       "_refln_f_squared_calc"},
      {absorb_file("6", indices + "_refln_F_squared_calc\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"),
       ReflectionColumns::list_code, "_refln_f_calc"},
      {absorb_file("6", indices + "_refln.F_squared_meas\n_REFLN_F_SQUARED_SIGMA\n_refln_F_calc\n"),
       ReflectionColumns::list_code, std::nullopt},
      {absorb_file("5", indices), ReflectionColumns::list_code, std::nullopt},
  };
  for (const auto& c : column_cases) {
    const std::optional<std::string> missing = missing_reflection_column(c.cif, c.columns);
    const bool right = missing == c.missing;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "column lacking: " << missing.value_or("none") << " in "
              << one_line_of(c.cif).substr(0, 60) << "...\n";
  }
  // Twins in today's layout, written by hand, and files the judgement leaves alone; files that
  // lack a symmetry loop.
  const struct {
    std::string what, cif;
    std::optional<std::string> twin;
    bool lacks_symmetry_loop;
  } twin_cases[] = {
      {"every form", kCifSyntaxForms, kCifSyntaxTwin, false},
      {"today's layout", kCifSyntaxBefore, kCifSyntaxTwin, false},
      {"a text field that never closes", with(kCifSyntaxForms, ";\n_cell_length_c 42", "_cell_length_c 42"), std::nullopt,
       false},
      {"a quote that never closes", with(kCifSyntaxBefore, "'-x,y,-z'", "'-x,y,-z"), std::nullopt, false},
      {"a row over lines that overruns", with(kCifSyntaxForms, " 6.00     16.00   40.0", " 6.00 16.00 40.0 1"), std::nullopt,
       false},
      {"a row that never ends", with(kCifSyntaxForms, " 6.00     16.00   40.0", "data_stop"), std::nullopt, false},
      {"a cell value that is no number", with(kCifSyntaxForms, "_cell_length_b 41", "_cell_length_b ?"), std::nullopt, false},
      {"an item after the reflection loop", kCifSyntaxBefore + "_refln_d_spacing 3.0\n", std::nullopt, false},
      {"the symmetry loop only in a text field", kCifSymmetryInTextField, std::nullopt, true},
      {"the symmetry loop only in a save frame", kCifSymmetryInSaveFrame, std::nullopt, true},
      {"the symmetry loop only in a later block", kCifSymmetryInSecondBlock, std::nullopt, true},
      {"no symmetry loop", "data_xx\n_cell_length_a 40\n_symmetry_space_group_name_H-M 'P 61'\n" + kReflectionLoop,
       std::nullopt, true},
      {"the symmetry key as an item", "data_xx\n_symmetry_equiv_pos_as_xyz 'x,y,z'\n" + kReflectionLoop, std::nullopt, false},
      {"the edges of CIF", kCifEdges, kCifSyntaxTwin, false},
      {"lines ended by CR", with_line_ends(kCifSyntaxBefore, "\r"), kCifSyntaxTwin, false},
      {"a value of 66,000 characters",
       with(with(with(with(kCifSyntaxBefore, "_refln_index_h\n", "_refln_crystal_id\n_refln_index_h\n"), "   1   2   3",
                      "o   1   2   3"),
                 "   1   2   4", std::string(66000, 'w') + "   1   2   4"),
            "   0   0   2", "o   0   0   2"),
       kCifSyntaxTwin, false},
      {"a lone quote's value", with(kCifSyntaxBefore, "_cell_length_b 41\n", "_cell_length_b 41\n_publ_section_comment '\n"),
       std::nullopt, false},
      {"the cell as a loop of two rows", kCifCellLoopOfTwoRows, std::nullopt, false},
      {"ids without an operator", kCifIdsWithoutOperator, std::nullopt, false},
      {"the identity moved", kCifIdentityMoved, kCifSyntaxTwin, false},
      {"whole cells added", kCifWholeCells, kCifSyntaxTwin, false},
      {"the identity twice, an operator again with whole cells", kCifOperatorsAgain, kCifSyntaxTwin, false},
      {"thirds as decimals", kCifThirdsAsDecimals, kCifThirdsTwin, false},
      {"a global_ block before the data block", kCifGlobalBlock, kCifSyntaxTwin, false},
      {"a line without an operator", kCifLineWithoutOperator, std::nullopt, false},
      {"an id that names an axis", kCifAxisId, std::nullopt, false},
      {"a singular operator", kCifSingularOperator, std::nullopt, false},
      {"translations as sums of terms", kCifTranslationSums, kCifTranslationSumsTwin, false},
      {"a screw off its half", kCifScrewOffItsHalf, std::nullopt, false},
      {"an origin moved by no 24th", kCifOriginShiftNo24th, std::nullopt, false},
      {"global_ before the reflection loop", kCifGlobalBeforeReflections, std::nullopt, false},
      {"global_ after the reflection loop", kCifSyntaxBefore + "global_\n_cell_length_a 20\n", kCifSyntaxTwin, false},
  };
  for (const auto& c : twin_cases) {
    const std::optional<std::string> twin = cif_twin(c.cif);
    const bool right = twin == c.twin && cif_lacks_symmetry_loop(c.cif) == c.lacks_symmetry_loop;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "twin of " << c.what << ": " << (twin ? one_line_of(*twin).substr(0, 60) : "none")
              << (c.lacks_symmetry_loop ? ", no symmetry loop" : "") << "\n";
  }
  // The rows a twin leaves out for their words.
  {
    const bool right = read_cif(kCifEdges).skipped_rows == 1 && read_cif(kCifWordRows).skipped_rows == 2;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "rows with words left out of the twin and counted\n";
  }
  // Operators as a group: a list that is one (an operator twice, translations modulo whole
  // cells, decimals for fractions) or is not (one lost, a translation mistyped, which the
  // rotations alone do not show); no judgement on an operator not read or singular.
  const struct {
    std::vector<std::string> operators;
    std::optional<bool> group, rotations;
  } group_cases[] = {
      {{std::begin(kP61Operators), std::end(kP61Operators)}, true, true},
      {{std::begin(kP61Operators), std::end(kP61Operators) - 1}, false, false},
      {{"x,y,z", "-x,y+1/3,-z"}, false, true},
      {{"x, y, z", "-x, y, -z", "-x,y,-z"}, true, true},
      {{"x,y,z", "-x,-y,z+0.5", "-x,-y,z+1/2"}, true, true},
      {{"x,y,z", "x+1,y,z", "X,-Y,1/2+Z", "x,-y,z+1/2"}, true, true},
      {{"x,y,z", "y,x,-z"}, true, true},
      {{"x,y,z", "-x,y,-z", "-x,-y,-z"}, false, true},
      {{"x,y,z", "-x,y,-z", "-x,-y,z"}, false, false},
      {{"x,y,z", "x,x,z"}, std::nullopt, std::nullopt},
      {{"x,y,z", "x,y"}, std::nullopt, std::nullopt},
      {{"x,y,z", "-x,y,-z 1"}, std::nullopt, std::nullopt},
      {{"x,y,z", "-x,y+0.506,-z"}, false, true},
      {{"x,y,z", "-x,y+0.51,-z"}, false, true},
      {{"x,y,z", "-x,y+0.494,-z"}, false, true},
      {{"x,y,z", "-x,y+1/2,-z", "-x,y+0.51,-z"}, false, true},
      {{"x,y,z", "-x,y+0.5,-z", "-x,y+1/2,-z"}, true, true},
      {{"x,y,z", "-x+0.70,-y+0.40,z+1/2", "-x+0.20,y+1/2,-z+0.10", "x+1/2,-y+0.90,-z+0.60"}, true, true},
      {{"x,y,z", "-x+0.7,-y+0.4,z+1/2", "-x+0.2,y+1/2,-z+0.1", "x+1/2,-y+0.9,-z+0.6"}, true, true},
      {{"x,y,z", "-y,x-y,z+0.339", "-x+y,-x,z+0.678"}, false, true},
      {{"x,y,z", "-y,x-y,z+1/6+1/6", "-x+y,-x,1/3+z+256+1/3"}, true, true},
      {{"x,y,z", "-y,x-y,z+1/3+1/2", "-x+y,-x,z+2/3+1/3+1/3"}, false, true},
      {{"x,y,z", "-x,-y,z+131072.1667"}, false, true},
      {{"x,y,z", "-x,-y,z+131072.5000"}, true, true},
      // One place or none is exact at its value; two places or more keep their margin.
      {{"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1.", "y,-x+y,z+5/6", "x-y,x,z+1/6"}, false, true},
      {{"x,y,z", "-y,x-y,z+0.3", "-x+y,-x,z+2/3"}, false, true},
      {{"x,y,z", "-x,-y,z+.5", "-x,-y,z+0.54"}, false, true},
      {{"x,y,z", "-x,-y,z+0.5", "-x,-y,z+0.53"}, false, true},
      {{"x,y,z", "-x,y+0.50,-z", "-x,y+0.51,-z"}, true, true},
      {{"x,y,z+0.", "x,y,z+1/2", "-x,-y,z", "-x,-y,z+1/2"}, true, true},
      {{"x,y,z+0.", "x,y,z+1/2", "-x,-y,z+1/2"}, false, true},
      {{"x,y,z", "-x+0.,y+1.,-z", "x+1/2,y+1/2,z", "-x+.5,y+1.5,-z"}, true, true},
  };
  for (const auto& c : group_cases) {
    const bool right = operators_form_a_group(c.operators, false) == c.group &&
                       operators_form_a_group(c.operators, true) == c.rotations;
    wrong += right ? 0 : 1;
    std::string list;
    for (const std::string& op : c.operators) list += "'" + op + "' ";
    std::cout << (right ? "ok    " : "WRONG ") << "group of " << list << "\n";
  }
  // Operators as the programs take them, in today's layout: the identity first, the others in the
  // file's order, whole cells taken off, decimals within 0.005 of a multiple of 1/24 as that
  // fraction, one listed twice once; an operator in today's layout keeps its text.
  const struct {
    std::vector<std::string> operators;
    std::optional<std::vector<std::string>> table;
  } table_cases[] = {
      {{std::begin(kP61Operators), std::end(kP61Operators)}, std::vector<std::string>(std::begin(kP61Operators), std::end(kP61Operators))},
      {{"x+1/2,y+1/2,z+1", "-x,y,-z", "x,y,z"}, std::vector<std::string>{"x,y,z", "x+1/2,y+1/2,z", "-x,y,-z"}},
      {{"-x+1,y,-z-1", "x+1,y,z-1"}, std::vector<std::string>{"x,y,z", "-x,y,-z"}},
      {{"x,y,z", "-y,x-y,z+0.333", "-x+y,-x,z-1/3", "x,y,z+1"}, std::vector<std::string>{"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3"}},
      {{"X,Y,Z", "x-y,x,z+0.17", "-x, -y, z+0.5000", "y,-x+y,z+0.83", "-y,-x,-z+0.1667"},
       std::vector<std::string>{"X,Y,Z", "x-y,x,z+1/6", "-x,-y,z+1/2", "y,-x+y,z+5/6", "-y,-x,-z+1/6"}},
      {{"x,y,z", "-y,x,z+0.25", "-x,-y,z+0.50", "y,-x,z+0.75", "x,y,z+0.125"},
       std::vector<std::string>{"x,y,z", "-y,x,z+1/4", "-x,-y,z+1/2", "y,-x,z+3/4", "x,y,z+1/8"}},
      {{"x,y,z", "1/2+x,1/2+y,z", "-x, y, -z", "-x,y,-z"}, std::vector<std::string>{"x,y,z", "1/2+x,1/2+y,z", "-x,y,-z"}},
      {{"x,y,z", "x+1.5,y,z"}, std::vector<std::string>{"x,y,z", "x+1/2,y,z"}},
      {{"x,y,z", "-x,y,-z+0.1"}, std::nullopt},
      {{"x,y,z", "x,x,z"}, std::nullopt},
      {{"x,y,z", "-y,x-y,z+1/3+1/2", "-x+y,-x,1/3+z+1/2", "x,y,z+2/3+1/6"},
       std::vector<std::string>{"x,y,z", "-y,x-y,z+5/6", "-x+y,-x,z+5/6", "x,y,z+5/6"}},
      {{"x,y,z", "-x,-y,z+256+1/6", "y,-x,z+131072.1667", "-y,x,z-1000000+1/2"},
       std::vector<std::string>{"x,y,z", "-x,-y,z+1/6", "y,-x,z+1/6", "-y,x,z+1/2"}},
      {{"x,y,z", "-x,y+1/2,-z", "-x,y+0.51,-z"}, std::nullopt},
      {{"x,y,z", "-x,-y,z+.5", "x,y,z+0."}, std::vector<std::string>{"x,y,z", "-x,-y,z+1/2"}},
      {{"x+1.,y,z", "-x+0.,y+1.,-z", "-x,-y,z-.5"}, std::vector<std::string>{"x,y,z", "-x,y,-z", "-x,-y,z+1/2"}},
      {{"x,y,z", "-x,-y,z+.5", "-x,-y,z+.54"}, std::vector<std::string>{"x,y,z", "-x,-y,z+1/2", "-x,-y,z+13/24"}},
  };
  for (const auto& c : table_cases) {
    const std::optional<std::vector<std::string>> table = operators_in_table_order(c.operators);
    const bool right = table == c.table;
    wrong += right ? 0 : 1;
    std::string list, got;
    for (const std::string& op : c.operators) list += "'" + op + "' ";
    for (const std::string& op : table.value_or(std::vector<std::string>{"none"})) got += "'" + op + "' ";
    std::cout << (right ? "ok    " : "WRONG ") << "operators " << list << "taken as " << got << "\n";
  }
  // Decimals of SYMM lines as the fractions they stand for; none to write, or one unsure.
  const struct {
    std::string ins;
    std::optional<std::string> twin;
    SymmReader reader = SymmReader::phasing;
  } symm_cases[] = {
      {kInsThirdsAsDecimals, kInsThirds},
      {kInsThirds, std::nullopt},
      {"SYMM -X, -Y, 0.5+Z\nSYMM Y, -X, 0.125+Z\nsymm x, y, 0.0833+z", "SYMM -X, -Y, 1/2+Z\nSYMM Y, -X, 1/8+Z\nsymm x, y, 1/12+z"},
      {"SYMM -X, -Y, 0.1+Z\n", std::nullopt},
      {"SYMM -X, -Y, 1.5+Z\n", "SYMM -X, -Y, 1/2+Z\n"},
      {"CELL 0.98 40 40 42 90 90 120\nSYMM -X, -Y, 1/2+Z\n", std::nullopt},
      {kInsLinesAgain, kInsThirds},
      {"SYMM X, Y, Z\nSYMM -X, -Y, 1/2+Z\nSYMM -X, -Y, 0.5+Z\nSYMM -X,-Y,-1/2+Z", "SYMM -X, -Y, 1/2+Z\n"},
      {"SYMM -Y, X-Y, Z+4/3\nSYMM -X+Y, -X, 1.6667+Z\nSYMM -X, 2-Y, Z\n", "SYMM -Y, X-Y, Z+1/3\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, Z\n"},
      {"SYMM -X, -Y, 1.1+Z\n", std::nullopt},
      {"SYMM -X, -Y, Z+1/3+1/2\nSYMM X, Y, Z\n", std::nullopt},
      {"LATT 2\nSYMM -X, -Y, 1/2+Z\nSYMM X, Y, Z\n", std::nullopt},
      // One place or none: .5 is 1/2, 1. and 0. whole cells; .54 beside .5 a second operator.
      {"SYMM -X, -Y, .5+Z\nSYMM X, Y, 0.+Z\nSYMM 1.+X, -Y, -Z\n", "SYMM -X, -Y, 1/2+Z\nSYMM X, -Y, -Z\n"},
      {"SYMM -X, -Y, .5+Z\nSYMM -X, -Y, .54+Z\nSYMM -X, -Y, Z-1.5\n", "SYMM -X, -Y, 1/2+Z\nSYMM -X, -Y, 13/24+Z\n"},
      // torqad's reading: the terms summed, many whole cells too, then its 24ths; fractions of one
      // digit; 0.3 its 7/24, which no fraction of one digit writes.
      {"SYMM -X+Y, -X, 524288+2/3+Z\nSYMM -X, -Y, Z-3+1/2\nSYMM Y, X, 1/3+1/2-Z\n",
       "SYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, Z+1/2\nSYMM Y, X, 5/6-Z\n", SymmReader::search},
      {"SYMM -X, -Y, .5+Z\nSYMM X, Y, 1000000+Z\nSYMM 1.+X, -Y, -Z\n", "SYMM -X, -Y, 1/2+Z\nSYMM X, -Y, -Z\n", SymmReader::search},
      {"SYMM -X, -Y, 0.3+Z\nSYMM X, Y, Z+1\n", std::nullopt, SymmReader::search},
      {"SYMM -X, -Y, 1/8+Z\nSYMM X, Y, Z+1\n", std::nullopt, SymmReader::search},
  };
  for (const auto& [ins, expected, reader] : symm_cases) {
    const std::optional<std::string> twin = symm_twin(ins, reader);
    const bool right = twin == expected;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "SYMM twin of " << one_line_of(ins).substr(0, 60) << ": "
              << (twin ? one_line_of(*twin).substr(0, 60) : "none") << "\n";
  }
  // SYMM lines as torqae reads them, with the implied identity, as a group: off a 24th, a copy
  // off by 0.01, a translation of one place of another value, mistyped by 1/24 or one lost is no
  // group; a list short of operators that is a group, a copy to the places written, a centring
  // beside the identity written 0. is one; no judgement without one LATT -1.
  const struct {
    std::string ins;
    std::optional<bool> group;
  } symm_group_cases[] = {
      {"TITL P 1 21 1\nLATT -1\nSYMM -X, 0.506+Y, -Z\nSFAC SE\n", false},
      {"LATT -1\nSYMM -X, 1/2+Y, -Z\nSYMM -X, 0.51+Y, -Z\n", false},
      {"LATT -1\nSYMM -X, 0.50+Y, -Z\nSYMM -X, 0.51+Y, -Z\n", true},
      {"LATT -1\nSYMM -X, 1/2+Y, -Z\n", true},
      {"LATT -1\nSYMM X, -Y, -Z\nSYMM -X, 1/2+Y, 1/2-Z\nSYMM -X, 1/2-Y, 1/2+Z\n", true},
      {"LATT -1\nSYMM X, -Y, -Z\nSYMM -X, 13/24+Y, 1/2-Z\nSYMM -X, 1/2-Y, 1/2+Z\n", false},
      {"LATT -1\nSYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\n", true},
      {"LATT -1\nSYMM -Y, X-Y, 0.3+Z\nSYMM -X+Y, -X, 2/3+Z\n", false},
      {"LATT -1\nSYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, 1.+Z\nSYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n", false},
      {"LATT -1\nSYMM -Y, X-Y, 1/3+Z\nSYMM -X, -Y, 1/2+Z\nSYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n", false},
      {"LATT -1\nSYMM -X, -Y, .5+Z\nSYMM -X, -Y, .54+Z\n", false},
      {"LATT -1\nSYMM X, Y, 0.+Z\nSYMM X, Y, 1/2+Z\n", true},
      {"SYMM -X, 0.506+Y, -Z\n", std::nullopt},
      {"LATT 2\nSYMM -X, 0.506+Y, -Z\n", std::nullopt},
      {"LATT -1\nSYMM -X, Y, Z+1/3+1/2\n", std::nullopt},
  };
  for (const auto& c : symm_group_cases) {
    const SymmGroup group = symm_group_of(c.ins);
    const std::size_t first_symm = static_cast<std::size_t>(std::count(c.ins.begin(), c.ins.begin() + static_cast<std::ptrdiff_t>(c.ins.find("SYMM")), '\n')) + 1;
    const bool right = group.group == c.group && (!c.group || group.first_line == first_symm);
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "group of SYMM lines " << one_line_of(c.ins).substr(0, 60) << ": "
              << (group.group ? (*group.group ? "a group" : "no group") : "not judged") << "\n";
  }
  // What a program must refuse, where: torqae's bad-file message at the line (the symmetry loop's
  // loop_ line, a loop's second row, where the reflections begin, the block's end) and its second
  // line; torqaa's unsuitable-file message.
  const struct {
    std::string what, cif;
    ReflectionColumns columns;
    std::optional<std::size_t> line, line_last;
    std::string second;
  } refusal_cases[] = {
      {"today's layout", kCifSyntaxBefore, ReflectionColumns::phasing, std::nullopt, std::nullopt, ""},
      {"a screw off its half", kCifScrewOffItsHalf, ReflectionColumns::phasing, 8, 8, " Symmetry operators do not form a group"},
      {"a screw off its half, rotations alone", kCifScrewOffItsHalf, ReflectionColumns::list_code, std::nullopt, std::nullopt,
       ""},
      {"an origin moved by no 24th", kCifOriginShiftNo24th, ReflectionColumns::phasing, std::nullopt, std::nullopt, ""},
      {"global_ before the reflection loop", kCifGlobalBeforeReflections, ReflectionColumns::phasing, 12, 12,
       " No reflection loop in the first data block"},
      {"global_ after the reflection loop", kCifSyntaxBefore + "global_\n", ReflectionColumns::phasing, std::nullopt,
       std::nullopt, ""},
      {"a translation mistyped", kCifMistypedTranslation, ReflectionColumns::phasing, 8, 8,
       " Symmetry operators do not form a group"},
      {"a translation mistyped, rotations alone", kCifMistypedTranslation, ReflectionColumns::list_code, std::nullopt,
       std::nullopt, ""},
      {"an operator added", kCifOperatorAdded, ReflectionColumns::list_code, 8, 8, " Symmetry operators do not form a group"},
      {"an operator twice", kCifOperatorTwice, ReflectionColumns::phasing, std::nullopt, std::nullopt, ""},
      {"the cell as a loop of two rows", kCifCellLoopOfTwoRows, ReflectionColumns::phasing, 10, 10, ""},
      {"no phase column", kCifSyntaxWithoutPhase, ReflectionColumns::phasing, 19, 19,
       " No _refln_phase_calc column in the reflection loop"},
      {"no phase column, torqaa", kCifSyntaxWithoutPhase, ReflectionColumns::list_code, std::nullopt, std::nullopt, ""},
      {"reflections in a second block", kCifReflectionsInSecondBlock, ReflectionColumns::phasing, 12, 12,
       " No reflection loop in the first data block"},
      {"ids without an operator", kCifIdsWithoutOperator, ReflectionColumns::phasing, 0, 0, ""},
      {"a line without an operator", kCifLineWithoutOperator, ReflectionColumns::phasing, 11, 11, ""},
      {"a line without an operator, torqaa", kCifLineWithoutOperator, ReflectionColumns::list_code, 11, 11, ""},
      {"an id that names an axis", kCifAxisId, ReflectionColumns::phasing, 12, 12, ""},
      {"a text field that names an axis", kCifAxisTextField, ReflectionColumns::phasing, 12, 13, ""},
      {"a singular operator", kCifSingularOperator, ReflectionColumns::phasing, 11, 11,
       " Error in LATT or SYMM (only chiral space groups allowed)"},
      {"an operator of two rows", kCifTwoRowOperator, ReflectionColumns::phasing, 11, 11,
       " Error in LATT or SYMM (only chiral space groups allowed)"},
      {"a singular operator, torqaa", kCifSingularOperator, ReflectionColumns::list_code, 11, 11, ""},
      {"a global_ block with a wrong operator", kCifGlobalBlock, ReflectionColumns::phasing, std::nullopt, std::nullopt, ""},
      {"a global_ block before operators that form no group", "global_\n_cell_length_a 20\n" + kCifMistypedTranslation,
       ReflectionColumns::phasing, 10, 10, " Symmetry operators do not form a group"},
  };
  for (const auto& c : refusal_cases) {
    const std::optional<CifRefusal> refusal = expected_cif_refusal(read_cif(c.cif), c.columns);
    const bool right = refusal.has_value() == c.line.has_value() &&
                       (!refusal || (refusal->line == *c.line && refusal->line_last == *c.line_last &&
                                     (c.columns == ReflectionColumns::list_code || refusal->second_line == c.second)));
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "refusal of " << c.what << ": "
              << (refusal ? "line " + std::to_string(refusal->line) + "-" + std::to_string(refusal->line_last) + "," +
                                refusal->second_line
                          : std::string("none"))
              << "\n";
  }
  // The shaped damage of the headers and free-format records, over a few seeds: a flat cell is
  // one the common cell check refuses; a stray character lands inside an operator's quotes; a
  // singular operator line lands in the symmetry loop; operators lose their quotes or an item
  // lands after the loop, and the file reads as before; huge values land in the named
  // columns of reflection lines and nowhere else.
  const int shape_seeds = 20;
  int shape_wrong = 0;
  for (int seed = 1; seed <= shape_seeds; ++seed) {
    Rng rng(static_cast<std::uint64_t>(seed));
    std::string ins = "TITL x\nCELL 0.98 63.4 63.4 83.8 90 90 120\nLATT -1\n";
    flat_cell(ins, rng);
    std::istringstream cell_line(ins.substr(ins.find("CELL") + 4));
    torqa::UnitCell cell;
    cell_line >> cell.wavelength >> cell.a >> cell.b >> cell.c >> cell.alpha >> cell.beta >> cell.gamma;
    bool right = !cell_line.fail() && !torqa::complete_unit_cell(cell);
    std::string cif = "_cell_length_a 40\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
                      "_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y,-z'\n" + kReflectionLoop;
    const std::string clean_cif = cif;
    flat_cell(cif, rng);
    torqa::UnitCell cif_cell{.wavelength = 1, .a = 40, .b = 40, .c = 40};
    float* angles[3] = {&cif_cell.alpha, &cif_cell.beta, &cif_cell.gamma};
    const char* keys[3] = {"_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    for (int a = 0; a < 3; ++a) *angles[a] = std::strtof(cif.c_str() + cif.find(keys[a]) + std::strlen(keys[a]), nullptr);
    right = right && !torqa::complete_unit_cell(cif_cell);
    // One operator line gains characters, between its quotes; the other stays.
    std::string stray = clean_cif;
    stray_character_in_operator(stray, rng);
    std::istringstream loop_lines(stray.substr(stray.find("xyz\n") + 4));
    std::string first, second;
    std::getline(loop_lines, first);
    std::getline(loop_lines, second);
    const std::string clean_first = "'x,y,z'", clean_second = "'-x,y,-z'";
    const bool first_changed = first != clean_first, second_changed = second != clean_second;
    const std::string& changed = first_changed ? first : second;
    right = right && first_changed != second_changed &&
            changed.size() > (first_changed ? clean_first : clean_second).size() && changed.front() == '\'' &&
            changed.back() == '\'' && std::count(changed.begin(), changed.end(), '\'') == 2;
    // A singular operator line lands in the loop, where the judgement of a normal end finds it;
    // the loop as it was holds none.
    std::string singular = clean_cif;
    singular_operator_line(singular, rng);
    right = right && !loop_holds_singular_operator(clean_cif) && loop_holds_singular_operator(singular);
    // Operators without quotes or an item after the loop: the file changes, and reads as before.
    std::string as_before = clean_cif;
    unquoted_operators_or_item_after_loop(as_before, rng);
    right = right && as_before != clean_cif && cif_reads_as_before(clean_cif, as_before) &&
            !loop_holds_singular_operator(as_before);
    // An id column, double quotes, comment lines or the current key, alone or with the changes
    // above: the file changes, and reads as before.
    std::string loop_forms = clean_cif;
    ids_double_quotes_or_comments_in_loop(loop_forms, rng);
    std::string both = clean_cif;
    unquoted_operators_or_item_after_loop(both, rng);
    ids_double_quotes_or_comments_in_loop(both, rng);
    for (const std::string& changed : {loop_forms, both}) {
      right = right && changed != clean_cif && cif_reads_as_before(clean_cif, changed) &&
              !loop_holds_singular_operator(changed);
    }
    // The forms other programs write, alone or after the changes above, in torqae's layout or
    // torqaa's: the file changes, reads as before and lacks no column; without one of its
    // reflection columns it lacks one.
    const bool phasing = seed % 2 == 0;
    const std::string& layout = phasing ? clean_cif : kAbsorbLayout;
    const ReflectionColumns columns = phasing ? ReflectionColumns::phasing : ReflectionColumns::list_code;
    std::string other_writers = layout, after_others = layout;
    as_other_programs_write_it(other_writers, rng);
    unquoted_operators_or_item_after_loop(after_others, rng);
    ids_double_quotes_or_comments_in_loop(after_others, rng);
    as_other_programs_write_it(after_others, rng);
    for (const std::string& changed : {other_writers, after_others}) {
      right = right && changed != layout && cif_reads_as_before(layout, changed) &&
              !loop_holds_singular_operator(changed) && !missing_reflection_column(changed, columns);
    }
    std::string column_lost = other_writers;
    reflection_loop_without_a_column(column_lost, rng);
    right = right && missing_reflection_column(column_lost, columns).has_value();
    std::string records = "loop_\n_refln_index_h\n 1 2 3 400.0 8.0 18.0 45.0\n 1 2 4 300.0 6.0 16.0 40.0\n";
    huge_free_format_values(records, rng, {3, 5});
    std::istringstream lines(records.substr(records.find("\n 1") + 1));
    int huge = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      double v[7] = {};
      for (double& x : v) words >> x;
      right = right && v[0] == 1 && v[1] == 2 && v[4] < 10 && v[6] < 50;
      for (int column : {3, 5}) huge += std::fabs(v[column]) >= 1e20 && std::fabs(v[column]) < 1e30 ? 1 : 0;
    }
    right = right && huge >= 1;
    if (!right) {
      ++shape_wrong;
      std::cout << "WRONG shaped damage, seed " << seed << ":\n"
                << ins << cif << stray << singular << as_before << loop_forms << both << other_writers << after_others
                << column_lost << records;
    }
  }
  std::cout << (shape_wrong == 0 ? "ok    " : "WRONG ")
            << "flat cells, stray operator characters, singular operator lines, operators without quotes, items "
               "after the loop, ids, double quotes, comments and the current key in the loop, the forms other "
               "programs write, a reflection column lost, and huge values over "
            << shape_seeds << " seeds\n";
  wrong += shape_wrong == 0 ? 0 : 1;
  // The forms of CIF syntax, over many seeds and in both layouts: the file changes, and its twin
  // is the twin of the file as it was; a hidden symmetry loop leaves a file that lacks one.
  const int syntax_seeds = 300;
  int syntax_wrong = 0;
  for (int seed = 1; seed <= syntax_seeds; ++seed) {
    Rng rng(static_cast<std::uint64_t>(seed) * 7919);
    std::string layout = seed % 2 == 0 ? kCifSyntaxBefore : kAbsorbLayout;
    if (seed % 5 == 0) as_other_programs_write_it(layout, rng);
    std::string changed = layout;
    cif_syntax_forms(changed, rng);
    std::string hidden = layout;
    symmetry_loop_hidden(hidden, rng);
    const std::optional<std::string> twin = cif_twin(changed), layout_twin = cif_twin(layout);
    const bool right = changed != layout && twin && twin == layout_twin && !cif_lacks_symmetry_loop(changed) &&
                       !cif_lacks_symmetry_loop(layout) && cif_lacks_symmetry_loop(hidden) && !cif_twin(hidden);
    if (!right) {
      ++syntax_wrong;
      std::cout << "WRONG forms of CIF syntax, seed " << seed << ":\n" << changed << "--- twin:\n" << twin.value_or("none\n")
                << "--- hidden:\n" << hidden;
    }
  }
  std::cout << (syntax_wrong == 0 ? "ok    " : "WRONG ")
            << "text fields, save frames, comments, data blocks, rows over lines, names and values on one line, quoted "
               "values and long lines read as their twins, and hidden symmetry loops found, over "
            << syntax_seeds << " seeds\n";
  wrong += syntax_wrong == 0 ? 0 : 1;
  // The edges of CIF, over many seeds and in both layouts: the file changes, and its twin is the
  // twin of the file as it was without the rows it leaves out for their words (none where a lone
  // quote never closes); the edges that must be refused leave a file that the judgement refuses.
  const int edge_seeds = 300;
  int edge_wrong = 0;
  for (int seed = 1; seed <= edge_seeds; ++seed) {
    Rng rng(static_cast<std::uint64_t>(seed) * 104729);
    const bool phasing = seed % 2 == 0;
    const std::string layout = phasing ? kCifSyntaxBefore : kAbsorbLayout;
    std::string changed = layout;
    cif_edge_forms(changed, rng);
    std::string refused = layout;
    cif_edge_refusals(refused, rng);
    const CifReading reading = read_cif(changed);
    const std::optional<std::string> layout_twin = cif_twin(layout);
    bool lone_quote = false;
    for (size_t at = changed.find('\''); at != std::string::npos; at = changed.find('\'', at + 1)) {
      lone_quote = lone_quote || ((at + 1 == changed.size() || changed[at + 1] == '\n' || changed[at + 1] == '\r') &&
                                  at > 0 && changed[at - 1] == ' ');
    }
    // The twin's lines are the layout twin's, but for as many reflection rows as it leaves out,
    // an operator listed twice, and the cell items in the order of the loop that held them.
    bool same_but_skipped = false;
    if (reading.twin && layout_twin) {
      const auto apart = [](const std::string& text, std::vector<std::string>& cell) {
        std::string rest;
        std::vector<std::string> seen;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
          if (line[0] == '\'' && std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
          if (line.rfind("_cell_volume ", 0) == 0 || line.rfind("_cell_formula_units_Z ", 0) == 0) continue;
          seen.push_back(line);
          if (line.rfind("_cell_", 0) == 0) cell.push_back(line);
          else rest += line + "\n";
        }
        std::sort(cell.begin(), cell.end());
        return rest;
      };
      std::vector<std::string> cell, layout_cell;
      const std::string once = apart(*reading.twin, cell), layout_once = apart(*layout_twin, layout_cell);
      std::istringstream a(once), b(layout_once);
      std::string line_a, line_b;
      std::size_t missing = 0;
      bool more_a = static_cast<bool>(std::getline(a, line_a));
      for (std::string line; std::getline(b, line_b);) {
        if (more_a && line_a == line_b) {
          more_a = static_cast<bool>(std::getline(a, line_a));
        } else {
          ++missing;
        }
      }
      same_but_skipped = !more_a && missing == reading.skipped_rows && cell == layout_cell;
    }
    const ReflectionColumns columns = phasing ? ReflectionColumns::phasing : ReflectionColumns::list_code;
    const bool right = changed != layout && (lone_quote ? !reading.twin : same_but_skipped) && refused != layout &&
                       expected_cif_refusal(read_cif(refused), columns).has_value();
    if (!right) {
      ++edge_wrong;
      std::cout << "WRONG edges of CIF, seed " << seed << ":\n" << changed.substr(0, 3000) << "--- twin:\n"
                << reading.twin.value_or("none\n") << "--- refused:\n" << refused;
    }
  }
  std::cout << (edge_wrong == 0 ? "ok    " : "WRONG ")
            << "empty values, CR line ends, long values, symmetry rows over lines, operators twice, one-row loops, "
               "phases below 0 and rows with words read as their twins, and operators that form no group, loops of "
               "two rows and lost reflection loops and phase columns refused, over "
            << edge_seeds << " seeds\n";
  wrong += edge_wrong == 0 ? 0 : 1;
  // A stray record at exactly half the wavelength, in fixed columns and in free words: one
  // record more or one record changed, whose indices are a multiple of a record's with twice
  // their spacing, 0.7 to 1.7 A, the wavelength now on the CELL line.
  int half_wrong = 0;
  for (long long seed = 1; seed <= 40; ++seed) {
    Rng rng(static_cast<std::uint64_t>(seed));
    const bool fixed = seed % 2 == 0;
    const std::string clean = fixed ? "   1   0   2  100.00   10.00\n   0   0   6  200.00   20.00\n"
                                    : "1 0 2 100 0.5 45\n0 0 6 200 0.5 45\n";
    std::string data = clean, cell = "TITL x\nCELL 0.9792 63.4 63.4 83.8 90 90 120\nLATT -1\n";
    record_at_half_wavelength(data, cell, rng, fixed ? kNativeLayout : FieldLayout{}, hexagonal_spacing);
    const double wavelength = std::strtod(cell.c_str() + cell.find("CELL") + 4, nullptr);
    std::istringstream lines(data);
    int placed = 0, kept = 0, records = 0;
    for (std::string line; std::getline(lines, line); ++records) {
      std::istringstream words(line);
      int h = 0, k = 0, l = 0;
      words >> h >> k >> l;
      if ((h == 1 && k == 0 && l == 2) || (h == 0 && k == 0 && l == 6)) {
        ++kept;
        continue;
      }
      const double d = hexagonal_spacing(h, k, l);
      const bool multiple = (h != 0 && k == 0 && l == 2 * h) || (h == 0 && k == 0 && l != 0 && l % 6 == 0);
      if (multiple && std::fabs(2 * d - wavelength) < 1e-8 * wavelength && d >= 0.7 && d <= 1.7) ++placed;
    }
    const bool right = placed == 1 && kept == records - 1 && (records == 2 || records == 3) &&
                       cell.find("\nLATT -1\n") != std::string::npos && cell.find(" 63.4 63.4 83.8 90 90 120\n") != std::string::npos;
    if (!right) {
      ++half_wrong;
      std::cout << "WRONG record at half the wavelength, seed " << seed << ":\n" << data << cell;
    }
  }
  std::cout << (half_wrong == 0 ? "ok    " : "WRONG ") << "records at exactly half the wavelength over 40 seeds\n";
  wrong += half_wrong == 0 ? 0 : 1;
  // The forms of operator lists, refused loop lines, global_ blocks and SYMM decimals, over 300
  // seeds and in three layouts (a monoclinic group, P61, torqaa's): an operator list reads as a
  // group whose twin is in today's layout (identity first, no decimal) and its own twin; a
  // refused line is judged at a line of the loop; a global_ block leaves the file's twin as it
  // was; SYMM decimals have a twin with fractions alone.
  {
    std::string p61 = "'x,y,z'\n";
    for (const char* op : kP61Operators) p61 += std::string(op) == "x,y,z" ? "" : "'" + std::string(op) + "'\n";
    const std::string p61_layout = with(kCifSyntaxBefore, "'x,y,z'\n'-x,y,-z'\n", p61);
    std::string ins = "TITL P61\nCELL 0.98 40 40 42 90 90 120\nLATT -1\n";
    for (const char* line : {"SYMM -Y, X-Y, 1/3+Z", "SYMM -X+Y, -X, 2/3+Z", "SYMM -X, -Y, 1/2+Z", "SYMM Y, -X+Y, 5/6+Z",
                             "SYMM X-Y, X, 1/6+Z"}) {
      ins += std::string(line) + "\n";
    }
    ins += "SFAC SE\nHKLF 3\n";
    int list_wrong = 0, line_wrong = 0, global_wrong = 0, symm_wrong = 0, translation_wrong = 0, symm_lines_wrong = 0,
        places_wrong = 0;
    std::set<std::string> translation_kinds, places_kinds;
    for (int seed = 1; seed <= 300; ++seed) {
      Rng rng(static_cast<std::uint64_t>(seed) * 15485863);
      const std::string& layout = seed % 3 == 0 ? kCifSyntaxBefore : seed % 3 == 1 ? p61_layout : kAbsorbLayout;
      const ReflectionColumns columns = seed % 3 == 2 ? ReflectionColumns::list_code : ReflectionColumns::phasing;
      std::string listed = layout;
      operator_list_forms(listed, rng);
      const CifReading reading = read_cif(listed);
      bool list_right = reading.twin && reading.operators_form_group == true && cif_twin(*reading.twin) == reading.twin;
      if (list_right) {
        const CifReading twin_reading = read_cif(*reading.twin);
        const std::string& t = *reading.twin;
        const size_t key = t.find("_xyz\n") + 5;
        const std::string loop = t.substr(key, t.find("loop_", key) - key);
        list_right = loop.rfind("'x,y,z'\n", 0) == 0 && loop.find('.') == std::string::npos &&
                     twin_reading.operators_form_group == true;
      }
      if (!list_right) {
        ++list_wrong;
        std::cout << "WRONG operator list, seed " << seed << ":\n" << listed << "--- twin:\n" << reading.twin.value_or("none\n");
      }
      std::string refused = layout;
      symmetry_loop_line_refusals(refused, rng);
      const CifReading refused_reading = read_cif(refused);
      const std::optional<CifRefusal> refusal = expected_cif_refusal(refused_reading, columns);
      if (!refusal || refusal->line <= refused_reading.symmetry_loop_line || refused_reading.twin) {
        ++line_wrong;
        std::cout << "WRONG refused loop line, seed " << seed << ":\n" << refused;
      }
      std::string global = layout;
      global_block_before_data(global, rng);
      if (global.rfind("data_", 0) == 0 || cif_twin(global) != cif_twin(layout) || !cif_twin(global) ||
          cif_lacks_symmetry_loop(global) || expected_cif_refusal(read_cif(global), columns)) {
        ++global_wrong;
        std::cout << "WRONG global_ block, seed " << seed << ":\n" << global;
      }
      // The translations' other forms: sums of terms and F 4 3 2 listed twice read as their
      // twins, a translation off its 24th refused (torqae) as no group, an origin moved by no
      // 24th read as a group without a twin, global_ before the reflection loop refused at its
      // line or after it passed over.
      {
        std::string formed = layout;
        Rng forms_rng(static_cast<std::uint64_t>(seed) * 7919 + 17);
        operator_translation_forms(formed, forms_rng);
        const CifReading reading = read_cif(formed);
        const std::optional<CifRefusal> refusal = expected_cif_refusal(reading, columns);
        const size_t global = formed.find("global_") != std::string::npos ? formed.find("global_") : formed.find("GLOBAL_");
        bool right = formed != layout;
        std::string kind;
        if (global != std::string::npos) {
          const bool before = formed.find("_refln_index_h", global) != std::string::npos;
          const size_t line = static_cast<size_t>(std::count(formed.begin(), formed.begin() + static_cast<std::ptrdiff_t>(global), '\n')) + 1;
          kind = before ? "global_ before the reflections" : "global_ after them";
          const bool at_line = columns == ReflectionColumns::list_code || (refusal && refusal->line == line && refusal->line_last == line);
          right = right && (before ? refusal && at_line && !reading.twin
                                   : !refusal && reading.twin == cif_twin(layout) && reading.twin.has_value());
        } else if (reading.operators_form_group == false) {
          kind = "off a 24th";
          right = right && (columns == ReflectionColumns::list_code
                                ? !refusal
                                : refusal && refusal->second_line == " Symmetry operators do not form a group" &&
                                      refusal->line == reading.symmetry_loop_line);
        } else if (reading.twin) {
          const std::string& t = *reading.twin;
          const size_t key = t.find("_xyz\n") + 5;
          const std::string loop = t.substr(key, t.find("loop_", key) - key);
          kind = std::count(formed.begin(), formed.end(), '\'') == 2 * 193 ? "a cubic group twice" : "sums of terms";
          right = right && !refusal && loop.rfind("'x,y,z'\n", 0) == 0 && loop.find('.') == std::string::npos &&
                  cif_twin(t) == t && reading.operators_form_group == true &&
                  (kind == "sums of terms" || std::count(loop.begin(), loop.end(), '\n') == 96);
        } else {
          kind = "no group judged, or no twin";
          right = right && reading.sure && reading.operators_form_group == true && !refusal;
        }
        translation_kinds.insert(kind);
        if (!right) {
          ++translation_wrong;
          std::cout << "WRONG translation forms (" << kind << "), seed " << seed << ":\n" << formed;
        }
      }
      // SYMM lines that add nothing or hold whole cells (and decimals, for torqae): a twin whose
      // SYMM lines are no decimals, each a new operator, their translations from 0 to 1, which
      // changes nothing again.
      for (const bool decimals : {true, false}) {
        std::string lines = decimals ? ins : with(ins, "TITL P61", "TITL P61 for torqad");
        Rng lines_rng(static_cast<std::uint64_t>(seed) * 104729 + (decimals ? 1 : 2));
        symm_line_forms(lines, lines_rng, decimals);
        const std::optional<std::string> twin = symm_twin(lines, decimals ? SymmReader::phasing : SymmReader::search);
        bool right = (decimals || lines.find(".", lines.find("SYMM")) == std::string::npos) && twin && !symm_twin(*twin) &&
                std::count(twin->begin(), twin->end(), '\n') <= std::count(lines.begin(), lines.end(), '\n');
        if (twin) {
          std::istringstream twin_lines(*twin);
          for (std::string line; std::getline(twin_lines, line);) {
            if (line.rfind("SYMM", 0) == 0 && (line.find('.') != std::string::npos || line.find("X, Y, Z") != std::string::npos)) right = false;
          }
        }
        if (!right) {
          ++symm_lines_wrong;
          std::cout << "WRONG SYMM lines, seed " << seed << ":\n" << lines << "--- twin:\n" << twin.value_or("none\n");
        }
      }
      // The places of SYMM translations and lists short of a group or none: torqae's each a group
      // with a twin whose SYMM lines hold no decimal, a list that is surely no group, or a group
      // short of operators; torqad's each with a twin of single fractions of one digit.
      for (const bool phasing : {true, false}) {
        std::string lines = phasing ? ins : with(ins, "TITL P61", "TITL P61 for torqad");
        Rng places_rng(static_cast<std::uint64_t>(seed) * 130363 + (phasing ? 1 : 2));
        symm_places_and_groups(lines, places_rng, phasing);
        const SymmReader reader = phasing ? SymmReader::phasing : SymmReader::search;
        const std::optional<std::string> twin = symm_twin(lines, reader);
        const std::optional<bool> group = symm_group_of(lines).group;
        bool right = lines != ins;
        std::string kind = "no twin";
        if (phasing && group == false) {
          kind = "no group";
        } else if (twin) {
          kind = "a twin";
          right = right && !symm_twin(*twin, reader) && (!phasing || (group == true && symm_group_of(*twin).group == true));
          std::istringstream twin_lines(*twin);
          for (std::string line; std::getline(twin_lines, line);) {
            if (line.rfind("SYMM", 0) == 0 && (line.find('.') != std::string::npos || line.find("X, Y, Z") != std::string::npos)) {
              right = false;
            }
          }
        } else if (phasing && group == true) {
          kind = "a group short of operators";
          right = right && std::count(lines.begin(), lines.end(), '\n') < std::count(ins.begin(), ins.end(), '\n');
        } else {
          right = false;
        }
        places_kinds.insert(std::string(phasing ? "torqae: " : "torqad: ") + kind);
        if (!right) {
          ++places_wrong;
          std::cout << "WRONG SYMM places and groups (" << kind << "), seed " << seed << ":\n" << lines << "--- twin:\n" << twin.value_or("none\n");
        }
      }
      std::string symm = ins;
      symm_decimals(symm, rng);
      const std::optional<std::string> symm_twin_text = symm_twin(symm);
      bool symm_right = symm != ins && symm_twin_text.has_value();
      std::istringstream symm_lines(symm_twin_text.value_or(""));
      for (std::string line; std::getline(symm_lines, line);) {
        if (line.rfind("SYMM", 0) == 0 && line.find('.') != std::string::npos) symm_right = false;
      }
      if (!symm_right) {
        ++symm_wrong;
        std::cout << "WRONG SYMM decimals, seed " << seed << ":\n" << symm;
      }
    }
    for (const auto& [count, what] : {std::pair{list_wrong, "operator lists in other orders and forms read as their twins"},
                                      std::pair{line_wrong, "lines of the symmetry loop refused at their own line"},
                                      std::pair{global_wrong, "global_ blocks passed over"},
                                      std::pair{symm_wrong, "SYMM decimals read as their fractions"},
                                      std::pair{translation_wrong, "translations in other forms read as their twins or refused"},
                                      std::pair{symm_lines_wrong, "SYMM lines that add nothing or hold whole cells read as their twins"},
                                      std::pair{places_wrong, "SYMM translations of one place or none, sums and lists short of a group or none judged"}}) {
      std::cout << (count == 0 ? "ok    " : "WRONG ") << what << ", over 300 seeds\n";
      wrong += count == 0 ? 0 : 1;
    }
    // Each form of the translations came up.
    const bool every_kind = translation_kinds.size() == 6;
    std::cout << (every_kind ? "ok    " : "WRONG ") << "every form of the translations drawn (" << translation_kinds.size() << " of 6)\n";
    wrong += every_kind ? 0 : 1;
    // Each judgement of the places and groups of SYMM lines came up: torqae's twin, no group and
    // a group short of operators, torqad's twin.
    const bool every_places_kind = places_kinds.size() == 4;
    std::cout << (every_places_kind ? "ok    " : "WRONG ") << "every judgement of SYMM places and groups drawn ("
              << places_kinds.size() << " of 4:";
    for (const std::string& kind : places_kinds) std::cout << " " << kind << ";";
    std::cout << ")\n";
    wrong += every_places_kind ? 0 : 1;
  }
  for (const std::string& f : report.pool_faults) std::cout << "POOL FAULT " << f << "\n";
  const std::size_t checks =
      cases.size() + std::size(find_lines) + std::size(maxm_lines) + std::size(field_cases) + std::size(column_cases) +
                             std::size(twin_cases) + std::size(group_cases) + std::size(refusal_cases) +
                             std::size(table_cases) + std::size(symm_cases) + std::size(symm_group_cases) + 5 + 4 + 3 + 2;
  std::cout << checks - static_cast<std::size_t>(wrong) << " of " << checks << " checks judged right\n";
  return wrong == 0 && report.pool_faults.empty() ? 0 : 1;
}

struct Options {
  long long inputs = 100;
  long long first_seed = 1;
  int jobs = 4;
  double time_limit = 20;
  double memory_limit = kDefaultMemoryLimitMb;
  std::vector<std::string> only;
  bool keep = false;
  bool list = false;
  bool self_check = false;
};

bool read_long(const std::string& text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

// Reads the options; false on a bad command line.
bool read_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    const std::string value = has_value ? argv[i + 1] : "";
    long long n = 0;
    if (a == "--keep") o.keep = true;
    else if (a == "--list") o.list = true;
    else if (a == "--self-check") o.self_check = true;
    else if (!has_value) return false;
    else if (a == "--inputs" && read_long(value, n) && n >= 0) o.inputs = n, ++i;
    else if (a == "--first-seed" && read_long(value, n)) o.first_seed = n, ++i;
    else if (a == "--jobs" && read_long(value, n) && n >= 1 && n <= 256) o.jobs = static_cast<int>(n), ++i;
    else if (a == "--time-limit" && read_long(value, n) && n >= 1) o.time_limit = static_cast<double>(n), ++i;
    else if (a == "--memory-limit" && read_long(value, n) && n >= 1) o.memory_limit = static_cast<double>(n), ++i;
    else if (a == "--target") o.only.push_back(value), ++i;
    else return false;
  }
  return true;
}

bool selected(const Options& o, const std::string& name) {
  if (o.only.empty()) return true;
  for (const std::string& prefix : o.only) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace
}  // namespace torqa_fuzz

#ifdef TORQA_SANITIZED
// Every run allocates and frees the programs' large reflection arrays: the shadow of a freed
// array is cleared in place rather than handed back to the system, so that the next run's
// arrays do not fault the same pages in again. A single allocation above 1 GB fails as it
// would on a small machine (the sanitizer would otherwise clear gigabytes of shadow for a
// storage switch of hundreds of millions of reflections). Options given in ASAN_OPTIONS still
// apply.
extern "C" const char* __asan_default_options() {
  return "clear_shadow_mmap_threshold=1099511627776:max_allocation_size_mb=1024:allocator_may_return_null=1";
}
#endif

int main(int argc, char** argv) {
  using namespace torqa_fuzz;
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (!read_options(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "torqa_fuzz_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot create a scratch folder\n";
    return 2;
  }
  const std::string scratch = pattern;
  if (options.self_check) {
    const int status = self_check(scratch, options.jobs);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return status;
  }
  std::vector<Target> all = targets(scratch);
  for (Target& t : all) {
    t.spec.time_limit_seconds = options.time_limit;
    t.spec.memory_limit_mb = options.memory_limit;
  }
  if (options.list) {
    for (const Target& t : all) std::cout << t.name << "\n";
    std::filesystem::remove_all(scratch);
    return 0;
  }
  // Seed by seed across the targets, so that a short run still covers every target.
  std::vector<FuzzJob> jobs;
  for (long long seed = options.first_seed; seed < options.first_seed + options.inputs; ++seed) {
    for (const Target& target : all) {
      if (!selected(options, target.name)) continue;
      jobs.push_back({target.name, seed, &target.spec, [&target, seed] { return mutated_input(target, seed); }});
    }
  }
  // Faults as they are found, a line of progress now and then, runs and times per target.
  struct Tally {
    long long runs = 0, faults = 0;
    double seconds = 0, slowest = 0, largest_mb = 0;
  };
  std::map<std::string, Tally> tally;
  long long finished = 0, failures = 0;
  const long long progress_every = std::max<long long>(1000, static_cast<long long>(jobs.size()) / 20);
  auto ended = [&](std::size_t i, const JobOutcome& outcome) {
    Tally& t = tally[jobs[i].target];
    ++t.runs;
    ++finished;
    t.seconds += outcome.seconds;
    t.slowest = std::max(t.slowest, outcome.seconds);
    t.largest_mb = std::max(t.largest_mb, outcome.peak_mb);
    if (!outcome.faults.empty()) {
      ++failures;
      ++t.faults;
      std::cout << "FAULT " << jobs[i].target << " seed " << jobs[i].seed << " (input kept in "
                << job_folder(scratch, jobs[i]) << ")\n";
      for (const std::string& f : outcome.faults) std::cout << "  " << f << "\n";
      std::cout.flush();
    }
    if (finished % progress_every == 0) {
      std::cout << finished << " of " << jobs.size() << " runs, " << failures << " with faults" << std::endl;
    }
  };
  const PoolReport report = run_pool(jobs, options.jobs, scratch, options.keep, ended);
  long long unfinished = 0;
  for (const JobOutcome& outcome : report.jobs) unfinished += outcome.done ? 0 : 1;
  for (const std::string& f : report.pool_faults) std::cout << "FAULT " << f << "\n";
  std::cout << std::fixed << std::setprecision(3);
  for (const auto& [name, t] : tally) {
    std::cout << std::left << std::setw(26) << name << std::right << std::setw(8) << t.runs << " runs"
              << std::setw(6) << t.faults << " faults   mean " << (t.runs ? t.seconds / static_cast<double>(t.runs) : 0)
              << " s   slowest " << t.slowest << " s   peak " << std::setprecision(0) << t.largest_mb
              << " MB\n" << std::setprecision(3);
  }
  std::cout << jobs.size() << " mutated inputs run, " << failures << " with faults";
  if (unfinished > 0) std::cout << ", " << unfinished << " never finished";
  std::cout << "\n";
  const bool clean = failures == 0 && unfinished == 0 && report.pool_faults.empty();
  if (clean && !options.keep) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  return clean ? 0 : 1;
}
