/*
 * These tests drive run_search with a scripted trial routine and check how it scores, reports,
 * accepts or rejects tries and decides when the run ends. TriesLoop sets up six P1 reflections.
 * Its play method puts two atoms and planned calculated amplitudes into the reflection arrays for
 * each try. run_search calls that routine, scores the try against the observed E and prints a "
 * Try" line to both console and listing. It writes the .res file only for an accepted best try.
 * Tests that call play by hand first reset tries and try_number, so the search that follows starts
 * from try 1 again.
 */
#include "torqad/search/search.hpp"

#include "torqad/search_setup.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace torqad {
namespace {

using testing::SearchSetup;
using testing::TempFolder;
using testing::read_file;
using testing::set_find;
using testing::set_reflections;

// Six reflections in P1: (1,0,0), (2,0,0) and (5,0,0) strong, the others weak; FIND 3 without
// early cycles. The stand-in trial returns two atoms and calculated amplitudes that follow
// the observed E (CC 100), run against them (CC -100), or are all equal (CC 0).
enum class Calculated { kFollowing, kAgainst, kFlat };

// Fixture holding a temporary folder for the result files and the plan for each try; play advances
// both try counters.
struct TriesLoop : SearchSetup {
  TempFolder folder;
  std::vector<Calculated> plan;  // one entry per try, the last repeated
  int tries = 0;
  // With 2 the try numbers run 2, 4, 6, and so on, so limits on the try number are met between
  // counts.
  int try_step = 1;              // PSMF restarts advance the try number further

  TriesLoop() {
    set_cell(10, 10, 10, 90, 90, 90);
    set_lattice(-1);
    set_sfac({34});
    set_reflections(s, {{1, 0, 0, 2.0f}, {2, 0, 0, 1.5f}, {3, 0, 0, 0.5f},
                        {4, 0, 0, 0.8f}, {5, 0, 0, 1.3f}, {6, 0, 0, 0.3f}});
    set_find(s, 3, 10, 0);
    set_saved_lines({"SFAC SE", "UNIT 8", "HKLF 3"});
    s.run.file_stem = folder.stem("xx");
    s.par.word(kWordCcMin) = 10;
    s.par.word(kWordDelCc) = 0.5f;
    s.par.word(kWordMindDistance) = 1.0f;
  }

  // The routine always answers go_on, so only run_search itself decides when the run ends.
  TrialRoutine trial() {
    return [this](Solver& s) {
      play(s);
      return RunProgress::go_on;
    };
  }

  // One try of the plan: the next try number, two atoms and the planned calculated E.
  void play(Solver& s) {
      s.run.try_number += try_step;
      // Past the end of the plan the last entry repeats: with a plan of two entries, the fifth try
      // uses index 1.
      Calculated c = plan[std::min(static_cast<size_t>(tries), plan.size() - 1)];
      ++tries;
      // Resetting the atom count keeps the same two atoms on every try instead of adding more.
      s.run.n_atoms = 0;
      add_atom(0.1f, 0.2f, 0.3f, 9.0f);
      add_atom(0.3f, 0.2f, 0.1f, 4.0f);
      for (std::int32_t i = 1; i <= s.run.n_reflections; ++i) {
        float eo = s.refl.reals(kArrE)[i];
        // Following gives A = 0.6E and B = 0.8E, whose modulus is sqrt(0.36 + 0.64) x E = E;
        // against gives 3 - E, which falls as E rises.
        s.refl.reals(kArrCalcA)[i] = c == Calculated::kFollowing ? 0.6f * eo : c == Calculated::kAgainst ? 3.0f - eo : 1.0f;
        s.refl.reals(kArrCalcB)[i] = c == Calculated::kFollowing ? 0.8f * eo : 0.0f;
      }
  }

  // Collects only console lines that begin with " Try", one for each scored try.
  std::vector<std::string> try_lines() const {
    std::vector<std::string> out;
    std::istringstream in(console.str());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(" Try", 0) == 0) out.push_back(line);
    return out;
  }
  bool result_written() const { return std::filesystem::exists(s.run.file_name(".res")); }
};

// The scores of the run's latest try.
TryScores scores_of(const Solver& s) { return score_try(s.refl, s.run.n_reflections, s.par.word(kWordCcwt)); }

// Runs one following try through the search, then scores an against try by hand without running
// the search again.
TEST(Search, ScoresOfAllAndWeakReflections) {
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  t.s.par.word(kWordNtry) = 1;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_NEAR(t.s.run.cc_all, 100.0f, 1e-3f);
  EXPECT_NEAR(t.s.run.cc_weak, 100.0f, 1e-3f);
  t.plan = {Calculated::kAgainst};
  // Resetting tries makes play pick the first plan entry again.
  t.tries = 0;
  t.play(t.s);
  const TryScores scores = scores_of(t.s);
  EXPECT_NEAR(scores.all, -100.0f, 1e-3f);
  EXPECT_NEAR(scores.weak, -100.0f, 1e-3f);
}

TEST(Search, AcceptedBestTryWritesTheResultFiles) {
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_EQ(t.try_lines(), (std::vector<std::string>{
                               " Try     1, CC All/Weak100.00 /100.00, best100.00 /100.00, best PATFOM  0.00"}));
  EXPECT_EQ(t.listing.str(), t.console.str());
  EXPECT_TRUE(t.result_written());
  // The best CC stays 0 here, while the best weak CC already takes the try's value.
  EXPECT_EQ(t.s.run.best_cc, 0.0f);  // the run loop raises it after an accepted try
  EXPECT_EQ(t.s.run.best_cc_weak, t.s.run.cc_weak);
  EXPECT_NE(read_file(t.s.run.file_name(".res")).find("SE02   1"), std::string::npos);
}

TEST(Search, EqualityPassesTheMinimumButNotTheImprovement) {
  // CC 100 equals CCmin (accepted on that count) and 100 + 0 equals the best CC: rejected.
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  t.play(t.s);
  const float cc = scores_of(t.s).all;
  // These resets undo the manual play, so the search's own try is try 1 and uses the first plan
  // entry.
  t.tries = 0;
  t.s.run.try_number = 0;
  t.s.par.word(kWordCcMin) = cc;
  t.s.par.word(kWordDelCc) = 0;
  t.s.run.best_cc = cc;
  t.s.par.word(kWordNtry) = 1;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::ends);
  EXPECT_EQ(t.s.run.stop_requested, 1);
  EXPECT_FALSE(t.result_written());
  // A rejection lowers CCmin by 0.1, for example from 100 to 99.9.
  EXPECT_FLOAT_EQ(t.s.par.word(kWordCcMin), cc - 0.1f);  // lowered after the rejection
}

TEST(Search, AcceptedThroughDelCcAtTheBestCcWritesNoFiles) {
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  t.play(t.s);
  t.tries = 0;
  t.s.run.try_number = 0;
  // With DelCC 1 the try is accepted, since 100 + 1 exceeds the best CC of 100, but it is not a
  // new best, so nothing is written.
  t.s.run.best_cc = scores_of(t.s).all;
  t.s.par.word(kWordDelCc) = 1;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_EQ(t.tries, 1);
  EXPECT_FALSE(t.result_written());
}

TEST(Search, NtryEndsTheRunWhenEveryTryIsRejected) {
  TriesLoop t;
  t.plan = {Calculated::kAgainst};
  t.s.par.word(kWordNtry) = 5;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::ends);
  EXPECT_EQ(t.tries, 5);
  EXPECT_EQ(t.try_lines().size(), 5u);
  // -100.00 does not fit six columns.
  EXPECT_EQ(t.try_lines().back(), " Try     5, CC All/Weak****** /******, best  0.00 /  0.00, best PATFOM  0.00");
  // Five rejections, each lowering CCmin by 0.1, take it from 10 to 9.5.
  EXPECT_NEAR(t.s.par.word(kWordCcMin), 10.0f - 0.5f, 1e-5f);
  EXPECT_FALSE(t.result_written());
}

TEST(Search, TryNumbersThatJumpStillMeetTheLimit) {
  TriesLoop t;
  t.plan = {Calculated::kAgainst};
  t.try_step = 2;
  // After try 4 the try number is at least 3, so the run ends after two tries.
  t.s.par.word(kWordNtry) = 2.5f;  // rounds to 3: tries 2 and 4
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::ends);
  EXPECT_EQ(t.tries, 2);
}

TEST(Search, WithoutNtryTheLargestTryNumberEndsTheRun) {
  TriesLoop t;
  t.plan = {Calculated::kAgainst};
  // Tries take numbers max - 1 and max; after that the next number would overflow, so the run ends
  // with a message.
  t.s.run.try_number = std::numeric_limits<std::int32_t>::max() - 2;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::ends);
  EXPECT_EQ(t.tries, 2);
  EXPECT_NE(t.console.str().find(" ** Largest try number reached - run ends **\n"), std::string::npos);
}

TEST(Search, ATryThatEndsTheRunEndsTheSearchUnscored) {
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  const RunProgress progress = run_search(t.s, [&t](Solver& s) {
    t.play(s);
    return RunProgress::ends;
  });
  EXPECT_EQ(progress, RunProgress::ends);
  EXPECT_EQ(t.tries, 1);
  EXPECT_TRUE(t.try_lines().empty());
  EXPECT_FALSE(t.result_written());
}

TEST(Search, StopRequestAfterARejectedTry) {
  TriesLoop t;
  t.plan = {Calculated::kAgainst};
  // A .fin file asks for a stop; the search ends after the first try and deletes the file.
  std::ofstream(t.s.run.file_name(".fin")) << "stop\n";
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::ends);
  EXPECT_EQ(t.tries, 1);
  EXPECT_FALSE(std::filesystem::exists(t.s.run.file_name(".fin")));
}

TEST(Search, CcMinStopsFallingOnceAPatfomIsOnRecord) {
  TriesLoop t;
  t.plan = {Calculated::kAgainst};
  // With a PATFOM on record, rejections leave CCmin at 10.
  t.s.run.best_patfom = 0.02f;
  t.s.par.word(kWordNtry) = 3;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::ends);
  EXPECT_EQ(t.s.par.word(kWordCcMin), 10.0f);
}

TEST(Search, RejectedTriesRaiseTheBestCcAndLaterAcceptOnlyImprovements) {
  TriesLoop t;
  // Flat amplitudes give CC 0, below CCmin 10: rejected, and the best CC rises from -20 to 0.
  t.plan = {Calculated::kFlat, Calculated::kFollowing};
  t.s.run.best_cc = -20.0f;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_EQ(t.tries, 2);
  const auto lines = t.try_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " Try     1, CC All/Weak  0.00 /  0.00, best  0.00 /  0.00, best PATFOM  0.00");
  EXPECT_EQ(t.s.run.best_cc, 0.0f);
  EXPECT_TRUE(t.result_written());
}

TEST(Search, WithPlopTheLineShowsTheFinalCcAndNoFilesAreWritten) {
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  // A nonzero PLOP count puts the best final CC at the end of the try line in place of the PATFOM
  // and suppresses the result files.
  t.s.par.word(kWordPlopCount) = 3;
  t.s.run.best_final_cc = 42.5f;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_EQ(t.try_lines().at(0), " Try     1, CC All/Weak100.00 /100.00, best100.00 /100.00, best final CC 42.50");
  EXPECT_FALSE(t.result_written());
}

TEST(Search, NoWeakReflectionsGiveZeroAndKeepTheBestWeak) {
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  // With Emin 0.1 every E of 0.3 or more counts as strong, so no weak reflection remains.
  t.s.par.word(kWordEmin) = 0.1f;  // every reflection strong
  t.s.run.best_cc_weak = 12.0f;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_EQ(t.s.run.cc_weak, 0.0f);
  EXPECT_EQ(t.try_lines().at(0), " Try     1, CC All/Weak100.00 /  0.00, best100.00 / 12.00, best PATFOM  0.00");
  EXPECT_EQ(t.s.run.best_cc_weak, 12.0f);
}

TEST(Search, PatfomFollowsTheResultFilesWhenMindAsksForIt) {
  TriesLoop t;
  t.plan = {Calculated::kFollowing};
  // A negative MIND asks for a PATFOM after the result files are written, as the next console line
  // shows.
  t.s.par.word(kWordMindDistance) = -1.5f;
  t.s.par.word(kWordPsfac) = 0.34f;
  PattersonGrid& g = t.s.patterson;
  g.nu = g.nv = 4;
  g.nw = 3;
  g.z_multiplier = 4;
  // A 4 x 4 x 3 grid of 48 points, all 10000 except the first, which is 32000.
  g.values.assign(48, 10000);
  g.values[0] = 32000;
  g.fill = 48;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_TRUE(t.result_written());
  const std::string console = t.console.str();
  EXPECT_NE(console.find(", best PATFOM  0.00\n PATFOM  97.56\n"), std::string::npos) << console;
  EXPECT_NEAR(t.s.run.patfom, 97.559f, 1e-3f);
  EXPECT_NEAR(t.s.atoms.w[1], 99.9f, 1e-4f);
}

TEST(Search, RunWithoutSearchMakesNoTry) {
  TriesLoop t;
  // FIND 0 with a PLOP count gives a run with no search tries, so the routine is never called.
  t.s.par.word(kWordFindAtoms) = 0;
  t.s.par.word(kWordPlopCount) = 2;
  EXPECT_EQ(run_search(t.s, t.trial()), RunProgress::go_on);
  EXPECT_EQ(t.tries, 0);
}

}  // namespace
}  // namespace torqad
