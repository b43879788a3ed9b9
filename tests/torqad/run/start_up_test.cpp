// Tests of the solver's start-up and end: command line, banner, CPU-time report, endings.
#include "support/temp_folder.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/run/run_end.hpp"
#include "torqad/run/start_up.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

namespace torqad {
namespace {

using torqa_test::TempFolder;

// A fixed local time, so the banner and end-box text can be compared exactly; it shows up as
// 07:08:09 in every expected text, and its last field feeds the seed checked in the banner test.
torqa::LocalTime fixed_time() { return torqa::LocalTime{2026, 3, 5, 7, 8, 9, 123}; }

// One command line, given without the program name. stem and ld are checked only when ok is true;
// a failing line must print only the bad-command-line message.
struct CommandLineCase {
  std::vector<std::string> args;
  bool ok;
  std::string stem;
  std::int32_t ld;
};

// The cases show the rules. With no switch the size is 1000000. -Ln multiplies n by 1000000, so
// -L3 gives 3000000. Only the last size seen counts: -L5000 alone would overflow as -L2148 does,
// but the later -L2 replaces it. The last non-switch argument becomes the stem. Blanks are dropped
// from it ("ab cd" gives abcd), and a stem of blanks only is an error.
TEST(ReadCommandLine, StemAndSizeSwitch) {
  // 76 characters is the longest stem accepted; the 77-character stem built from it fails.
  const std::string long_stem(76, 'a');
  const std::vector<CommandLineCase> cases = {
      {{"xx_fa"}, true, "xx_fa", 1000000},
      {{"-L3", "xx_fa"}, true, "xx_fa", 3000000},
      {{"xx_fa", "-l3"}, true, "xx_fa", 3000000},
      {{"-L0", "xx_fa"}, false, "", 0},
      {{"-L-2", "xx_fa"}, false, "", 0},
      {{}, false, "", 0},
      {{"-L2"}, false, "", 0},
      {{"-Lx", "xx_fa"}, true, "xx_fa", 1000000},
      {{"-L", "xx_fa"}, true, "xx_fa", 1000000},
      {{"-L4", "-Lq", "xx_fa"}, true, "xx_fa", 4000000},
      {{"-L5000", "-L2", "xx"}, true, "xx", 2000000},
      {{"one", "two"}, true, "two", 1000000},
      {{"xx", "-v"}, true, "-v", 1000000},
      {{"ab cd"}, true, "abcd", 1000000},
      {{"-L", "3", "xx"}, true, "xx", 1000000},
      {{"xx", "-L", "3"}, true, "3", 1000000},
      {{"   "}, false, "", 0},
      {{"-L2147", "xx"}, true, "xx", 2147000000},
      {{"-L2148", "xx"}, false, "", 0},
      {{long_stem}, true, long_stem, 1000000},
      {{long_stem + "b"}, false, "", 0},
      // The value is the whole rest of the argument as one whole number: a second item, a
      // slash, a decimal point or a number too long to hold leave the size as it was.
      {{"-L2,3", "xx"}, true, "xx", 1000000},
      {{"-L2/", "xx"}, true, "xx", 1000000},
      {{"-L2.0", "xx"}, true, "xx", 1000000},
      {{"-L99999999999999999999", "xx"}, true, "xx", 1000000},
      {{"-L,3", "xx"}, true, "xx", 1000000},
      {{"-L 2 ", "xx"}, true, "xx", 2000000},
      {{"-L+3", "xx"}, true, "xx", 3000000},
      {{"-l-1", "xx"}, false, "", 0},
      {{"-L9999999999", "xx"}, false, "", 0},
      // Only -L and -l are switches: a lone "-", other letters and a switch after a blank are stems.
      {{"-", "xx"}, true, "xx", 1000000},
      {{"xx", "-"}, true, "-", 1000000},
      {{"xx", "-M2"}, true, "-M2", 1000000},
      {{"xx", " -L2"}, true, "-L2", 1000000},
      {{"-v", "-L2"}, true, "-v", 2000000},
  };
  // Each case gets a fresh Solver and a fresh console, so nothing one case sets or prints can
  // carry into the next.
  for (const auto& c : cases) {
    Solver s;
    std::ostringstream console;
    s.out.console = &console;
    // Starts at 0 so a success that never sets the size would show up as a mismatch with the
    // expected value.
    std::int32_t ld = 0;
    const bool ok = read_command_line(s, c.args, ld);
    std::string joined;
    // The arguments are bracketed in the failure text so that leading, trailing and all-blank
    // arguments are visible.
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(ok, c.ok) << joined;
    if (c.ok) {
      EXPECT_EQ(s.run.file_stem, c.stem) << joined;
      EXPECT_EQ(s.run.stem_length, static_cast<int>(c.stem.size())) << joined;
      EXPECT_EQ(ld, c.ld) << joined;
      // A good command line prints nothing at all.
      EXPECT_EQ(console.str(), "") << joined;
    } else {
      EXPECT_EQ(console.str(), "\n ** BAD COMMAND LINE **\n\n") << joined;
    }
  }
}

// The banner goes identically to listing and console, and the seed is set from the clock time.
// Worked: 1000 × 25689 + 123 = 25689123, and 25689123 − 183 × 139968 = 74979.
TEST(PrintBanner, GoldenTextAndClockSeed) {
  Solver s;
  std::ostringstream console, listing;
  s.out.console = &console;
  s.out.listing = &listing;
  // The second argument is the CPU-time reading the clock returns; 0 here because the banner does
  // not use it.
  s.clock = torqa::fixed_clock(fixed_time(), 0);
  s.run.file_stem = "xx_fa";
  print_banner(s);
  // The frame is 72 plus signs indented by two blanks, and both text rows keep that width.
  const std::string rule = "  " + std::string(72, '+') + "\n";
  const std::string expected = "\n" + rule +
                               "  +  TORQAD-2006/3 - MACROMOLECULAR DIRECT METHODS                       +\n"
                               "  +  xx_fa                           started at 07:08:09 on 05 Mar 2026  +\n" +
                               rule + "\n";
  EXPECT_EQ(listing.str(), expected);
  EXPECT_EQ(console.str(), expected);
  // (1000 * (3600 * 7 + 60 * 8 + 9) + 123) mod 139968
  EXPECT_EQ(s.run.seed1, 74979);
}

// A 40-character stem is cut to 31 characters, followed by one blank before "started", so the row
// keeps the width of the short-stem banner.
TEST(PrintBanner, LongStemShowsItsFirst31Characters) {
  Solver s;
  std::ostringstream listing;
  s.out.listing = &listing;
  s.clock = torqa::fixed_clock(fixed_time(), 0);
  s.run.file_stem = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  print_banner(s);
  EXPECT_NE(listing.str().find("  +  abcdefghijklmnopqrstuvwxyz01234 started at 07:08:09 on 05 Mar 2026  +\n"),
            std::string::npos);
}

// Builds the expected CPU-time table and end box. Row k shows timer seconds[k + 1], so the table
// reads the timers from index 1. Each value comes in a field of 12 characters with one decimal.
std::string expected_report(const std::vector<std::string>& seconds, const std::string& total) {
  const char* names[] = {"Data input and E-values", "Generate TPR", "PATS", "Full symmetry PSMF", "FIND",
                         "PLOP", "GROP", "All FFTs", "All peak-searches", "Rest"};
  // The heading is underlined with 29 dashes, the length of "CPU times required in seconds".
  std::string text = " " + std::string(78, '=') + "\n\n CPU times required in seconds\n " + std::string(29, '-') + "\n\n";
  for (int k = 0; k < 10; ++k) text += seconds[static_cast<size_t>(k)] + " - " + names[k] + "\n";
  // 68 plus signs indented by two give the 70-column box width checked in the GoldenTableAndBox
  // test.
  const std::string rule = "  " + std::string(68, '+') + "\n";
  // The total arrives as already formatted text, so each test chooses the exact field it expects.
  text += "\n" + rule + "  +  TORQAD finished at 07:08:09      Total time:" + total + " secs  +\n" + rule;
  return text;
}

TEST(FinalReport, GoldenTableAndBox) {
  Solver s;
  std::ostringstream console, listing;
  s.out.console = &console;
  s.out.listing = &listing;
  // The total is the CPU reading less the start time: 12.5 − 0.25 = 12.25.
  s.clock = torqa::fixed_clock(fixed_time(), 12.5);
  s.run.start_cpu_time = 0.25f;
  // seconds[1] shows on the first row (data input); seconds[5] (11.04, printed 11.0) on the FIND
  // row; seconds[8] on the All FFTs row.
  s.timers.seconds[1] = 0.3;
  s.timers.seconds[5] = 11.04;
  s.timers.seconds[8] = 12345678901.0;  // too wide for its field
  s.timers.active = 0;                // nothing left to charge
  final_report(s);
  const std::string expected =
      expected_report({"         0.3", "         0.0", "         0.0", "         0.0", "        11.0", "         0.0",
                       "         0.0", "************", "         0.0", "         0.0"},
                      "        12.25");
  EXPECT_EQ(listing.str(), expected);
  EXPECT_EQ(console.str(), expected);
  // The report itself leaves component 10, the index of the last row, as the active one.
  EXPECT_EQ(s.timers.active, 10);
  // The report reads the start time but leaves it unchanged.
  EXPECT_EQ(s.run.start_cpu_time, 0.25f);
  // Every line of the box is 70 columns wide.
  std::istringstream lines(expected.substr(expected.find("\n  +")));
  std::string line;
  // The text taken starts at a newline, so the first getline yields an empty line; it is skipped
  // and only the box lines are measured.
  std::getline(lines, line);
  while (std::getline(lines, line)) EXPECT_EQ(line.size(), 70u) << line;
}

// PATS is charged from its switch at 86000 to the report at 100. The expected 500 equals 100 −
// 86000 + 86400, and the total comes out the same because the start time is also 86000.
TEST(FinalReport, ChargesTheActiveComponentAndCorrectsAWrappedClock) {
  Solver s;
  std::ostringstream console;
  s.out.console = &console;
  double now = 86000;
  // The CPU reading captures now by reference, so the test can move the clock between the switch
  // and the report.
  s.clock = torqa::Clock{fixed_time, [&now] { return now; }};
  s.run.start_cpu_time = 86000;
  // Timing starts at the switch to PATS; the reset before it leaves nothing charged to any
  // component.
  switch_timer(s.timers, s.clock, TimerComponent::reset);
  switch_timer(s.timers, s.clock, TimerComponent::pats);
  now = 100;  // the CPU clock wrapped
  final_report(s);
  EXPECT_DOUBLE_EQ(s.timers.seconds[3], 500.0);
  EXPECT_NE(console.str().find("       500.0 - PATS\n"), std::string::npos);
  EXPECT_NE(console.str().find("Total time:       500.00 secs  +"), std::string::npos);
}

// The blank at the end of the message is printed, giving two blanks before the closing stars.
TEST(PrintFatalMessage, FramedWithTrailingBlanksKept) {
  Solver s;
  std::ostringstream console, listing;
  s.out.console = &console;
  s.out.listing = &listing;
  print_fatal_message(s, "CANNOT OPEN .res OR .pdb FILE ");
  EXPECT_EQ(listing.str(), "\n ** CANNOT OPEN .res OR .pdb FILE  **\n\n");
  EXPECT_EQ(console.str(), listing.str());
  // Before the listing exists the message goes to the console alone.
  Solver early;
  std::ostringstream early_console;
  early.out.console = &early_console;
  print_fatal_message(early, "CANNOT ALLOCATE ENOUGH MEMORY");
  EXPECT_EQ(early_console.str(), "\n ** CANNOT ALLOCATE ENOUGH MEMORY **\n\n");
}

// Extra lines are written as given, between the framed message and the closing blank line, to both
// streams.
TEST(PrintFatalMessage, LinesAfterTheMessageStandAsTheyAre) {
  Solver s;
  std::ostringstream console, listing;
  s.out.console = &console;
  s.out.listing = &listing;
  print_fatal_message(s, "CANNOT OPEN .res OR .pdb FILE ",
                      {" ** Old xx.res could not be put back: its old contents are in xx.res.old42 **",
                       " ** Old xx.pdb could not be put back **"});
  EXPECT_EQ(listing.str(),
            "\n ** CANNOT OPEN .res OR .pdb FILE  **\n"
            " ** Old xx.res could not be put back: its old contents are in xx.res.old42 **\n"
            " ** Old xx.pdb could not be put back **\n\n");
  EXPECT_EQ(console.str(), listing.str());
}

// ---------------------------------------------------------------------------------------------
// Whole runs in-process.

const char* kMinimalInstructions =
    "TITL test\n"
    "CELL 1.0 30 40 50 90 90 90\n"
    "LATT -1\n"
    "SYMM -X, -Y, 1/2+Z\n"
    "SFAC SE\n"
    "UNIT 8\n"
    "FIND 2\n"
    "HKLF 3\n";

// A few amplitudes for the instructions above.
const char* kMinimalReflections =
    "   1   2   3   50.00    2.00\n"
    "   2   0   1   20.00    1.00\n"
    "   0   0   0\n";

struct RunResult {
  int status;
  std::string console;
};

// Runs the whole program in-process with a captured console and a clock fixed at 1.0 CPU seconds,
// returning the exit status and the console text.
RunResult run_torqad(const std::vector<std::string>& args) {
  std::ostringstream console;
  // The search stands in as one that makes no try, so that a run ends after its data input.
  const RunLoopRoutines no_search{[](Solver&) { return RunProgress::go_on; }, [](Solver&) {}};
  const int status = torqad_main(args, console, torqa::fixed_clock(fixed_time(), 1.0), no_search);
  return {status, console.str()};
}

TEST(TorqadMain, RegularEndReportsAndExitsWithZero) {
  TempFolder dir;
  dir.write("xx.ins", kMinimalInstructions);
  dir.write("xx.hkl", kMinimalReflections);
  // A listing already present must be overwritten, not appended to.
  dir.write("xx.lst", "old listing\n");
  const RunResult r = run_torqad({dir.file("xx")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("started at 07:08:09 on 05 Mar 2026"), std::string::npos);
  // This progress line goes to the console only, as the listing check further down confirms.
  EXPECT_NE(r.console.find(" Read instructions and process reflection data\n"), std::string::npos);
  EXPECT_NE(r.console.find("TORQAD finished at 07:08:09"), std::string::npos);
  // The echo goes to the listing only; the old listing is replaced.
  EXPECT_EQ(r.console.find(" FIND 2"), std::string::npos);
  const std::string listing = dir.read("xx.lst");
  EXPECT_EQ(listing.find("old listing"), std::string::npos);
  EXPECT_NE(listing.find("\n UNIT 8\n FIND 2\n HKLF 3\n\n"), std::string::npos);
  EXPECT_NE(listing.find("TORQAD finished at"), std::string::npos);
  EXPECT_EQ(listing.find("Read instructions"), std::string::npos);
}

// The instructions lack SFAC. The fatal frame is followed directly by the report's row of '=', in
// both console and listing, so the CPU report still follows a fatal error.
TEST(TorqadMain, FatalErrorIsFramedAndReportedWithStatusOne) {
  TempFolder dir;
  dir.write("xx.ins", "CELL 1.0 30 40 50 90 90 90\nFIND 2\nHKLF 3\n");
  const RunResult r = run_torqad({dir.file("xx")});
  EXPECT_EQ(r.status, 1);
  const std::string frame = "\n ** SFAC MISSING **\n\n =====";
  EXPECT_NE(r.console.find(frame), std::string::npos) << r.console;
  EXPECT_NE(dir.read("xx.lst").find(frame), std::string::npos);
  EXPECT_NE(r.console.find("TORQAD finished at"), std::string::npos);
}

// The listing is opened and the banner printed before the instruction file is read. The open
// failure has no closing stars and ends the run before any CPU report.
TEST(TorqadMain, MissingInstructionFileEndsWithoutReport) {
  TempFolder dir;
  const RunResult r = run_torqad({dir.file("xx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("\n ** CANNOT OPEN FILE " + dir.file("xx.ins") + "\n\n"), std::string::npos);
  EXPECT_EQ(r.console.find("CPU times"), std::string::npos);
  // The listing holds the banner only.
  const std::string listing = dir.read("xx.lst");
  EXPECT_NE(listing.find("started at"), std::string::npos);
  EXPECT_EQ(listing.find("CPU times"), std::string::npos);
}

// -L0 is rejected before any file is opened, so the old listing keeps its text byte for byte.
TEST(TorqadMain, BadCommandLineTouchesNoFile) {
  TempFolder dir;
  dir.write("xx.lst", "old listing\n");
  const RunResult r = run_torqad({"-L0", dir.file("xx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, "\n ** BAD COMMAND LINE **\n\n");
  EXPECT_EQ(dir.read("xx.lst"), "old listing\n");
}

// The listing's folder does not exist. The console holds the open failure alone, with no banner,
// so the banner comes only after the listing is open.
TEST(TorqadMain, ListingThatCannotBeCreatedEndsTheRun) {
  TempFolder dir;
  const RunResult r = run_torqad({dir.file("missing-folder/xx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, "\n ** CANNOT OPEN FILE " + dir.file("missing-folder/xx.lst") + "\n\n");
}

// The listing is a new file of the run's own: a symbolic link under its name, dangling or
// not, is removed and never followed, and the run writes what a run in a clean folder writes.
// A folder of that name stays, and the listing cannot be opened.
TEST(TorqadMain, WhatStandsUnderTheListingsNameIsRemovedNeverFollowed) {
  // A run in a folder with nothing under the listing's name; each case below must produce this
  // listing.
  TempFolder clean;
  clean.write("xx.ins", kMinimalInstructions);
  clean.write("xx.hkl", kMinimalReflections);
  const RunResult reference = run_torqad({clean.file("xx")});
  ASSERT_EQ(reference.status, 0) << reference.console;
  enum Entry { dangling_link, link_to_a_file, folder };
  for (const Entry entry : {dangling_link, link_to_a_file, folder}) {
    // Labels any failure with the number of the entry kind being tried.
    SCOPED_TRACE(entry);
    TempFolder dir;
    dir.write("xx.ins", kMinimalInstructions);
    dir.write("xx.hkl", kMinimalReflections);
    if (entry == link_to_a_file) dir.write("target.txt", "someone else's file\n");
    if (entry == folder) {
      std::filesystem::create_directory(dir.file("xx.lst"));
    } else {
      // The link target is relative, so it resolves inside the test folder; in the dangling case
      // target.txt is never written.
      std::filesystem::create_symlink("target.txt", dir.file("xx.lst"));
    }
    const RunResult r = run_torqad({dir.file("xx")});
    if (entry == folder) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.console, "\n ** CANNOT OPEN FILE " + dir.file("xx.lst") + "\n\n");
      // symlink_status does not follow links, so this sees the entry itself: the folder is still
      // there.
      EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(dir.file("xx.lst"))));
      continue;
    }
    EXPECT_EQ(r.status, 0);
    // Again read without following links: the link has been replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file("xx.lst"))));
    // The banner names the stem with its folder.
    std::string listing = dir.read("xx.lst");
    // The folder path is the only part that may differ; swapping in the clean folder's path must
    // give the reference listing byte for byte.
    const size_t folder_at = listing.find(dir.path());
    ASSERT_NE(folder_at, std::string::npos);
    EXPECT_EQ(listing.replace(folder_at, dir.path().size(), clean.path()), clean.read("xx.lst"));
    if (entry == link_to_a_file) {
      // The file the link pointed to keeps its text.
      EXPECT_EQ(dir.read("target.txt"), "someone else's file\n");
    } else {
      // Following the dangling link would have created target.txt.
      EXPECT_FALSE(dir.exists("target.txt"));
    }
  }
}

// An empty stop file left over from an earlier run is deleted at the start. The run still ends
// normally.
TEST(TorqadMain, StaleStopFileIsDeletedWithoutEffect) {
  TempFolder dir;
  dir.write("xx.ins", kMinimalInstructions);
  dir.write("xx.hkl", kMinimalReflections);
  dir.write("xx.fin", "");
  const RunResult r = run_torqad({dir.file("xx")});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(dir.exists("xx.fin"));
}

// The real program: exit statuses as a shell sees them.
int run_program(const std::string& folder, const std::string& args) {
  // Runs the built program from inside the folder through the shell, discarding all output.
  const std::string command =
      "cd '" + folder + "' && '" TORQA_BINARY_DIR "/torqad/torqad' " + args + " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  // The exit status, or -1 when the program did not exit normally, for example on a signal.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Each case ends with status 1: an unknown instruction, a missing instruction file, a bad size
// switch, and no arguments at all.
TEST(TorqadProgram, ExitStatusOfEachEnding) {
  TempFolder dir;
  dir.write("good.ins", kMinimalInstructions);
  dir.write("good.hkl", kMinimalReflections);
  dir.write("bad.ins", "CELL 1.0 30 40 50 90 90 90\nNONSENSE\n");
  // A regular end (status 0) is tested in process above, with a stand-in search.
  EXPECT_EQ(run_program(dir.path(), "bad"), 1);
  EXPECT_EQ(run_program(dir.path(), "missing"), 1);
  EXPECT_EQ(run_program(dir.path(), "-L0 good"), 1);
  EXPECT_EQ(run_program(dir.path(), ""), 1);
  // The listing was already written when the instruction error was found, so it holds the framed
  // message.
  EXPECT_NE(dir.read("bad.lst").find(" ** UNKNOWN NONS INSTRUCTION **"), std::string::npos);
}

}  // namespace
}  // namespace torqad
