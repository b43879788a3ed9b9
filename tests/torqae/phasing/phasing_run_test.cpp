// Whole torqae runs on a synthetic SAD crystal: the order of the stages, the pseudo-free schedule, the stop request, the output files and bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/program_error.hpp"
#include "support/file_faults.hpp"
#include "support/temp_folder.hpp"
#include "torqae/core/reflection_columns.hpp"
#include "torqae/phasing/synthetic_crystal.hpp"
#include "torqae/torqae_run_helpers.hpp"

namespace {

namespace fs = std::filesystem;
using torqae::RealColumn;

// Stands in for the density modification: the map gives back each flagged reflection's own
// coefficient, and a cycle pass can leave a stop request behind.
struct StandInMaps {
  int cycle_passes = 0;
  int stop_in_cycle = 0;
  std::string stop_file;

  torqae::MapPass pass() {
    return [this](torqae::TorqaeRun& run, const torqae::MapPassRequest& request,
                  const std::function<void()>& analyse_sites) {
      auto& c = run.columns;
      auto flags = c.flags();
      auto f = c[request.amplitude];
      auto w = c[RealColumn::fom];
      auto phi = c[RealColumn::phase];
      auto a = c[RealColumn::map_a];
      auto b = c[RealColumn::map_b];
      bool cycle = request.stage == torqae::ModificationStage::solvent;
      for (std::int64_t r = 1; r <= run.n_total; ++r) {
        size_t i = static_cast<size_t>(r);
        if (flags[i] < 0) cycle = false;
        bool wanted = flags[i] != 0 && phi[i] >= -998.0f;
        a[i] = wanted ? f[i] * w[i] * std::cos(phi[i] * 0.0174533f) : 0.0f;
        b[i] = wanted ? f[i] * w[i] * std::sin(phi[i] * 0.0174533f) : 0.0f;
      }
      run.statistics.contrast = request.stage == torqae::ModificationStage::solvent ? 0.5f : -2.0f;
      run.statistics.connectivity = 0.75f;
      if (cycle && ++cycle_passes == stop_in_cycle) std::ofstream(stop_file) << "stop\n";
      if (request.stage == torqae::ModificationStage::sites) {
        std::fill(run.maps.halo_map.begin(), run.maps.halo_map.end(), 0.0f);
        analyse_sites();
      }
    };
  }
};

torqae_test::RunResult run_in(const std::string& folder, const std::vector<std::string>& args,
                              const torqae::MapPass& pass = {}) {
  auto old = fs::current_path();
  fs::current_path(folder);
  std::ostringstream console;
  torqae_test::RunResult r;
  r.status = pass ? torqae::torqae_main(args, console, torqae_test::test_clock(), pass)
                  : torqae::torqae_main(args, console, torqae_test::test_clock());
  r.console = console.str();
  fs::current_path(old);
  return r;
}

// The run's stages as short words: S for a starting-phase report, A after the ambiguity
// step, P for a pseudo-free line, C<n> for cycle n, T for the mapCC table, E for the end box.
std::string stages_of(const std::string& console) {
  std::istringstream in(console);
  std::string line, out;
  const std::string cycle_text = "for dens.mod. cycle ";
  while (std::getline(in, line)) {
    std::string word;
    if (line.find("for initial phases") != std::string::npos) word = "S";
    if (line.find("after resolving 2-fold ambiguity") != std::string::npos) word = "A";
    if (line.rfind(" Pseudo-free CC =", 0) == 0) word = "P";
    size_t cycle = line.find(cycle_text);
    if (cycle != std::string::npos) word = "C" + line.substr(cycle + cycle_text.size());
    if (line == " Mean weight and estimated mapCC as a function of resolution") word = "T";
    if (line.find("TORQAE finished at") != std::string::npos) word = "E";
    if (!word.empty()) out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

class SyntheticRun : public ::testing::Test {
 protected:
  void SetUp() override { torqae_test::write_synthetic_sad_files(torqae_test::make_synthetic_crystal(), folder.path()); }
  torqa_test::TempFolder folder;
};

TEST_F(SyntheticRun, PseudoFreeScheduleAroundTheCycles) {
  struct Case {
    std::vector<std::string> switches;
    std::string stages;
  };
  std::string m20 = "S A";
  for (int c = 1; c <= 20; ++c) m20 += std::string(c % 5 == 0 && c < 20 ? " P" : "") + " C" + std::to_string(c);
  m20 += " T P E";
  for (const Case& c : {Case{{"-m20"}, m20}, Case{{"-m3", "-j1"}, "S A P C1 P C2 P C3 T P E"},
                        Case{{"-m2", "-j0"}, "S A C1 C2 T P E"}, Case{{}, "S A T P E"},
                        Case{{"-m1", "-n"}, "S C1 T P E"}}) {
    StandInMaps maps;
    std::vector<std::string> args{"xx", "yy"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    auto r = run_in(folder.path(), args, maps.pass());
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(stages_of(r.console), c.stages) << r.console;
  }
}

TEST_F(SyntheticRun, StopRequestEndsTheRunAfterOneMoreCycle) {
  struct Case {
    std::vector<std::string> args;
    int stop_in;
    std::string file;
    std::string stages;
  };
  for (const Case& c : {Case{{"xx", "yy", "-m20", "-j0"}, 3, "xx.fin", "S A C1 C2 C3 C4 T P E"},
                        Case{{"xx", "yy", "-m3", "-j0"}, 3, "xx.fin", "S A C1 C2 C3 C4 T P E"},
                        Case{{"xx", "yy", "-m4", "-j0", "-i"}, 2, "xx_i.fin", "S A C1 C2 C3 T P E"},
                        // With -i only xx_i.fin stops the run.
                        Case{{"xx", "yy", "-m4", "-j0", "-i"}, 2, "xx.fin", "S A C1 C2 C3 C4 T P E"}}) {
    StandInMaps maps;
    maps.stop_in_cycle = c.stop_in;
    maps.stop_file = folder.file(c.file);
    auto r = run_in(folder.path(), c.args, maps.pass());
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(stages_of(r.console), c.stages) << c.file;
    if (c.stages.find("C4 T") != std::string::npos && c.file == "xx.fin" && c.args.back() == "-i") {
      EXPECT_TRUE(folder.exists("xx.fin"));
    } else {
      EXPECT_FALSE(folder.exists(c.file));
    }
    fs::remove(folder.file("xx.fin"));
  }
}

TEST_F(SyntheticRun, ClosingBoxAndFilesOfARunWithSites) {
  StandInMaps maps;
  auto r = run_in(folder.path(), {"xx", "yy", "-b"}, maps.pass());
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string box =
      "\n  ++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\n"
      "  +  TORQAE finished at 08:05:09      Total time:         1.25 secs  +\n"
      "  ++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\n";
  EXPECT_EQ(r.console.substr(r.console.size() - box.size()), box);
  std::string listing = folder.read("xx.lst");
  EXPECT_EQ(listing.substr(listing.size() - box.size()), box);
  for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) EXPECT_TRUE(folder.exists(name)) << name;
  // The stand-in map is flat: no revised site, a site file with its header and end only.
  EXPECT_EQ(folder.read("xx.hat"),
            "TITL Revised heavy atom sites\n"
            "CELL  0.97920   30.000   34.000   38.000    90.00    90.00    90.00\n"
            "LATT -1\nSYMM 0.5-X, -Y, 0.5+Z\nSYMM -X, 0.5+Y, 0.5-Z\nSYMM 0.5+X, 0.5-Y, -Z\n"
            "SFAC SE\nUNIT 8\nHKLF 3\nEND \n");
}

TEST_F(SyntheticRun, RealMapsPhaseAndFindTheSitesTheSameWayTwice) {
  torqa_test::TempFolder second;
  torqae_test::write_synthetic_sad_files(torqae_test::make_synthetic_crystal(), second.path());
  auto first_run = run_in(folder.path(), {"xx", "yy", "-m5", "-b", "-x"});
  auto second_run = run_in(second.path(), {"xx", "yy", "-m5", "-b", "-x"});
  ASSERT_EQ(first_run.status, 0) << first_run.console;
  EXPECT_EQ(first_run.console, second_run.console);
  for (const char* name : {"xx.phs", "xx.pha", "xx.hat", "xx.lst"}) {
    EXPECT_EQ(folder.read(name), second.read(name)) << name;
  }
  // Both Se sites come back as the strongest revised sites, next to the input sites.
  std::string hat = folder.read("xx.hat");
  EXPECT_NE(hat.find("SE01"), std::string::npos);
  EXPECT_NE(hat.find("SE02"), std::string::npos);
  EXPECT_NE(first_run.console.find("  1/0.0"), std::string::npos) << first_run.console;
  EXPECT_NE(first_run.console.find("  2/0.0"), std::string::npos);
}

TEST_F(SyntheticRun, SubstructureWithoutSitesWarnsAndGivesNoStartingPhases) {
  std::istringstream lines(folder.read("yy.res"));
  std::string res, line;
  while (std::getline(lines, line)) {
    if (line.rfind("SE", 0) != 0) res += line + "\n";
  }
  folder.write("yy.res", res);
  StandInMaps maps;
  auto r = run_in(folder.path(), {"xx", "yy", "-m1", "-b"}, maps.pass());
  ASSERT_EQ(r.status, 0) << r.console;
  // No heavy-atom structure factors: the CC is zero up to the rounding of the sums.
  const std::string cc_text = "(from heavy atoms) =";
  size_t cc = r.console.find(cc_text);
  ASSERT_NE(cc, std::string::npos) << r.console;
  EXPECT_LT(std::fabs(std::stod(r.console.substr(cc + cc_text.size(), 6))), 0.1);
  EXPECT_NE(r.console.find(" <wt> = 0.000 for initial phases"), std::string::npos);
  for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) {
    std::string text = folder.read(name);
    EXPECT_EQ(text.find("nan"), std::string::npos) << name;
    EXPECT_EQ(text.find("*"), std::string::npos) << name;
  }
}

TEST_F(SyntheticRun, MissingReferenceFileEndsTheRunAndKeepsTheOldPhases) {
  folder.write("xx.phs", "old phases\n");
  fs::remove(folder.file("xx.fcf"));
  StandInMaps maps;
  auto r = run_in(folder.path(), {"xx", "yy", "-m1", "-x"}, maps.pass());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find(" ** Unable to open file xx.fcf"), std::string::npos) << r.console;
  EXPECT_EQ(folder.read("xx.phs"), "old phases\n");
  // A CIF file without calculated phases.
  folder.write("xx.fcf", "data_x\nloop_\n _refln_index_h\n1 0 0 1 1 1 1\n");
  r = run_in(folder.path(), {"xx", "yy", "-m1", "-x"}, maps.pass());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find(" ** Corrupted file xx.fcf **"), std::string::npos);
  EXPECT_EQ(folder.read("xx.phs"), "old phases\n");
}

// The phase column (columns 30-37) of every record of a phase file.
std::vector<float> written_phases(const std::string& text) {
  std::vector<float> phases;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) phases.push_back(std::stof(line.substr(29, 8)));
  return phases;
}

TEST_F(SyntheticRun, EveryHeavyAtomPhaseLiesOnTheCircleAlsoWithoutANativePhase) {
  // Without the ambiguity step and without cycles the reflections whose E values were too
  // weak for a starting phase keep no phase: they are written with phase 0 and weight 0.
  auto r = run_in(folder.path(), {"xx", "yy", "-n", "-b", "-m0"});
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string pha = folder.read("xx.pha");
  int unphased = 0;
  std::istringstream in(pha);
  std::string line;
  while (std::getline(in, line)) {
    const float phase = std::stof(line.substr(29, 8));
    // 359.96 rounds up to 360.0 in the field; the value itself lies below 360.
    EXPECT_TRUE(phase >= 0.0f && phase <= 360.0f) << line;
    if (line.substr(21, 8) == "  0.0000" && phase == 0.0f) ++unphased;
  }
  EXPECT_GT(unphased, 0) << "no reflection without a native phase: the case is not shown";
  for (float phase : written_phases(folder.read("xx.phs"))) EXPECT_TRUE(phase >= 0.0f && phase <= 360.0f);
}

TEST_F(SyntheticRun, MeanWeightLeavesOutReflectionsWithoutAPhaseRecord) {
  // A phase file whose phases have weight 0 gives a map that is zero everywhere; the
  // reflections it does not list carry the no-weight mark, which is not a weight.
  std::istringstream native(folder.read("xx.hkl"));
  std::string line, phi;
  for (int n = 0; std::getline(native, line); ++n) {
    if (n % 2 == 0) phi += line.substr(0, 12) + "  1000.00  0.0000    45.0    10.00\n";
  }
  folder.write("xx.phi", phi);
  folder.write("xx.ins", folder.read("yy.res"));
  struct Case {
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{{"xx.phi", "-m2"}}, Case{{"xx.phi", "yy", "-m2"}}}) {
    auto r = run_in(folder.path(), c.args);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find(" <wt> = 0.000 for dens.mod. cycle 1\n"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(" <wt> = 0.000 for dens.mod. cycle 2\n"), std::string::npos);
    EXPECT_EQ(r.console.find("*****"), std::string::npos) << c.args.size();
  }
}

TEST_F(SyntheticRun, ZeroMapGivesNoRevisedSitesWhateverTheThreshold) {
  // FA of 0.00 everywhere: no coefficient for the site map, which is zero everywhere. With
  // -q0 every grid point would otherwise become a site.
  std::istringstream fa(folder.read("yy.hkl"));
  std::string line, zero;
  while (std::getline(fa, line)) zero += line.substr(0, 12) + "    0.00" + line.substr(20) + "\n";
  folder.write("yy.hkl", zero);
  for (const char* q : {"-q0", "-q4.5"}) {
    auto r = run_in(folder.path(), {"xx", "yy", "-n", "-b", q});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string table = " Site    x       y       z  h(sig) near old  near new\n";
    size_t at = r.console.find(table);
    ASSERT_NE(at, std::string::npos) << r.console;
    EXPECT_EQ(r.console.substr(at + table.size(), 3), "\n  ") << q;  // the closing box follows
    EXPECT_EQ(folder.read("xx.hat"),
              "TITL Revised heavy atom sites\n"
              "CELL  0.97920   30.000   34.000   38.000    90.00    90.00    90.00\n"
              "LATT -1\nSYMM 0.5-X, -Y, 0.5+Z\nSYMM -X, 0.5+Y, 0.5-Z\nSYMM 0.5+X, 0.5-Y, -Z\n"
              "SFAC SE\nUNIT 8\nHKLF 3\nEND \n");
  }
}

// The files of the folder whose names hold ".tmp": temporaries left behind.
int temporaries_in(const std::string& folder) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    n += entry.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
  }
  return n;
}

// A later file of the set that cannot take the place of its old one after the first has (a
// full disk, a file that may not be changed), or a file whose writes take nothing (a device
// with no room that reports no error): the run ends with the file's message and every old
// file holds what it held, with nothing left beside them.
TEST_F(SyntheticRun, AReplacementThatFailsPutsTheSetBack) {
  StandInMaps maps;
  ASSERT_EQ(run_in(folder.path(), {"xx", "yy", "-b"}, maps.pass()).status, 0);
  const std::string old_phs = folder.read("xx.phs"), old_pha = folder.read("xx.pha"), old_hat = folder.read("xx.hat");
  const auto files_before = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
  struct Case {
    const char* member;
    torqa_test::FileFault fault;
  };
  const Case cases[] = {{"xx.pha", torqa_test::refused_renames("xx.pha")},
                        {"xx.hat", torqa_test::refused_renames("xx.hat")},
                        {"xx.pha", torqa_test::writes_taking_nothing(torqa_test::temporary_name("xx.pha"))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.file_name);
    torqae_test::RunResult r;
    {
      const torqa_test::FailingFileCalls fault({c.fault});
      r = run_in(folder.path(), {"xx", "yy", "-b", "-m2"}, maps.pass());
      EXPECT_GE(fault.refused(), 1);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("\n ** Unable to open file " + std::string(c.member) + " **\n\n"), std::string::npos)
        << r.console;
    EXPECT_EQ(folder.read("xx.phs"), old_phs);
    EXPECT_EQ(folder.read("xx.pha"), old_pha);
    EXPECT_EQ(folder.read("xx.hat"), old_hat);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), files_before);
  }
}

// The listing is a new file of the run's own: a symbolic link under its name, dangling or
// not, is removed and never followed, and the run writes what a run in a clean folder writes.
// A folder of that name stays, the listing cannot be opened, and no result file is replaced.
TEST_F(SyntheticRun, WhatStandsUnderTheListingsNameIsRemovedNeverFollowed) {
  StandInMaps maps;
  const torqae_test::RunResult reference = run_in(folder.path(), {"xx", "yy", "-b"}, maps.pass());
  ASSERT_EQ(reference.status, 0) << reference.console;
  const std::string listing = folder.read("xx.lst"), phs = folder.read("xx.phs");
  enum Entry { dangling_link, link_to_a_file, folder_of_that_name };
  for (const Entry entry : {dangling_link, link_to_a_file, folder_of_that_name}) {
    SCOPED_TRACE(entry);
    fs::remove(folder.file("xx.lst"));
    folder.write("xx.phs", "old phases\n");
    if (entry == link_to_a_file) folder.write("target.txt", "someone else's file\n");
    if (entry == folder_of_that_name) {
      fs::create_directory(folder.file("xx.lst"));
    } else {
      fs::create_symlink("target.txt", folder.file("xx.lst"));
    }
    const torqae_test::RunResult r = run_in(folder.path(), {"xx", "yy", "-b"}, StandInMaps().pass());
    if (entry == folder_of_that_name) {
      EXPECT_EQ(r.status, 1);
      const std::string tail = "\n ** Unable to open file xx.lst **\n\n";
      ASSERT_GE(r.console.size(), tail.size());
      EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder.file("xx.lst"))));
      EXPECT_EQ(folder.read("xx.phs"), "old phases\n");
      continue;
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, reference.console);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.file("xx.lst"))));
    EXPECT_EQ(folder.read("xx.lst"), listing);
    EXPECT_EQ(folder.read("xx.phs"), phs);
    if (entry == link_to_a_file) {
      EXPECT_EQ(folder.read("target.txt"), "someone else's file\n");
      fs::remove(folder.file("target.txt"));
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder.file("target.txt"))));
    }
  }
}

// A lasting fault that stops the way back too: the site file cannot replace its old file, and
// the old phase file cannot be renamed back over the new one. The message is followed by a
// line naming the old phase file and the place its old contents were kept; a symbolic link
// planted under the name of a temporary is not written through.
TEST_F(SyntheticRun, AWayBackThatFailsNamesTheOldFileAndALinkPlantedIsNotFollowed) {
  StandInMaps maps;
  ASSERT_EQ(run_in(folder.path(), {"xx", "yy", "-b"}, maps.pass()).status, 0);
  const std::string old_phs = folder.read("xx.phs"), old_pha = folder.read("xx.pha"), old_hat = folder.read("xx.hat");
  const std::string pid = std::to_string(::getpid());
  torqae_test::RunResult r;
  {
    using torqa_test::FileCall;
    torqa_test::FailingFileCalls fault({{FileCall::rename, "xx.hat"}, {FileCall::rename, "xx.phs", 1}});
    r = run_in(folder.path(), {"xx", "yy", "-b", "-m2"}, maps.pass());
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("\n ** Unable to open file xx.hat **\n ** Old xx.phs could not be put back: its old "
                           "contents are in xx.phs.old" + pid + " **\n\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(folder.read("xx.phs.old" + pid), old_phs);
  EXPECT_EQ(folder.read("xx.pha"), old_pha);
  EXPECT_EQ(folder.read("xx.hat"), old_hat);
  fs::remove(folder.file("xx.phs.old" + pid));

  folder.write("victim", "someone else's file\n");
  fs::create_symlink(folder.file("victim"), folder.file("xx.pha.tmp" + pid));
  ASSERT_EQ(run_in(folder.path(), {"xx", "yy", "-b", "-m2"}, maps.pass()).status, 0);
  EXPECT_EQ(folder.read("victim"), "someone else's file\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.file("xx.pha"))));
  EXPECT_NE(folder.read("xx.pha"), "someone else's file\n");
}

TEST_F(SyntheticRun, ResultFilesOfARunReplaceTheOldOnesTogether) {
  StandInMaps maps;
  ASSERT_EQ(run_in(folder.path(), {"xx", "yy", "-b"}, maps.pass()).status, 0);
  const std::string old_phs = folder.read("xx.phs"), old_pha = folder.read("xx.pha");
  ASSERT_FALSE(old_phs.empty());

  // A site file that cannot be written: the phase files of the run are complete by then, but
  // none replaces its old file.
  fs::remove(folder.file("xx.hat"));
  fs::create_directory(folder.file("xx.hat"));
  auto r = run_in(folder.path(), {"xx", "yy", "-b", "-m2"}, maps.pass());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("\n ** Unable to open file xx.hat **\n\n"), std::string::npos) << r.console;
  EXPECT_EQ(folder.read("xx.phs"), old_phs);
  EXPECT_EQ(folder.read("xx.pha"), old_pha);
  EXPECT_EQ(temporaries_in(folder.path()), 0);
  fs::remove(folder.file("xx.hat"));
  folder.write("xx.hat", "old sites\n");

  // A run that ends during the site search (an error, or the user stopping it there).
  torqae::MapPass stopped = [&maps](torqae::TorqaeRun& run, const torqae::MapPassRequest& request,
                                    const std::function<void()>& analyse_sites) {
    if (request.stage == torqae::ModificationStage::sites) torqa::fail(" ** stopped in the site search **\n");
    maps.pass()(run, request, analyse_sites);
  };
  r = run_in(folder.path(), {"xx", "yy", "-b", "-m2"}, stopped);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(folder.read("xx.phs"), old_phs);
  EXPECT_EQ(folder.read("xx.pha"), old_pha);
  EXPECT_EQ(folder.read("xx.hat"), "old sites\n");
  EXPECT_EQ(temporaries_in(folder.path()), 0);

  // The same run to its end replaces all three.
  r = run_in(folder.path(), {"xx", "yy", "-b", "-m2"}, maps.pass());
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(folder.read("xx.phs"), old_phs);
  EXPECT_NE(folder.read("xx.hat"), "old sites\n");
  EXPECT_EQ(temporaries_in(folder.path()), 0);
}

TEST_F(SyntheticRun, ListingShowsEveryStageAsTheRunGoes) {
  // At each pass the listing on disk already holds the report of the stage before it.
  StandInMaps maps;
  std::vector<std::string> seen;
  torqae::MapPass watched = [&](torqae::TorqaeRun& run, const torqae::MapPassRequest& request,
                                const std::function<void()>& analyse_sites) {
    seen.push_back(folder.read("xx.lst"));
    maps.pass()(run, request, analyse_sites);
  };
  auto r = run_in(folder.path(), {"xx", "yy", "-b", "-m2", "-j1"}, watched);
  ASSERT_EQ(r.status, 0) << r.console;
  // Passes: ambiguity, pseudo-free 1, cycle 1, pseudo-free 2, cycle 2, final, sites.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_NE(seen[0].find(" <wt> = "), std::string::npos);
  EXPECT_NE(seen[0].find("for initial phases\n"), std::string::npos);
  EXPECT_NE(seen[1].find("after resolving 2-fold ambiguity\n"), std::string::npos);
  EXPECT_NE(seen[2].find(" Pseudo-free CC ="), std::string::npos);
  EXPECT_NE(seen[3].find("for dens.mod. cycle 1\n"), std::string::npos);
  EXPECT_NE(seen[5].find("for dens.mod. cycle 2\n"), std::string::npos);
  EXPECT_NE(seen[6].find(" Mean weight and estimated mapCC as a function of resolution\n"), std::string::npos);
}

}  // namespace
