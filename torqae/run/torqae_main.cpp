// torqae's entry point - start-up, the input stages in their order, and the end of the run.
#include "torqae/run/torqae_main.hpp"

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/listing_file.hpp"
#include "common/program_error.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/core/torqae_run.hpp"
#include "torqae/phasing/density_pass.hpp"
#include "torqae/run/input_stages.hpp"
#include "torqae/run/start_up.hpp"

namespace torqae {

namespace {

void print_lines(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out << line << '\n';
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

[[noreturn]] void fail_bad_command_line() { stop_run(joined(usage_lines()) + " ** Bad command line **\n\n"); }

constexpr const char* kNotEnoughMemory =
    " ** Not enough memory for reflection arrays; reduce -l setting or buy more RAM **\n\n";

// Everything after the start-up text: the listing, the stop file, the columns and the stages.
void run_after_start_up(TorqaeRun& run, const CommandLine& command, const std::vector<std::string>& banner,
                        torqa::ListingFile& listing) {
  // The listing is new at every run; it is written as the run goes, not replaced atomically.
  if (!listing.open(run.files.listing)) fail_unable_to_open(run.files.listing);
  run.out.listing = &listing;
  print_lines(listing, banner);
  print_lines(listing, usage_lines());
  const std::int64_t capacity = column_capacity(run.switches.l);
  print_lines(listing, file_and_summary_lines(command, capacity, true));

  // A stop request left over from an earlier run of the same output stem has no effect.
  std::remove((run.files.output_stem + ".fin").c_str());

  if (run.switches.l > kMaxStorageMillions || !run.columns.allocate(capacity)) stop_run(kNotEnoughMemory);
  run.out.flush();
}

// A stop: the message to the console only, what the listing holds kept, exit status 1.
int end_with_message(const char* message, std::ostream& console, torqa::ListingFile& listing) {
  if (listing.is_open()) listing.flush();
  console << message;
  console.flush();
  return 1;
}

}  // namespace

int torqae_main(const std::vector<std::string>& args, std::ostream& console, const torqa::Clock& clock) {
  return torqae_main(args, console, clock, density_modification_pass());
}

int torqae_main(const std::vector<std::string>& args, std::ostream& console, const torqa::Clock& clock,
                const MapPass& map_pass) {
  std::unique_ptr<TorqaeRun> run;
  torqa::ListingFile listing;
  // Every table is built inside the error handling: memory that is not there ends the run
  // with the memory message, like any other stop.
  try {
    const std::vector<std::string> banner = banner_lines(clock.local_time());
    print_lines(console, banner);
    CommandLine command = read_command_line(args);
    if (command.outcome == CommandLineOutcome::bad) fail_bad_command_line();
    print_lines(console, usage_lines());
    if (command.outcome == CommandLineOutcome::usage_only) return 0;
    if (!inversion_allowed(command)) fail_bad_command_line();
    print_lines(console, file_and_summary_lines(command, column_capacity(command.switches.l), false));
    run = std::make_unique<TorqaeRun>();
    run->out.console = &console;
    run->switches = command.switches;
    run->mode = command.mode;
    run->files = command.files;
    run_after_start_up(*run, command, banner, listing);
    read_inputs(*run);
    set_up_map_grid(*run);
    run->out.flush();
    run_phasing(*run, clock, map_pass);
  } catch (const torqa::ProgramError& error) {
    return end_with_message(error.what(), console, listing);
  } catch (const std::bad_alloc&) {
    return end_with_message(kNotEnoughMemory, console, listing);
  } catch (const std::length_error&) {
    return end_with_message(kNotEnoughMemory, console, listing);
  }
  console.flush();
  return 0;
}

}  // namespace torqae
