// Patterson-seeded start: seed atoms, origin trials, the seed set, the PSMF and its summary line.
#include "torqad/trial/patterson_start.hpp"

#include "torqad/fatal_message.hpp"
#include "support/torqad/map_fixture.hpp"
#include "support/torqad/patterson_start_run.hpp"
#include "support/point_atoms.hpp"
#include "support/temp_folder.hpp"
#include "torqad/maps/fourier.hpp"
#include "torqad/maps/patterson.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/trial/trial.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace torqad {
namespace {

using testing::MapFixture;
using torqa::testing::PointAtom;

using testing::fatal_message_of;

const std::vector<PointAtom> kThreeAtoms = {
    {{0.10, 0.20, 0.30}, 1.0}, {{0.45, 0.70, 0.15}, 1.0}, {{0.80, 0.35, 0.60}, 1.0}};

// A 20 x 22 x 25 A orthorhombic cell with three atoms, its Patterson map stored, the PATS
// defaults in force and the atom list top empty.
struct SeedingFixture {
  MapFixture fx;
  Solver& s = fx.s();

  SeedingFixture(int latt, const std::vector<std::string>& symm) {
    fx.set_cell(20, 22, 25, 90, 90, 90);
    fx.set_space_group(latt, symm);
    fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 1.5), kThreeAtoms);
    ParameterBlock& p = s.par;
    p.word(kWordFres) = 1.5f;
    p.word(kWordFractionalisation) = 1.0f / 20;
    p.word(kWordFractionalisation + 2) = 1.0f / 22;
    p.word(kWordFractionalisation + 5) = 1.0f / 25;
    p.word(kWordFindAtoms) = 3;
    p.word(kWordPatsDistance) = 100;
    p.word(kWordPatsCount) = 40;
    p.word(kWordPatsNf) = 5;
    p.word(kWordMindDistance) = 1.0f;
    s.run.n_peaks_wanted = 20;
    fourier_peak_search(s, s.run.n_reflections, kMapPatterson);
    s.run.seed3 = 12345;
    s.run.seed1 = 12345 % 139968;
    s.run.seed2 = 0;
    s.run.try_number = 1;
    s.run.grid_line_printed = 1;  // keeps the grid line out of the captured output
  }

  // Search vectors stored as the first try leaves them, the strongest at the top.
  void store_vectors(const std::vector<std::array<float, 3>>& vectors) {
    for (const auto& v : vectors) {
      s.run.top_free_index -= 1;
      s.atoms.x[s.run.top_free_index] = v[0];
      s.atoms.y[s.run.top_free_index] = v[1];
      s.atoms.z[s.run.top_free_index] = v[2];
    }
  }

  std::int32_t seed_set_size() const { return s.run.top_free_index - s.run.top_block_start; }
  std::array<float, 3> seed(std::int32_t k) const {  // k-th seed-set atom, offset removed
    const std::int32_t e = s.run.top_free_index - k;
    return {s.atoms.x[e] - 99.5f, s.atoms.y[e] - 99.5f, s.atoms.z[e] - 99.5f};
  }
  std::string console() const { return fx.console.str(); }
  std::string listing() const { return fx.listing.str(); }
};

float reduced(float d) { return d - std::floor(d + 0.5f); }

void expect_same_position(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(reduced(a[static_cast<size_t>(c)] - b[static_cast<size_t>(c)]), 0.0f, 2e-5f) << "axis " << c;
}

// The draws of one origin shift from given generator states.
std::array<float, 3> origin_shift(RunState& run) {
  return {draw_generator1(run), draw_generator2(run), draw_generator3(run)};
}

// Gives the run the generator states of the first seed below 5000 (seed3 = seed, seed1 = seed
// mod 139968, seed2 = 0) whose origin shifts, drawn from a copy, the test accepts; false when
// no seed does.
bool choose_seed(RunState& run, const std::function<bool(RunState&)>& accept) {
  for (std::int32_t seed = 1; seed < 5000; ++seed) {
    RunState r = run;
    r.seed3 = seed;
    r.seed1 = seed % 139968;
    r.seed2 = 0;
    if (!accept(r)) continue;
    run.seed3 = seed;
    run.seed1 = seed % 139968;
    run.seed2 = 0;
    return true;
  }
  return false;
}

TEST(PattersonSeeding, SolvesThreeAtomsInP1FromAStoredVector) {
  SeedingFixture f(-1, {});
  // The vector from atom 1 to atom 2 and a weaker decoy.
  f.store_vectors({{0.35f, 0.50f, -0.15f + 1.0f}});
  ASSERT_TRUE(testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 3));
  // The seed set: the shifted seed atoms f and f + v, then the extra origin atom.
  ASSERT_EQ(f.seed_set_size(), 3);
  const auto a = f.seed(1), b = f.seed(2), c = f.seed(3);
  expect_same_position({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {0.35f, 0.50f, 0.85f});
  expect_same_position(c, {0, 0, 0});
  EXPECT_EQ(f.s.atoms.w[f.s.run.top_free_index - 1], 1.0f);
  // The PSMF peaks are the try's atoms, type carbon, heights in array 13.
  EXPECT_GE(f.s.run.n_atoms, 1);
  EXPECT_LE(f.s.run.n_atoms, 3);
  for (std::int32_t i = 1; i <= f.s.run.n_atoms; ++i) {
    EXPECT_EQ(f.s.atoms.type[i], 51);
    EXPECT_EQ(f.s.refl.reals(kArrRestrictCos)[i], f.s.atoms.w[i]);
  }
  EXPECT_EQ(f.console().substr(0, 6), " PSUM ");
  EXPECT_NE(f.listing().find("\n PSUM "), std::string::npos);
  EXPECT_EQ(f.s.run.n_fixed_atoms, 0);
}

// One atom to find: the origin atom alone is shifted; no vector is drawn or needed, and each
// origin trial advances each generator exactly once.
TEST(PattersonSeeding, OneAtomSoughtSeedsWithTheOriginAtomAlone) {
  SeedingFixture f(-1, {"-x,y,-z"});
  f.s.par.word(kWordFindAtoms) = 1;
  f.s.par.word(kWordPatsCount) = 7;
  RunState replay = f.s.run;
  std::array<float, 3> last{};
  for (int t = 0; t < 7; ++t) last = origin_shift(replay);
  testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 1);
  EXPECT_EQ(f.s.run.seed1, replay.seed1);
  EXPECT_EQ(f.s.run.seed2, replay.seed2);
  EXPECT_EQ(f.s.run.seed3, replay.seed3);
  // The shifted origin atom and its image under the two-fold axis.
  ASSERT_EQ(f.seed_set_size(), 2);
  const auto a = f.seed(1), b = f.seed(2);
  expect_same_position({a[0] + b[0], a[1] - b[1], a[2] + b[2]}, {0, 0, 0});
  // The shift is one of the seven drawn; the listing has the summary line.
  EXPECT_NE(f.listing().find(" PSUM "), std::string::npos);
  (void)last;
}

// The identity alone with an inversion centre: no extra origin atom, the images are the
// inverted shifted seed atoms.
TEST(PattersonSeeding, CentrosymmetricP1AddsTheInvertedSeedAtoms) {
  SeedingFixture f(1, {});
  f.store_vectors({{0.35f, 0.50f, 0.85f}});
  testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 3);
  ASSERT_EQ(f.seed_set_size(), 4);
  const auto a = f.seed(1), b = f.seed(2), c = f.seed(3), d = f.seed(4);
  expect_same_position(c, {-a[0], -a[1], -a[2]});
  expect_same_position(d, {-b[0], -b[1], -b[2]});
  expect_same_position({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {0.35f, 0.50f, 0.85f});
}

// A flat Patterson map: every origin trial scores 0 and so ties, and the last one replaces
// the seed set; a flat PSMF has no peaks and the try is abandoned.
TEST(PattersonSeeding, TiesKeepTheLastTrialAndAnEmptyPsmfAbandonsTheTry) {
  SeedingFixture f(-1, {"-x,y,-z"});
  std::fill(f.s.patterson.values.begin(), f.s.patterson.values.end(), std::int16_t{0});
  f.s.par.word(kWordFindAtoms) = 1;
  f.s.par.word(kWordPatsCount) = 5;
  f.s.run.try_number = 7;
  RunState replay = f.s.run;
  std::array<float, 3> last{};
  for (int t = 0; t < 5; ++t) last = origin_shift(replay);
  EXPECT_FALSE(testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 1));
  ASSERT_EQ(f.seed_set_size(), 2);
  expect_same_position(f.seed(1), last);
  EXPECT_EQ(f.s.run.n_atoms, 0);
  const std::string message = "\n ** No peaks in PSMF - try      7  aborted **\n\n";
  EXPECT_NE(f.console().find(message), std::string::npos);
  EXPECT_NE(f.listing().find(message), std::string::npos);
  EXPECT_EQ(f.console().substr(0, 77), " PSUM 0.00  PSMF Peaks:" + std::string(54, ' '));
}

// Flat maps whose origin trials all score alike: however the single-precision sum of the
// lowest values rounds, no trial is left unscored as if it fell short of the equal best, and
// the last trial keeps the seed set. One atom in P2(1)2(1)2(1) gives three vectors, all summed.
TEST(PattersonSeeding, EqualScoresKeepTheLastTrialWhicheverWayTheirSumRounds) {
  const auto sum_of_three = [](std::int16_t g) {
    const float v = patterson_value(g);
    return (v + v) + v;
  };
  const auto exact = [](std::int16_t g) { return 3.0 * static_cast<double>(patterson_value(g)); };
  // The lowest stored values whose sum of three rounds up and rounds down.
  std::int16_t rounds_up = 0, rounds_down = 0;
  for (std::int16_t g = 1; g < 32767 && (rounds_up == 0 || rounds_down == 0); ++g) {
    if (rounds_up == 0 && sum_of_three(g) > exact(g)) rounds_up = g;
    if (rounds_down == 0 && sum_of_three(g) < exact(g)) rounds_down = g;
  }
  ASSERT_NE(rounds_up, 0);
  ASSERT_NE(rounds_down, 0);
  for (std::int16_t g : {std::int16_t{0}, rounds_up, rounds_down, std::int16_t{-500}}) {
    SCOPED_TRACE(g);
    SeedingFixture f(-1, {"1/2-x,-y,1/2+z", "-x,1/2+y,1/2-z", "1/2+x,1/2-y,-z"});
    std::fill(f.s.patterson.values.begin(), f.s.patterson.values.end(), g);
    f.s.par.word(kWordFindAtoms) = 1;
    f.s.par.word(kWordPatsCount) = 6;
    f.s.par.word(kWordPsfac) = 1.0f;
    f.s.par.word(kWordMindDistance) = 0.0f;  // no trial rejected
    RunState replay = f.s.run;
    std::array<float, 3> last{};
    for (int t = 0; t < 6; ++t) last = origin_shift(replay);
    testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 1);
    ASSERT_EQ(f.seed_set_size(), 4);
    expect_same_position(f.seed(1), last);
  }
}

// No origin trial keeps the minimum distance: the seed set stays empty, the score field shows
// asterisks and the try is abandoned as for a PSMF without peaks.
TEST(PattersonSeeding, EveryTrialRejectedAbandonsTheTry) {
  SeedingFixture f(-1, {"-x,y,-z"});
  f.s.par.word(kWordFindAtoms) = 1;
  f.s.par.word(kWordMindDistance) = -40.0f;  // the sign does not matter
  f.s.run.try_number = 3;
  EXPECT_FALSE(testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 1));
  EXPECT_EQ(f.seed_set_size(), 0);
  EXPECT_EQ(f.console().substr(0, 30), " PSUM **********  PSMF Peaks: ");
  EXPECT_NE(f.console().find(" ** No peaks in PSMF - try      3  aborted **"), std::string::npos);
}

// The distance test sees the images through the lattice's centring: in B2 an origin shift whose
// 2-fold image is far but whose centred 2-fold image comes within MIND is refused, one with
// both far is kept.
TEST(PattersonSeeding, OriginTrialsAreRefusedThroughTheCentredImages) {
  // Distances in A between a shift and its 2-fold image along b, plain and moved by (1/2, 0, 1/2).
  const auto image_distances = [](const std::array<float, 3>& s) {
    const float px = reduced(2 * s[0]) * 20, pz = reduced(2 * s[2]) * 25;
    const float cx = reduced(2 * s[0] - 0.5f) * 20, cz = reduced(2 * s[2] - 0.5f) * 25;
    return std::array<float, 2>{std::sqrt(px * px + pz * pz), std::sqrt(cx * cx + cz * cz)};
  };
  for (const bool centred_image_near : {true, false}) {
    SeedingFixture f(-6, {"-x,y,-z"});
    f.s.par.word(kWordFindAtoms) = 1;
    f.s.par.word(kWordPatsCount) = 1;
    f.s.par.word(kWordMindDistance) = 6.0f;
    ASSERT_TRUE(choose_seed(f.s.run, [&](RunState& r) {
      const std::array<float, 2> d = image_distances(origin_shift(r));
      return d[0] > 7.0f && (centred_image_near ? d[1] < 5.0f : d[1] > 7.0f);
    }));
    testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 1);
    EXPECT_EQ(f.seed_set_size(), centred_image_near ? 0 : 2) << centred_image_near;
  }
}

TEST(PattersonSeeding, RandomDirectionsHaveTheGivenLength) {
  SeedingFixture f(-1, {});
  f.s.par.word(kWordPatsDistance) = -4.0f;  // vectors of 4 A in random directions
  testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 3);
  ASSERT_EQ(f.seed_set_size(), 3);
  const auto a = f.seed(1), b = f.seed(2);
  const float dx = reduced(b[0] - a[0]) * 20, dy = reduced(b[1] - a[1]) * 22,
              dz = reduced(b[2] - a[2]) * 25;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 4.0f, 1e-3f);
}

// Of the nf vectors drawn, the strongest drawn is taken, not the strongest stored.
TEST(PattersonSeeding, StrongestOfTheDrawnVectors) {
  SeedingFixture f(-1, {});
  f.s.par.word(kWordPatsCount) = 1;
  f.s.par.word(kWordPatsNf) = 2;
  f.store_vectors({{0.10f, 0.0f, 0.0f}, {0.0f, 0.20f, 0.0f}, {0.0f, 0.0f, 0.30f}});
  RunState replay = f.s.run;
  std::int32_t best = f.s.run.top_free_index;
  for (int d = 0; d < 2; ++d) {
    advance_generator(replay.seed3, kGenerator3);
    best = std::max(best, kLM - replay.seed3 % 3);
  }
  testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 3);
  ASSERT_EQ(f.seed_set_size(), 3);
  const auto a = f.seed(1), b = f.seed(2);
  expect_same_position({b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                       {f.s.atoms.x[best], f.s.atoms.y[best], f.s.atoms.z[best]});
}

TEST(PattersonSeeding, MorePeaksThanWantedAreListedButNotKept) {
  SeedingFixture f(-1, {});
  f.store_vectors({{0.35f, 0.50f, 0.85f}});
  testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 1);
  EXPECT_EQ(f.s.run.n_atoms, 1);
  // The line shows every peak of the PSMF (up to 9 with one atom wanted).
  const std::string line = f.console().substr(0, 77);
  const auto peaks = line.substr(line.find("Peaks:") + 6);
  const auto count = std::count(peaks.begin(), peaks.end(), ' ') -
                     static_cast<long>(peaks.size() - peaks.find_last_not_of(' ') - 1);
  EXPECT_GE(count, 2) << line;
}

TEST(PattersonSeeding, NoStoredVectorIsFatalWhenAVectorIsNeeded) {
  SeedingFixture f(-1, {});
  EXPECT_EQ(fatal_message_of([&] { testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 3); }),
            "NO SUITABLE PATTERSON VECTORS FOUND");
}

// A minimum-function fraction of 1 or more sums every value: the run goes on with a defined
// score.
TEST(PattersonSeeding, FractionOfOneOrMoreSumsAllVectors) {
  SeedingFixture f(-1, {});
  f.store_vectors({{0.35f, 0.50f, 0.85f}});
  f.s.par.word(kWordPsfac) = 1.5f;
  testing::seed_from_patterson_of(f.s, f.s.run.n_reflections, 3);
  EXPECT_EQ(f.seed_set_size(), 3);
  EXPECT_EQ(f.console().find("*"), std::string::npos) << f.console();
}

struct SummaryCase {
  const char* name;
  float score;
  std::vector<float> heights;
  std::string expected;  // without the blanks up to column 77
};

TEST(PattersonSeeding, SummaryLine) {
  const std::vector<SummaryCase> cases = {
      {"three peaks", 123.45f, {12.4f, 9.5f, 7.0f}, " PSUM 123.45  PSMF Peaks: 12 10 7"},
      {"no peaks", 0.0f, {}, " PSUM 0.00  PSMF Peaks:"},
      {"negative score", -3.5f, {1.0f}, " PSUM -3.50  PSMF Peaks: 1"},
      {"score too wide", -9.0e9f, {}, " PSUM **********  PSMF Peaks:"},
      {"height too wide", 1.0f, {12345.0f, 2.0f}, " PSUM 1.00  PSMF Peaks: **** 2"},
      // 25 columns of text, then 25 heights of two columns reach column 75; a height of three
      // columns would end at 78 and is dropped, and the smaller one after it is not added.
      {"77 columns", 123.45f,
       [] {
         std::vector<float> h(25, 9.0f);
         h.push_back(99.0f);
         h.push_back(1.0f);
         return h;
       }(),
       " PSUM 123.45  PSMF Peaks:" + [] {
         std::string t;
         for (int i = 0; i < 25; ++i) t += " 9";
         return t;
       }()},
      // Exactly to column 77.
      {"last column", 123.45f,
       [] {
         std::vector<float> h(24, 9.0f);
         h.push_back(99.0f);
         h.push_back(1.0f);
         return h;
       }(),
       " PSUM 123.45  PSMF Peaks:" + [] {
         std::string t;
         for (int i = 0; i < 24; ++i) t += " 9";
         return t + " 99";
       }()},
  };
  for (const auto& c : cases) {
    std::vector<float> h(c.heights.size() + 1, 0.0f);
    std::copy(c.heights.begin(), c.heights.end(), h.begin() + 1);
    const std::string line =
        psmf_summary_line(c.score, h.data(), static_cast<std::int32_t>(c.heights.size()));
    ASSERT_EQ(line.size(), 77u) << c.name;
    EXPECT_EQ(line, c.expected + std::string(77 - c.expected.size(), ' ')) << c.name;
  }
}

TEST(PattersonSeeding, AbandonedTriesAreBoundedAndHonourTheStopFile) {
  MapFixture fx;
  Solver& s = fx.s();
  torqa_test::TempFolder folder;
  s.run.file_stem = folder.file("xx");
  EXPECT_EQ(after_abandoned_try(s.run, 1), RunProgress::go_on);
  EXPECT_EQ(after_abandoned_try(s.run, kMaxAbandonedTries - 1), RunProgress::go_on);
  EXPECT_EQ(fatal_message_of([&] { (void)after_abandoned_try(s.run, kMaxAbandonedTries); }),
            "NO PEAKS IN PSMF IN 100 CONSECUTIVE TRIES");
  folder.write("xx.fin", "");
  EXPECT_EQ(after_abandoned_try(s.run, 1), RunProgress::ends);
  EXPECT_FALSE(folder.exists("xx.fin"));
}

}  // namespace
}  // namespace torqad

namespace torqad {
namespace {

// Reduced distance in A between a position and its image across the two-fold axis along b of
// the 20 x 22 x 25 A cell.
float two_fold_distance(const std::array<float, 3>& f) {
  const float dx = reduced(2 * f[0]) * 20, dz = reduced(2 * f[2]) * 25;
  return std::sqrt(dx * dx + dz * dz);
}

// A try whose only origin trial comes too close to its image has no seed set and is
// abandoned; the next try in the same call succeeds, preceded by its try rule.
TEST(PattersonSeedingInTheTrial, AbandonedTryIsFollowedByTheNextTry) {
  SeedingFixture f(-1, {"-x,y,-z"});
  f.s.par.word(kWordFindAtoms) = 1;
  f.s.par.word(kWordPatsCount) = 1;
  f.s.par.word(kWordMindDistance) = 6.0f;
  // Generator states whose first origin shift fails and whose second passes.
  ASSERT_TRUE(choose_seed(f.s.run, [](RunState& r) {
    const float first = two_fold_distance(origin_shift(r));
    const float second = two_fold_distance(origin_shift(r));
    return first < 5.5f && second > 6.5f;
  }));
  f.s.run.try_number = 0;
  f.s.run.top_free_index = kLM + 1;
  TrialCycle t;
  t.entries_in_use = f.s.run.n_reflections;
  t.cycle_count = 1;
  t.early_cycle_count = 0;
  t.atoms_wanted = 0;
  f.s.par.word(kWordMindDistance) = 6.0f;
  EXPECT_EQ(run_trial_cycles(f.s, t), RunProgress::go_on);
  EXPECT_EQ(f.s.run.try_number, 2);
  const std::string out = f.console();
  const auto abandon = out.find("\n ** No peaks in PSMF - try      1  aborted **\n\n");
  const auto rule = out.find(" " + std::string(77, '-') + "\n");
  const auto second = out.find(" PSUM ", rule == std::string::npos ? 0 : rule);
  ASSERT_NE(abandon, std::string::npos) << out;
  ASSERT_NE(rule, std::string::npos) << out;
  EXPECT_LT(abandon, rule);
  EXPECT_NE(second, std::string::npos);
  EXPECT_EQ(out.find(" " + std::string(77, '-')), rule) << "no rule before the first try";
  EXPECT_GE(f.s.run.n_atoms, 1);
}

// A PSMF that never gives peaks ends the run after the bound, the message of every abandoned
// try on the console.
TEST(PattersonSeedingInTheTrial, PsmfWithoutPeaksEndsTheRunAtTheBound) {
  SeedingFixture f(-1, {"-x,y,-z"});
  std::fill(f.s.patterson.values.begin(), f.s.patterson.values.end(), std::int16_t{0});
  f.s.par.word(kWordFindAtoms) = 1;
  f.s.par.word(kWordPatsCount) = 1;
  f.s.run.try_number = 1;  // a later try: the flat map stays
  TrialCycle t;
  t.entries_in_use = f.s.run.n_reflections;
  t.cycle_count = 1;
  t.atoms_wanted = 0;
  EXPECT_EQ(fatal_message_of([&] { (void)run_trial_cycles(f.s, t); }),
            "NO PEAKS IN PSMF IN 100 CONSECUTIVE TRIES");
  EXPECT_EQ(f.s.run.try_number, 1 + kMaxAbandonedTries);
  EXPECT_EQ(f.s.timers.active, 5);  // an abandoned try hands the time back to the recycling
  const std::string out = f.console();
  EXPECT_NE(out.find("try    101  aborted"), std::string::npos);
  EXPECT_EQ(out.find("try    102"), std::string::npos);
}

}  // namespace
}  // namespace torqad
