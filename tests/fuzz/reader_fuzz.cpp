// Reader fuzz check - every program run on mutated copies of the bundled examples: no
// sanitizer report, no run over its time bound, exit status 0 or 1, no asterisks or
// non-finite numbers in computed fields after a normal end, old result files intact after a
// failed one. See README.md in this folder, or run with --help.
#include "common/clock.hpp"
#include "common/search_limits.hpp"
#include "fuzz/mutation.hpp"
#include "fuzz/run_check.hpp"
#include "fuzz/worker_pool.hpp"
#include "torqaa/torqaa_run.hpp"
#include "torqac/torqac_run.hpp"
#include "torqad/run/start_up.hpp"
#include "torqae/run/torqae_main.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace torqa_fuzz {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(TORQA_SOURCE_DIR) / "examples";

const char* const kUsage =
    "reader_fuzz - runs the programs in-process on deterministically mutated copies of the\n"
    "bundled examples and reports every fault: a sanitizer report, a run over its time bound,\n"
    "an exit status other than 0 or 1, asterisks or non-finite numbers in a computed field of\n"
    "a result file after a normal end, an old result file changed by a failed run.\n"
    "\n"
    "  reader_fuzz [--inputs N] [--first-seed S] [--jobs J] [--target NAME] [--time-limit T]\n"
    "              [--keep] [--list] [--self-check]\n"
    "\n"
    "  --inputs N       mutated inputs per target, seeds S .. S+N-1 (default 100)\n"
    "  --first-seed S   first seed (default 1); the same seed gives the same input everywhere\n"
    "  --jobs J         worker processes (default 4)\n"
    "  --target NAME    only the targets whose name begins with NAME (repeatable)\n"
    "  --time-limit T   CPU seconds one run may take (default 20)\n"
    "  --keep           keep the folders of passed runs too\n"
    "  --list           list the targets and end\n"
    "  --self-check     run stand-in programs that commit each kind of fault, and check that\n"
    "                   every one is reported\n"
    "\n"
    "A failing input stays in its folder (named in the report) with console.txt, the files\n"
    "as the program left them and, for a program that reads standard input, stdin.txt.\n"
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

// One reader under test: a program, its base inputs and the one input that is mutated.
struct Target {
  std::string name;
  RunSpec spec;
  RunInput base;
  std::string mutated;  // a file name, or "" for the standard input
  // torqad's instruction file: FIND asks for at most kFindAtomsCap atoms (see there).
  bool cap_find = false;
};

// A FIND of thousands of atoms in the small example's cell is a long run by request, not a
// hang: the random start places every atom against the atoms placed before it, and a try
// without PATS runs as many cycles as atoms (FIND 32768 takes about 30 s in the Release build
// and minutes with the sanitizers), so the time bound cannot tell it from a loop that never
// ends. The mutated instruction files of torqad therefore ask for at most 999 atoms (about 5 s
// with the sanitizers); larger numbers that the reader refuses are left as they are.
constexpr long long kFindAtomsCap = 999;

// torqac's input for the SAD example on its first 200 reflections, with the smallest store.
const std::string kTorqacSad = "CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nSAD peak.sca\nFIND 4\nSFAC SE\nMAXM 1\n";

// The four selenium sites of the SeMet example as atom lines.
const std::string kSeleniumSites =
    "SE1   1  0.71870  0.34220  0.05180  1.0000\n"
    "SE2   1  0.40410  0.99270  0.19360  0.8000\n"
    "SE3   1  0.22530  0.57990  0.00840  0.6000\n"
    "SE4   1  0.95540  0.41300  0.23310  0.5000\n";

// The files torqac writes for the small SAD example (xx.hkl, xx_fa.hkl) and xx_fa.res: its
// instruction file with the four selenium sites, as a search would leave it.
RunInput torqac_sad_outputs(const std::string& scratch) {
  const std::filesystem::path folder = std::filesystem::path(scratch) / "torqac-sad-base";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "peak.sca") << first_lines(read_file(kExamples / "sad-semet/peak.sca"), 203);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ostringstream console;
  run_torqac({"xx"}, kTorqacSad, console);
  std::filesystem::current_path(home);
  RunInput input;
  for (const char* name : {"xx.hkl", "xx_fa.hkl"}) input.files[name] = read_file(folder / name);
  const std::string ins = read_file(folder / "xx_fa.ins");
  const size_t hklf = ins.find("HKLF");
  input.files["xx_fa.res"] = ins.substr(0, hklf == std::string::npos ? ins.size() : hklf) + kSeleniumSites +
                             (hklf == std::string::npos ? std::string() : ins.substr(hklf));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return input;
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
    spec.copied_line_starts["semet_fa.res"] = torqad_copied_lines();
    const RunInput input{{{"semet_fa.ins", ins}, {"semet_fa.hkl", hkl}}, ""};
    list.push_back({"torqad-instructions", spec, input, "semet_fa.ins", true});
    list.push_back({"torqad-reflections", spec, input, "semet_fa.hkl"});
    // The random start of the search (no Patterson seeding), with DSUL and TANG in play.
    RunInput random_start = input;
    random_start.files["semet_fa.ins"] = with(with(ins, "PATS\n", "DSUL 1 1.5\n"), "SEED 1\n", "SEED 1\nTANG 2\n");
    list.push_back({"torqad-random-start", spec, random_start, "semet_fa.ins", true});
    // The peak-list optimisation of atoms given in the instruction file, without a search.
    RunInput atoms = input;
    atoms.files["semet_fa.ins"] =
        with(with(with(with(ins, "PATS\n", ""), "FIND 4\n", ""), "MIND -1.5 -0.1\n", ""), "HKLF", kSeleniumSites + "PLOP 2 4\nHKLF");
    list.push_back({"torqad-atoms", spec, atoms, "semet_fa.ins", true});
  }
  // torqac: SAD on the first 200 records of the SeMet peak data, SIRAS on the mercury data.
  {
    RunSpec spec{run_torqac, {"xx"}, {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}, {}, 20, ""};
    spec.copied_line_starts["xx_fa.ins"] = {"TITL", "SFAC"};
    const std::string peak = first_lines(read_file(kExamples / "sad-semet/peak.sca"), 203);
    list.push_back({"torqac-instructions", spec, {{{"peak.sca", peak}}, kTorqacSad}, ""});
    list.push_back({"torqac-sad-scalepack", spec, {{{"peak.sca", peak}}, kTorqacSad}, "peak.sca"});
    const std::string siras =
        "CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nNAT native.sca\nSIRA deriv.sca\nFIND 4\nMAXM 1\n";
    const std::string native = first_lines(read_file(kExamples / "siras-hg/native.sca"), 203);
    const std::string deriv = first_lines(read_file(kExamples / "siras-hg/deriv.sca"), 203);
    const RunInput input{{{"native.sca", native}, {"deriv.sca", deriv}}, siras};
    list.push_back({"torqac-siras-native", spec, input, "native.sca"});
    list.push_back({"torqac-siras-derivative", spec, input, "deriv.sca"});
  }
  // torqae in the normal mode: native and FA data prepared by torqac from the small SAD
  // example, the four selenium sites, one cycle of density modification, the smallest store.
  {
    const RunInput prepared = torqac_sad_outputs(scratch);
    RunSpec spec{run_torqae, {"xx", "xx_fa", "-m1", "-l0"}, {"xx.phs", "xx.pha", "xx.hat"}, {}, 20, ""};
    list.push_back({"torqae-native", spec, prepared, "xx.hkl"});
    list.push_back({"torqae-fa", spec, prepared, "xx_fa.hkl"});
    list.push_back({"torqae-sites", spec, prepared, "xx_fa.res"});
  }
  // torqaa: the absorption example.
  {
    RunSpec spec{run_torqaa, {"-e4", "-o3", "absorb"}, {"absorb.hkl"}, {}, 20, ""};
    const RunInput input{{{"absorb.raw", read_file(kExamples / "torqaa/absorb.raw")},
                          {"absorb.fcf", read_file(kExamples / "torqaa/absorb.fcf")}},
                         ""};
    list.push_back({"torqaa-raw", spec, input, "absorb.raw"});
    list.push_back({"torqaa-fcf", spec, input, "absorb.fcf"});
  }
  return list;
}

// FNV-1a of the target's name, so that targets draw different mutations for one seed.
std::uint64_t name_hash(const std::string& name) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h;
}

// The mutated input of a target for one seed.
RunInput mutated_input(const Target& target, long long seed) {
  RunInput input = target.base;
  Rng rng(static_cast<std::uint64_t>(seed) * 1000003ULL + name_hash(target.name));
  std::string& text = target.mutated.empty() ? input.standard_input : input.files[target.mutated];
  text = mutate(text, rng);
  if (target.cap_find) cap_find_atoms(text, kFindAtomsCap, torqa::kMaxSearchCount);
  if (target.mutated.empty()) input.files["stdin.txt"] = text;
  return input;
}

// Stand-in programs, one per kind of fault the check must report, and one that is sound.
struct SelfCheckCase {
  std::string name;
  ProgramMain program;
  bool fault;
};

void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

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
      {"uncaught-exception", [](const auto&, const auto&, auto&) -> int { throw std::runtime_error("stand-in"); },
       true},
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
    RunSpec spec{c.program, {}, {"out.res"}, {}, 2, ""};
    spec.copied_line_starts["out.res"] = {"TITL"};
    specs.push_back(spec);
  }
  std::vector<FuzzJob> list;
  for (std::size_t i = 0; i < cases.size(); ++i) list.push_back({cases[i].name, 1, &specs[i], [] { return RunInput{}; }});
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
    cap_find_atoms(text, kFindAtomsCap, torqa::kMaxSearchCount);
    const bool right = text == expected;
    wrong += right ? 0 : 1;
    std::cout << (right ? "ok    " : "WRONG ") << "FIND cap: " << one_line_of(line) << " -> " << one_line_of(text) << "\n";
  }
  for (const std::string& f : report.pool_faults) std::cout << "POOL FAULT " << f << "\n";
  const std::size_t checks = cases.size() + std::size(find_lines);
  std::cout << checks - static_cast<std::size_t>(wrong) << " of " << checks << " checks judged right\n";
  return wrong == 0 && report.pool_faults.empty() ? 0 : 1;
}

struct Options {
  long long inputs = 100;
  long long first_seed = 1;
  int jobs = 4;
  double time_limit = 20;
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
  for (Target& t : all) t.spec.time_limit_seconds = options.time_limit;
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
    double seconds = 0, slowest = 0;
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
              << " s   slowest " << t.slowest << " s\n";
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
