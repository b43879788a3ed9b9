// Start-up of the substructure solver - command line, reflection arrays, listing and banner.
#include "torqad/run/start_up.hpp"

#include "common/banner_box.hpp"
#include "common/command_switch.hpp"
#include "common/fixed_format.hpp"
#include "common/free_format.hpp"
#include "common/listing_file.hpp"
#include "common/program_error.hpp"
#include "torqad/run/data_input.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/run/run_end.hpp"
#include "torqad/run/run_loop.hpp"
#include "torqad/core/cpu_timers.hpp"

#include <optional>

namespace torqad {

namespace {

// The start banner: a box 72 "+" wide, the stem shown in its first 31 characters.
constexpr int kBannerWidth = 72;
constexpr int kBannerStemWidth = 31;

void print_bad_command_line(const Solver& s) {
  s.out.to_console("");
  s.out.to_console(" ** BAD COMMAND LINE **");
  s.out.to_console("");
  s.out.flush();
}

}  // namespace

void print_cannot_open(const Solver& s, const std::string& file_name) {
  s.out.to_console("");
  s.out.to_console(" ** CANNOT OPEN FILE " + file_name);
  s.out.to_console("");
  s.out.flush();
}

bool read_command_line(Solver& s, const std::vector<std::string>& args, std::int32_t& ld) {
  long long n = 1;
  s.run.file_stem.clear();
  s.run.stem_length = 0;
  for (const std::string& arg : args) {
    const std::optional<torqa::CommandSwitch> size_switch = torqa::read_switch(arg);
    if (size_switch && size_switch->letter == 'l') {
      // The size follows the letter directly and is the whole rest of the argument, so "-L2,3"
      // is no size; an unreadable value keeps the old size.
      if (auto value = torqa::read_free_int(size_switch->value)) n = *value;
      continue;
    }
    // Any other argument is the stem, with its blanks removed; a later one replaces it.
    s.run.file_stem = torqa::without_blanks(arg);
  }
  // Names are kept whole: a stem too long to form the file names from is refused.
  const bool stem_fits = !s.run.file_stem.empty() && s.run.file_stem.size() <= static_cast<size_t>(kMaxStemLength);
  s.run.stem_length = stem_fits ? static_cast<std::int32_t>(s.run.file_stem.size()) : 0;
  if (n <= 0 || n > kMaxArrayMillions || !stem_fits) {
    print_bad_command_line(s);
    return false;
  }
  ld = static_cast<std::int32_t>(n * kArrayElementsPerUnit);
  return true;
}

void print_banner(Solver& s) {
  const torqa::LocalTime t = s.clock.local_time();
  const std::string rule = torqa::box_rule(kBannerWidth);
  const std::string title = torqa::box_line("  +  TORQAD-2006/3 - MACROMOLECULAR DIRECT METHODS", kBannerWidth);
  const std::string started = torqa::box_line(
      "  +  " + torqa::pad_right(s.run.file_stem, kBannerStemWidth) + " started at " + torqa::box_date(t), kBannerWidth);
  for (const std::string& line : {std::string(), rule, title, started, rule, std::string()}) s.out.to_listing(line);
  for (const std::string& line : {std::string(), rule, title, started, rule, std::string()}) s.out.to_console(line);
  const long long ms = 1000LL * (3600LL * t.hour + 60LL * t.minute + t.second) + t.millisecond;
  s.run.seed1 = static_cast<std::int32_t>(ms % kGenerator1.modulus);
}

int torqad_main(const std::vector<std::string>& args, std::ostream& console, const torqa::Clock& clock,
                const RunLoopRoutines& routines) {
  auto solver = std::make_unique<Solver>();
  Solver& s = *solver;
  s.clock = clock;
  s.out.console = &console;
  s.run.start_cpu_time = static_cast<float>(s.clock.cpu_seconds());
  switch_timer(s.timers, s.clock, TimerComponent::reset);
  switch_timer(s.timers, s.clock, TimerComponent::data_input);

  std::int32_t ld = 0;
  if (!read_command_line(s, args, ld)) return 1;

  torqa::ListingFile listing;
  InputFiles files;
  try {
    if (!s.refl.allocate(ld)) torqa::fail("CANNOT ALLOCATE ENOUGH MEMORY");
    const std::string listing_name = s.run.file_name(".lst");
    if (!listing.open(listing_name)) {
      print_cannot_open(s, listing_name);
      return 1;
    }
    s.out.listing = &listing;
    print_banner(s);
    read_input_data(s, files);
    run_loop(s, routines);
    return regular_end(s);
  } catch (const torqa::ProgramError& e) {
    print_fatal_message(s, e.what(), e.lines_after());
    final_report(s);
    return 1;
  } catch (const CannotOpenFile& e) {
    s.out.flush();
    print_cannot_open(s, e.file_name);
    return 1;
  }
}

}  // namespace torqad
