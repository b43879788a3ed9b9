// One fuzz run - a program called in-process in its own folder on one set of input files, and
// the checks of its exit status and result files.
#include "fuzz/run_check.hpp"

#include "support/file_faults.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cctype>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <exception>
#include <functional>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <sstream>

namespace torqa_fuzz {

namespace {

// The file the planted links point at, and what it and the stale files hold; the file a
// dangling link under the listing's name points at, which no run may create.
const char* const kBaitFile = "bait.txt";
const char* const kBaitContents = "a file outside the result set\n";
const char* const kStaleContents = "left by an earlier run\n";
const char* const kMissingFile = "missing.txt";

// The names a run gives the temporary and the kept old file of a result file.
std::vector<std::string> own_entry_names(const std::string& file) {
  const std::string pid = std::to_string(static_cast<long>(::getpid()));
  return {file + ".tmp" + pid, file + ".old" + pid};
}

bool is_listing_link(HostileKind kind) {
  return kind == HostileKind::listing_link_dangling || kind == HostileKind::listing_link_to_bait;
}

// The file-system calls that fail for the run: every rename onto a result file refused as on a
// full disk, or every write to a result file's temporary or to the listing taking nothing.
std::vector<torqa_test::FileFault> injected_faults(const RunSpec& spec, const HostileResult& hostile) {
  if (hostile.kind == HostileKind::refused_rename) return {torqa_test::refused_renames(hostile.file)};
  if (hostile.kind != HostileKind::writes_nothing) return {};
  const bool listing = !spec.listing.empty() && hostile.file == spec.listing;
  return {torqa_test::writes_taking_nothing(listing ? hostile.file : torqa_test::temporary_name(hostile.file))};
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

// A word that reads as a non-finite number: nan, inf, infinity in any case and sign.
bool is_non_finite_word(std::string word) {
  while (!word.empty() && (word.front() == '-' || word.front() == '+')) word.erase(word.begin());
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "nan" || word == "inf" || word == "infinity" || word == "-nan";
}

// A line other than blanks and the terminator 0 0 0.
bool holds_a_record(const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    bool record = false;
    for (int i = 0; i < 3 && words >> word; ++i) record = record || std::atof(word.c_str()) != 0.0 || word.find_first_not_of("0+-") != std::string::npos;
    if (record) return true;
  }
  return false;
}

// A word of a listing that reads as a non-finite number, an equals sign or a percent sign
// around it.
bool is_non_finite_figure(std::string word) {
  while (!word.empty() && word.front() == '=') word.erase(word.begin());
  while (!word.empty() && (word.back() == '%' || word.back() == ',')) word.pop_back();
  return is_non_finite_word(word);
}

// The file-size limit of one run: while it lives, files of this process may grow to the given
// size and a write beyond it fails (the signal that would end the process is ignored, as the
// programs' entry points ignore it). Nothing is changed for a limit of 0.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) : active_(bytes > 0) {
    if (!active_) return;
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    rlimit limit = old_limit_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool active_;
  rlimit old_limit_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// The listings (name.lst) in a folder, by name.
std::vector<std::string> listings_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".lst") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the text's last line is a whole closing box rule: blanks, then '+' only.
bool ends_with_box_rule(const std::string& text) {
  if (text.size() < 2 || text.back() != '\n') return false;
  const size_t newline = text.rfind('\n', text.size() - 2);
  const size_t start = newline == std::string::npos ? 0 : newline + 1;
  const std::string last = text.substr(start, text.size() - 1 - start);
  const size_t plus = last.find_first_not_of(' ');
  return plus != std::string::npos && last[plus] == '+' && last.find_first_not_of('+', plus) == std::string::npos;
}

// Columns 30-37 of a phase record: the phase in F8.1, which must show 0.0 to 359.9 (a phase
// just below 360 is written 0.0).
constexpr std::size_t kPhaseColumn = 29, kPhaseWidth = 8;
constexpr double kFullTurn = 360.0;

}  // namespace

std::vector<std::string> listing_faults(const std::string& name, const std::string& text) {
  std::vector<std::string> faults;
  std::istringstream in(text);
  int number = 0;
  bool after_message = false;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t first = line.find_first_not_of(' ');
    const bool message = first != std::string::npos && line.compare(first, 2, "**") == 0;
    const bool text_line = message || after_message;
    after_message = message;
    if (text_line) continue;
    std::istringstream words(line);
    std::string word;
    bool bad = line.find("**") != std::string::npos;
    // The resolution table's first shell begins at infinity.
    for (int w = 0; !bad && words >> word; ++w) bad = is_non_finite_figure(word) && !(word == "inf" && line.rfind(" d ", 0) == 0);
    if (bad) faults.push_back(name + " line " + std::to_string(number) + ": " + line.substr(0, 120));
  }
  return faults;
}

std::vector<std::string> phase_faults(const std::string& name, const std::string& text) {
  std::vector<std::string> faults;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.size() < kPhaseColumn + kPhaseWidth) continue;
    const std::string field = line.substr(kPhaseColumn, kPhaseWidth);
    char* end = nullptr;
    const double phase = std::strtod(field.c_str(), &end);
    const bool negative = field.find('-') != std::string::npos;
    if (end == field.c_str() || negative || !(phase < kFullTurn)) {
      faults.push_back(name + " line " + std::to_string(number) + ": phase out of range: " + line.substr(0, 120));
    }
  }
  return faults;
}

namespace {

bool is_digit_at(const std::string& text, size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }

// Whether the text holds, at `at`, characters of the pattern: '9' a digit, 'A' a capital, 'a' a
// small letter, any other character itself.
bool matches_at(const std::string& text, size_t at, std::string_view pattern) {
  if (at + pattern.size() > text.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[at + i], p = pattern[i];
    const bool ok = p == '9' ? c >= '0' && c <= '9' : p == 'A' ? c >= 'A' && c <= 'Z' : p == 'a' ? c >= 'a' && c <= 'z' : c == p;
    if (!ok) return false;
  }
  return true;
}

// Every run of the pattern in the line replaced.
void replace_pattern(std::string& line, std::string_view pattern, std::string_view replacement) {
  for (size_t at = 0; at + pattern.size() <= line.size(); ++at) {
    if (matches_at(line, at, pattern)) line.replace(at, pattern.size(), replacement);
  }
}

// After `key` and blanks, a number of digits (and points, where allowed) followed by `tail`: the
// whole replaced by `replacement`.
void replace_number_after(std::string& line, std::string_view key, std::string_view tail, bool points,
                          std::string_view replacement) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return;
  size_t end = at + key.size();
  while (end < line.size() && line[end] == ' ') ++end;
  const size_t digits = end;
  while (is_digit_at(line, end) || (points && end < line.size() && line[end] == '.')) ++end;
  if (end > digits && line.compare(end, tail.size(), tail) == 0) line.replace(at, end + tail.size() - at, replacement);
}

// The numbers of the input's lines that messages and warnings name ("at line      16" as "at
// line N"): a file and its twin lay the same records out on other lines.
void mask_line_numbers(std::string& line) {
  for (size_t at = line.find("line "); at != std::string::npos; at = line.find("line ", at + 1)) {
    size_t end = at + 4;
    while (end < line.size() && line[end] == ' ') ++end;
    const size_t digits = end;
    while (is_digit_at(line, end)) ++end;
    if (end > digits) line.replace(at, end - at, "line N");
  }
}

// Clock times, dates and CPU seconds, which may differ from run to run, and the input's line
// numbers, which differ from the twin's; everything else may not.
std::string as_compared_with_twin(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" on ") != std::string::npos) replace_pattern(line, "99:99:99 on 99 Aaa 9999", "hh:mm:ss on dd Mon yyyy");
    if (line.find("finished at ") != std::string::npos) replace_pattern(line, "finished at 99:99:99", "finished at hh:mm:ss");
    replace_number_after(line, "Total time:", " secs", true, "Total time: t secs");
    replace_number_after(line, "TIME ", " SECS", false, "TIME t SECS");
    // A shell's CPU seconds at the start of a line: blanks, then 12.3 - .
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && first > 0 && is_digit_at(line, first)) {
      size_t end = first;
      while (is_digit_at(line, end)) ++end;
      if (matches_at(line, end, ".9 - ")) line.replace(first, end + 2 - first, "t.t");
    }
    if (line.find("line ") != std::string::npos) mask_line_numbers(line);
    out += line + "\n";
  }
  return out;
}

// The first line where two texts differ, both shown; "" where they are the same.
std::string first_difference(const std::string& name, const std::string& run, const std::string& twin) {
  if (run == twin) return "";
  std::istringstream a(run), b(twin);
  std::string line_a, line_b;
  for (int number = 1;; ++number) {
    const bool more_a = static_cast<bool>(std::getline(a, line_a)), more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) return name + " differs from the twin's at its end";
    if (!more_a || !more_b || line_a != line_b) {
      return name + " line " + std::to_string(number) + ": \"" + (more_a ? line_a.substr(0, 100) : "(none)") +
             "\" where the twin's has \"" + (more_b ? line_b.substr(0, 100) : "(none)") + "\"";
    }
  }
}

// A warning for an unreadable record (" ** Warning: unreadable record at line N of F skipped **")
// or the count line after the file (" ** M unreadable records of F were skipped **"): the count
// it stands for, 0 for any other line.
long long unreadable_count_of(const std::string& line) {
  const auto ends_with = [&](std::string_view tail) {
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (line.rfind(" ** Warning: unreadable record at line ", 0) == 0 && ends_with(" skipped **")) return 1;
  if (line.rfind(" ** ", 0) != 0 || !is_digit_at(line, 4) || !ends_with(" were skipped **")) return 0;
  size_t end = 4;
  while (is_digit_at(line, end)) ++end;
  if (line.compare(end, 23, " unreadable records of ") != 0) return 0;
  return -std::atoll(line.c_str() + 4);  // negative: a count line, which stands for the whole count
}

// The first message line of a console ("**"), line numbers masked; warnings for unreadable
// records, which a file and its twin without those rows differ in, are passed over.
std::string first_message(const std::string& console) {
  std::istringstream in(console);
  for (std::string line; std::getline(in, line);) {
    if (line.find("**") == std::string::npos || unreadable_count_of(line) != 0) continue;
    mask_line_numbers(line);
    return line;
  }
  return "";
}

// The text without warnings for unreadable records and the count line, and the count they give
// (the count line's where there is one, else the warnings').
std::string without_unreadable_warnings(const std::string& text, long long& count) {
  std::string out;
  long long warned = 0, counted = -1;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const long long c = unreadable_count_of(line);
    if (c == 0) {
      out += line + "\n";
      continue;
    }
    if (c > 0) warned += c;
    else counted = -c;
  }
  count = counted >= 0 ? counted : warned;
  return out;
}

std::vector<std::string> lines_of(const std::string& text);
std::string without_blanks_around(const std::string& line);
bool reads_without_refusal(const CifReading& reading, ReflectionColumns columns);

// A copy of an instruction file's lines (torqad's .res, its listing with a blank before each
// line) with the SYMM lines the twin changes as the twin has them: the copy of each line that is
// as many copies of its text in as it is lines of that text in the file, the blanks before it
// kept, rewritten or taken out.
std::string with_twin_lines(const std::string& text, const std::vector<SymmTwinLine>& changed_lines) {
  std::vector<std::string> lines = lines_of(text);
  std::vector<std::string> copied;
  for (const std::string& line : lines) copied.push_back(without_blanks_around(line));
  for (const SymmTwinLine& changed : changed_lines) {
    const std::string written = without_blanks_around(changed.written);
    size_t seen = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (copied[i] != written || seen++ != changed.occurrence) continue;
      if (changed.twin) lines[i] = lines[i].substr(0, lines[i].find_first_not_of(" \t")) + without_blanks_around(*changed.twin);
      else lines[i] = "\n(taken out)";
      break;
    }
  }
  std::string out;
  for (const std::string& line : lines) {
    if (line != "\n(taken out)") out += line + "\n";
  }
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

// What a run left: its exit status, its console, its result files and listings.
RunOutput run_output(const RunSpec& spec, const std::string& folder, int status, std::string console) {
  RunOutput out{status, std::move(console), {}};
  for (const std::string& name : spec.result_files) {
    const std::string path = folder + "/" + name;
    out.files[name] = std::filesystem::is_regular_file(path) ? read_file(path) : std::string("(no file)");
  }
  for (const std::string& name : listings_in(folder)) out.files[name] = read_file(folder + "/" + name);
  return out;
}

// The run on the twin of the CIF file, in the folder twin/ beside the run's files (kept with
// them for a failing input). Runs on the same twin with the same command line give the same
// output, so a worker runs each once.
RunOutput twin_run(const RunSpec& spec, const RunInput& input, const std::string& file, const std::string& twin,
                   const std::string& folder) {
  static std::map<std::size_t, RunOutput> done;
  const std::vector<std::string>& arguments = input.arguments.empty() ? spec.arguments : input.arguments;
  // The run is known by the program (its run's description, which stays in place while the
  // worker lives), its command line, standard input and every input file, the twin among them.
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&spec)) + '\0' + input.standard_input;
  for (const std::string& a : arguments) key += '\0' + a;
  const std::string twin_folder = folder + "/twin";
  std::filesystem::create_directories(twin_folder);
  for (const auto& [name, text] : input.files) {
    const std::string& given = name == file ? twin : text;
    write_file(twin_folder + "/" + name, given);
    key += '\0' + name + '\0' + given;
  }
  const std::size_t hash = std::hash<std::string>{}(key);
  if (const auto found = done.find(hash); found != done.end()) return found->second;
  for (const std::string& name : spec.result_files) write_file(twin_folder + "/" + name, kOldResult);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(twin_folder);
  std::ostringstream console;
  int status = -1;
  try {
    status = spec.program(arguments, input.standard_input, console);
  } catch (...) {
    status = -1;  // judged with the run itself
  }
  std::filesystem::current_path(home);
  write_file(twin_folder + "/console.txt", console.str());
  RunOutput out = run_output(spec, twin_folder, status, console.str());
  done.emplace(hash, out);
  return out;
}

}  // namespace

std::vector<std::string> twin_output_faults(const RunOutput& run, const RunOutput& twin, std::size_t skipped_rows,
                                            bool warns) {
  std::vector<std::string> faults;
  if (skipped_rows > 0 && warns) {
    // The rows the twin leaves out are warned: both outputs without the warnings, and the counts.
    RunOutput plain_run = run, plain_twin = twin;
    long long run_count = 0, twin_count = 0, ignored = 0;
    plain_run.console = without_unreadable_warnings(run.console, run_count);
    plain_twin.console = without_unreadable_warnings(twin.console, twin_count);
    for (auto& [name, text] : plain_run.files) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lst") == 0) text = without_unreadable_warnings(text, ignored);
    }
    for (auto& [name, text] : plain_twin.files) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lst") == 0) text = without_unreadable_warnings(text, ignored);
    }
    faults = twin_output_faults(plain_run, plain_twin);
    if (run.status == 0 && twin.status == 0 && run_count != twin_count + static_cast<long long>(skipped_rows)) {
      faults.push_back(std::to_string(run_count) + " unreadable records warned where the twin's " +
                       std::to_string(twin_count) + " and the " + std::to_string(skipped_rows) +
                       " rows with words it leaves out make " +
                       std::to_string(twin_count + static_cast<long long>(skipped_rows)));
    }
    return faults;
  }
  if (twin.status == 1) {
    if (run.status == 0) faults.push_back("normal end where the twin in today's layout fails: " + first_message(twin.console));
    else if (run.status == 1 && first_message(run.console) != first_message(twin.console)) {
      faults.push_back("failed with \"" + first_message(run.console) + "\" where the twin in today's layout fails with \"" +
                       first_message(twin.console) + "\"");
    }
    return faults;
  }
  if (twin.status != 0) return faults;
  if (run.status != 0) {
    faults.push_back("exit status " + std::to_string(run.status) + " where the twin in today's layout ends normally: " +
                     first_message(run.console));
    return faults;
  }
  // Texts that are the same need no masking.
  const auto differ = [&](const std::string& name, const std::string& text, const std::string& twin_text) {
    if (text == twin_text) return;
    const std::string d = first_difference(name, as_compared_with_twin(text), as_compared_with_twin(twin_text));
    if (!d.empty()) faults.push_back("output differs from the twin's in today's layout: " + d);
  };
  differ("console", run.console, twin.console);
  for (const auto& [name, text] : twin.files) {
    const auto found = run.files.find(name);
    differ(name, found == run.files.end() ? "(no file)" : found->second, text);
  }
  return faults;
}

std::vector<std::string> run_and_check(const RunSpec& spec, const RunInput& input, const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, text] : input.files) write_file(folder + "/" + name, text);
  for (const std::string& name : spec.result_files) write_file(folder + "/" + name, kOldResult);
  const HostileResult& hostile = input.hostile;
  const std::string hostile_path = folder + "/" + hostile.file;
  if (hostile.kind == HostileKind::folder || hostile.kind == HostileKind::folder_with_a_file) {
    std::filesystem::remove(hostile_path);
    std::filesystem::create_directory(hostile_path);
    if (hostile.kind == HostileKind::folder_with_a_file) write_file(hostile_path + "/kept", kFolderContents);
  } else if (hostile.kind == HostileKind::read_only) {
    std::filesystem::permissions(hostile_path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  } else if (hostile.kind == HostileKind::planted_links || hostile.kind == HostileKind::stale_files) {
    write_file(folder + "/" + kBaitFile, kBaitContents);
    for (const std::string& name : own_entry_names(hostile.file)) {
      if (hostile.kind == HostileKind::planted_links) {
        std::filesystem::create_symlink(kBaitFile, folder + "/" + name);
      } else {
        write_file(folder + "/" + name, kStaleContents);
      }
    }
  } else if (is_listing_link(hostile.kind)) {
    const bool to_bait = hostile.kind == HostileKind::listing_link_to_bait;
    if (to_bait) write_file(folder + "/" + kBaitFile, kBaitContents);
    std::filesystem::remove(hostile_path);
    std::filesystem::remove(folder + "/" + kMissingFile);
    std::filesystem::create_symlink(to_bait ? kBaitFile : kMissingFile, hostile_path);
  }
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  int status = 0;
  int refused = 0;
  double run_seconds = 0;  // of CPU time
  std::vector<std::string> faults;
  const bool limited = input.file_size_limit > 0;
  // Under a file-size limit the console is kept in memory and written out after the run.
  std::ostringstream kept_console;
  {
    std::ofstream console_file;
    if (!limited) console_file.open("console.txt");
    std::ostream& console = limited ? static_cast<std::ostream&>(kept_console) : console_file;
    const torqa_test::FailingFileCalls file_faults(injected_faults(spec, hostile));
    const FileSizeLimit limit(input.file_size_limit);
    try {
      const std::clock_t started = std::clock();
      status = spec.program(input.arguments.empty() ? spec.arguments : input.arguments, input.standard_input, console);
      run_seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    } catch (const std::exception& e) {
      faults.push_back(std::string("uncaught exception: ") + e.what());
    } catch (...) {
      faults.push_back("uncaught exception");
    }
    refused = file_faults.refused();
  }
  if (limited) write_file("console.txt", kept_console.str());
  std::filesystem::current_path(home);
  if (!faults.empty()) return faults;
  faults = result_faults(spec, folder, status, hostile, refused, input.file_size_limit);
  if (limited && status == 0) {
    for (const std::string& fault : cut_listing_faults(folder, input.file_size_limit)) faults.push_back(fault);
  }
  if (limited && status == 1) {
    for (const std::string& fault : blamed_result_faults(spec, folder, input.file_size_limit)) faults.push_back(fault);
  }
  if (spec.judge_console) {
    for (const std::string& fault : listing_faults("console", read_file(folder + "/console.txt"))) faults.push_back(fault);
  }
  if (spec.judge_fractions && status == 0) {
    for (const std::string& fault : fraction_faults(read_file(folder + "/console.txt"))) faults.push_back(fault);
  }
  if (!spec.cif_file.empty() && !spec.cif_reference_only && status == 0 && loop_holds_singular_operator(read_file(folder + "/" + spec.cif_file))) {
    faults.push_back("normal end with a singular operator line (quoted without y, or unquoted without x or z) in the "
                     "symmetry loop of " + spec.cif_file);
  }
  if (!spec.cif_before.empty() && status == 1 && hostile.kind == HostileKind::none && !limited &&
      cif_reads_as_before(spec.cif_before, read_file(folder + "/" + spec.cif_file))) {
    faults.push_back("failed run on " + spec.cif_file + ", which reads as before (operators with blanks, without quotes, "
                     "with ids or in double quotes, comment lines or the current key in the symmetry loop, a new item "
                     "after it, names in another case or dotted, cell values with uncertainties, reflection columns "
                     "in another order or unread)");
  }
  if (spec.judge_cif_syntax && !spec.cif_reference_only && status == 0 && cif_lacks_symmetry_loop(read_file(folder + "/" + spec.cif_file))) {
    faults.push_back("normal end on " + spec.cif_file + ", which has no symmetry loop before its reflection loop (none, "
                     "or one only inside a text field or a save frame)");
  }
  // The twin's run takes about as long as the run: a run that took a quarter of the time bound
  // (a legal long one, hundreds of thousands of reflections filled in) is not run twice.
  if (spec.judge_cif_syntax && (status == 0 || status == 1) && hostile.kind == HostileKind::none && !limited) {
    const std::string text = read_file(folder + "/" + spec.cif_file);
    const CifReading reading = read_cif(text);
    const std::optional<std::string>& twin = reading.twin;
    // The reference reading takes only some columns: a row with a word in another is no concern of it.
    if (twin && *twin != text && run_seconds < spec.time_limit_seconds / 4 &&
        !(spec.cif_reference_only && reading.skipped_rows > 0)) {
      const RunOutput run = run_output(spec, folder, status, read_file(folder + "/console.txt"));
      for (const std::string& fault : twin_output_faults(run, twin_run(spec, input, spec.cif_file, *twin, folder), reading.skipped_rows,
                                                         spec.warns_unreadable_rows)) {
        faults.push_back(fault);
      }
    }
    // Where the file has no twin (translations that are no 24ths) the twin cannot tell a refusal.
    if (spec.sure_cif_must_read && status == 1 && !twin && reads_without_refusal(reading, spec.reflection_columns)) {
      faults.push_back("failed run on " + spec.cif_file + ", which has nothing to refuse it for: " +
                       first_message(read_file(folder + "/console.txt")));
    }
    if (spec.judge_cif_refusals) {
      // A list that forms a group (one listed twice is no fault) is never refused for it.
      if (status == 1 && spec.reflection_columns == ReflectionColumns::phasing && reading.sure &&
          reading.operators_form_group.value_or(false) &&
          read_file(folder + "/console.txt").find(" Symmetry operators do not form a group") != std::string::npos) {
        faults.push_back("refused for operators that form no group, though they form one");
      }
      if (const std::optional<CifRefusal> refusal = expected_cif_refusal(reading, spec.reflection_columns)) {
        for (const std::string& fault : refusal_faults(*refusal, spec.reflection_columns, status,
                                                       read_file(folder + "/console.txt"), spec.cif_file)) {
          faults.push_back(fault);
        }
      }
    }
  }
  // SYMM lines read as the group they list (translations brought into 0 to 1, decimals as the
  // fractions they stand for, the identity and an operator given again adding nothing): the run
  // must give the output of the twin. Where the program copies its instruction lines as written,
  // the lines the twin changes are taken out of those copies, or written as the twin has them.
  // torqae checks the list for a group (with the identity the file leaves implied): one that is
  // none must be refused at the first SYMM line, one that is (a list short of operators too) never
  // for it.
  std::optional<bool> symm_group;
  if (!spec.symm_file.empty() && spec.symm_reader == SymmReader::phasing && (status == 0 || status == 1) &&
      hostile.kind == HostileKind::none && !limited) {
    const SymmGroup group = symm_group_of(read_file(folder + "/" + spec.symm_file));
    symm_group = group.group;
    const std::string console = read_file(folder + "/console.txt");
    if (group.group == false) {
      const CifRefusal refusal{group.first_line, group.first_line, " Symmetry operators do not form a group",
                               "SYMM lines that form no group", 1};
      for (const std::string& fault : refusal_faults(refusal, ReflectionColumns::phasing, status, console, spec.symm_file)) {
        faults.push_back(fault);
      }
    } else if (group.group == true && status == 1 && console.find(" Symmetry operators do not form a group") != std::string::npos) {
      faults.push_back("refused for SYMM lines that form no group, though they form one");
    }
  }
  if (!spec.symm_file.empty() && (status == 0 || status == 1) && hostile.kind == HostileKind::none && !limited &&
      run_seconds < spec.time_limit_seconds / 4 && symm_group != false) {
    if (const std::optional<SymmTwin> twin = symm_twin_of(read_file(folder + "/" + spec.symm_file), spec.symm_reader)) {
      RunOutput run = run_output(spec, folder, status, read_file(folder + "/console.txt"));
      for (const std::string& name : spec.copies_instruction_lines) {
        const auto found = run.files.find(name);
        if (found != run.files.end()) found->second = with_twin_lines(found->second, twin->changed_lines);
      }
      for (const std::string& fault : twin_output_faults(run, twin_run(spec, input, spec.symm_file, twin->text, folder))) {
        faults.push_back(fault);
      }
    }
  }
  if (!spec.cif_file.empty() && status == 0) {
    if (const auto missing = missing_reflection_column(read_file(folder + "/" + spec.cif_file), spec.reflection_columns)) {
      faults.push_back("normal end on " + spec.cif_file + ", whose reflection loop lacks the column " + *missing);
    }
  }
  return faults;
}

namespace {

// The lines of a text (without their newlines; a final newline ends the last line).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A line of at most 80 characters, each printable (or a tab, where tabs are allowed: the
// programs read a tab as a blank).
bool is_printable_line(const std::string& line, bool tabs_allowed = false) {
  if (line.size() > 80) return false;
  for (char c : line) {
    if ((c < ' ' || c > '~') && !(tabs_allowed && c == '\t')) return false;
  }
  return true;
}

std::string without_blanks_around(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// A new CIF item: a data name, or a line whose first word begins with loop_ or data_ (any case).
bool is_new_item(const std::string& line) {
  const std::string word = lower_case(without_blanks_around(line));
  return !word.empty() && (word[0] == '_' || word.rfind("loop_", 0) == 0 || word.rfind("data_", 0) == 0);
}

// The keys that open the symmetry loop: the older name and the CIF dictionary's current one.
const std::string kOlderSymmetryKey = "_symmetry_equiv_pos_as_xyz";
const std::string kCurrentSymmetryKey = "_space_group_symop_operation_xyz";

// Where the symmetry loop's key stands when the text holds one key of the loop (either name,
// in any case) once, and that one in lower case; npos otherwise.
size_t single_symmetry_key(const std::string& text) {
  const std::string lower = lower_case(text);
  size_t found = std::string::npos;
  for (const std::string& key : {kOlderSymmetryKey, kCurrentSymmetryKey}) {
    const size_t at = lower.find(key);
    if (at == std::string::npos) continue;
    if (found != std::string::npos || lower.find(key, at + 1) != std::string::npos || text.compare(at, key.size(), key) != 0) {
      return std::string::npos;
    }
    found = at;
  }
  return found;
}

// The index of the symmetry key's line when the file holds the older key once, in lower case,
// and not the current one.
std::optional<size_t> symmetry_key_line(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const size_t at = single_symmetry_key(text);
  if (at == std::string::npos || text.compare(at, kOlderSymmetryKey.size(), kOlderSymmetryKey) != 0) return std::nullopt;
  return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// A CIF comment line: its first non-blank character is "#".
bool is_comment_line(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '#';
}

// The words of a line: its runs of characters other than blanks and tabs.
std::vector<std::string> words_in(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A data name as the programs read it: in any case, and with a "." directly after the category
// of a name they read (_cell.length_a, _refln.index_h) the same as a "_" there, as the current
// CIF dictionary writes it. A "." anywhere else makes another name.
std::string name_as_read(const std::string& word) {
  std::string name = lower_case(word);
  const size_t dot = name.find('.');
  if (dot == std::string::npos || name.find('.', dot + 1) != std::string::npos) return name;
  for (const std::string category : {"_cell", "_symmetry_equiv", "_space_group_symop", "_refln"}) {
    if (dot == category.size() && name.compare(0, dot, category) == 0) name[dot] = '_';
  }
  return name;
}

// The text with every data name (a word that begins with "_") as the programs read it; it keeps
// its length, so places in it are places in the text.
std::string names_as_read(std::string text) {
  for (size_t at = text.find('_'); at != std::string::npos; at = text.find('_', at + 1)) {
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '\t' && text[at - 1] != '\n') continue;
    const size_t end = std::min(text.find_first_of(" \t\n", at), text.size());
    const std::string name = name_as_read(text.substr(at, end - at));
    text.replace(at, end - at, name);
    at = end - 1;
  }
  return text;
}

// The line holds one data name alone, which reads as one of the names.
bool is_lone_name(const std::string& line, std::initializer_list<const char*> names) {
  const std::vector<std::string> words = words_in(line);
  if (words.size() != 1) return false;
  const std::string name = name_as_read(words[0]);
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

bool is_data_name(const std::string& word) { return !word.empty() && word[0] == '_'; }

// One value of a CIF line: a quoted value runs from its quote to the same quote followed by a
// blank or the line's end (closed), or to the line's end (not closed); any other value is a run
// of non-blanks. Its text is what stands between its quotes.
struct LineValue {
  std::string text;
  size_t start;
  bool quoted, closed;
};
std::vector<LineValue> line_values(const std::string& line) {
  std::vector<LineValue> values;
  const auto blank = [&](size_t at) { return at >= line.size() || line[at] == ' ' || line[at] == '\t'; };
  for (size_t at = 0; at < line.size();) {
    if (blank(at)) {
      ++at;
      continue;
    }
    const char quote = line[at];
    if (quote == '\'' || quote == '"') {
      size_t close = line.find(quote, at + 1);
      while (close != std::string::npos && !blank(close + 1)) close = line.find(quote, close + 1);
      const size_t end = close == std::string::npos ? line.size() : close;
      values.push_back({line.substr(at + 1, end - at - 1), at, true, close != std::string::npos});
      at = end + 1;
    } else {
      size_t end = at;
      while (!blank(end)) ++end;
      values.push_back({line.substr(at, end - at), at, false, true});
      at = end;
    }
  }
  return values;
}

bool holds_an_axis(const std::string& text) { return text.find_first_of("xyzXYZ") != std::string::npos; }

std::string without_blanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

// The operator of a line of the symmetry loop, read as CIF values: the value that holds x, y or
// z, without its blanks, every other value (an id before or after it) no part of it; where
// several values without quotes hold an axis (an operator written without quotes and with
// blanks), the text from the first of them to the line's end. Nullopt for a line without one,
// and for the lines the judgements leave alone: a quoted value not closed beside others, a value
// without quotes that begins with "#" or "_", several values holding an axis among them a quoted
// one.
struct LoopOperator {
  std::string text;
  bool quoted;
};
std::optional<LoopOperator> loop_operator(const std::string& line) {
  const std::vector<LineValue> values = line_values(line);
  std::vector<const LineValue*> operators;
  for (const LineValue& v : values) {
    if ((!v.closed && values.size() > 1) || (!v.quoted && (v.text[0] == '#' || v.text[0] == '_'))) return std::nullopt;
    if (holds_an_axis(v.text)) operators.push_back(&v);
  }
  if (operators.empty()) return std::nullopt;
  if (operators.size() == 1) return LoopOperator{without_blanks(operators[0]->text), operators[0]->quoted};
  for (const LineValue* v : operators) {
    if (v->quoted) return std::nullopt;
  }
  return LoopOperator{without_blanks(line.substr(operators[0]->start)), false};
}

// Whether a new line of the symmetry loop holds the operator of an old quoted one: the same text
// without blanks, quoted (in single or double quotes) or, holding a y, without quotes (an
// operator line still), with ids in any form before or after it or none.
bool reads_as_the_operator(const std::string& old_line, const std::string& new_line) {
  if (is_new_item(new_line) || is_comment_line(new_line)) return false;
  const std::optional<LoopOperator> old_operator = loop_operator(old_line), new_operator = loop_operator(new_line);
  return old_operator && old_operator->quoted && new_operator && new_operator->text == old_operator->text &&
         (new_operator->quoted || new_operator->text.find_first_of("yY") != std::string::npos);
}

// The same number, the new one with its standard uncertainty in parentheses after it (63.40(2)).
bool same_number_with_uncertainty(const std::string& old_value, const std::string& new_value) {
  const size_t open = new_value.find('(');
  if (open == std::string::npos || open == 0 || new_value.back() != ')' || open + 2 >= new_value.size() ||
      new_value.find_first_not_of("0123456789", open + 1) != new_value.size() - 1) {
    return false;
  }
  const std::string number = new_value.substr(0, open);
  if (number.find_first_not_of("0123456789.+-") != std::string::npos) return false;
  char* old_end = nullptr;
  char* new_end = nullptr;
  const double old_number = std::strtod(old_value.c_str(), &old_end), new_number = std::strtod(number.c_str(), &new_end);
  return *old_end == '\0' && *new_end == '\0' && old_number == new_number;
}

// Whether a new line reads as an old item line (a data name and its values): the same name in
// any case or dotted form, the same values, a cell value also with its uncertainty.
bool reads_as_the_item(const std::string& old_line, const std::string& new_line) {
  const std::vector<std::string> old_words = words_in(old_line), new_words = words_in(new_line);
  if (old_words.empty() || !is_data_name(old_words[0]) || old_words.size() != new_words.size() ||
      name_as_read(new_words[0]) != lower_case(old_words[0])) {
    return false;
  }
  const bool cell = lower_case(old_words[0]).rfind("_cell_", 0) == 0;
  for (size_t w = 1; w < old_words.size(); ++w) {
    if (old_words[w] != new_words[w] && !(cell && same_number_with_uncertainty(old_words[w], new_words[w]))) return false;
  }
  return true;
}

// The data names the programs take from a reflection loop.
constexpr std::array<const char*, 8> kReflectionColumnNames = {
    "_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_f_squared_meas", "_refln_f_squared_sigma",
    "_refln_f_calc",  "_refln_phase_calc", "_refln_f_squared_calc"};

// The data names that head a loop: the lines after its loop_ line (lines[0]) that each hold one
// data name, as read; where they end.
std::vector<std::string> loop_names(std::span<const std::string> lines, size_t& end) {
  std::vector<std::string> names;
  for (end = 1; end < lines.size(); ++end) {
    const std::vector<std::string> words = words_in(lines[end]);
    if (words.size() != 1 || !is_data_name(words[0])) break;
    names.push_back(name_as_read(words[0]));
  }
  return names;
}

// Whether a reflection loop that runs to the file's end (its loop_ line first) reads as the old
// one: the same names in any order, case and dotted form, besides reflection columns no program
// reads; every record (a line with a value for each old name) with its values moved with their
// names, a plain value under each column added; every other line as it stood.
bool reflection_loop_reads_as_before(std::span<const std::string> old_lines, std::span<const std::string> new_lines) {
  size_t old_end = 0, new_end = 0;
  const std::vector<std::string> old_names = loop_names(old_lines, old_end), new_names = loop_names(new_lines, new_end);
  if (old_lines.size() - old_end != new_lines.size() - new_end) return false;
  std::vector<size_t> place;  // of each old column among the new ones
  for (const std::string& name : old_names) {
    const auto at = std::find(new_names.begin(), new_names.end(), name);
    if (at == new_names.end() || std::find(at + 1, new_names.end(), name) != new_names.end()) return false;
    place.push_back(static_cast<size_t>(at - new_names.begin()));
  }
  for (const std::string& name : new_names) {
    const bool old = std::find(old_names.begin(), old_names.end(), name) != old_names.end();
    const bool read = std::find(kReflectionColumnNames.begin(), kReflectionColumnNames.end(), name) != kReflectionColumnNames.end();
    if (!old && (read || name.rfind("_refln_", 0) != 0)) return false;
  }
  for (size_t r = 0; r < old_lines.size() - old_end; ++r) {
    const std::string &old_line = old_lines[old_end + r], &new_line = new_lines[new_end + r];
    const std::vector<std::string> old_values = words_in(old_line), new_values = words_in(new_line);
    if (old_values.size() != old_names.size()) {
      if (old_line != new_line) return false;
      continue;
    }
    if (new_values.size() != new_names.size() || !is_printable_line(new_line)) return false;
    for (size_t v = 0; v < new_values.size(); ++v) {
      const auto old_column = std::find(place.begin(), place.end(), v);
      const bool same = old_column == place.end()
                            ? new_values[v].find_first_of("'\"#_") == std::string::npos
                            : new_values[v] == old_values[static_cast<size_t>(old_column - place.begin())];
      if (!same) return false;
    }
  }
  return true;
}

// Where the reflection loop stands among the lines: the loop_ line whose names are reflection
// names.
std::optional<size_t> reflection_loop_line(std::span<const std::string> lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (words_in(lines[i]) != std::vector<std::string>{"loop_"}) continue;
    size_t end = 0;
    const std::vector<std::string> names = loop_names(lines.subspan(i), end);
    if (!names.empty() && names[0].rfind("_refln_", 0) == 0) return i;
  }
  return std::nullopt;
}

// One value of a CIF file as CIF syntax reads it: a text field (the lines between a line that
// begins with ";" and the next such line), a quoted value (from its quote to the same quote
// followed by a blank or the line's end) or a run of non-blanks. Comments ("#" at a line's start
// or after a blank, outside quotes and text fields, to the line's end) are no values.
struct CifValue {
  enum class Form { plain, quoted, text_field };
  std::string text;     // without its quotes; a text field's lines after its ";"
  std::string written;  // as it stands on its line, quotes included ("" for a text field)
  size_t line = 0;      // where it begins
  size_t begin = 0, end = 0;  // its columns on that line
  Form form = Form::plain;
};

bool is_blank_at(const std::string& line, size_t at) { return at >= line.size() || line[at] == ' ' || line[at] == '\t'; }

// The values of a CIF file in order; nullopt where the syntax leaves the judgement unsure: a
// character other than a printable one or a tab, a quote or a text field that never closes.
std::optional<std::vector<CifValue>> cif_values(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (char c : line) {
      if ((c < ' ' || c > '~') && c != '\t') return std::nullopt;
    }
  }
  std::vector<CifValue> values;
  size_t i = 0, at = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (at == 0 && !line.empty() && line[0] == ';') {
      size_t close = i + 1;
      while (close < lines.size() && (lines[close].empty() || lines[close][0] != ';')) ++close;
      if (close == lines.size()) return std::nullopt;
      std::string text = line.substr(1);
      for (size_t k = i + 1; k < close; ++k) text += "\n" + lines[k];
      values.push_back({text, "", i, 0, line.size(), CifValue::Form::text_field});
      i = close;
      at = 1;
      continue;
    }
    while (at < line.size() && is_blank_at(line, at)) ++at;
    if (at >= line.size() || line[at] == '#') {
      ++i;
      at = 0;
      continue;
    }
    const char quote = line[at];
    if (quote == '\'' || quote == '"') {
      size_t close = line.find(quote, at + 1);
      while (close != std::string::npos && !is_blank_at(line, close + 1)) close = line.find(quote, close + 1);
      if (close == std::string::npos) return std::nullopt;
      values.push_back({line.substr(at + 1, close - at - 1), line.substr(at, close - at + 1), i, at, close + 1,
                        CifValue::Form::quoted});
      at = close + 1;
    } else {
      size_t end = at;
      while (!is_blank_at(line, end)) ++end;
      values.push_back({line.substr(at, end - at), line.substr(at, end - at), i, at, end, CifValue::Form::plain});
      at = end;
    }
  }
  return values;
}

bool is_cif_name(const CifValue& v) { return v.form == CifValue::Form::plain && v.text[0] == '_'; }

// A reserved word of CIF that begins the value (loop_, data_NAME, save_NAME or save_, global_,
// stop_), in any case.
bool is_reserved_word(const CifValue& v, const char* word) {
  return v.form == CifValue::Form::plain && lower_case(v.text).rfind(word, 0) == 0;
}
bool is_any_reserved_word(const CifValue& v) {
  return is_reserved_word(v, "loop_") || is_reserved_word(v, "data_") || is_reserved_word(v, "save_") ||
         is_reserved_word(v, "global_") || is_reserved_word(v, "stop_");
}

// A loop as CIF lays it out: its names, which end where its first value begins, and its rows.
// A row holds as many values as the loop has names: a line that begins a row with that many or
// more is one row; a line with fewer goes on in the next lines until the row holds them all. A
// line that would carry the gathered values past the count, or a loop that ends first, makes
// the lines gathered one unreadable record.
struct CifLoop {
  const CifValue* loop_word = nullptr;
  std::vector<const CifValue*> names;
  std::vector<const CifValue*> values;  // every value after the names, in order
  std::vector<std::vector<const CifValue*>> rows;
  std::vector<bool> from_one_line;  // the row is the values of one line (the count or more)
  bool unreadable = false;
};

// An item (a name and its value) or a loop of the first data block, in the order of the file.
struct CifEntry {
  const CifValue* name = nullptr;
  const CifValue* value = nullptr;
  std::optional<CifLoop> loop;
};

// The entries of the file's first data block: from its data_ heading to the next data_ or the
// file's end, save frames passed over. Nullopt where the file leaves the judgement unsure: no
// heading first, a name without a value, a value without a name, a save frame that never ends.
// Where the first data block's heading stands among the values: the first value, or the first
// data_ after a global_ block (its items and loops, which open no data block). Nullopt without.
std::optional<size_t> first_data_heading(const std::vector<CifValue>& values) {
  if (values.empty()) return std::nullopt;
  if (is_reserved_word(values[0], "data_")) return 0;
  if (!(values[0].form == CifValue::Form::plain && lower_case(values[0].text) == "global_")) return std::nullopt;
  for (size_t k = 1; k < values.size(); ++k) {
    if (is_reserved_word(values[k], "data_")) return k;
    if (is_reserved_word(values[k], "save_") || is_reserved_word(values[k], "global_")) return std::nullopt;
  }
  return std::nullopt;
}

// The word that ends a data block: the next data_ heading, or global_ (which opens no block).
bool ends_data_block(const CifValue& v) {
  return is_reserved_word(v, "data_") || (v.form == CifValue::Form::plain && lower_case(v.text) == "global_");
}

std::optional<std::vector<CifEntry>> first_block_entries(const std::vector<CifValue>& values) {
  const std::optional<size_t> heading = first_data_heading(values);
  if (!heading) return std::nullopt;
  std::vector<CifEntry> entries;
  size_t k = *heading + 1;
  const size_t n = values.size();
  while (k < n) {
    const CifValue& v = values[k];
    if (ends_data_block(v)) break;
    if (is_reserved_word(v, "save_")) {
      if (lower_case(v.text) == "save_") return std::nullopt;
      // The frame runs to save_ alone; another frame or block inside it leaves the judgement unsure.
      for (++k; k < n && !(values[k].form == CifValue::Form::plain && lower_case(values[k].text) == "save_"); ++k) {
        if (ends_data_block(values[k]) || is_reserved_word(values[k], "save_")) return std::nullopt;
      }
      if (k == n) return std::nullopt;
      ++k;
      continue;
    }
    if (is_reserved_word(v, "loop_")) {
      if (lower_case(v.text) != "loop_") return std::nullopt;
      CifLoop loop;
      loop.loop_word = &v;
      for (++k; k < n && is_cif_name(values[k]); ++k) loop.names.push_back(&values[k]);
      if (loop.names.empty()) return std::nullopt;
      const size_t count = loop.names.size();
      std::vector<const CifValue*> gathered;
      while (k < n && !is_cif_name(values[k]) && !is_any_reserved_word(values[k])) {
        // The values of one line (a text field is a line of its own).
        std::vector<const CifValue*> line{&values[k]};
        for (++k; k < n && values[k].line == line.front()->line && line.front()->form != CifValue::Form::text_field &&
                  values[k].form != CifValue::Form::text_field && !is_cif_name(values[k]) &&
                  !is_any_reserved_word(values[k]);
             ++k) {
          line.push_back(&values[k]);
        }
        loop.values.insert(loop.values.end(), line.begin(), line.end());
        if (gathered.empty() && line.size() >= count) {
          loop.rows.push_back(line);
          loop.from_one_line.push_back(true);
          continue;
        }
        if (gathered.size() + line.size() > count) {
          loop.unreadable = true;
          gathered.clear();
          continue;
        }
        gathered.insert(gathered.end(), line.begin(), line.end());
        if (gathered.size() == count) {
          loop.rows.push_back(gathered);
          loop.from_one_line.push_back(false);
          gathered.clear();
        }
      }
      if (!gathered.empty()) loop.unreadable = true;
      entries.push_back({nullptr, nullptr, std::move(loop)});
      continue;
    }
    if (is_cif_name(v)) {
      if (k + 1 >= n || is_cif_name(values[k + 1]) || is_any_reserved_word(values[k + 1])) return std::nullopt;
      entries.push_back({&v, &values[k + 1], std::nullopt});
      k += 2;
      continue;
    }
    return std::nullopt;
  }
  return entries;
}

bool is_symmetry_key(const std::string& name_read) {
  return name_read == kOlderSymmetryKey || name_read == kCurrentSymmetryKey;
}

// A number as CIF writes it, now and then with its standard uncertainty (63.40(2)).
bool is_cif_number(const std::string& text, bool whole) {
  std::string number = text;
  const size_t open = text.find('(');
  if (open != std::string::npos && !whole) {
    if (text.back() != ')' || open + 2 >= text.size() ||
        text.find_first_not_of("0123456789", open + 1) != text.size() - 1) {
      return false;
    }
    number = text.substr(0, open);
  }
  if (number.empty() || number.find_first_not_of(whole ? "0123456789+-" : "0123456789.+-eE") != std::string::npos) return false;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  return *end == '\0' && std::isfinite(value) && std::fabs(value) < 1e15;
}

// The header items the programs take a number from.
bool is_read_item(const std::string& name_read) {
  return name_read.rfind("_cell_length_", 0) == 0 || name_read.rfind("_cell_angle_", 0) == 0 ||
         name_read == "_torqa_refln_list_code";
}

// The operator of a row of the symmetry loop: the value that holds x, y or z. Where the row is
// one line and more than one value of it holds an axis (an operator written without quotes
// and with blanks), the text from the first of them to the last value of the line. Nullopt
// where the judgement is unsure (a text field, quoted values among several, none).
std::optional<std::string> row_operator(const std::vector<const CifValue*>& row, bool one_line,
                                        const std::vector<std::string>& lines) {
  std::vector<const CifValue*> operators;
  for (const CifValue* v : row) {
    if (v->form == CifValue::Form::text_field) return std::nullopt;
    if (holds_an_axis(v->text)) operators.push_back(v);
  }
  if (operators.size() == 1) return operators.front()->text;
  if (operators.empty() || !one_line) return std::nullopt;
  for (const CifValue* v : operators) {
    if (v->form != CifValue::Form::plain) return std::nullopt;
  }
  return lines[row.back()->line].substr(operators.front()->begin, row.back()->end - operators.front()->begin);
}

}  // namespace

namespace {

// The text with its lines ended by LF alone: CR LF and a CR alone end a line too.
std::string with_lf_line_ends(const std::string& text) {
  if (text.find('\r') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// A value with no digit at all ("?", ".", "abc", "n/a"): a word where a number is read.
bool is_word_value(const CifValue& v) {
  return v.form != CifValue::Form::text_field && v.text.find_first_of("0123456789") == std::string::npos;
}

// A phase below 0 brought into 0 to below 360, written with the decimals it had; nullopt where
// the sum is not exact in binary (only quarters of a degree are taken) or the phase is far below.
std::optional<std::string> phase_in_one_turn(const std::string& written) {
  const double phase = std::strtod(written.c_str(), nullptr);
  if (!(phase < 0)) return written;
  if (phase < -3600 || std::floor(phase * 4) != phase * 4) return std::nullopt;
  double turned = phase;
  while (turned < 0) turned += 360;
  const size_t point = written.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(written.size() - point - 1);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, turned);
  return std::string(text);
}

// The last line a value stands on: a text field's closing line, or the line it begins on.
size_t last_line_of(const CifValue& v) {
  if (v.form != CifValue::Form::text_field) return v.line;
  return v.line + static_cast<size_t>(std::count(v.text.begin(), v.text.end(), '\n')) + 1;
}

// A value that holds an axis but can be no operator: no comma in it (an id such as x3, a text
// field "mirror y").
bool names_an_axis_alone(const CifValue& v) { return holds_an_axis(v.text) && v.text.find(',') == std::string::npos; }

// The operators of a symmetry loop of more than one column (ids beside the operators), read
// row by row over lines: a line (or a text field) that holds an operator is a row, and the
// values carried into it from the lines before are ids; a line without one goes on in the next.
// Each operator's line goes to `at`. Nullopt where the reading is unsure (a text field or several
// quoted values that hold an axis); `unfinished` where the values gathered reach the loop's
// count with no operator. A line whose one value with an axis holds no comma, or a text field
// so, is an id that names an axis: a fault at its own line(s), in `faults`.
std::optional<std::vector<std::string>> operators_over_lines(const CifLoop& loop, const std::vector<std::string>& lines,
                                                             bool& unfinished, std::vector<size_t>& at,
                                                             std::vector<CifRefusal>& faults) {
  std::vector<std::string> operators;
  size_t carried = 0;
  for (size_t i = 0; i < loop.values.size();) {
    // The values of one line; a text field is a line of its own.
    size_t end = i + 1;
    if (loop.values[i]->form != CifValue::Form::text_field) {
      while (end < loop.values.size() && loop.values[end]->line == loop.values[i]->line &&
             loop.values[end]->form != CifValue::Form::text_field) {
        ++end;
      }
    }
    std::vector<const CifValue*> line(loop.values.begin() + static_cast<std::ptrdiff_t>(i),
                                      loop.values.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
    std::vector<const CifValue*> with_axis;
    for (const CifValue* v : line) {
      if (holds_an_axis(v->text)) with_axis.push_back(v);
    }
    if (with_axis.empty()) {
      carried += line.size();
      if (carried >= loop.names.size()) unfinished = true;
      continue;
    }
    if (with_axis.size() == 1 && names_an_axis_alone(*with_axis.front())) {
      faults.push_back({line.front()->line + 1, last_line_of(*line.back()) + 1, "",
                        "an id that names an axis alone in the symmetry loop"});
      carried = 0;
      continue;
    }
    if (line.front()->form == CifValue::Form::text_field) return std::nullopt;
    carried = 0;
    at.push_back(with_axis.front()->line);
    if (with_axis.size() == 1) {
      operators.push_back(with_axis.front()->text);
      continue;
    }
    for (const CifValue* v : with_axis) {
      if (v->form != CifValue::Form::plain) return std::nullopt;
    }
    operators.push_back(lines[line.back()->line].substr(with_axis.front()->begin, line.back()->end - with_axis.front()->begin));
  }
  return operators;
}

// A symmetry operator: its rotation, its translation and how far each part of the translation may
// lie from what is written (see decimal_slack); 0 for fractions and whole numbers, which are exact.
struct SymmetryOperator {
  std::array<int, 9> rotation{};
  std::array<double, 3> translation{};
  std::array<double, 3> slack{};
};

// A translation written as a decimal (0.33, 0.1667, 0.125) that lies within 0.005 of a multiple
// of 1/24 is that multiple, as the programs read thirds, sixths, eighths and twelfths written so;
// any other decimal is what it says.
double decimal_as_read(double value) {
  const double multiple = std::round(value * 24) / 24;
  return std::fabs(value - multiple) <= 0.005 + 1e-12 ? multiple : value;
}

// How far a translation written as a decimal of `places` places may lie from its value as read
// (`read`, from decimal_as_read). One place or none is exact at the value written (.5 is 1/2, 1.
// a whole cell, 0.3 is 0.3): half a unit of such a place would span other operators of a group.
// Two places or more may lie half a unit of the last place away, and where the decimal was made a
// 24th also the distance that moved it (0.51 by 0.005, 0.506 by 0.0005, 0.33 by 0.0083).
double decimal_slack(double written, double read, std::size_t places) {
  if (places < 2) return 0;
  return 0.5 * std::pow(10.0, -static_cast<double>(places)) + std::fabs(written - read);
}

// The parts of an operator: each a row of terms in x, y, z (a sign and now and then a whole
// factor) and numbers or fractions, in any case. Nullopt where a part is not read so.
std::optional<std::vector<SymmetryOperator>> operator_parts(const std::string& text) {
  const std::string t = lower_case(without_blanks(text));
  std::vector<SymmetryOperator> parts;  // each part's row in rotation[0..2] and translation[0]
  size_t at = 0;
  while (true) {
    const size_t comma = t.find(',', at);
    const size_t end = comma == std::string::npos ? t.size() : comma;
    if (end == at) return std::nullopt;
    SymmetryOperator part;
    for (const size_t first = at; at < end;) {
      int sign = 1;
      if (t[at] == '+' || t[at] == '-') sign = t[at++] == '-' ? -1 : 1;
      else if (at != first) return std::nullopt;  // terms after the first begin with their sign
      if (at >= end) return std::nullopt;
      double number = 1;
      bool has_number = false;
      if (is_digit_at(t, at) || t[at] == '.') {
        const size_t start = at;
        while (at < end && (is_digit_at(t, at) || t[at] == '.')) ++at;
        char* parsed = nullptr;
        const std::string digits = t.substr(start, at - start);
        number = std::strtod(digits.c_str(), &parsed);
        if (*parsed != '\0') return std::nullopt;
        if (at < end && t[at] == '/') {
          const size_t below = ++at;
          while (at < end && is_digit_at(t, at)) ++at;
          if (at == below) return std::nullopt;
          const double denominator = std::strtod(t.substr(below, at - below).c_str(), nullptr);
          if (denominator == 0) return std::nullopt;
          number /= denominator;
        } else if (const size_t point = digits.find('.'); point != std::string::npos) {
          const double read = decimal_as_read(number);
          part.slack[0] += decimal_slack(number, read, digits.size() - point - 1);
          number = read;
        }
        has_number = true;
        if (at < end && t[at] == '*') ++at;
      }
      if (at < end && (t[at] == 'x' || t[at] == 'y' || t[at] == 'z')) {
        if (number != std::floor(number) || std::fabs(number) > 9) return std::nullopt;
        part.rotation[static_cast<size_t>(t[at] - 'x')] += sign * static_cast<int>(number);
        ++at;
      } else if (has_number) {
        part.translation[0] += sign * number;
      } else {
        return std::nullopt;
      }
    }
    parts.push_back(part);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return parts;
}

int determinant_of(const std::array<int, 9>& r) {
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) + r[2] * (r[3] * r[7] - r[4] * r[6]);
}

// An operator written as three parts of terms (x, y, z with a sign and now and then a whole
// factor; numbers and fractions, decimals as read), in any case; nullopt for any other text or
// a singular one.
std::optional<SymmetryOperator> read_operator(const std::string& text) {
  const std::optional<std::vector<SymmetryOperator>> parts = operator_parts(text);
  if (!parts || parts->size() != 3) return std::nullopt;
  SymmetryOperator op;
  for (size_t row = 0; row < 3; ++row) {
    for (size_t column = 0; column < 3; ++column) op.rotation[row * 3 + column] = (*parts)[row].rotation[column];
    op.translation[row] = (*parts)[row].translation[0];
    op.slack[row] = (*parts)[row].slack[0];
  }
  if (determinant_of(op.rotation) == 0) return std::nullopt;
  return op;
}

// Whether an operator is read as terms but can be none: singular (three parts whose rotation has
// no inverse) or of two parts ('x, y'). The programs refuse such an operator at its own line.
bool singular_or_two_rows(const std::string& text) {
  const std::optional<std::vector<SymmetryOperator>> parts = operator_parts(text);
  if (!parts) return false;
  if (parts->size() == 2) return true;
  if (parts->size() != 3) return false;
  std::array<int, 9> rotation{};
  for (size_t row = 0; row < 3; ++row) {
    for (size_t column = 0; column < 3; ++column) rotation[row * 3 + column] = (*parts)[row].rotation[column];
  }
  return determinant_of(rotation) == 0;
}

// Whether two translations agree: they differ, modulo whole cells, part by part by no more than
// the slack of both (what each written decimal may lie from its value) and single-precision
// rounding. Where the difference lies just above that, a reader that counts the slack of one of
// them alone, or rounds otherwise, may tell it either way: unsure.
enum class Agreement { agree, differ, unsure };
Agreement translations_agree(const SymmetryOperator& a, const SymmetryOperator& b) {
  Agreement result = Agreement::agree;
  for (size_t i = 0; i < 3; ++i) {
    const double d = a.translation[i] - b.translation[i];
    const double off = std::fabs(d - std::round(d));
    const double slack = a.slack[i] + b.slack[i];
    if (off > slack + 1e-4) return Agreement::differ;
    if (off > slack + 1e-5) result = Agreement::unsure;
  }
  return result;
}

// The same operator: the same rotation and translations that agree; or, for rotations alone, the
// same rotation up to its sign (Friedel pairs make R and -R one for intensities, so torqaa keeps
// one of them).
Agreement same_modulo_cells(const SymmetryOperator& a, const SymmetryOperator& b, bool rotations_only) {
  if (rotations_only) {
    std::array<int, 9> negated = b.rotation;
    for (int& element : negated) element = -element;
    return a.rotation == b.rotation || a.rotation == negated ? Agreement::agree : Agreement::differ;
  }
  if (a.rotation != b.rotation) return Agreement::differ;
  return translations_agree(a, b);
}

// Where an operator stands in a list: the same as one of them, none, or unsure.
Agreement found_in(const std::vector<SymmetryOperator>& list, const SymmetryOperator& op, bool rotations_only) {
  Agreement found = Agreement::differ;
  for (const SymmetryOperator& o : list) {
    const Agreement same = same_modulo_cells(o, op, rotations_only);
    if (same == Agreement::agree) return same;
    if (same == Agreement::unsure) found = same;
  }
  return found;
}

// Whether operators form a group: the product of any two is among them (translations modulo
// whole cells, agreeing within the slack carried through the product), or of their rotations
// alone; nullopt where a copy or a product is unsure.
std::optional<bool> list_forms_group(const std::vector<SymmetryOperator>& operators, bool rotations_only) {
  std::vector<SymmetryOperator> list;
  for (const SymmetryOperator& op : operators) {
    // One listed twice is removed; where it is unsure whether one is a copy, so is the group.
    const Agreement copy = found_in(list, op, rotations_only);
    if (copy == Agreement::unsure) return std::nullopt;
    if (copy == Agreement::differ) list.push_back(op);
  }
  bool unsure = false;
  for (const SymmetryOperator& a : list) {
    for (const SymmetryOperator& b : list) {
      // The product, each part's slack carried through it: a's own, and b's times the rotation
      // element it meets.
      SymmetryOperator product;
      for (size_t i = 0; i < 3; ++i) {
        product.translation[i] = a.translation[i];
        product.slack[i] = a.slack[i];
        for (size_t j = 0; j < 3; ++j) {
          product.translation[i] += a.rotation[i * 3 + j] * b.translation[j];
          product.slack[i] += std::abs(a.rotation[i * 3 + j]) * b.slack[j];
          int sum = 0;
          for (size_t k = 0; k < 3; ++k) sum += a.rotation[i * 3 + k] * b.rotation[k * 3 + j];
          product.rotation[i * 3 + j] = sum;
        }
      }
      const Agreement found = found_in(list, product, rotations_only);
      if (found == Agreement::differ) return false;
      unsure = unsure || found == Agreement::unsure;
    }
  }
  if (unsure) return std::nullopt;
  return true;
}

}  // namespace

namespace {

// A translation brought into 0 <= t < 1 and written as the fraction of a multiple of 1/24 it is
// ("+1/3", "" for 0); nullopt for one that is no such multiple.
std::optional<std::string> translation_as_fraction(double t) {
  t -= std::floor(t);
  const double twentyfourths = std::round(t * 24);
  if (std::fabs(t * 24 - twentyfourths) > 1e-6) return std::nullopt;
  int numerator = static_cast<int>(twentyfourths) % 24, denominator = 24;
  if (numerator == 0) return std::string();
  for (int d : {2, 2, 2, 3}) {
    if (numerator % d == 0 && denominator % d == 0) {
      numerator /= d;
      denominator /= d;
    }
  }
  return "+" + std::to_string(numerator) + "/" + std::to_string(denominator);
}

// Whether an operator's text is in today's layout: no decimal, every translation one fraction
// (not a sum of terms: z+1/3+1/2) from 0 to below 1, or none.
bool in_todays_layout(const std::string& text, const SymmetryOperator& op) {
  if (text.find('.') != std::string::npos) return false;
  int numbers = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == ',') numbers = 0;
    const bool term_begins = at == 0 || text[at - 1] == ',' || text[at - 1] == '+' || text[at - 1] == '-';
    if (term_begins && is_digit_at(text, at) && ++numbers > 1) return false;
  }
  return std::all_of(op.translation.begin(), op.translation.end(), [](double t) { return t >= 0 && t < 1; });
}

}  // namespace

std::optional<std::vector<std::string>> operators_in_table_order(const std::vector<std::string>& operators) {
  std::vector<std::pair<SymmetryOperator, std::string>> kept;
  for (const std::string& text : operators) {
    const std::optional<SymmetryOperator> op = read_operator(text);
    if (!op) return std::nullopt;
    Agreement copy = Agreement::differ;
    for (const auto& k : kept) {
      const Agreement same = same_modulo_cells(k.first, *op, false);
      if (same != Agreement::differ) copy = same;
      if (same == Agreement::agree) break;
    }
    if (copy == Agreement::unsure) return std::nullopt;
    if (copy == Agreement::agree) continue;  // listed twice: one operator
    std::string written = without_blanks(text);
    if (!in_todays_layout(written, *op)) {
      written.clear();
      for (size_t row = 0; row < 3; ++row) {
        std::string part;
        for (size_t column = 0; column < 3; ++column) {
          const int factor = op->rotation[row * 3 + column];
          if (factor == 0) continue;
          if (factor != 1 && factor != -1) return std::nullopt;
          part += (factor < 0 ? "-" : part.empty() ? "" : "+") + std::string(1, static_cast<char>('x' + column));
        }
        const std::optional<std::string> fraction = translation_as_fraction(op->translation[row]);
        if (!fraction) return std::nullopt;
        part += *fraction;
        written += (row == 0 ? "" : ",") + part;
      }
    }
    kept.emplace_back(*op, written);
  }
  // The identity first, the others in the file's order.
  const auto identity = std::find_if(kept.begin(), kept.end(), [](const auto& k) {
    return k.first.rotation == std::array<int, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1} &&
           std::all_of(k.first.translation.begin(), k.first.translation.end(),
                       [](double t) { return std::fabs(t - std::round(t)) <= 1e-6; });
  });
  if (identity != kept.end()) std::rotate(kept.begin(), identity, identity + 1);
  std::vector<std::string> texts;
  for (const auto& k : kept) texts.push_back(k.second);
  return texts;
}

std::optional<bool> operators_form_a_group(const std::vector<std::string>& operators, bool rotations_only) {
  std::vector<SymmetryOperator> list;
  for (const std::string& text : operators) {
    const std::optional<SymmetryOperator> op = read_operator(text);
    if (!op) return std::nullopt;
    list.push_back(*op);
  }
  return list_forms_group(list, rotations_only);
}

CifReading read_cif(const std::string& raw) {
  CifReading r;
  const std::string cif = with_lf_line_ends(raw);
  const std::vector<std::string> lines = lines_of(cif);
  const std::optional<std::vector<CifValue>> values = cif_values(lines);
  if (!values) return r;
  const std::optional<std::vector<CifEntry>> entries = first_block_entries(*values);
  if (!entries) return r;
  // Where the first data block ends: its last value, and the next data_ or global_ or the file's
  // end. A global_ block before it is passed over.
  const size_t heading = *first_data_heading(*values);
  r.block_end_line = lines.size() + 1;
  for (size_t k = heading + 1; k < values->size(); ++k) {
    if (ends_data_block((*values)[k])) {
      r.block_end_line = (*values)[k].line + 1;
      break;
    }
    r.block_last_line = (*values)[k].line + 1;
  }
  std::string twin = (*values)[heading].written + "\n";
  bool symmetry_seen = false, twin_possible = true;
  for (const CifEntry& entry : *entries) {
    if (r.reflection_loop) return r;  // the reflection loop ends the file in today's layout
    if (entry.name) {
      const std::string name = name_as_read(entry.name->text);
      if (is_symmetry_key(name) || name.rfind("_refln_", 0) == 0) return r;
      if (entry.value->form == CifValue::Form::text_field) {
        if (is_read_item(name)) return r;
        continue;  // a text field changes nothing
      }
      if (is_read_item(name) && !is_cif_number(entry.value->text, name == "_torqa_refln_list_code")) return r;
      if (name.rfind("_cell_", 0) == 0 && is_read_item(name)) ++r.cell_values;
      // An item no program reads with an empty value ('', "") is passed over: the twin leaves it out.
      if (entry.value->form == CifValue::Form::quoted && entry.value->text.empty()) continue;
      twin += entry.name->written + " " + entry.value->written + "\n";
      continue;
    }
    const CifLoop& loop = *entry.loop;
    std::vector<std::string> names;
    for (const CifValue* v : loop.names) names.push_back(name_as_read(v->text));
    const auto key = std::find_if(names.begin(), names.end(), is_symmetry_key);
    if (key != names.end()) {
      if (symmetry_seen || std::find_if(key + 1, names.end(), is_symmetry_key) != names.end()) return r;
      // A loop that lists a reflection column too may be taken for the reflection loop.
      if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("_refln_", 0) == 0; })) return r;
      symmetry_seen = true;
      r.symmetry_loop_line = loop.loop_word->line + 1;
      std::vector<std::string> operators;
      std::vector<size_t> operator_lines;
      if (names.size() == 1) {
        if (loop.unreadable) return r;
        for (size_t row = 0; row < loop.rows.size(); ++row) {
          // A line (or a text field) of values without an operator ends no loop: it is refused
          // at its own line.
          if (std::none_of(loop.rows[row].begin(), loop.rows[row].end(),
                           [](const CifValue* v) { return holds_an_axis(v->text); })) {
            r.symmetry_line_faults.push_back({loop.rows[row].front()->line + 1, last_line_of(*loop.rows[row].back()) + 1, "",
                                              "a line of values without an operator in a symmetry loop of one column"});
            continue;
          }
          const std::optional<std::string> op = row_operator(loop.rows[row], loop.from_one_line[row], lines);
          if (!op) return r;
          operators.push_back(*op);
          operator_lines.push_back(loop.rows[row].front()->line);
        }
      } else {
        const std::optional<std::vector<std::string>> over_lines =
            operators_over_lines(loop, lines, r.symmetry_rows_unfinished, operator_lines, r.symmetry_line_faults);
        if (!over_lines) return r;
        operators = *over_lines;
        if (r.symmetry_rows_unfinished) twin_possible = false;  // refused
      }
      // An operator that is singular or of two rows is refused at its line, before the group.
      for (size_t i = 0; i < operators.size(); ++i) {
        if (singular_or_two_rows(operators[i])) {
          r.symmetry_line_faults.push_back({operator_lines[i] + 1, operator_lines[i] + 1,
                                            " Error in LATT or SYMM (only chiral space groups allowed)",
                                            "a singular operator or one of two rows"});
        }
      }
      if (!r.symmetry_line_faults.empty()) twin_possible = false;  // refused
      if (operators.empty()) return r;
      twin += "loop_\n" + loop.names[static_cast<size_t>(key - names.begin())]->written + "\n";
      // Blanks inside an operator are no part of it; the list is read as the group it lists
      // (identity first, whole cells taken off, decimals as fractions, one listed twice once).
      const std::optional<std::vector<std::string>> table = operators_in_table_order(operators);
      if (!table && std::all_of(operators.begin(), operators.end(),
                                [](const std::string& op) { return read_operator(op).has_value(); })) {
        twin_possible = false;  // a translation that is no multiple of 1/24 to be rewritten
      }
      std::vector<std::string> written = operators;
      if (table) written = *table;
      for (const std::string& text : written) {
        const std::string op = without_blanks(text);
        const char quote = op.find('\'') == std::string::npos ? '\'' : '"';
        if (op.find(quote) != std::string::npos) return r;
        twin += quote + op + quote + "\n";
      }
      r.operators_form_group = operators_form_a_group(operators, false);
      r.rotations_form_group = operators_form_a_group(operators, true);
      continue;
    }
    if (loop.unreadable) return r;
    const bool read_items = std::any_of(names.begin(), names.end(), is_read_item);
    const bool reflections = std::find(names.begin(), names.end(), "_refln_index_h") != names.end();
    if (read_items && !reflections) {
      // A loop of one row is its items; one of more rows is refused at its second row.
      if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("_refln_", 0) == 0; })) return r;
      if (loop.rows.empty()) return r;
      if (loop.rows.size() > 1) {
        for (const std::string& name : names) r.cell_values += name.rfind("_cell_", 0) == 0 && is_read_item(name) ? 1 : 0;
        if (r.item_loop_second_row == 0) r.item_loop_second_row = loop.rows[1].front()->line + 1;
        twin_possible = false;
        continue;
      }
      for (size_t c = 0; c < names.size(); ++c) {
        const CifValue* v = loop.rows[0][c];
        if (v->form == CifValue::Form::text_field) {
          if (is_read_item(names[c])) return r;
          continue;
        }
        if (is_read_item(names[c]) && !is_cif_number(v->text, names[c] == "_torqa_refln_list_code")) return r;
        if (names[c].rfind("_cell_", 0) == 0 && is_read_item(names[c])) ++r.cell_values;
        if (v->form == CifValue::Form::quoted && v->text.empty()) continue;
        twin += loop.names[c]->written + " " + v->written + "\n";
      }
      continue;
    }
    if (!reflections) {
      // Another loop: passed over by the programs, but no twin is written for it.
      if (std::any_of(names.begin(), names.end(), is_symmetry_key)) return r;
      twin_possible = false;
      continue;
    }
    if (!symmetry_seen) return r;  // reflections without operators before them
    r.reflection_loop = true;
    r.reflection_names = names;
    if (loop.rows.empty()) return r;
    r.reflections_begin = loop.rows.front().front()->line + 1;
    // The columns the programs read, in the file's order; the others (reflection columns no
    // program reads) are passed over, so the twin leaves them out.
    std::vector<size_t> kept;
    for (size_t c = 0; c < names.size(); ++c) {
      if (names[c].rfind("_refln_", 0) != 0 || std::count(names.begin(), names.end(), names[c]) > 1) return r;
      if (std::find(kReflectionColumnNames.begin(), kReflectionColumnNames.end(), names[c]) != kReflectionColumnNames.end()) {
        kept.push_back(c);
      }
    }
    for (size_t index = 1; index < 3; ++index) {
      if (std::find(names.begin(), names.end(), kReflectionColumnNames[index]) == names.end()) twin_possible = false;
    }
    twin += "loop_\n";
    for (size_t c : kept) twin += loop.names[c]->written + "\n";
    for (size_t row = 0; row < loop.rows.size(); ++row) {
      if (loop.rows[row].size() != names.size()) return r;
      std::string line;
      bool word = false;
      for (size_t c : kept) {
        const CifValue* v = loop.rows[row][c];
        const bool index = names[c].rfind("_refln_index_", 0) == 0;
        if (is_word_value(*v)) {
          // Words that read as numbers (inf, nan) are left to the other judgements.
          char* parsed = nullptr;
          std::strtod(v->text.c_str(), &parsed);
          if (parsed != v->text.c_str()) return r;
          word = true;
          continue;
        }
        if (v->form != CifValue::Form::plain || !is_cif_number(v->text, index) || v->text.find('(') != std::string::npos) {
          return r;
        }
        std::optional<std::string> value = v->text;
        if (names[c] == "_refln_phase_calc") value = phase_in_one_turn(v->text);
        if (!value) return r;
        line += (line.empty() ? "" : " ") + *value;
      }
      if (word) {
        ++r.skipped_rows;
        continue;
      }
      twin += line + "\n";
    }
  }
  r.sure = true;
  if (!r.reflection_loop || !twin_possible) return r;
  for (const std::string& line : lines_of(twin)) {
    if (line.size() > 80) return r;
  }
  r.twin = twin;
  return r;
}

std::optional<std::string> cif_twin(const std::string& cif) { return read_cif(cif).twin; }

std::optional<CifRefusal> expected_cif_refusal(const CifReading& reading, ReflectionColumns columns) {
  if (!reading.sure || columns == ReflectionColumns::none) return std::nullopt;
  const bool torqae = columns == ReflectionColumns::phasing;
  const std::optional<bool>& group = torqae ? reading.operators_form_group : reading.rotations_form_group;
  std::vector<CifRefusal> refusals;
  // A line of the symmetry loop refused at its own line comes before the group: where it stands,
  // the group is not judged; where more than one stands, which comes first is not judged.
  if (!reading.symmetry_line_faults.empty()) {
    if (reading.symmetry_line_faults.size() > 1) return std::nullopt;
    refusals.push_back(reading.symmetry_line_faults.front());
    refusals.back().known_from = reading.symmetry_loop_line;
  } else if (reading.symmetry_loop_line > 0 && !group) {
    // An operator not read as the judgement reads it may be refused at its own line first.
    return std::nullopt;
  } else if (group && !*group) {
    refusals.push_back({reading.symmetry_loop_line, reading.symmetry_loop_line, " Symmetry operators do not form a group",
                        "operators that form no group"});
  }
  if (reading.symmetry_rows_unfinished) refusals.push_back({0, 0, "", "a symmetry row of ids without an operator"});
  if (reading.item_loop_second_row > 0) {
    refusals.push_back({reading.item_loop_second_row, reading.item_loop_second_row, "", "a loop of items of two rows"});
  }
  if (!reading.reflection_loop) {
    refusals.push_back({torqae ? reading.block_end_line : 0, reading.block_end_line,
                        torqae ? " No reflection loop in the first data block" : "", "no reflection loop in the first data block"});
  } else if (torqae) {
    for (size_t c = 0; c < 7; ++c) {
      const std::string name = kReflectionColumnNames[c];
      if (std::find(reading.reflection_names.begin(), reading.reflection_names.end(), name) == reading.reflection_names.end()) {
        refusals.push_back({reading.reflections_begin, reading.reflections_begin, " No " + name + " column in the reflection loop",
                            "a reflection loop without " + name});
        break;
      }
    }
  }
  // Where more than one fault stands, which the program meets first is not judged; nor where
  // torqae's cell is not whole before the reflections (its own message may come first).
  if (refusals.size() != 1 || (torqae && reading.cell_values != 6)) return std::nullopt;
  return refusals.front();
}

namespace {

// Whether torqae has nothing to refuse a CIF file for, as the check reads it to its end: operators
// that surely form a group, each read and none singular; no line of the symmetry loop refused, no
// row of ids unfinished, no loop of items of two rows; the whole cell and a reflection loop with
// every column torqae reads.
bool reads_without_refusal(const CifReading& reading, ReflectionColumns columns) {
  if (columns != ReflectionColumns::phasing || !reading.sure || reading.operators_form_group != true ||
      !reading.symmetry_line_faults.empty() || reading.symmetry_rows_unfinished || reading.item_loop_second_row > 0 ||
      !reading.reflection_loop || reading.cell_values != 6) {
    return false;
  }
  for (size_t c = 0; c < 7; ++c) {
    const std::string name = kReflectionColumnNames[c];
    if (std::find(reading.reflection_names.begin(), reading.reflection_names.end(), name) == reading.reflection_names.end()) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> refusal_faults(const CifRefusal& refusal, ReflectionColumns columns, int status,
                                        const std::string& console, const std::string& cif_file) {
  std::vector<std::string> faults;
  if (status == 0) {
    faults.push_back("normal end on " + cif_file + ", which must be refused: " + refusal.reason);
    return faults;
  }
  if (status != 1) return faults;
  // The first message and the line after it, warnings for unreadable records passed over.
  std::istringstream in(console);
  std::string message, second;
  for (std::string line; std::getline(in, line);) {
    if (line.find("**") == std::string::npos || unreadable_count_of(line) != 0) continue;
    message = line;
    std::getline(in, second);
    break;
  }
  if (columns == ReflectionColumns::list_code) {
    const std::string unsuitable = " ** Unsuitable file " + cif_file + " **";
    if (message != unsuitable) {
      faults.push_back("refused with \"" + message + "\" where \"" + unsuitable + "\" is right (" + refusal.reason + ")");
    }
    return faults;
  }
  if (refusal.line == 0) return faults;
  const std::string bad = " ** Bad .ins, .res or .fcf file at line ";
  size_t at = bad.size();
  while (at < message.size() && message[at] == ' ') ++at;
  const bool bad_file = message.rfind(bad, 0) == 0 && is_digit_at(message, at);
  const std::size_t line = bad_file ? static_cast<std::size_t>(std::atoll(message.c_str() + at)) : 0;
  // A fault at an earlier line, which the judgement does not know of, may come first.
  if (bad_file && line < refusal.line && (refusal.known_from == 0 || line < refusal.known_from)) return faults;
  // The second line as the message shows a line: after a blank of its own.
  const auto plain = [](const std::string& text) { return lower_case(without_blanks_around(text)); };
  if (!bad_file || line > refusal.line_last ||
      (!refusal.second_line.empty() && plain(second) != plain(refusal.second_line))) {
    const std::string where = refusal.line == refusal.line_last
                                  ? std::to_string(refusal.line)
                                  : std::to_string(refusal.line) + " to " + std::to_string(refusal.line_last);
    faults.push_back("refused with \"" + message + "\" / \"" + second + "\" where the bad-file message at line " + where +
                     (refusal.second_line.empty() ? "" : " and \"" + refusal.second_line + "\"") + " is right (" +
                     refusal.reason + ")");
  }
  return faults;
}

bool cif_lacks_symmetry_loop(const std::string& cif) {
  const std::vector<std::string> lines = lines_of(with_lf_line_ends(cif));
  const std::optional<std::vector<CifValue>> values = cif_values(lines);
  if (!values) return false;
  const std::optional<std::vector<CifEntry>> entries = first_block_entries(*values);
  if (!entries) return false;
  for (const CifEntry& entry : *entries) {
    if (entry.name) {
      if (is_symmetry_key(name_as_read(entry.name->text))) return false;
      continue;
    }
    for (const CifValue* v : entry.loop->names) {
      const std::string name = name_as_read(v->text);
      if (is_symmetry_key(name)) return false;
      if (name == "_refln_index_h") return true;
    }
  }
  return false;
}

bool loop_holds_singular_operator(const std::string& cif) {
  const std::string text = names_as_read(cif);
  const size_t at = single_symmetry_key(text);
  if (at == std::string::npos || cif.find('\r') != std::string::npos) return false;
  // A reflection name on or before the key's line ends the header before the loop.
  const size_t key_line_end = std::min(cif.find('\n', at), cif.size());
  for (size_t name = text.find("_refln_"); name <= key_line_end; name = text.find("_refln_", name + 1)) {
    if (name == 0 || text[name - 1] == ' ' || text[name - 1] == '\t' || text[name - 1] == '\n') return false;
  }
  // A loop of more than one column (an id's name on a line of its own between loop_ and the key,
  // or after the key): a line without an operator there is an id that goes on in the next line.
  bool more_columns = false;
  {
    const size_t key_line = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    for (size_t end = key_line; end >= 2;) {
      const size_t newline = text.rfind('\n', end - 2);
      const size_t start = newline == std::string::npos ? 0 : newline + 1;
      const std::vector<std::string> words = words_in(text.substr(start, end - 1 - start));
      if (words.size() != 1 || !is_data_name(words[0])) break;
      more_columns = true;
      end = start;
    }
  }
  bool operator_seen = false;
  for (size_t start = key_line_end + 1; start < cif.size();) {
    const size_t end = std::min(cif.find('\n', start), cif.size());
    const std::string line = cif.substr(start, end - start);
    if (!is_printable_line(line)) return false;
    start = end + 1;
    // A comment line inside the loop is passed over, whatever it holds, and so is a data name
    // alone before the first operator (a further column of the loop, such as the operator's id).
    if (is_comment_line(line)) continue;
    const std::vector<std::string> words = words_in(line);
    if (!operator_seen && words.size() == 1 && is_data_name(words[0])) {
      more_columns = true;
      continue;
    }
    // A new item (a data name, loop_, data_) ends the loop; other lines with keys are not judged.
    if (line.find('_') != std::string::npos) return false;
    if (words.empty()) return false;  // a blank line: the programs differ on it
    const std::optional<LoopOperator> op = loop_operator(line);
    if (!op && more_columns) {
      if (!line.empty() && line[0] == ';') return false;  // a text field: left to the twin
      continue;  // an id alone, which goes on in the next line
    }
    if (!op) {
      // A quoted value alone that holds no axis is an operator line, and names no y axis.
      const std::vector<LineValue> values = line_values(line);
      return values.size() == 1 && values[0].quoted;
    }
    operator_seen = true;
    const bool names_y = op->text.find_first_of("yY") != std::string::npos;
    if (op->quoted && !names_y) return true;
    if (!names_y) return false;  // the end of the loop
    // An unquoted operator that names no x or no z axis has a singular rotation.
    if (!op->quoted && (op->text.find_first_of("xX") == std::string::npos || op->text.find_first_of("zZ") == std::string::npos)) {
      return true;
    }
  }
  return false;
}

bool cif_reads_as_before(const std::string& before, const std::string& after) {
  const std::vector<std::string> old_lines = lines_of(before), new_lines = lines_of(after);
  const std::optional<size_t> key = symmetry_key_line(old_lines);
  if (!key || after.find('\r') != std::string::npos) return false;
  // The loop as it was: the quoted lines after the key. The reflection loop, judged as a whole,
  // runs to the file's end.
  size_t loop_end = *key + 1;
  while (loop_end < old_lines.size()) {
    const std::string& line = old_lines[loop_end];
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] != '\'') break;
    ++loop_end;
  }
  const std::optional<size_t> reflections = reflection_loop_line(old_lines);
  const auto symmetry_key = [](const std::string& line) {
    return is_lone_name(line, {kOlderSymmetryKey.c_str(), kCurrentSymmetryKey.c_str()});
  };
  size_t i = 0, j = 0;
  bool item_after_loop = false;
  while (i < old_lines.size() || j < new_lines.size()) {
    if (i == reflections && j < new_lines.size() && new_lines[j] == old_lines[i]) {
      return reflection_loop_reads_as_before(std::span(old_lines).subspan(i), std::span(new_lines).subspan(j));
    }
    if (i < old_lines.size() && j < new_lines.size() && old_lines[i] == new_lines[j]) {
      ++i, ++j;
      continue;
    }
    if (j >= new_lines.size() || !is_printable_line(new_lines[j], true)) return false;
    const std::string& line = new_lines[j];
    // The loop's key under either name, in any case or dotted form.
    if (i == *key && symmetry_key(line)) {
      ++i, ++j;
      continue;
    }
    // The id column's key on a line of its own directly before the loop's key, or directly after it.
    if ((i == *key || (i == *key + 1 && j > 0 && symmetry_key(new_lines[j - 1]))) &&
        is_lone_name(line, {"_symmetry_equiv_pos_site_id", "_space_group_symop_id"})) {
      ++j;
      continue;
    }
    // A comment line inside the loop, or directly after its last operator (before any new item
    // there, which ends the loop).
    if (i > *key && i <= loop_end && !item_after_loop && is_comment_line(line)) {
      ++j;
      continue;
    }
    // An operator of the loop with its blanks, ids, quotes or none.
    if (i > *key && i < loop_end && reads_as_the_operator(old_lines[i], line)) {
      ++i, ++j;
      continue;
    }
    // An item of the file in another case or dotted form, a cell value with its uncertainty.
    if (i < old_lines.size() && reads_as_the_item(old_lines[i], line)) {
      ++i, ++j;
      continue;
    }
    // A new item directly after the loop's last operator that holds none of the keys the
    // programs read (a data_ line there begins another data block, which ends the first before
    // its reflection loop).
    if (i == loop_end && is_new_item(line) && lower_case(without_blanks_around(line)).rfind("data_", 0) != 0) {
      const std::string read = names_as_read(line);
      bool holds_key = false;
      for (const char* read_key : {"_cell_length", "_cell_angle", "_symmetry_equiv_pos", "_space_group_symop",
                                   "_refln_", "_torqa_refln_list_code"}) {
        holds_key = holds_key || read.find(read_key) != std::string::npos;
      }
      if (!holds_key) {
        item_after_loop = true;
        ++j;
        continue;
      }
    }
    return false;
  }
  return true;
}

std::optional<std::string> missing_reflection_column(const std::string& cif, ReflectionColumns columns) {
  if (columns == ReflectionColumns::none || cif.find('\r') != std::string::npos) return std::nullopt;
  const std::vector<std::string> lines = lines_of(cif);
  const std::optional<size_t> loop = reflection_loop_line(lines);
  if (!loop) return std::nullopt;
  size_t names_end = 0;
  const std::vector<std::string> names = loop_names(std::span(lines).subspan(*loop), names_end);
  // Judged only where the loop is the one place that names reflections, and its names are read
  // alike by every reading: no "." but after the category.
  std::optional<long long> list_code;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool in_names = i > *loop && i < *loop + names_end;
    const std::vector<std::string> words = words_in(lines[i]);
    if (in_names && words[0].find('.') != std::string::npos && name_as_read(words[0]).find('.') != std::string::npos) {
      return std::nullopt;
    }
    if (in_names || lower_case(lines[i]).find("refln") == std::string::npos) continue;
    if (words.size() != 2 || name_as_read(words[0]) != "_torqa_refln_list_code" || list_code) return std::nullopt;
    if (words[1] == "4" || words[1] == "6") list_code = std::stoll(words[1]);
  }
  std::vector<const char*> needed(kReflectionColumnNames.begin(), kReflectionColumnNames.begin() + 3);
  if (columns == ReflectionColumns::phasing) {
    needed.assign(kReflectionColumnNames.begin(), kReflectionColumnNames.begin() + 7);
  } else if (!list_code) {
    return std::nullopt;
  } else if (*list_code == 4) {
    needed.insert(needed.end(), {"_refln_f_squared_calc", "_refln_f_squared_meas", "_refln_f_squared_sigma"});
  } else {
    needed.insert(needed.end(), {"_refln_f_squared_meas", "_refln_f_squared_sigma", "_refln_f_calc"});
  }
  for (const char* name : needed) {
    if (std::find(names.begin(), names.end(), name) == names.end()) return std::string(name);
  }
  return std::nullopt;
}

std::vector<std::string> fraction_faults(const std::string& console) {
  struct Fraction {
    const char* start;    // the line's first characters, before its F6.3 value
    const char* meaning;  // its text after the value
    bool one_allowed;
  };
  const Fraction fractions[] = {{" -s", "  solvent fraction", false},
                                {" -c", "  fraction of pixels in crossover region", true}};
  std::vector<std::string> faults;
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) {
    for (const Fraction& f : fractions) {
      const std::string start = f.start, meaning = f.meaning;
      if (line.size() != start.size() + 6 + meaning.size() || line.compare(0, start.size(), start) != 0 ||
          line.compare(start.size() + 6, meaning.size(), meaning) != 0) {
        continue;
      }
      char* parsed_end = nullptr;
      const std::string field = line.substr(start.size(), 6);
      const double value = std::strtod(field.c_str(), &parsed_end);
      if (parsed_end == field.c_str()) continue;
      if (!(value >= 0.0 && (f.one_allowed ? value <= 1.0 : value < 1.0))) {
        faults.push_back("normal end with a fraction out of its range: " + line);
      }
    }
  }
  return faults;
}

namespace {

// With links or stale files planted under the names of a result file's temporary and kept old
// file: the bait file or a planted entry changed (written through, reused), or a result file
// that is now a link.
std::vector<std::string> planted_entry_faults(const RunSpec& spec, const std::string& folder,
                                              const HostileResult& hostile) {
  std::vector<std::string> faults;
  if (hostile.kind != HostileKind::planted_links && hostile.kind != HostileKind::stale_files) return faults;
  const bool links = hostile.kind == HostileKind::planted_links;
  if (read_file(folder + "/" + kBaitFile) != kBaitContents) faults.push_back("written through a link planted beside " + hostile.file);
  for (const std::string& name : own_entry_names(hostile.file)) {
    // The entry may be removed first, never reused or written through.
    const std::filesystem::path path = folder + "/" + name;
    const auto status = std::filesystem::symlink_status(path);
    if (!std::filesystem::exists(status)) continue;
    const bool kept = links ? std::filesystem::is_symlink(status) && std::filesystem::read_symlink(path) == kBaitFile
                            : std::filesystem::is_regular_file(status) && read_file(path.string()) == kStaleContents;
    if (!kept) faults.push_back((links ? "link " : "stale file ") + name + " planted beside " + hostile.file + " changed by the run");
  }
  for (const std::string& name : spec.result_files) {
    if (std::filesystem::is_symlink(folder + "/" + name)) faults.push_back("result file " + name + " is a symbolic link");
  }
  return faults;
}

// With a link under the listing's name: the file it points at written, or created where the
// link was dangling.
std::vector<std::string> listing_link_faults(const std::string& folder, const HostileResult& hostile) {
  std::vector<std::string> faults;
  if (hostile.kind == HostileKind::listing_link_to_bait && read_file(folder + "/" + kBaitFile) != kBaitContents) {
    faults.push_back("written through a link under the listing's name " + hostile.file);
  }
  if (hostile.kind == HostileKind::listing_link_dangling &&
      std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + kMissingFile))) {
    faults.push_back("created the file a dangling link under the listing's name " + hostile.file + " points at");
  }
  return faults;
}

// Temporaries of result files left after the run: NAME.tmp<pid> or NAME.tmp<pid>.N. An entry
// planted under such a name before the run is judged with the planted entries.
std::vector<std::string> left_temporary_faults(const RunSpec& spec, const std::string& folder,
                                               const HostileResult& hostile) {
  std::vector<std::string> faults;
  const bool planted = hostile.kind == HostileKind::planted_links || hostile.kind == HostileKind::stale_files;
  for (const std::string& result : spec.result_files) {
    const std::string temporary = own_entry_names(result).front();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      const bool own = name == temporary || name.rfind(temporary + ".", 0) == 0;
      if (own && !(planted && result == hostile.file && name == temporary)) {
        faults.push_back("temporary " + name + " of result file " + result + " left by the run");
      }
    }
  }
  return faults;
}

}  // namespace

std::vector<std::string> result_faults(const RunSpec& spec, const std::string& folder, int exit_status,
                                       const HostileResult& hostile, int refused, std::uint64_t file_size_limit) {
  std::vector<std::string> faults;
  if (exit_status != 0 && exit_status != 1) faults.push_back("exit status " + std::to_string(exit_status));
  // A failed run under a file-size limit may have saved its results before its listing failed.
  bool saved_before_failure = false;
  if (exit_status == 1 && file_size_limit > 0 && !spec.saved_during_run.empty()) {
    const std::string path = folder + "/" + spec.saved_during_run;
    const std::string text = std::filesystem::exists(path) ? read_file(path) : kOldResult;
    if (text != kOldResult) {
      std::string listings;
      for (const std::string& name : listings_in(folder)) listings += read_file(folder + "/" + name);
      if (saved_while_listing_whole(text, listings)) {
        saved_before_failure = true;
      } else {
        faults.push_back(spec.saved_during_run + " replaced after the listing was cut at the file-size limit of " +
                         std::to_string(file_size_limit) + " bytes");
      }
    }
  }
  const bool in_folder = hostile.kind == HostileKind::folder || hostile.kind == HostileKind::folder_with_a_file;
  if (in_folder) {
    const std::string path = folder + "/" + hostile.file;
    const bool kept = std::filesystem::is_directory(path) &&
                      (hostile.kind == HostileKind::folder || read_file(path + "/kept") == kFolderContents);
    if (!kept) faults.push_back("the folder in the place of result file " + hostile.file + " changed by the run");
  }
  if (exit_status == 0 && refused > 0) {
    faults.push_back(hostile.kind == HostileKind::writes_nothing
                         ? "normal end although the writes to " + hostile.file + " took nothing"
                         : "normal end although result file " + hostile.file + " could not be replaced");
  }
  for (const std::string& fault : planted_entry_faults(spec, folder, hostile)) faults.push_back(fault);
  for (const std::string& fault : listing_link_faults(folder, hostile)) faults.push_back(fault);
  for (const std::string& fault : left_temporary_faults(spec, folder, hostile)) faults.push_back(fault);
  for (const std::string& name : spec.result_files) {
    if (in_folder && name == hostile.file) continue;
    const std::string path = folder + "/" + name;
    const bool exists = std::filesystem::exists(path);
    const std::string text = exists ? read_file(path) : std::string();
    if (exit_status == 1 && saved_before_failure && text != kOldResult) {
      // Saved while the listing was whole: a complete file, as after a normal end.
      const auto copied = spec.copied_line_starts.find(name);
      const std::vector<std::string> none;
      for (const std::string& fault :
           computed_field_faults(name, text, copied == spec.copied_line_starts.end() ? none : copied->second)) {
        faults.push_back(fault);
      }
    } else if (exit_status == 1) {
      if (text != kOldResult) faults.push_back("old result file " + name + " damaged by a failed run");
    } else if (exit_status == 0 && exists && text != kOldResult) {
      if (in_folder && spec.one_set) {
        faults.push_back("result set replaced in part: " + name + " new while " + hostile.file + " is a folder");
      }
      const auto copied = spec.copied_line_starts.find(name);
      const std::vector<std::string> none;
      for (const std::string& fault :
           computed_field_faults(name, text, copied == spec.copied_line_starts.end() ? none : copied->second)) {
        faults.push_back(fault);
      }
      if (std::find(spec.phase_files.begin(), spec.phase_files.end(), name) != spec.phase_files.end()) {
        for (const std::string& fault : phase_faults(name, text)) faults.push_back(fault);
      }
      if (std::find(spec.record_files.begin(), spec.record_files.end(), name) != spec.record_files.end() &&
          !holds_a_record(text)) {
        faults.push_back(name + " holds no reflection after a normal end");
      }
    }
  }
  return faults;
}

std::vector<std::string> cut_listing_faults(const std::string& folder, std::uint64_t file_size_limit) {
  std::vector<std::string> faults;
  for (const std::string& name : listings_in(folder)) {
    const std::string text = read_file(folder + "/" + name);
    if (text.size() >= file_size_limit && !ends_with_box_rule(text)) {
      faults.push_back(name + " cut at the file-size limit of " + std::to_string(file_size_limit) +
                       " bytes after a normal end");
    }
  }
  return faults;
}

std::vector<std::string> blamed_result_faults(const RunSpec& spec, const std::string& folder,
                                              std::uint64_t file_size_limit) {
  std::vector<std::string> faults;
  const std::string console = read_file(folder + "/console.txt");
  for (const std::string& name : listings_in(folder)) {
    const std::string text = read_file(folder + "/" + name);
    if (text.size() < file_size_limit || ends_with_box_rule(text)) continue;
    for (const std::string& message : spec.result_failure_messages) {
      if (console.find(message) != std::string::npos) {
        faults.push_back(name + " cut at the file-size limit of " + std::to_string(file_size_limit) +
                         " bytes, but the run blamed a result file: " + message);
      }
    }
  }
  return faults;
}

bool saved_while_listing_whole(const std::string& result, const std::string& listing) {
  std::istringstream words(result.substr(0, result.find('\n')));
  std::string rem, try_word, number, kind, cc;
  words >> rem >> try_word >> number >> kind;
  if (rem != "REM" || try_word != "TRY" || number.empty()) return false;
  const bool cycle = kind == "FINAL";
  if (cycle) words >> kind;
  if (kind != "CC" || !(words >> cc)) return false;
  const auto right = [](const std::string& word, size_t width) {
    return word.size() < width ? std::string(width - word.size(), ' ') + word : word;
  };
  const std::string line = cycle ? "CC =" + right(cc, 6) + " %" : "Try" + right(number, 6) + ", CC All/Weak" + right(cc, 6);
  return listing.find(line) != std::string::npos;
}

std::vector<std::string> computed_field_faults(const std::string& name, const std::string& text,
                                               const std::vector<std::string>& copied_line_starts) {
  std::vector<std::string> faults;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::istringstream words(line);
    std::string first;
    words >> first;
    for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool copied = false;
    for (const std::string& start : copied_line_starts) copied = copied || first.rfind(start, 0) == 0;
    if (copied) continue;
    bool bad = line.find('*') != std::string::npos || is_non_finite_word(first);
    for (std::string word; !bad && words >> word;) bad = is_non_finite_word(word);
    if (bad) faults.push_back(name + " line " + std::to_string(number) + ": " + line.substr(0, 120));
  }
  return faults;
}

namespace {

// A number term of a SYMM line's part: where it stands with its sign, and its value as written.
struct SymmNumber {
  size_t begin = 0, end = 0;  // the sign (or the number, first in its part) to past the number
  bool first = false;         // the part's first term
  double value = 0;           // with its sign; a decimal as written, a fraction divided
  bool decimal = false;
};

// A part's translation as the program takes it: its value (brought into 0 to 1 where it is
// exact), whether it is a multiple of 1/24 the twin writes as a fraction, and its slack.
struct SymmTranslation {
  double value = 0;
  bool exact = true;
  double slack = 0;
};

// torqad's reading of a translation's exact sum: whole cells kept apart, the rest truncated to
// 24ths (24.5 times it, so that a decimal just below a 24th reaches it: 0.33 and 1/3 are 8/24,
// 0.3 is 7/24). Nullopt where the truncation lies within rounding of a whole 24th, or where the
// whole cells taken off first the other way (down to the cell below) give another 24th.
std::optional<double> search_24ths(double sum) {
  const auto truncated = [](double whole, double rest) {
    const double scaled = 24.5 * rest;
    if (scaled != 0 && std::fabs(scaled - std::round(scaled)) < 1e-6) return std::optional<double>();
    const double t = whole + std::trunc(scaled) / 24;
    return std::optional<double>(t - std::floor(t));
  };
  const std::optional<double> toward_zero = truncated(std::trunc(sum), sum - std::trunc(sum));
  const std::optional<double> down = truncated(std::floor(sum), sum - std::floor(sum));
  if (!toward_zero || !down || std::fabs(*toward_zero - *down) > 1e-9) return std::nullopt;
  return *toward_zero;
}

// The translation of a part as the reader takes its number terms, or nullopt where it is not
// read so (torqae: a second number term is a bad line).
std::optional<SymmTranslation> part_translation(const std::vector<SymmNumber>& numbers, const std::string& line,
                                                SymmReader reader) {
  SymmTranslation t;
  if (numbers.empty()) return t;
  if (reader == SymmReader::search) {
    // Summed exactly (the terms are fractions of one digit and decimals of a few places), then
    // torqad's 24ths; its lines list operators without margins.
    double sum = 0;
    for (const SymmNumber& n : numbers) sum += n.value;
    const std::optional<double> read = search_24ths(sum);
    if (!read) return std::nullopt;
    t.value = *read;
    return t;
  }
  if (numbers.size() > 1) return std::nullopt;
  const SymmNumber& n = numbers.front();
  t.value = n.value;
  if (n.decimal) {
    const std::string written = line.substr(n.begin, n.end - n.begin);
    const size_t point = written.find('.');
    size_t places = 0;
    while (point + 1 + places < written.size() && is_digit_at(written, point + 1 + places)) ++places;
    const double read = decimal_as_read(n.value);
    t.exact = read != n.value || std::round(n.value * 24) == n.value * 24;
    t.slack = decimal_slack(n.value, read, places);
    t.value = read;
  }
  return t;
}

// The operator of a SYMM line and the number terms of each part, or nullopt where it is not
// read so.
struct SymmLine {
  SymmetryOperator op;
  std::array<std::vector<SymmNumber>, 3> numbers;
  std::array<SymmTranslation, 3> translations;
};
std::optional<SymmLine> symm_operator(const std::string& line, size_t at, SymmReader reader) {
  SymmLine read;
  SymmetryOperator& op = read.op;
  const auto skip_blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  for (size_t row = 0; row < 3; ++row) {
    skip_blanks();
    bool first = true, has_axis = false;
    std::vector<SymmNumber>& numbers = read.numbers[row];
    while (at < line.size() && line[at] != ',') {
      const size_t begin = at;
      int sign = 1;
      if (line[at] == '+' || line[at] == '-') sign = line[at++] == '-' ? -1 : 1;
      else if (!first) return std::nullopt;
      skip_blanks();
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(at < line.size() ? line[at] : ' ')));
      if (c == 'X' || c == 'Y' || c == 'Z') {
        op.rotation[row * 3 + static_cast<size_t>(c - 'X')] += sign;
        has_axis = true;
        ++at;
      } else if (is_digit_at(line, at) || (at < line.size() && line[at] == '.')) {
        const size_t digits = at;
        while (is_digit_at(line, at) || (at < line.size() && line[at] == '.')) ++at;
        const std::string number = line.substr(digits, at - digits);
        char* parsed = nullptr;
        SymmNumber n{begin, at, first, std::strtod(number.c_str(), &parsed)};
        if (*parsed != '\0') return std::nullopt;
        n.decimal = number.find('.') != std::string::npos;
        if (at < line.size() && line[at] == '/') {
          if (n.decimal) return std::nullopt;
          const size_t below = ++at;
          while (is_digit_at(line, at)) ++at;
          const double denominator = std::strtod(line.substr(below, at - below).c_str(), nullptr);
          if (at == below || denominator == 0) return std::nullopt;
          // torqad takes a fraction of one digit 1 to 6 below a numerator that is not 0.
          if (reader == SymmReader::search && (at - below != 1 || denominator > 6 || n.value == 0)) return std::nullopt;
          n.value /= denominator;
          n.end = at;
        }
        n.value *= sign;
        numbers.push_back(n);
      } else {
        return std::nullopt;
      }
      skip_blanks();
      first = false;
    }
    if (!has_axis) return std::nullopt;
    const std::optional<SymmTranslation> t = part_translation(numbers, line, reader);
    if (!t) return std::nullopt;
    read.translations[row] = *t;
    op.translation[row] = t->value;
    op.slack[row] = t->slack;
    if (row < 2) {
      if (at >= line.size()) return std::nullopt;
      ++at;  // the comma
    }
  }
  skip_blanks();
  if (at != line.size()) return std::nullopt;
  return read;
}

// The SYMM lines of an instruction file as the reader takes them, each with its text, its line
// (from 0) and its reading; nullopt for a line not read so.
struct SymmLineRead {
  std::string text;
  size_t line = 0;
  std::optional<SymmLine> read;
};
std::vector<SymmLineRead> symm_lines_of(const std::string& instructions, SymmReader reader) {
  std::vector<SymmLineRead> out;
  std::istringstream in(instructions);
  size_t number = 0;
  for (std::string line; std::getline(in, line); ++number) {
    const std::vector<std::string> words = words_in(line);
    if (words.empty() || lower_case(words[0]) != "symm") continue;
    out.push_back({line, number, symm_operator(line, line.find_first_not_of(" \t") + 4, reader)});
  }
  return out;
}

}  // namespace

std::optional<SymmTwin> symm_twin_of(const std::string& instructions, SymmReader reader) {
  SymmTwin twin;
  bool dropped = false, other_lattice = false;
  std::vector<SymmetryOperator> kept{SymmetryOperator{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {}, {}}};
  std::map<std::string, size_t> written_so;  // the lines of each text so far, blanks around taken out
  std::istringstream in(instructions);
  for (std::string line; std::getline(in, line);) {
    const bool last_without_newline = in.eof();
    const size_t occurrence = written_so[without_blanks_around(line)]++;
    const std::vector<std::string> words = words_in(line);
    if (!words.empty() && lower_case(words[0]) == "latt") other_lattice = words.size() < 2 || (words[1] != "1" && words[1] != "-1");
    if (words.empty() || lower_case(words[0]) != "symm") {
      twin.text += line + (last_without_newline ? "" : "\n");
      continue;
    }
    auto read = symm_operator(line, line.find_first_not_of(" \t") + 4, reader);
    if (!read) return std::nullopt;
    SymmetryOperator& op = read->op;
    // Translations brought into 0 to below 1, decimals that are 24ths and sums of terms written
    // as one fraction.
    std::string out = line;
    for (size_t row = 3; row-- > 0;) {
      const std::vector<SymmNumber>& numbers = read->numbers[row];
      if (numbers.empty()) continue;
      const SymmTranslation& t = read->translations[row];
      const SymmNumber& n = numbers.front();
      const bool in_range = n.value >= 0 && n.value < 1;
      if (!t.exact) {
        if (!in_range) return std::nullopt;  // reduced in single precision: not sure to be the twin's
        continue;
      }
      if (numbers.size() == 1 && in_range && !n.decimal && line[n.begin] != '-') continue;
      const std::optional<std::string> fraction = translation_as_fraction(t.value);
      if (!fraction) return std::nullopt;
      // torqad writes no fraction below more than one digit.
      if (reader == SymmReader::search && !fraction->empty() &&
          (fraction->find('/') + 2 != fraction->size() || fraction->back() > '6')) {
        return std::nullopt;
      }
      for (size_t k = numbers.size(); k-- > 1;) out.erase(numbers[k].begin, numbers[k].end - numbers[k].begin);
      std::string term = n.first ? fraction->substr(fraction->empty() ? 0 : 1) : *fraction;
      size_t end = n.end;
      // A whole number first in its part goes with the sign after it ("1+X" is X, "1-X" is -X).
      if (fraction->empty() && n.first && end < out.size() && out[end] == '+') ++end;
      out.replace(n.begin, end - n.begin, term);
    }
    for (size_t row = 0; row < 3; ++row) {
      if (op.slack[row] == 0) op.translation[row] -= std::floor(op.translation[row]);
    }
    // A line that gives the identity, or an operator given before, adds nothing.
    Agreement copy = Agreement::differ;
    for (const SymmetryOperator& k : kept) {
      const Agreement same = same_modulo_cells(k, op, false);
      if (same != Agreement::differ) copy = same;
      if (same == Agreement::agree) break;
    }
    if (copy == Agreement::unsure) return std::nullopt;
    if (copy == Agreement::agree) {
      twin.changed_lines.push_back({line, occurrence, std::nullopt});
      dropped = true;
      continue;
    }
    kept.push_back(op);
    if (out != line) twin.changed_lines.push_back({line, occurrence, out});
    twin.text += out + (last_without_newline ? "" : "\n");
  }
  if (twin.changed_lines.empty() || (dropped && other_lattice)) return std::nullopt;
  return twin;
}

std::optional<std::string> symm_twin(const std::string& instructions, SymmReader reader) {
  const std::optional<SymmTwin> twin = symm_twin_of(instructions, reader);
  if (!twin) return std::nullopt;
  return twin->text;
}

SymmGroup symm_group_of(const std::string& instructions) {
  SymmGroup group;
  std::vector<SymmetryOperator> list{SymmetryOperator{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {}, {}}};
  // Only a primitive lattice (one LATT -1) is judged: a centred one adds its centrings.
  int primitive = 0;
  std::istringstream in(instructions);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> words = words_in(line);
    if (!words.empty() && lower_case(words[0]) == "latt") primitive += words.size() == 2 && words[1] == "-1" ? 1 : 2;
  }
  const std::vector<SymmLineRead> lines = symm_lines_of(instructions, SymmReader::phasing);
  if (primitive != 1 || lines.empty()) return group;
  group.first_line = lines.front().line + 1;
  for (const SymmLineRead& l : lines) {
    if (!l.read || determinant_of(l.read->op.rotation) == 0) return group;
    list.push_back(l.read->op);
  }
  group.group = list_forms_group(list, false);
  return group;
}

}  // namespace torqa_fuzz
