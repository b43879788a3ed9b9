// Tests of torqae's start-up: command line, input modes, usage text, file lines and summary.
#include <gtest/gtest.h>

#include <fstream>

#include "support/working_folder.hpp"
#include "torqae/run/start_up.hpp"
#include "torqae/torqae_run_helpers.hpp"

namespace torqae {
namespace {

using torqae_test::count_of;
using torqae_test::run_torqae;

const char* const kBadCommandLine = " ** Bad command line **\n\n";
const char* const kUsageFirstLine = " TORQAE has following modes of action (xx and yy are filename stems):\n";

// The time is fixed, so the banner can be checked character for character. Single-digit fields are
// zero-padded (hour 8, minute 5, second 9 print as 08:05:09), and each of the four box lines is
// exactly 70 characters long, so the right-hand plus stands in column 70.
TEST(TorqaeStartUp, BannerBoxEndsInColumn70WithTheStartTime) {
  const torqa::LocalTime t{.year = 2026, .month = 3, .day = 7, .hour = 8, .minute = 5, .second = 9};
  std::vector<std::string> lines = banner_lines(t);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "  ++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++");
  EXPECT_EQ(lines[2], "  +  TORQAE  -  PHASING AND DENSITY MODIFICATION  -  Version 2006/3  +");
  EXPECT_EQ(lines[3], "  +  Started at 08:05:09 on 07 Mar 2026                              +");
  EXPECT_EQ(lines[4], lines[1]);
  EXPECT_EQ(lines[5], "");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)].size(), 70u);
}

// The last two entries close the usage text: a space followed by a rule of 78 equals signs, then
// an empty line. The bad-command-line tests below look for that rule just before kBadCommandLine.
TEST(TorqaeStartUp, UsageTextIsComplete) {
  const auto& usage = usage_lines();
  ASSERT_EQ(usage.size(), 47u);  // 45 numbered lines, the 44th being two empty lines
  EXPECT_EQ(usage[23], " two modes, the phases for the inverse Fourier are phi(nat)-alpha, where ");
  EXPECT_EQ(usage[45], " " + std::string(78, '='));
  EXPECT_EQ(usage[46], "");
}

// Runs with no file argument, whether with nothing at all or with switches only, must print the
// usage exactly once and end with status 0. They must print no starred message and create no
// listing file.
TEST(TorqaeStartUp, NoFileArgumentGivesUsageAloneAndNormalEnd) {
  torqa_test::WorkingFolder folder;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-m20", "-s0.5"}}) {
    auto r = run_torqae(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.console, kUsageFirstLine), 1);
    EXPECT_EQ(r.console.find("**"), std::string::npos);
    EXPECT_FALSE(folder.exists("xx.lst"));
  }
}

// Expected switch values after parsing. The untouched columns of the table give the defaults: h 0,
// j 5, l 2, m 0, b -2.0, e -1.0, with both flags off.
struct SwitchCase {
  std::vector<std::string> args;
  std::int32_t h, j, l, m;
  float b, e;
  bool f, i;
};

// Each row changes one or two switches against those defaults. A switch given alone takes its own
// value: -h gives 999999, -j gives 1, -b gives 5.0. A glued value such as -h0 replaces it, and an
// unreadable value such as -mX leaves the default in place.
TEST(TorqaeStartUp, SwitchesTakeAloneAndGluedValues) {
  const SwitchCase cases[] = {
      {{"xx", "yy", "-M20"}, 0, 5, 2, 20, -2.0f, -1.0f, false, false},   // letters fold to lower case
      {{"xx", "yy", "-mX"}, 0, 5, 2, 0, -2.0f, -1.0f, false, false},     // unreadable value ignored
      {{"xx", "yy", "-h"}, 999999, 5, 2, 0, -2.0f, -1.0f, false, false}, // alone: all sites
      {{"xx", "yy", "-h0"}, 0, 5, 2, 0, -2.0f, -1.0f, false, false},     // glued value overrides alone
      {{"xx", "yy", "-j", "-h8"}, 8, 1, 2, 0, -2.0f, -1.0f, false, false},
      {{"xx", "yy", "-j0", "-F", "-I"}, 0, 0, 2, 0, -2.0f, -1.0f, true, true},
      {{"xx", "yy", "-b", "-e0"}, 0, 5, 2, 0, 5.0f, 0.0f, false, false},
      {{"xx", "yy", "-b-1", "-f7"}, 0, 5, 2, 0, -1.0f, -1.0f, true, false},  // flags ignore values
      {{"xx", "yy", "-l0", "-m999999"}, 0, 5, 0, 999999, -2.0f, -1.0f, false, false},
  };
  // SCOPED_TRACE names the last argument, so a failing row can be told apart from the others.
  for (const auto& c : cases) {
    CommandLine cl = read_command_line(c.args);
    SCOPED_TRACE(c.args.back());
    ASSERT_EQ(cl.outcome, CommandLineOutcome::run);
    EXPECT_EQ(cl.switches.h, c.h);
    EXPECT_EQ(cl.switches.j, c.j);
    EXPECT_EQ(cl.switches.l, c.l);
    EXPECT_EQ(cl.switches.m, c.m);
    EXPECT_EQ(cl.switches.b, c.b);
    EXPECT_EQ(cl.switches.e, c.e);
    EXPECT_EQ(cl.switches.f, c.f);
    EXPECT_EQ(cl.switches.i, c.i);
  }
}

// The first file argument's suffix, .phi or .fcf, chooses the phase-file or cif mode, and a second
// file adds the with-fa variant. The stem drops the suffix and the listing is the stem plus .lst,
// with _i added under -i. The suffix is compared case-sensitively, so xx.PHI stays a plain stem.
TEST(TorqaeStartUp, FileArgumentsChooseTheModeAndTheNames) {
  struct Case {
    std::vector<std::string> args;
    InputMode mode;
    std::string stem, listing;
  };
  const Case cases[] = {
      {{"xx"}, InputMode::single_stem, "xx", "xx.lst"},
      {{"xx", "yy"}, InputMode::normal, "xx", "xx.lst"},
      {{"xx.phi"}, InputMode::phase_file, "xx", "xx.lst"},
      {{"xx.fcf"}, InputMode::cif, "xx", "xx.lst"},
      {{"xx.phi", "yy"}, InputMode::phase_file_with_fa, "xx", "xx.lst"},
      {{"xx.fcf", "yy"}, InputMode::cif_with_fa, "xx", "xx.lst"},
      {{"a.ph"}, InputMode::single_stem, "a.ph", "a.ph.lst"},   // too short for a suffix test
      {{"x.phi"}, InputMode::phase_file, "x", "x.lst"},
      {{"xx.PHI"}, InputMode::single_stem, "xx.PHI", "xx.PHI.lst"},  // suffix compared as given
      {{"xx", "yy", "-i"}, InputMode::normal, "xx", "xx_i.lst"},
  };
  for (const auto& c : cases) {
    CommandLine cl = read_command_line(c.args);
    SCOPED_TRACE(c.args.front());
    ASSERT_EQ(cl.outcome, CommandLineOutcome::run);
    EXPECT_EQ(cl.mode, c.mode);
    EXPECT_EQ(cl.files.stem, c.stem);
    EXPECT_EQ(cl.files.listing, c.listing);
  }
}

// In both phase-extension modes b defaults to 5.0 rather than -2.0. As a result the summary shows
// the -b value line, the -q line with 4.5 and the revised sites file named from the first stem
// (xx.hat, not yy.hat).
TEST(TorqaeStartUp, PhaseExtensionModesSetBByDefault) {
  for (const char* first : {"xx.phi", "xx.fcf"}) {
    CommandLine cl = read_command_line({first, "yy"});
    EXPECT_EQ(cl.switches.b, 5.0f);
    auto lines = file_and_summary_lines(cl, 500000, false);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " -b   5.0  extra B for revised heavy atom sites"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " -q   4.5  minimum height/sigma for revised heavy atom sites"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " Revised heavy atom sites: xx.hat"), lines.end());
  }
}

// Each argument list below must be rejected by parsing alone. The real run afterwards shows what a
// rejection prints: status 1, one usage text, its closing rule directly before the
// bad-command-line message, and no listing file created.
TEST(TorqaeStartUp, BadCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {"xx", "-k"},           // not a switch letter
      {"xx", "-"},            // a lone minus
      {"xx", "yy", "zz"},     // a third file argument
      {"xx", "-b5"},          // site output needs two files
      {"xx", "-b-1"},         // -1.0 counts as set
      {"xx", "xx"},           // the two files must differ
      {std::string(81, 'x')}, // names are never cut
  };
  for (const auto& args : bad) {
    EXPECT_EQ(read_command_line(args).outcome, CommandLineOutcome::bad) << args.back();
  }
  torqa_test::WorkingFolder folder;
  auto r = run_torqae({"xx", "yy", "zz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count_of(r.console, kUsageFirstLine), 1);
  EXPECT_NE(r.console.find("\n need changing.\n\n\n " + std::string(78, '=') + "\n\n" + kBadCommandLine),
            std::string::npos);
  EXPECT_FALSE(folder.exists("xx.lst"));
}

// With a phase file, -i is rejected. The console then holds the usage text twice and ends with the
// bad-command-line message.
TEST(TorqaeStartUp, InversionOutsideTheNormalModeShowsTheUsageTwice) {
  torqa_test::WorkingFolder folder;
  auto r = run_torqae({"xx.phi", "-i"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count_of(r.console, kUsageFirstLine), 2);
  EXPECT_EQ(r.console.substr(r.console.size() - std::string(kBadCommandLine).size()), kBadCommandLine);
}

// The full default summary of the normal mode, with a capacity of 2000000 for l 2. The trailing
// empty string is part of the expected output.
TEST(TorqaeStartUp, SummaryOfTheNormalModeWithDefaults) {
  CommandLine cl = read_command_line({"xx", "yy"});
  std::vector<std::string> expected = {
      " Cell, symmetry and heavy atoms from:  yy.res",
      " DelF from:  yy.hkl",
      " Native data from:  xx.hkl",
      " Listing file:  xx.lst",
      " Phase output file: xx.phs",
      "",
      " Summary of parameters to be employed:",
      "",
      " -f NOT SET: read intensity not F from native .hkl file",
      " -i NOT SET: no structure inversion",
      " -n NOT SET: resolve 2-fold ambiguity if SAD or SIR",
      " -h NOT SET: heavy atoms not present in native",
      " -b NOT SET: do not output revised heavy atom sites and phases",
      " -z NOT SET: sharpen density maps",
      " -e NOT SET: fill in missing data up to maximum resolution + 0.2 Angstroms",
      "",
      " -d 0.000  high resolution limit to be applied to input data",
      " -m     0  cycles of density modification",
      " -j     5  output pseudo-free CC before every Nth cycle",
      " -s 0.450  solvent fraction",
      " -c 0.400  fraction of pixels in crossover region",
      " -g 1.100  solvent gamma flipping factor",
      " -v 1.500  low density reduction factor",
      " -w 0.200  weight for retained experimental phases",
      " -r  3.00  map resolution (multiplies maximum indices)",
      " -l     2  space for  2000000 reflections",
      "",
  };
  EXPECT_EQ(file_and_summary_lines(cl, 2000000, false), expected);
  // The listing copy has one blank fewer before the -j text.
  expected[18] = " -j     5 output pseudo-free CC before every Nth cycle";
  // Apart from entry 18, which was changed just above, the listing copy equals the console copy.
  EXPECT_EQ(file_and_summary_lines(cl, 2000000, true), expected);
}

// The present text must match a whole line, because the search appends a newline; the absent text
// must not occur anywhere. The capacity passed comes from column_capacity, so -l0 and -l-1 both
// show the minimum of 500000.
TEST(TorqaeStartUp, SummaryLinesFollowTheSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::string present, absent;
  };
  const Case cases[] = {
      {{"xx", "yy", "-h"}, " -h heavy atoms present in native - use all", ""},
      {{"xx", "yy", "-h8"}, " -h heavy atoms present in native - use first    8", ""},
      {{"xx", "yy", "-h-3"}, "", " -h "},  // a negative h prints nothing
      {{"xx", "yy", "-e0"}, " -e 0.000  high resolution limit for data extrapolation", " -e NOT SET"},
      {{"xx", "yy", "-j0"}, " -j NOT SET: do not output pseudo-free CC except at end", " -j     0"},
      {{"xx", "yy", "-l0"}, " -l     0  space for   500000 reflections", ""},
      {{"xx", "yy", "-l-1"}, " -l    -1  space for   500000 reflections", ""},
      {{"xx", "yy", "-q3.0", "-b-1"}, " -q   3.0  minimum height/sigma for revised heavy atom sites", "-b NOT SET"},
      {{"xx", "yy", "-b-1.5"}, " -b NOT SET: do not output revised heavy atom sites and phases", " -q "},
      {{"xx.fcf"}, " Cell, symmetry, data and phases from:  xx.fcf", " -f "},
      {{"xx.phi"}, " Phases from:  xx.phi", " -i "},
  };
  for (const auto& c : cases) {
    CommandLine cl = read_command_line(c.args);
    ASSERT_EQ(cl.outcome, CommandLineOutcome::run);
    auto lines = file_and_summary_lines(cl, column_capacity(cl.switches.l), false);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    SCOPED_TRACE(c.args.back());
    if (!c.present.empty()) {
      EXPECT_NE(text.find(c.present + "\n"), std::string::npos);
    }
    if (!c.absent.empty()) {
      EXPECT_EQ(text.find(c.absent), std::string::npos);
    }
  }
}

// Entry 1 differs between the two copies for an fcf file with fa. The console shows the DelF line
// there, while the listing has no DelF line, so its listing-file line moves up into that place.
TEST(TorqaeStartUp, FcfWithFaHasNoDelFLineInTheListing) {
  CommandLine cl = read_command_line({"xx.fcf", "yy"});
  auto console = file_and_summary_lines(cl, 500000, false);
  auto listing = file_and_summary_lines(cl, 500000, true);
  EXPECT_EQ(console[1], " DelF from:  yy.hkl");
  EXPECT_EQ(listing[1], " Listing file:  xx.lst");
}

// Only the stop file this run would test, xx_i.fin, is removed before the run. The old listing is
// replaced, not appended to, and it starts with the banner's empty line followed by the box. The
// start time expected is the same as in the banner test.
TEST(TorqaeStartUp, ListingRepeatsTheStartTextAndStaleStopFileGoes) {
  torqa_test::WorkingFolder folder;
  folder.write("xx_i.fin", "");
  folder.write("xx.fin", "");
  folder.write("xx_i.lst", "old listing\n");
  auto r = run_torqae({"xx", "yy", "-i", "-l0"});
  EXPECT_FALSE(folder.exists("xx_i.fin"));  // the stop file this run would test
  EXPECT_TRUE(folder.exists("xx.fin"));     // another run's request stays
  std::string listing = folder.read("xx_i.lst");
  EXPECT_EQ(listing.find("old listing"), std::string::npos);
  EXPECT_EQ(listing.find("\n  +++"), 0u);
  EXPECT_NE(listing.find("\n  +  Started at 08:05:09 on 07 Mar 2026 "), std::string::npos);
  EXPECT_NE(listing.find(" Phase output file: xx_i.phs\n"), std::string::npos);
  EXPECT_NE(listing.find(" -j     5 output pseudo-free CC"), std::string::npos);
  EXPECT_NE(r.console.find(" -j     5  output pseudo-free CC"), std::string::npos);
}

// Every value line of the summary has a fixed field (F6.3, F6.2, F6.1, I6, the capacity in I9,
// the first N sites in I5); a value the field cannot show, on a line the run prints, or a real
// beyond single precision is a bad command line. Values that round into the field are shown.
TEST(TorqaeStartUp, SwitchValuesTheSummaryCannotShowAreBad) {
  // accepted is true when read_command_line must return run, false when it must return bad.
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  // Rounding decides the F6.3 edge: 99.9994 prints as 99.999 and fits, while 99.9996 would print
  // as 100.000, which takes seven characters. For -l, 999 gives 999,000,000, which fits I9, but
  // 1000 gives 1,000,000,000, which needs ten digits even though 1000 fits I6. A value on a line
  // the run never prints is accepted, as with -e below 0, -q without -b, -j at 0 or less, and -h
  // in single-stem mode. The values 999999 and 2147483647 for -h are accepted because they print
  // as "use all", whereas 999998 must fit I5 and does not.
  const Case cases[] = {
      // F6.3: -9.999 .. 99.999 after rounding
      {{"xx", "yy", "-d99.999"}, true},
      {{"xx", "yy", "-d99.9994"}, true},  // rounds to 99.999
      {{"xx", "yy", "-d99.9996"}, false}, // rounds to 100.000
      {{"xx", "yy", "-d100"}, false},
      {{"xx", "yy", "-d1e30"}, false},
      {{"xx", "yy", "-d360"}, false},
      {{"xx", "yy", "-d-9.999"}, true},
      {{"xx", "yy", "-d-9.9996"}, false},
      {{"xx", "yy", "-e99.999"}, true},
      {{"xx", "yy", "-e360"}, false},
      {{"xx", "yy", "-e1e30"}, false},
      {{"xx", "yy", "-e-1e38"}, true},  // below 0 the -e value line is not printed
      {{"xx", "yy", "-s1e30"}, false},
      {{"xx", "yy", "-s-9.999"}, false},  // fits the field, but no solvent fraction
      {{"xx", "yy", "-c-1e38"}, false},
      {{"xx", "yy", "-c1e38"}, false},
      {{"xx", "yy", "-c-10"}, false},
      {{"xx", "yy", "-g360"}, false},
      {{"xx", "yy", "-g-1e38"}, false},
      {{"xx", "yy", "-g99.999"}, true},
      {{"xx", "yy", "-v1e30"}, false},
      {{"xx", "yy", "-v-1e38"}, false},
      {{"xx", "yy", "-v360"}, false},
      {{"xx", "yy", "-w360"}, false},
      {{"xx", "yy", "-w-9.9994"}, true},
      // F6.2: -99.99 .. 999.99
      {{"xx", "yy", "-r999.99"}, true},
      {{"xx", "yy", "-r999.996"}, false},
      {{"xx", "yy", "-r-99.99"}, true},
      {{"xx", "yy", "-r-100"}, false},
      {{"xx", "yy", "-r-1e38"}, false},
      // F6.1: -999.9 .. 9999.9, printed only while b is -1.0 or more
      {{"xx", "yy", "-b9999.9"}, true},
      {{"xx", "yy", "-b9999.96"}, false},
      {{"xx", "yy", "-b1e30"}, false},
      {{"xx", "yy", "-b-1e30"}, true},  // not set: no -b value line
      {{"xx", "yy", "-b", "-q-999.9"}, true},
      {{"xx", "yy", "-b", "-q-1000"}, false},
      {{"xx", "yy", "-q1e30"}, true},            // no -q line without -b
      {{"xx.phi", "yy", "-q1e30"}, false},       // b is 5.0 there: the -q line is printed
      // I6: -99999 .. 999999; -j only above 0
      {{"xx", "yy", "-m999999"}, true},
      {{"xx", "yy", "-m1000000"}, false},
      {{"xx", "yy", "-m-99999"}, true},
      {{"xx", "yy", "-m-100000"}, false},
      {{"xx", "yy", "-m99999999999"}, false},
      {{"xx", "yy", "-j999999"}, true},
      {{"xx", "yy", "-j1000000"}, false},
      {{"xx", "yy", "-j-2147483648"}, true},
      // -l in I6, its capacity of max(l x 1,000,000, 500,000) entries in I9
      {{"xx", "yy", "-l999"}, true},
      {{"xx", "yy", "-l1000"}, false},
      {{"xx", "yy", "-l2148"}, false},
      {{"xx", "yy", "-l999999"}, false},
      {{"xx", "yy", "-l-99999"}, true},
      {{"xx", "yy", "-l-100000"}, false},
      {{"xx", "yy", "-l-2147483648"}, false},
      // the first N sites in I5, printed in the normal mode only
      {{"xx", "yy", "-h99999"}, true},
      {{"xx", "yy", "-h100000"}, false},
      {{"xx", "yy", "-h999998"}, false},
      {{"xx", "yy", "-h999999"}, true},
      {{"xx", "yy", "-h2147483647"}, true},  // "use all"
      {{"xx", "-h100000"}, true},
      {{"xx", "yy", "-x99999999999"}, true},  // never printed
      // beyond single precision: bad wherever it stands
      {{"xx", "yy", "-s1e39"}, false},
      {{"xx", "yy", "-e-1e39"}, false},
      {{"xx", "yy", "-d1e400"}, false},
      {{"xx", "yy", "-q-1e39"}, false},
      {{"-s1e39"}, false},
  };
  // The trace names the switch under test, since every row but the last shares the same file
  // arguments.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    CommandLine cl = read_command_line(c.args);
    EXPECT_EQ(cl.outcome, c.accepted ? CommandLineOutcome::run : CommandLineOutcome::bad);
  }
  // Switches alone print no summary: the usage text and a normal end, as before.
  EXPECT_EQ(read_command_line({"-g360"}).outcome, CommandLineOutcome::usage_only);
}

// The solvent fraction lies in 0 <= s < 1, the crossover fraction in 0 <= c <= 1; any other
// value of either is a bad command line, wherever it stands, also without file arguments.
TEST(TorqaeStartUp, FractionsOutsideTheirRangeAreBad) {
  // s and c are read only for accepted rows; the zeros in rejected rows are placeholders.
  struct Case {
    const char* value;
    bool accepted;
    float s, c;  // as stored when accepted
  };
  // 0.99999999 rounds to exactly 1.0 as a float and is rejected like 1. A bare -s or an unreadable
  // -sX keeps the default of 0.45, unlike -h, whose bare form sets a value of its own.
  const Case cases[] = {
      {"-s65", false, 0, 0},   {"-s1.5", false, 0, 0},  {"-s-1", false, 0, 0},     {"-s1", false, 0, 0},
      {"-s1.0", false, 0, 0},  {"-s0.99999999", false, 0, 0},  // 1 in single precision
      {"-s-0.001", false, 0, 0},
      {"-s0", true, 0.0f, 0.4f},         {"-s0.99", true, 0.99f, 0.4f}, {"-s", true, 0.45f, 0.4f},
      {"-sX", true, 0.45f, 0.4f},        // an unreadable value is ignored, as for every switch
      {"-c-0.1", false, 0, 0}, {"-c1.01", false, 0, 0}, {"-c2", false, 0, 0},
      {"-c0", true, 0.45f, 0.0f},        {"-c1", true, 0.45f, 1.0f},    {"-c0.5", true, 0.45f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const CommandLine cl = read_command_line({"xx", "yy", c.value});
    ASSERT_EQ(cl.outcome, c.accepted ? CommandLineOutcome::run : CommandLineOutcome::bad);
    // Accepted rows check both fractions, so a change to one switch must leave the other at its
    // default.
    if (c.accepted) {
      EXPECT_EQ(cl.switches.s, c.s);
      EXPECT_EQ(cl.switches.c, c.c);
    } else {
      // Rejected values must also fail with no file argument, which would otherwise give usage
      // only, and in cif mode next to another switch.
      EXPECT_EQ(read_command_line({c.value}).outcome, CommandLineOutcome::bad);
      EXPECT_EQ(read_command_line({"xx.fcf", c.value, "-m1"}).outcome, CommandLineOutcome::bad);
    }
  }
  // Every other switch value is stored as it stands.
  const CommandLine others = read_command_line({"xx", "yy", "-g-1", "-v0", "-w5", "-r0.5", "-q-3"});
  // The values for g, v, w, r and q are each unusual yet within their summary fields, and they are
  // stored unchanged.
  ASSERT_EQ(others.outcome, CommandLineOutcome::run);
  EXPECT_EQ(others.switches.g, -1.0f);
  EXPECT_EQ(others.switches.v, 0.0f);
  EXPECT_EQ(others.switches.w, 5.0f);
  EXPECT_EQ(others.switches.r, 0.5f);
  EXPECT_EQ(others.switches.q, -3.0f);
}

TEST(TorqaeStartUp, BadSwitchValueStopsBeforeAnyFileIsTouched) {
  for (const char* value : {"-g360", "-l2148", "-s65", "-c1.01"}) {
    SCOPED_TRACE(value);
    torqa_test::WorkingFolder folder;
    folder.write("xx.lst", "old listing\n");
    folder.write("xx.phs", "old phases\n");
    folder.write("xx.fin", "");
    auto r = run_torqae({"xx", "yy", "-m1", value});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count_of(r.console, kUsageFirstLine), 1);
    EXPECT_EQ(r.console.find("Summary of parameters"), std::string::npos);
    // The message must come right after the usage text's closing rule and also end the console,
    // which the next check confirms.
    EXPECT_NE(r.console.find("\n need changing.\n\n\n " + std::string(78, '=') + "\n\n" + kBadCommandLine),
              std::string::npos);
    EXPECT_EQ(r.console.substr(r.console.size() - std::string(kBadCommandLine).size()), kBadCommandLine);
    EXPECT_EQ(folder.read("xx.lst"), "old listing\n");
    EXPECT_EQ(folder.read("xx.phs"), "old phases\n");
    EXPECT_TRUE(folder.exists("xx.fin"));
  }
}

}  // namespace
}  // namespace torqae
