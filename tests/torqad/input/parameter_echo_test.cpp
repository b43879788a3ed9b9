// Search set-up: the parameter echo, centring records, tables, seeds and the whole reflection stage.
#include "torqad/hand_solver.hpp"
#include "torqad/input/parameter_echo.hpp"
#include "torqad/input/reflections.hpp"
#include "torqad/core/random_generators.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torqad {
namespace {

using testing::HandSolver;
using testing::record;

// The rule that frames the echo: a blank followed by 77 '=' signs.
const std::string kRule = " " + std::string(77, '=') + "\n";

// The echo is printed once, and both streams must receive identical text. Each caller uses a fresh
// solver, so the returned console text is the echo alone.
std::string echo_of(HandSolver& hs) {
  print_parameter_echo(hs.s.par, hs.s.run, hs.s.twin, hs.s.out);
  EXPECT_EQ(hs.console.str(), hs.listing.str());
  return hs.console.str();
}

// With default parameters only six rows appear between the rules; there is no NTRY row, which the
// conditional cases below do show.
TEST(ParameterEcho, WithoutSearchOrOptimisationOnlyTheFixedRows) {
  HandSolver hs;
  EXPECT_EQ(echo_of(hs), kRule +
                             " SHEL  dmax  999.99   dmin   0.00\n"
                             " MIND  mdis  1.000   mdeq -0.100\n"
                             " FRES  res  2.5\n"
                             " SEED  nrand      0\n"
                             " TEST  CCmin  10.00   delCC  99.00\n"
                             " CCWT  g   0.000\n" +
                             kRule);
}

TEST(ParameterEcho, FindPatsPlopAndTwinShowEveryRow) {
  HandSolver hs;
  // Gives writable access to numbered parameter words, so the settings read like the echo rows.
  auto w = [&hs](int n) -> float& { return hs.s.par.word(n); };
  w(kWordShelDmax) = 999;
  w(kWordShelDmin) = 2.5f;
  w(kWordMindDistance) = -1.5f;
  // seed3, not seed1, is what the SEED row prints as nrand.
  hs.s.run.seed3 = 1;
  w(kWordPatsDistance) = 100;
  w(kWordPatsCount) = 9999;
  w(kWordPatsNf) = 5;
  w(kWordFindAtoms) = 8;
  w(kWordFindCycles) = 20;
  w(kWordEmin) = 1.5f;
  w(kWordCcMin) = 45;
  w(kWordDelCc) = 1;
  // The count of 3 makes PLOP print the three values stored from kWordPlopValues on.
  w(kWordPlopCount) = 3;
  w(kWordPlopValues) = 30;
  w(kWordPlopValues + 1) = 40;
  w(kWordPlopValues + 2) = 50;
  w(kWordNtry) = 100;
  // Nine matrix elements followed by the twin fraction; they fill the TWIN row and the BASF row.
  const float twin[10] = {1, 0, 0, 0, -1, 0, 0, 0, -1, 0.3f};
  for (int i = 1; i <= 10; ++i) hs.s.twin.word(i) = twin[i - 1];
  EXPECT_EQ(echo_of(hs), kRule +
                             " SHEL  dmax  999.00   dmin   2.50\n"
                             " MIND  mdis -1.500   mdeq -0.100\n"
                             " FRES  res  2.5\n"
                             " SEED  nrand      1\n"
                             " PATS  np  100   npt     9999   nf     5\n"
                             " PSMF  pres  2.5   psfac  0.340\n"
                             " FIND  na     8   ncy      20\n"
                             " DSUL  nss    0   dss 2.060\n"
                             " TANG  ftan -0.900   fex 0.400\n"
                             " NTPR  ntpr   100\n"
                             " SKIP  min2   0.0\n"
                             " ESEL  Emin 1.500   dlim 1.000\n"
                             " WEED  fro  0.000\n"
                             " TEST  CCmin  45.00   delCC   1.00\n"
                             " PLOP  maxats    30    40    50\n"
                             " CCWT  g   0.000\n"
                             " KEEP  nh     0\n"
                             " PREJ  maxb    3   dsp -0.010   mf   1\n"
                             " NTRY  ntry       100\n"
                             " TWIN   1.0000  0.0000  0.0000  0.0000 -1.0000  0.0000  0.0000  0.0000 -1.0000\n"
                             " BASF  twinfr  0.30000\n" +
                             kRule);
}

// A negative PATS count turns the PATS row into a GROP row showing the magnitude 999, with the
// distance as Eg. A negative distance prints PATS with dis instead of np. A cycle count of zero or
// less prints as 0 and drops TANG, NTPR and SKIP. With a zero count and distance there is no PATS,
// GROP or PSMF row. A value too wide for its field prints as asterisks.
TEST(ParameterEcho, ConditionalRowsOfGropPatsDistanceAndFindWithoutCycles) {
  struct Case {
    const char* name;
    float pats_count, pats_distance, mdis, find, ncy;
    const char* rows;  // the rows after the SEED line, up to TEST
  } cases[] = {
      {"GROP with a negative MIND", -999, 1.8f, -1.5f, 6, 20,
       " GROP  nor    999   Eg  1.80   dg  1.20   ntr   999\n"
       " PSMF  pres  2.5   psfac  0.340\n"
       " FIND  na     6   ncy      20\n"
       " DSUL  nss    0   dss 2.060\n"
       " TANG  ftan -0.900   fex 0.400\n"
       " NTPR  ntpr   100\n"
       " SKIP  min2   0.0\n"
       " ESEL  Emin 1.200   dlim 1.000\n"
       " WEED  fro  0.000\n"},
      {"PATS with a distance", 9999, -3.5f, 1, 4, 0,
       " PATS  dis -3.500   npt     9999   nf   999\n"
       " PSMF  pres  2.5   psfac  0.340\n"
       " FIND  na     4   ncy       0\n"
       " DSUL  nss    0   dss 2.060\n"
       " ESEL  Emin 1.200   dlim 1.000\n"
       " WEED  fro  0.000\n"},
      {"PATS with np 0 shows neither PATS row", 9999, 0, 1, -4, -1,
       " PSMF  pres  2.5   psfac  0.340\n"
       " FIND  na    -4   ncy       0\n"
       " DSUL  nss    0   dss 2.060\n"
       " ESEL  Emin 1.200   dlim 1.000\n"
       " WEED  fro  0.000\n"},
      {"too wide for its field", 0, 0, 1, 1e7f, 3,
       " FIND  na******   ncy       3\n"
       " DSUL  nss    0   dss 2.060\n"
       " TANG  ftan -0.900   fex 0.400\n"
       " NTPR  ntpr   100\n"
       " SKIP  min2   0.0\n"
       " ESEL  Emin 1.200   dlim 1.000\n"
       " WEED  fro  0.000\n"},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    auto w = [&hs](int n) -> float& { return hs.s.par.word(n); };
    w(kWordPatsCount) = c.pats_count;
    w(kWordPatsDistance) = c.pats_distance;
    // nf is fixed at 999 so that only the varied words change the rows.
    w(kWordPatsNf) = 999;
    w(kWordMindDistance) = c.mdis;
    w(kWordFindAtoms) = c.find;
    w(kWordFindCycles) = c.ncy;
    const std::string echo = echo_of(hs);
    // Only the GROP case sets a negative mdis; the MIND row just echoes the value.
    const std::string mind = c.mdis < 0 ? " MIND  mdis -1.500   mdeq -0.100\n" : " MIND  mdis  1.000   mdeq -0.100\n";
    // In these cases an NTRY row with zero tries appears in every echo, unlike the default echo.
    const std::string ntry = " NTRY  ntry         0\n";
    EXPECT_EQ(echo, kRule + " SHEL  dmax  999.99   dmin   0.00\n" + mind + " FRES  res  2.5\n" +
                        " SEED  nrand      0\n" + c.rows + " TEST  CCmin  10.00   delCC  99.00\n" +
                        " CCWT  g   0.000\n" + ntry + kRule)
        << c.name;
  }
}

TEST(CentringRecords, TranslationsWithTheirSignsAndOffset) {
  struct Case {
    float latt;
    int last_word;
  } cases[] = {{-1, 69}, {1, 73}, {-4, 81}, {4, 97}, {-3, 77}, {7, 81}, {-2, 73}};
  for (const auto& c : cases) {
    HandSolver hs;
    hs.s.par.word(kWordLatt) = c.latt;
    make_centring_records(hs.s.par, hs.s.run, hs.s.refl);
    EXPECT_EQ(hs.s.run.last_centring_word, c.last_word) << c.latt;
    // The first record is always the origin with sign +1.
    EXPECT_FLOAT_EQ(hs.s.par.word(69), 1);
    EXPECT_FLOAT_EQ(hs.s.par.word(70), 99.5f);
  }
  HandSolver f;
  f.s.par.word(kWordLatt) = 4;
  make_centring_records(f.s.par, f.s.run, f.s.refl);
  // For centrosymmetric F, the four translations are stored with 99.5 added (0 becomes 99.5, 1/2
  // becomes 100), first with sign +1 and then repeated with sign -1.
  const float expected[32] = {1,  99.5f, 99.5f, 99.5f, 1,  99.5f, 100,   100,   1,  100,   99.5f,
                              100, 1,    100,   100,   99.5f, -1, 99.5f, 99.5f, 99.5f, -1, 99.5f,
                              100, 100,  -1,    100,   99.5f, 100,   -1, 100,   100,   99.5f};
  for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(f.s.par.word(69 + i), expected[i]) << 69 + i;
  HandSolver r;
  r.s.par.word(kWordLatt) = -3;
  make_centring_records(r.s.par, r.s.run, r.s.refl);
  // Words 74 and 75 are the x and y of the second R record, compared exactly as float sums.
  EXPECT_EQ(r.s.par.word(74), 0.6666667f + 99.5f);
  EXPECT_EQ(r.s.par.word(75), 0.3333333f + 99.5f);
}

TEST(Tables, SinesCosinesAndExpectedCosinesOfTheTripletWeights) {
  SineTable sine;
  fill_sine_table(sine);
  EXPECT_FLOAT_EQ(sine.values[1], 0);
  // Index 1 is angle zero and 2500 steps make a quarter turn, so a full turn is 10000 steps. Index
  // 12501 shows the table runs past one turn.
  EXPECT_NEAR(sine.values[2501], 1, 1e-6);      // a quarter turn
  EXPECT_NEAR(sine.values[1251], 0.70710678f, 1e-6);
  EXPECT_NEAR(sine.values[12501], 1, 1e-6);     // 1.25 turns
  EXPECT_NEAR(sine.values[5001], 0, 1e-6);
  CosineWeightTable cw;
  fill_cosine_weight_table(cw);
  // Indices up to 1440 hold cosines at one-degree steps: 60 gives 0.5, 180 gives -1 and 1440 gives
  // four full turns.
  EXPECT_NEAR(cw.values[1440], 1, 1e-6);        // four turns
  EXPECT_NEAR(cw.values[60], 0.5f, 1e-5);
  EXPECT_NEAR(cw.values[180], -1, 1e-6);
  // The expected-cosine part begins at 1441 with 0; the three later reference values pin its
  // shape.
  EXPECT_FLOAT_EQ(cw.values[1441], 0);
  EXPECT_NEAR(cw.values[2441], 0.44600f, 5e-6);
  EXPECT_NEAR(cw.values[3441], 0.69480f, 5e-6);
  EXPECT_NEAR(cw.values[6440], 0.89394f, 5e-6);
}

TEST(RandomGenerators, SeedsFromSeedOrClockAndRepeatableDraws) {
  RunState clock_run;
  clock_run.seed1 = 12345;  // the clock seed of the banner
  clock_run.seed2 = 777;
  // With seed3 still zero, the seed is taken from seed1, seed3 is set to it and seed2 is cleared.
  seed_random_generators(clock_run);
  EXPECT_EQ(clock_run.seed3, 12345);
  EXPECT_EQ(clock_run.seed1, 12345);
  EXPECT_EQ(clock_run.seed2, 0);

  RunState a, b;
  a.seed1 = 1;
  b.seed1 = 99999;
  // Once seed3 is set, the differing starting seed1 values are overwritten, so both states must
  // give identical draws from all three generators.
  a.seed3 = b.seed3 = 700000;
  seed_random_generators(a);
  seed_random_generators(b);
  EXPECT_EQ(a.seed1, 700000 % 139968);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(draw_generator1(a), draw_generator1(b));
    EXPECT_EQ(draw_generator2(a), draw_generator2(b));
    EXPECT_EQ(draw_generator3(a), draw_generator3(b));
  }
  // A default-constructed state draws with its built-in starting values; the first draw stores its
  // new state in seed1.
  RunState c;
  EXPECT_EQ(draw_generator1(c), 29573.0f * (1.0f / 139968.0f));
  EXPECT_EQ(c.seed1, 29573);
  EXPECT_EQ(advance_generator(c.seed1, kGenerator1), (29573 * 3877 + 29573) % 139968);
  // The largest state stays within 32-bit arithmetic.
  std::int32_t top = 714024;
  // The expectation is computed in 64-bit arithmetic to show the product stays correct.
  EXPECT_EQ(advance_generator(top, kGenerator3), (714024LL * 1366 + 150889) % 714025);
}

// The whole reflection stage on a small data set: six reflections of equal d in P1, one of
// them measured twice as Friedel opposites. The figures below follow by hand from the data:
// F = 11 (mean of 10 and 12), 20, ..., 60; the scale m = sqrt(6 / 9121) gives E0 = m F,
// softly limited to 0.282, 0.513, 0.769, 1.025, 1.279, 1.531; R(int) = sqrt(4 / 244.0001),
// R(sigma) = 422 / 9121.0001, Mean|E^2-1| = 0.682.
TEST(ReflectionStage, ListingAndConsoleOfASmallDataSet) {
  HandSolver hs;
  // LATT -1 makes the seventh record, -1 -1 0, the Friedel opposite of 1 1 0, hence the merged
  // line in the listing.
  hs.s.par.word(kWordLatt) = -1;
  // These run-state values check the set-up after the echo: seed1 becomes seed3, n_input_atoms is
  // copied to n_atoms, and best_cc and try_number are cleared.
  hs.s.run.seed1 = 4321;
  hs.s.run.n_input_atoms = 3;
  hs.s.run.best_cc = 12;
  hs.s.run.try_number = 5;
  hs.set_input(record(1, 1, 0, 10, 1) + record(1, 0, 1, 20, 1) + record(0, 1, 1, 30, 1) +
               record(1, -1, 0, 40, 1) + record(-1, 0, 1, 50, 1) + record(0, 1, -1, 60, 1) +
               record(-1, -1, 0, 12, 1) + "   0   0   0\n");
  // Runs the whole stage: input, merging, normalisation, the listing, the echo and the set-up.
  read_reflections(hs.s);
  const std::string echo = kRule +
                           " SHEL  dmax  999.99   dmin   0.00\n"
                           " MIND  mdis  1.000   mdeq -0.100\n"
                           " FRES  res  2.5\n"
                           " SEED  nrand      0\n"
                           " TEST  CCmin  10.00   delCC  99.00\n"
                           " CCWT  g   0.000\n" +
                           kRule;
  const std::string data = "       6 unique data;  R(int) = 0.128;  R(sigma) = 0.046;  Mean|E^2-1| = 0.682\n";
  // The listing gets the counts, the data line, the Friedel line, the E table and the echo; the
  // console gets only the data line and the echo. Counting the six E values against the table:
  // three exceed 1.0, two exceed 1.1 and 1.2, one exceeds 1.3 through 1.5, and none exceeds 1.6.
  EXPECT_EQ(hs.listing.str(),
            "\n"
            "       7  reflections read, of which     0  rejected\n"
            "\n" +
                data +
                "    Friedel opposites merged\n"
                "\n"
                " E >   1.0   1.1   1.2   1.3   1.4   1.5   1.6   1.7   1.8   1.9   2.0    2.5\n"
                "  N      3     2     2     1     1     1     0     0     0     0     0      0\n"
                "\n" +
                echo);
  EXPECT_EQ(hs.console.str(), data + echo);

  // Set-up after the echo.
  EXPECT_FLOAT_EQ(hs.s.par.word(kWordSineSwitch), 1);
  // LATT -1 gives a single centring record at word 69.
  EXPECT_EQ(hs.s.run.last_centring_word, 69);
  EXPECT_EQ(hs.s.run.seed3, 4321);
  EXPECT_EQ(hs.s.run.seed1, 4321);
  EXPECT_EQ(hs.s.run.n_atoms, 3);
  EXPECT_EQ(hs.s.run.try_number, 0);
  EXPECT_EQ(hs.s.run.best_cc, 0);
  EXPECT_NEAR(hs.s.cosine_weights.values[2441], 0.446f, 1e-5);
  // In the order l, k, h: -1 1 0 (F 40), 1 1 0 (F 11), 0 -1 1 (F 60), -1 0 1 (F 50),
  // 1 0 1 (F 20), 0 1 1 (F 30).
  const float e[7] = {0, 1.02482f, 0.28213f, 1.53057f, 1.27904f, 0.51293f, 0.76918f};
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(hs.e(i), e[i], 5e-5) << i;
}

}  // namespace
}  // namespace torqad
