// Whole torqac runs: banner and help text, the instruction file of every kind of experiment
// against hand-made files, the native file, error exits that leave older files intact.
#include "torqac/torqac_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/file_faults.hpp"
#include "common/fixed_format.hpp"
#include "torqac_test_helpers.hpp"

namespace torqac {
namespace {

using testing::read_text;
using testing::run_torqac;
using testing::write_text;

std::string fixture(const std::string& name) { return read_text(std::string(TORQA_FIXTURE_DIR) + "/" + name); }

std::string banner(const std::string& stem) {
  const std::string rule = "  " + std::string(72, '+') + "\n";
  std::string padded = stem.substr(0, 31);
  padded.resize(31, ' ');
  return "\n" + rule + "  +  TORQAC - Create input files for TORQAD and TORQAE - Version 2006/3  +\n" + "  +  " + padded +
         " Started at 08:05:09 on 07 Mar 2026  +\n" + rule;
}

std::string end_box(const std::string& stem) {
  const std::string rule = "  " + std::string(72, '+') + "\n";
  std::string text = "  +  TORQAC for " + stem + " finished at 08:05:09 on 07 Mar 2026";
  text.resize(71, ' ');
  return "\n" + rule + text + "  +\n" + rule + "\n";
}

// The echo of an instruction file on standard output.
std::string echo(const std::string& name, const std::string& file) {
  std::string text = "\n File " + name + " written for input to TORQAD:\n\n";
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    text += " " + file.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return text;
}

TEST(TorqacRun, WithoutStemOnlyBannerAndHelp) {
  testing::ScratchFolder folder;
  auto r = run_torqac({}, "CELL 1 2 3 90 90 90\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, banner("") + kHelpText + "\n");
  // The help text as users see it: its lines, starting and ending blank.
  const std::string help = kHelpText;
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 49);
  EXPECT_EQ(help.substr(0, 74), "\n TORQAC reads a filename stem (denoted here by 'xx') on the command line\n");
  EXPECT_NE(help.find("\n SPAG (space group) SPAG (space group) and FIND (number of heavy atoms) are\n"), std::string::npos);
  EXPECT_NE(help.find("\n <<EOF\n torqad xx_fa\n"), std::string::npos);
  EXPECT_TRUE(help.ends_with("\n heavy atoms etc.); this can be critical for RIP phasing.\n"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(TorqacRun, SadRunWritesNativeAndInstructionFiles) {
  testing::ScratchFolder folder;
  write_text("sad.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0",
                                                   "   0   0  40   500.0    20.0", "   0   0   4  -100.0     4.0"}));
  write_text("xx.hkl", "old native file\n");
  auto r = run_torqac({"-q", "xx"}, "CELL 49.70 57.90 72.00 90 90 90\nSPAG P212121\nSAD sad.sca\nFIND 12\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string ins = fixture("sad_fa.ins");
  EXPECT_EQ(read_text("xx_fa.ins"), ins);
  EXPECT_EQ(read_text("xx.hkl"),
            "   1   2   3 9499.05   70.70\n"
            "   0   0   4 -999.90   40.00\n"
            "   0   0  40 4999.50  199.98\n");
  EXPECT_EQ(r.output, banner("xx") + kHelpText + "\n " + std::string(78, '=') + "\n" +
                          "\n        4 Reflections read from SAD file sad.sca\n"
                          "        3 Unique reflections, highest resolution  1.800 Angstroms\n"
                          "      0.0 Friedel pairs used on average for local scaling\n"
                          "\n Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.5 - 3.0 - 2.6 - 2.4 - 2.2 - 2.0 - 1.80\n"
                          " N(data)       2     0     0     0     0     0     0     0     0     0     1\n"
                          " <I/sig>    54.7   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0  25.0\n"
                          " %Complete   0.7   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
                          "\n For zero signal <d'/sig> and <d\"/sig> should be about 0.80\n"
                          "\n        1 Reflections written to file xx_fa.hkl for input to TORQAD/E\n"
                          "\n        3 Reflections written to file xx.hkl for input to TORQAE\n" +
                          echo("xx_fa.ins", ins) + end_box("xx"));
  // Only the result files and the inputs remain: no temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 4);
  // The one anomalous pair: a positive difference, so alpha 90, on the 9999 scale.
  EXPECT_EQ(read_text("xx_fa.hkl").substr(0, 20), "   1   2   3 9999.00");
  EXPECT_EQ(read_text("xx_fa.hkl").substr(28), "  90\n");
}

// Data complete to 7.071 A in a P1 cell of 10 x 10 x 20 A (1/d^2 = (4(h^2 + k^2) + l^2) / 400):
// the 8 reflections above 8 A and the 6 of 1/d^2 = 8/400. The shells are those of data to
// 3.98 A; shell 2 (8.0-6.0 A) also allows the 5 reflections of 1/d^2 = 9/400 (d = 6.667 A),
// which the data do not reach: 6 of 11, 54.5 %. Shells 3-10 allow reflections but hold none.
TEST(TorqacRun, CompletenessOfAShellThatTheDataEndIn) {
  testing::ScratchFolder folder;
  const int indices[14][3] = {{0, 0, 1},  {1, 0, 0}, {0, 1, 0},  {0, 0, 2}, {1, 0, 1},  {-1, 0, 1}, {0, 1, 1},
                              {0, -1, 1}, {1, 1, 0}, {-1, 1, 0}, {1, 0, 2}, {-1, 0, 2}, {0, 1, 2},  {0, -1, 2}};
  std::vector<std::string> records;
  for (const auto& hkl : indices) {
    char line[64];
    std::snprintf(line, sizeof line, "%4d%4d%4d  1000.0    10.0   990.0    10.0", hkl[0], hkl[1], hkl[2]);
    records.push_back(line);
  }
  write_text("x.sca", testing::merged_scalepack(records));
  auto r = run_torqac({"xx"}, "CELL 1.0 10 10 20 90 90 90\nSPAG P1\nSAD x.sca\nFIND 1\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string table =
      "\n Resl.   Inf - 8.0 - 6.0 - 5.6 - 5.4 - 5.2 - 5.0 - 4.8 - 4.6 - 4.4 - 4.2 - 3.98\n"
      " N(data)       8     6     0     0     0     0     0     0     0     0     0\n";
  EXPECT_NE(r.output.find("       14 Unique reflections, highest resolution  7.071 Angstroms\n"), std::string::npos);
  EXPECT_NE(r.output.find(table), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n %Complete 100.0  54.5   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"),
            std::string::npos)
      << r.output;
}

struct ExperimentCase {
  const char* name;
  const char* instructions;
  std::vector<std::pair<std::string, std::string>> files;
  const char* golden;
};

TEST(TorqacRun, InstructionFileOfEveryExperiment) {
  const std::string hkl_line = "   1   1   1  100.00   10.00\n";
  const ExperimentCase cases[] = {
      {"SIR",
       "CELL 1.5418 50 60 70 90 103.5 90\nSPAG P 1 21 1\nNAT nat.hkl\nSIR der.hkl\nFIND 1\nSFAC Hg\n"
       "MIND -2.0 -0.2\nNTRY 20\n",
       {{"nat.hkl", hkl_line + "   0  34   0  100.00   10.00\n"}, {"der.hkl", hkl_line + "   0  30   0  100.00   10.00\n"}},
       "sir_fa.ins"},
      {"SIRAS",
       "CELL 40 40 60 90 90 90\nSPAG p 43 21 2\nNAT nat.sca\nSIRAS der.sca\nFIND 3\nSFAC S  SE\nESEL 1.3\nDSUL 2\n"
       "NTRY 50\nSHEL 99 2.5\n",
       {{"nat.sca", testing::merged_scalepack({"   1   1   1   100.0    10.0    90.0    10.0"})},
        {"der.sca", testing::merged_scalepack({"   1   1   1   150.0    10.0   140.0    10.0",
                                                "   1   1   2   100.0    10.0    90.0    10.0"})}},
       "siras_fa.ins"},
      {"MAD",
       "CELL 0.9792 60 60 119.7 90 90 120\nSPAG R32\nLREM lrem.sca\nPEAK peak.sca\nNTRY 1000\n",
       {{"peak.sca", testing::merged_scalepack({"   0   0  57   100.0    10.0", "   1   1   3   100.0    10.0    90.0    10.0"})},
        {"lrem.sca", testing::merged_scalepack({"   0   0  63   100.0    10.0"})}},
       "mad_fa.ins"},
      {"RIP",
       "CELL 50 60 70 90 90 90\nSPAG I222\nBEFORE before.hkl\nAFTER after.hkl\nFIND 5\nSFAC BR\n",
       {{"before.hkl", hkl_line + "   2   0   0  100.00   10.00\n   0   0  30  100.00   10.00\n"},
        {"after.hkl", "   0   0  28  100.00   10.00\n" + hkl_line + "   2   0   0   60.00   10.00\n"}},
       "rip_fa.ins"},
      {"RIPAS",
       "CELL 40 50 60 90 90 90\nSPAG P1\nNAT nat.sca\nRIPA after.sca\nRIPW 0.4\nFIND 6\n",
       {{"nat.sca", testing::merged_scalepack({"   0   0  30   100.0    10.0    90.0    10.0"})},
        {"after.sca", testing::merged_scalepack({"   0   0  25   100.0    10.0    90.0    10.0"})}},
       "ripas_fa.ins"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder folder;
    for (const auto& [name, text] : c.files) write_text(name, text);
    auto r = run_torqac({"xx"}, c.instructions);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_text("xx_fa.ins"), fixture(c.golden));
    EXPECT_NE(r.output.find(echo("xx_fa.ins", fixture(c.golden)) + end_box("xx")), std::string::npos);
  }
}

TEST(TorqacRun, RipasReadsTheNativeFileTwice) {
  testing::ScratchFolder folder;
  write_text("nat.sca", testing::merged_scalepack({"   0   0  30   100.0    10.0    90.0    10.0", "   1   2   3   100.0    10.0"}));
  write_text("after.sca", testing::merged_scalepack({"   0   0  25   100.0    10.0    90.0    10.0"}));
  auto r = run_torqac({"xx"}, "CELL 40 50 60 90 90 90\nSPAG P1\nNAT nat.sca\nRIPA after.sca\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string expected =
      "\n        3 Reflections read from NAT file nat.sca\n"
      "        2 Unique reflections, highest resolution  2.000 Angstroms\n"
      "\n Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.5 - 3.0 - 2.8 - 2.6 - 2.4 - 2.2 - 2.00\n"
      " N(data)       1     0     0     0     0     0     0     0     0     0     1\n"
      " <I/sig>    10.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0  13.4\n"
      " %Complete   0.2   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
      "\n        2 Reflections written to file xx.hkl for input to TORQAE\n"
      "\n        2 Reflections written to file xx.hkl for input to TORQAE\n"
      "\n For zero signal <d'/sig> and <d\"/sig> should be about 0.80\n"
      "\n        2 Reflections read from RIPA file after.sca\n"
      "        1 Unique reflections, highest resolution  2.400 Angstroms\n"
      "\n Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.6 - 3.4 - 3.2 - 3.0 - 2.8 - 2.6 - 2.40\n"
      " N(data)       0     0     0     0     0     0     0     0     0     0     1\n"
      " <I/sig>     0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0  13.4\n"
      " %Complete   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
      "\n Correlation coefficients (%) between signed anomalous differences\n"
      " Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.6 - 3.4 - 3.2 - 3.0 - 2.8 - 2.6 - 2.40\n"
      " NAT/RIPA\n"
      "\n For zero signal <d'/sig> and <d\"/sig> should be about 0.80\n"
      "\n        2 Reflections written to file xx_fa.hkl for input to TORQAD/E\n"
      "\n File xx_fa.ins written for input to TORQAD:\n";
  EXPECT_EQ(testing::after_help(r.output).substr(0, expected.size()), expected);
  EXPECT_EQ(read_text("xx.hkl"), "   1   2   3 9999.00  999.90\n   0   0  30 9499.05  707.04\n");
}

TEST(TorqacRun, LongStemsStayWhole) {
  testing::ScratchFolder folder;
  write_text("p.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0"}));
  const std::string stem = "a_rather_long_file_stem_for_the_demonstration_" + std::string(60, 'x');
  auto r = run_torqac({stem}, "CELL 50 60 70 90 90 90\nSPAG P1\nSAD p.sca\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::filesystem::exists(stem + ".hkl"));
  EXPECT_TRUE(std::filesystem::exists(stem + "_fa.ins"));
  EXPECT_EQ(read_text(stem + "_fa.ins").substr(0, stem.size() + 16), "TITL " + stem + "_fa.ins SAD");
  EXPECT_NE(r.output.find("  +  " + stem.substr(0, 31) + " Started at"), std::string::npos);
}

// An unmerged SCALEPACK file of n observations of acentric P212121 reflections, each
// measured once and none with its Friedel mate.
std::string unpaired_observations(int n) {
  std::string text = "    1\n   1   0   0   0   1   0   0   0   1\n   0.0 0.0 0.0\n";
  char line[64];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(line, sizeof line, "%4d%4d%4d%25s%8.1f%8.1f\n", i, 1 + i % 3, 2 + i % 5, "", 1000.0 + 10 * i, 20.0);
    text += line;
  }
  return text;
}

struct FailureCase {
  const char* instructions;
  const char* message;
};

TEST(TorqacRun, ErrorsEndTheRunAndKeepOlderFiles) {
  const FailureCase cases[] = {
      {"CELL 50 60 70 90 90 90\nSPAG P1\nSAD p.sca\nFOO 1\n", " ** Bad or missing FOO  instruction **"},
      {"CELL 50 60 70 90 90 90\nSPAG P1\nSAD p.sca\nSAD q.sca\n", " ** Repeated SAD  instruction **"},
      {"CELL 50 60 70 90 90 90\nSPAG P1\nSIR p.sca\n", " ** Forbidden input data combination **"},
      {"CELL 50 60 70 90 90 180\nSPAG P1\nSAD p.sca\n", " ** Bad or missing CELL instruction **"},
      {"CELL 50 60 70 90 90 90\nSPAG P21/c\nSAD p.sca\n", " ** Bad or missing SPAG instruction **"},
      {"CELL 50 60 70 90 90 90\nSPAG P1\nSAD missing.sca\n", " ** Cannot open file missing.sca **"},
      {"CELL 50 60 70 90 90 90\nSPAG P1\nNAT p.sca\nSIRA missing.sca\n", " ** Cannot open file missing.sca **"},
      {"CELL 50 60 70 90 90 90\nSPAG P1\nNAT p.sca\nSIRA bad.sca\n",
       " ** Input file bad.sca corrupted at line       4 **\n    1   2   3 ***"},
      // Data sets from which no reflection is read: sigmas of zero, only a stray index.
      {"CELL 50 60 70 90 90 90\nSPAG P1\nSAD zero.sca\n", " ** No reflections read from file zero.sca **"},
      {"CELL 50 60 70 90 90 90\nSPAG P1\nNAT p.sca\nSIRA stray.sca\n",
       " ** No reflections read from file stray.sca **"},
      // Six numbers are a to gamma: a = 1 A cannot be the hexagonal cell of P61.
      {"CELL 1 63.4 83.8 90 90 120\nSPAG P61\nSAD p.sca\n", " ** Bad or missing CELL instruction **"},
      // Unmerged observations without a single Friedel pair: nothing to write to xx_fa.hkl.
      {"CELL 50 60 70 90 90 90\nSPAG P212121\nSAD unpaired.sca\n",
       " ** No anomalous or isomorphous difference could be formed for xx_fa.hkl **"},
      // More reflections possible than the store holds, estimated before they are counted: a
      // stray 1 2 1200 (d = 0.070 A) that a wavelength of 0.1 A lets through, some 3e8 in P61;
      // a b axis of 10,000 A at 2 A, 7.9e6 in P1, which MAXM 8 reserves room for.
      {"CELL 0.10001 63.4 63.4 83.8 90 90 120\nSPAG P61\nSAD far.sca\n",
       " ** More possible reflections to 0.070 Angstroms than MAXM 2 reserves **"},
      {"CELL 1.0 50 9999.999 60 90 90 90\nSPAG P1\nSAD wide.sca\nMAXM 7\n",
       " ** More possible reflections to 2.000 Angstroms than MAXM 7 reserves **"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instructions);
    testing::ScratchFolder folder;
    write_text("p.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0"}));
    write_text("bad.sca", testing::merged_scalepack({"   1   2   3 ***"}));
    write_text("zero.sca", testing::merged_scalepack({"   1   2   3  1000.0     0.0   900.0     0.0"}));
    write_text("stray.sca", testing::merged_scalepack({"   0-2147483648  18  1000.0    10.0   900.0    10.0"}));
    write_text("unpaired.sca", unpaired_observations(30));
    std::vector<std::string> far;
    for (int l = 1; l <= 20; ++l) far.push_back("   1   0" + torqa::format_int(l, 4) + "  1000.0    10.0   900.0    10.0");
    far.push_back("   1   2120011234.5  7324.2  1200.0  7000.0");
    write_text("far.sca", testing::merged_scalepack(far));
    write_text("wide.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0",
                                                      "   0   0  30  1000.0    10.0   900.0    10.0"}));
    write_text("xx.hkl", "old native\n");
    write_text("xx_fa.hkl", "old FA\n");
    write_text("xx_fa.ins", "old instructions\n");
    auto r = run_torqac({"xx"}, c.instructions);
    EXPECT_EQ(r.status, 1);
    const std::string tail = "\n" + std::string(c.message) + "\n\n";
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    EXPECT_EQ(r.output.find("finished at"), std::string::npos);
    EXPECT_EQ(read_text("xx.hkl"), "old native\n");
    EXPECT_EQ(read_text("xx_fa.ins"), "old instructions\n");
    EXPECT_EQ(read_text("xx_fa.hkl"), "old FA\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 10);
  }
  // One million more reserved, and the ten thousand A axis is counted.
  testing::ScratchFolder folder;
  write_text("wide.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0",
                                                    "   0   0  30  1000.0    10.0   900.0    10.0"}));
  auto r = run_torqac({"xx"}, "CELL 1.0 50 9999.999 60 90 90 90\nSPAG P1\nSAD wide.sca\nFIND 1\nMAXM 8\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" %Complete "), std::string::npos);
}

// Native records that are all systematically absent in P61 (00l with l not a multiple of 6)
// leave no reflection for the native file, whichever experiment reads them: the native data
// of SAD, SIRAS, SIR, RIPAS and MAD, or the only data of SAD without native data. The run ends
// naming the native file, before any file is written, and the older set stays whole.
TEST(TorqacRun, NoNativeReflectionLeftEndsTheRunAndKeepsOlderFiles) {
  struct EmptyNativeCase {
    const char* stem;
    const char* data_sets;
    const char* message;
  };
  const EmptyNativeCase cases[] = {
      {"xx", "NAT absent.sca\nSAD p.sca\n", " ** No reflection left to write to xx.hkl **"},
      {"xx", "NAT absent.sca\nSIRA p.sca\n", " ** No reflection left to write to xx.hkl **"},
      {"xx", "NAT absent.sca\nSIR p.sca\n", " ** No reflection left to write to xx.hkl **"},
      {"xx", "NAT absent.sca\nRIPA p.sca\n", " ** No reflection left to write to xx.hkl **"},
      {"xx", "SAD absent.sca\n", " ** No reflection left to write to xx.hkl **"},
      {"semet", "NAT absent.sca\nPEAK p.sca\nINFL p.sca\n", " ** No reflection left to write to semet.hkl **"},
  };
  const std::string absent = testing::merged_scalepack({"   0   0   1  1000.0    10.0",
                                                        "   0   0   7  1000.0    10.0",
                                                        "   0   0 171  1000.0    10.0"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_sets);
    testing::ScratchFolder folder;
    write_text("absent.sca", absent);
    write_text("p.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0"}));
    const std::string stem = c.stem;
    write_text(stem + ".hkl", "old native\n");
    write_text(stem + "_fa.hkl", "old FA\n");
    write_text(stem + "_fa.ins", "old instructions\n");
    auto r = run_torqac({stem}, std::string("CELL 63.4 63.4 83.8 90 90 120\nSPAG P61\n") + c.data_sets);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\n        3 Reflections read from "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" file absent.sca\n        0 Unique reflections"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Reflections written to file"), std::string::npos) << r.output;
    EXPECT_TRUE(r.output.ends_with("\n" + std::string(c.message) + "\n\n")) << r.output;
    EXPECT_EQ(read_text(stem + ".hkl"), "old native\n");
    EXPECT_EQ(read_text(stem + "_fa.hkl"), "old FA\n");
    EXPECT_EQ(read_text(stem + "_fa.ins"), "old instructions\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 5);
  }
  // One allowed reflection among the absent ones is written: I+ 1000 and I- 900 merge to 950
  // with sigma 10/sqrt(2), scaled to 9999.00 and 74.42.
  testing::ScratchFolder folder;
  write_text("native.sca", absent + "   1   2   3  1000.0    10.0   900.0    10.0\n");
  write_text("p.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0"}));
  auto r = run_torqac({"xx"}, "CELL 63.4 63.4 83.8 90 90 120\nSPAG P61\nNAT native.sca\nSAD p.sca\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\n        1 Reflections written to file xx.hkl for input to TORQAE\n"), std::string::npos);
  EXPECT_EQ(read_text("xx.hkl").substr(12), " 9999.00   74.42\n");
}

// A file of another format given by mistake (values separated by commas, as a spreadsheet
// writes them): every one of its 2,997 lines is an unreadable record. Ten are warned, one line
// counts them all, and the run ends naming the file, with every old file kept.
TEST(TorqacRun, AFileOfAnotherFormatWarnsTenRecordsAndCountsTheRest) {
  testing::ScratchFolder folder;
  std::string text;
  for (int i = 1; i <= 2997; ++i) text += "1,2," + std::to_string(i) + ",100.0,10.0\n";
  write_text("peak.hkl", text);
  write_text("xx.hkl", "old native\n");
  write_text("xx_fa.hkl", "old FA\n");
  write_text("xx_fa.ins", "old instructions\n");
  auto r = run_torqac({"xx"}, "CELL 50 60 70 90 90 90\nSPAG P212121\nSAD peak.hkl\nFIND 4\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(testing::after_help(r.output),
            " ** Warning: unreadable record at line 1 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 2 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 3 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 4 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 5 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 6 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 7 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 8 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 9 of peak.hkl skipped **\n"
            " ** Warning: unreadable record at line 10 of peak.hkl skipped **\n"
            " ** 2997 unreadable records of peak.hkl were skipped **\n"
            "\n"
            "        0 Reflections read from SAD file peak.hkl\n"
            "\n"
            " ** No reflections read from file peak.hkl **\n"
            "\n");
  EXPECT_EQ(read_text("xx.hkl"), "old native\n");
  EXPECT_EQ(read_text("xx_fa.hkl"), "old FA\n");
  EXPECT_EQ(read_text("xx_fa.ins"), "old instructions\n");
}

// A data set other than the one the native file is formed from, whose records are all
// systematically absent in P61 (00l with l not a multiple of 6), ends the run naming its own
// file, whichever data set it is: a wavelength of MAD (the first of two that leave nothing, a
// file given without its extension), the anomalous data of SAD, a derivative, the 'after' data
// of RIP and RIPAS. Its count line shows no resolution, no file is written and the older set
// stays whole.
TEST(TorqacRun, ADataSetWithoutUniqueReflectionEndsTheRunAndKeepsOlderFiles) {
  struct EmptySetCase {
    const char* data_sets;
    std::vector<std::string> absent_files;  // the rest are p.sca, h.sca and n.sca with a reflection each
    const char* read_line;                  // the count line of the data set that leaves nothing
    const char* message;
  };
  const EmptySetCase cases[] = {
      {"PEAK p.sca\nHREM h.sca\nINFL infl.sca\n", {"infl.sca"}, "        3 Reflections read from INFL file infl.sca\n",
       " ** No reflection left from file infl.sca **"},
      {"NAT n.sca\nPEAK p.sca\nINFL infl.sca\n", {"infl.sca"}, "        3 Reflections read from INFL file infl.sca\n",
       " ** No reflection left from file infl.sca **"},
      {"PEAK peak.sca\nINFL infl.sca\n", {"peak.sca", "infl.sca"}, "        3 Reflections read from PEAK file peak.sca\n",
       " ** No reflection left from file peak.sca **"},
      {"LREM lrem\nPEAK p.sca\n", {"lrem.hkl"}, "        3 Reflections read from LREM file lrem.hkl\n",
       " ** No reflection left from file lrem.hkl **"},
      {"NAT n.sca\nSAD sad.sca\n", {"sad.sca"}, "        3 Reflections read from SAD file sad.sca\n",
       " ** No reflection left from file sad.sca **"},
      {"NAT n.sca\nSIR sir.sca\n", {"sir.sca"}, "        3 Reflections read from SIR file sir.sca\n",
       " ** No reflection left from file sir.sca **"},
      {"NAT n.sca\nSIRA sira.sca\n", {"sira.sca"}, "        3 Reflections read from SIRA file sira.sca\n",
       " ** No reflection left from file sira.sca **"},
      {"NAT n.sca\nRIP after.sca\n", {"after.sca"}, "        3 Reflections read from RIP file after.sca\n",
       " ** No reflection left from file after.sca **"},
      {"NAT n.sca\nRIPA after.sca\n", {"after.sca"}, "        3 Reflections read from RIPA file after.sca\n",
       " ** No reflection left from file after.sca **"},
  };
  const std::vector<std::string> absent_records = {"   0   0   1", "   0   0   7", "   0   0 171"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_sets);
    testing::ScratchFolder folder;
    for (const char* name : {"p.sca", "h.sca", "n.sca"}) {
      write_text(name, testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0"}));
    }
    for (const std::string& name : c.absent_files) {
      std::vector<std::string> lines;
      for (const std::string& hkl : absent_records) lines.push_back(hkl + (name.ends_with(".hkl") ? "  100.00   10.00" : "  1000.0    10.0"));
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      write_text(name, name.ends_with(".hkl") ? text : testing::merged_scalepack(lines));
    }
    write_text("xx.hkl", "old native\n");
    write_text("xx_fa.hkl", "old FA\n");
    write_text("xx_fa.ins", "old instructions\n");
    auto r = run_torqac({"xx"}, std::string("CELL 63.4 63.4 83.8 90 90 120\nSPAG P61\nFIND 1\n") + c.data_sets);
    EXPECT_EQ(r.status, 1);
    // The count of unique reflections follows the count of records read, without a resolution.
    EXPECT_NE(r.output.find(std::string(c.read_line) + "        0 Unique reflections\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("*******"), std::string::npos) << r.output;
    // The run ends with that data set: no combination of the data sets, no FA file, no echo.
    EXPECT_EQ(r.output.find("Correlation coefficients"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Reflections written to file xx_fa.hkl"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("written for input to TORQAD:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("finished at"), std::string::npos) << r.output;
    EXPECT_TRUE(r.output.ends_with("\n" + std::string(c.message) + "\n\n")) << r.output;
    EXPECT_EQ(read_text("xx.hkl"), "old native\n");
    EXPECT_EQ(read_text("xx_fa.hkl"), "old FA\n");
    EXPECT_EQ(read_text("xx_fa.ins"), "old instructions\n");
    // No temporary is left beside them.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 6 + static_cast<int>(c.absent_files.size()));
  }
}

// xx.hkl, xx_fa.hkl and xx_fa.ins are one set: when one of them cannot take the place of its
// old file (a folder in its place, a full disk after the others were replaced, writes that
// take nothing), the run ends with that file's message and every old file stays as it was.
struct UnreplaceableCase {
  const char* name;
  const char* member;
  enum { folder, folder_with_a_file, refused_rename, writes_taking_nothing } how;
};

TEST(TorqacRun, AResultFileThatCannotBeReplacedKeepsTheOldSet) {
  const UnreplaceableCase cases[] = {
      {"native file a folder", "xx.hkl", UnreplaceableCase::folder},
      {"FA file a folder", "xx_fa.hkl", UnreplaceableCase::folder},
      {"instruction file a folder with a file in it", "xx_fa.ins", UnreplaceableCase::folder_with_a_file},
      // The FA file is replaced first in a SAD run, the instruction file last.
      {"native file refused after the FA file", "xx.hkl", UnreplaceableCase::refused_rename},
      {"instruction file refused after the others", "xx_fa.ins", UnreplaceableCase::refused_rename},
      {"native file's writes take nothing", "xx.hkl", UnreplaceableCase::writes_taking_nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder folder;
    write_text("sad.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0",
                                                     "   0   0  40   500.0    20.0"}));
    const std::string member = c.member;
    const bool in_place = c.how == UnreplaceableCase::refused_rename || c.how == UnreplaceableCase::writes_taking_nothing;
    for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) {
      if (name == member && !in_place) {
        std::filesystem::create_directory(name);
        if (c.how == UnreplaceableCase::folder_with_a_file) write_text(member + "/kept", "inside\n");
      } else {
        write_text(name, std::string("old ") + name + "\n");
      }
    }
    int files_before = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files_before;

    testing::RunResult r;
    {
      std::vector<torqa_test::FileFault> faults;
      if (c.how == UnreplaceableCase::refused_rename) faults.push_back(torqa_test::refused_renames(member));
      if (c.how == UnreplaceableCase::writes_taking_nothing) {
        faults.push_back(torqa_test::writes_taking_nothing(torqa_test::temporary_name(member)));
      }
      const torqa_test::FailingFileCalls fault(faults);
      r = run_torqac({"xx"}, "CELL 49.70 57.90 72.00 90 90 90\nSPAG P212121\nSAD sad.sca\n");
    }
    EXPECT_EQ(r.status, 1);
    // The instruction file is echoed as it is written; the message follows, the end box does not.
    EXPECT_NE(r.output.find("\n File xx_fa.ins written for input to TORQAD:\n"), std::string::npos) << r.output;
    const std::string tail = "\n END \n\n ** Cannot open file " + member + " **\n\n";
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) {
      if (name == member && !in_place) {
        EXPECT_TRUE(std::filesystem::is_directory(name));
      } else {
        EXPECT_EQ(read_text(name), std::string("old ") + name + "\n") << name;
      }
    }
    if (c.how == UnreplaceableCase::folder_with_a_file) {
      EXPECT_EQ(read_text(member + "/kept"), "inside\n");
    }
    int files_after = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files_after;
    EXPECT_EQ(files_after, files_before);  // no temporary and no kept old file left behind
  }
}

// A lasting fault that stops the way back too (the FA file cannot be renamed back over the new
// one once the instruction file has failed): the message of the member that failed, then the
// old FA file named with the place its old contents were kept.
TEST(TorqacRun, AWayBackThatFailsNamesTheOldFileAndWhereItIs) {
  testing::ScratchFolder folder;
  write_text("sad.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0",
                                                   "   0   0  40   500.0    20.0"}));
  for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) write_text(name, std::string("old ") + name + "\n");
  testing::RunResult r;
  {
    using torqa_test::FileCall;
    torqa_test::FailingFileCalls fault({{FileCall::rename, "xx_fa.ins"}, {FileCall::rename, "xx_fa.hkl", 1}});
    r = run_torqac({"xx"}, "CELL 49.70 57.90 72.00 90 90 90\nSPAG P212121\nSAD sad.sca\n");
  }
  EXPECT_EQ(r.status, 1);
  const std::string kept = "xx_fa.hkl.old" + std::to_string(::getpid());
  const std::string tail = "\n END \n\n ** Cannot open file xx_fa.ins **\n ** Old xx_fa.hkl could not be put back: "
                           "its old contents are in " + kept + " **\n\n";
  ASSERT_GE(r.output.size(), tail.size());
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
  EXPECT_EQ(read_text(kept), "old xx_fa.hkl\n");
  EXPECT_EQ(read_text("xx.hkl"), "old xx.hkl\n");
  EXPECT_EQ(read_text("xx_fa.ins"), "old xx_fa.ins\n");
}

// Symbolic links planted under the names of a temporary and of a kept old file: the run writes
// its own files beside them, the file they point at stays as it was, and every result is a
// regular file.
TEST(TorqacRun, LinksPlantedUnderTheNamesOfItsOwnFilesAreNotFollowed) {
  testing::ScratchFolder folder;
  write_text("sad.sca", testing::merged_scalepack({"   1   2   3  1000.0    10.0   900.0    10.0",
                                                   "   0   0  40   500.0    20.0"}));
  write_text("victim", "someone else's file\n");
  for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) write_text(name, "old\n");
  const std::string pid = std::to_string(::getpid());
  std::filesystem::create_symlink("victim", "xx.hkl.tmp" + pid);
  std::filesystem::create_symlink("victim", "xx_fa.ins.old" + pid);
  const auto r = run_torqac({"xx"}, "CELL 49.70 57.90 72.00 90 90 90\nSPAG P212121\nSAD sad.sca\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(read_text("victim"), "someone else's file\n");
  for (const char* name : {"xx.hkl", "xx_fa.hkl", "xx_fa.ins"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name))) << name;
    EXPECT_NE(read_text(name), "old\n") << name;
  }
  EXPECT_TRUE(std::filesystem::is_symlink("xx.hkl.tmp" + pid));
  EXPECT_TRUE(std::filesystem::is_symlink("xx_fa.ins.old" + pid));
}

}  // namespace
}  // namespace torqac
