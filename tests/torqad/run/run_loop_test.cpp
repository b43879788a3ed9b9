// Run loop and data input: improvement test, PLOP, NTRY and stop request; whole runs on files.
#include "support/temp_folder.hpp"
#include "torqad/hand_solver.hpp"
#include "torqad/run/run_loop.hpp"
#include "torqad/run/start_up.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using testing::HandSolver;
using testing::record;
using torqa_test::TempFolder;

// A search stand-in that plays a script of tries: each pass makes one try with the given CC
// and PATFOM; an empty script makes no try at all.
struct ScriptedSearch {
  struct Try {
    float cc, patfom;
  };
  std::vector<Try> tries;
  std::vector<int> optimised;  // try numbers at which the optimisation ran
  std::string stop_file;       // created after the try of number stop_at
  int stop_at = 0;

  RunLoopRoutines routines() {
    return {[this](Solver& s) {
              if (tries.empty()) return RunProgress::go_on;
              const Try t = tries[static_cast<size_t>(s.run.try_number) % tries.size()];
              ++s.run.try_number;
              s.run.cc_all = t.cc;
              s.run.patfom = t.patfom;
              if (s.run.try_number == stop_at) std::ofstream(stop_file) << "";
              return RunProgress::go_on;
            },
            [this](Solver& s) {
              optimised.push_back(s.run.try_number);
              if (s.run.try_number == 0) s.run.try_number = 1;  // a run without a search
            }};
  }
};

struct LoopCase {
  const char* name;
  float mdis, plop, ntry;
  int n_tries;
  ScriptedSearch::Try tries[4];
  int last_try;
  std::vector<int> optimised;
};

TEST(RunLoop, ImprovementTestPlopAndTryLimit) {
  const LoopCase cases[] = {
      {"every accepted try optimised", 1.0f, 2, 3, 3, {{10, 0}, {5, 0}, {20, 0}}, 3, {1, 2, 3}},
      {"without PLOP nothing optimised", 1.0f, 0, 2, 1, {{10, 0}}, 2, {}},
      {"negative MIND: only a better CC or PATFOM", -1.5f, 1, 4, 4,
       {{10, 5}, {8, 4}, {9, 6}, {10, 6}}, 4, {1, 3}},
      {"MIND -0.01 counts as negative", -0.01f, 1, 2, 2, {{10, 5}, {10, 5}}, 2, {1}},
      {"MIND just above -0.01 optimises all", -0.0099f, 1, 2, 2, {{10, 5}, {10, 5}}, 2, {1, 2}},
      {"NTRY 2.5 counts as 3", 1.0f, 0, 2.5f, 1, {{1, 0}}, 3, {}},
      {"a run without a search optimises once", -1.5f, 1, 1, 0, {}, 1, {0}},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    TempFolder dir;
    hs.s.run.file_stem = dir.file("xx");
    hs.s.par.word(kWordMindDistance) = c.mdis;
    hs.s.par.word(kWordPlopCount) = c.plop;
    hs.s.par.word(kWordNtry) = c.ntry;
    ScriptedSearch search;
    for (int i = 0; i < c.n_tries; ++i) search.tries.push_back(c.tries[i]);
    run_loop(hs.s, search.routines());
    EXPECT_EQ(hs.s.run.try_number, c.last_try) << c.name;
    EXPECT_EQ(search.optimised, c.optimised) << c.name;
    EXPECT_EQ(hs.s.run.stop_requested, 1) << c.name;
  }
}

TEST(RunLoop, BestValuesFollowTheTries) {
  HandSolver hs;
  TempFolder dir;
  hs.s.run.file_stem = dir.file("xx");
  hs.s.par.word(kWordMindDistance) = -1.5f;
  hs.s.par.word(kWordNtry) = 3;
  ScriptedSearch search;
  search.tries = std::vector<ScriptedSearch::Try>{{10, 5}, {12, 4}, {11, 7}};
  run_loop(hs.s, search.routines());
  EXPECT_FLOAT_EQ(hs.s.run.best_cc, 12);
  EXPECT_FLOAT_EQ(hs.s.run.best_patfom, 7);

  // With a positive MIND no PATFOM is computed and the best PATFOM stays.
  HandSolver positive;
  positive.s.run.file_stem = dir.file("yy");
  positive.s.par.word(kWordNtry) = 1;
  ScriptedSearch one;
  one.tries = std::vector<ScriptedSearch::Try>{{10, 5}};
  run_loop(positive.s, one.routines());
  EXPECT_FLOAT_EQ(positive.s.run.best_patfom, 0);
}

TEST(RunLoop, StopRequestEndsARunWithoutTryLimit) {
  HandSolver hs;
  TempFolder dir;
  hs.s.run.file_stem = dir.file("xx");
  hs.s.par.word(kWordNtry) = 0.4f;  // rounds to 0: no limit
  hs.s.par.word(kWordPlopCount) = 1;
  ScriptedSearch search;
  search.tries = std::vector<ScriptedSearch::Try>{{10, 0}};
  search.stop_file = dir.file("xx.fin");
  search.stop_at = 4;
  run_loop(hs.s, search.routines());
  EXPECT_EQ(hs.s.run.try_number, 4);
  // The accepted try that saw the request is still optimised.
  EXPECT_EQ(search.optimised, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(dir.exists("xx.fin"));
}

TEST(RunLoop, ASearchThatEndsTheRunEndsTheLoopBeforeAnyOptimisation) {
  HandSolver hs;
  TempFolder dir;
  hs.s.run.file_stem = dir.file("xx");
  hs.s.par.word(kWordPlopCount) = 1;
  int searches = 0;
  int optimisations = 0;
  const RunLoopRoutines ending{[&searches](Solver& s) {
                                ++searches;
                                ++s.run.try_number;
                                return RunProgress::ends;
                              },
                              [&optimisations](Solver&) { ++optimisations; }};
  run_loop(hs.s, ending);
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(optimisations, 0);
  EXPECT_EQ(hs.console.str(), "");
}

TEST(RunLoop, APassWithoutAnyTryEndsTheRunWithAMessage) {
  HandSolver hs;
  TempFolder dir;
  hs.s.run.file_stem = dir.file("xx");
  hs.s.par.word(kWordFindAtoms) = 4;
  ScriptedSearch search;  // makes no try, and there is no PLOP
  run_loop(hs.s, search.routines());
  EXPECT_EQ(hs.console.str(), " ** No try made and no atoms optimised - run ends **\n");
}

// Whole runs of the program on files, with the clock fixed so that times do not vary.
struct RunResult {
  int status;
  std::string console;
};
// The search stands in as one that makes a single try, so that NTRY 1 ends the run.
RunResult run_torqad(const std::string& stem) {
  std::ostringstream console;
  const RunLoopRoutines one_try{[](Solver& s) {
    ++s.run.try_number;
    return RunProgress::go_on;
  }, [](Solver&) {}};
  const int status = torqad_main({stem}, console,
                                 torqa::fixed_clock(torqa::LocalTime{2026, 3, 5, 7, 8, 9, 123}, 1.0), one_try);
  return {status, console.str()};
}

const char* kSmallInstructions =
    "TITL small test\n"
    "CELL 1.0 16 16 16 90 90 90\n"
    "LATT -1\n"
    "SFAC SE\n"
    "UNIT 4\n"
    "FIND 2\n"
    "NTRY 1\n"
    "SEED 7\n";

std::string small_reflections() {
  return record(1, 1, 0, 10, 1) + record(1, 0, 1, 20, 1) + record(0, 1, 1, 30, 1) +
         record(1, -1, 0, 40, 1) + record(-1, 0, 1, 50, 1) + record(0, 1, -1, 60, 1) +
         record(-1, -1, 0, 12, 1) + "   0   0   0\n";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The listing of a small complete run after its banner, against a listing derived by hand;
// the fixed clock gives the banner and the report their times.
TEST(WholeRun, ListingOfASmallRun) {
  TempFolder dir;
  dir.write("xx.ins", std::string(kSmallInstructions) + "HKLF 3\n");
  dir.write("xx.hkl", small_reflections());
  const RunResult r = run_torqad(dir.file("xx"));
  EXPECT_EQ(r.status, 0) << r.console;
  const std::string listing = dir.read("xx.lst");
  // The six lines of the banner come first; the stem in it is the folder of the test.
  size_t start = 0;
  for (int i = 0; i < 6; ++i) start = listing.find('\n', start) + 1;
  EXPECT_NE(listing.substr(0, start).find(" started at 07:08:09 on 05 Mar 2026  +\n"), std::string::npos);
  EXPECT_EQ(listing.substr(start), read_file(TORQA_FIXTURE_DIR "/small_run.lst"));
  // The console has the short data line and the echo, not the counts or the E table.
  EXPECT_NE(r.console.find("\n       6 unique data;  R(int) = 0.128"), std::string::npos);
  EXPECT_EQ(r.console.find("reflections read"), std::string::npos);
  EXPECT_EQ(r.console.find("\n E >   1.0"), std::string::npos);
  EXPECT_NE(r.console.find(" SEED  nrand      7\n"), std::string::npos);
  EXPECT_NE(r.console.find("  +  TORQAD finished at 07:08:09      Total time:         0.00 secs  +\n"),
            std::string::npos);
}

TEST(WholeRun, InlineReflectionsNeedNoReflectionFile) {
  TempFolder dir;
  dir.write("xx.ins", std::string(kSmallInstructions) + "HKLF -3\n" + small_reflections() + "END\n");
  const RunResult r = run_torqad(dir.file("xx"));
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("       6 unique data;"), std::string::npos);
  // A damaged record after the HKLF line is named by its line in the instruction file.
  TempFolder damaged;
  damaged.write("xx.ins", std::string(kSmallInstructions) + "HKLF -3\n" + record(1, 1, 0, 10, 1) +
                              "   1   2   x   10.00    1.00\n");
  const RunResult d = run_torqad(damaged.file("xx"));
  EXPECT_EQ(d.status, 0);
  EXPECT_NE(d.console.find(" ** WARNING - unreadable record at line 11 of " + damaged.file("xx.ins") +
                           " ends the reflection data **\n"),
            std::string::npos)
      << d.console;
}

TEST(WholeRun, MissingReflectionFileEndsWithoutReport) {
  TempFolder dir;
  dir.write("xx.ins", std::string(kSmallInstructions) + "HKLF 4\n");
  const RunResult r = run_torqad(dir.file("xx"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("\n ** CANNOT OPEN FILE " + dir.file("xx.hkl") + "\n\n"), std::string::npos);
  EXPECT_EQ(r.console.find("CPU times"), std::string::npos);
  // The listing holds the banner and the echo of the instructions.
  EXPECT_NE(dir.read("xx.lst").find(" HKLF 4\n"), std::string::npos);
}

TEST(WholeRun, BadReflectionDataEndTheRunWithStatusOne) {
  struct Case {
    const char* name;
    std::string hklf, data, message;
  } cases[] = {
      {"index beyond 999", "HKLF 3\n", record(1000, 0, 0, 10, 1), "REFLECTION INDEX OUTSIDE RANGE -999 TO +999"},
      {"corrupt condensed line", "HKLF 1\n", "  1015522123  x0   3685\n", "BAD CONDENSED DATA"},
      {"bad checksum", "HKLF 1\n", "  10155221230   3686\n", "BAD CONDENSED DATA"},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    dir.write("xx.ins", std::string(kSmallInstructions) + c.hklf);
    dir.write("xx.hkl", c.data);
    const RunResult r = run_torqad(dir.file("xx"));
    EXPECT_EQ(r.status, 1) << c.name;
    const std::string frame = "\n ** " + c.message + " **\n\n";
    EXPECT_NE(r.console.find(frame), std::string::npos) << c.name << r.console;
    EXPECT_NE(dir.read("xx.lst").find(frame), std::string::npos) << c.name;
    EXPECT_NE(r.console.find("TORQAD finished at"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace torqad
