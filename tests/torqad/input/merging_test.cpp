// Sorting and merging: stability, bins, the index range and the merge statistics.
#include "common/program_error.hpp"
#include "torqad/hand_solver.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/input/reflection_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torqad {
namespace {

using testing::HandSolver;
using testing::record;

// Sorts keys with the other arrays of a solver as companions and scratch.
struct SortBench {
  // The size argument sets how many elements each array holds; 2000 leaves room in the chain array
  // for the bin counts the test reads up to index 1999.
  HandSolver hs{2000};
  ReflectionArrays& r = hs.s.refl;

  // Argument order matters: the first array receives the bin counts, the second is the key, and
  // the rest are moved with the key or used as scratch. The test below shows F, sigma, K, L, the
  // triplet targets and the unique numbers travelling with H, and the restrict-cosine array left
  // holding the former keys.
  void sort(std::int32_t n) {
    sort_reflections(n, r.ints(kArrChain), r.ints(kArrH), r.ints(kArrK), r.ints(kArrL),
                     r.reals(kArrF), r.reals(kArrSigma), r.ints(kArrTripletTargets), r.reals(kArrE),
                     r.reals(kArrRestrictCos), r.reals(kArrRestrictSin), r.reals(kArrCalcA),
                     r.reals(kArrCalcB), r.reals(kArrUniqueNumber), r.reals(kArrAtomFactor),
                     r.reals(kArrSqrtEpsilon));
  }
};

TEST(SortReflections, IsStableAndMovesEveryCompanionBitForBit) {
  SortBench b;
  // The keys include both ends of the permitted range, -999 and 999, and two equal keys at
  // positions 1 and 3 to expose stability.
  const std::int32_t keys[] = {2, 1, 2, -999, 999, 0};
  // The tags have exact binary fractions, so EXPECT_EQ can demand bit-for-bit equality after the
  // move.
  const float tags[] = {10.5f, 20.5f, 30.5f, 40.5f, 50.5f, 60.5f};
  for (int i = 1; i <= 6; ++i) {
    b.r.ints(kArrH)[i] = keys[i - 1];
    b.r.ints(kArrK)[i] = 100 * i;
    b.r.ints(kArrL)[i] = -16777216 + i;  // integers pass through single precision exactly to 2^24
    b.r.reals(kArrF)[i] = tags[i - 1];
    b.r.reals(kArrSigma)[i] = -tags[i - 1];
    b.r.ints(kArrTripletTargets)[i] = 7000 + i;       // an integer array as a word companion
    b.r.reals(kArrUniqueNumber)[i] = static_cast<float>(i) + 0.1f;
  }
  b.sort(6);
  // Tracing the keys: -999 came from 4, 0 from 6, 1 from 2, the two 2s from 1 and then 3, and 999
  // from 5.
  const std::int32_t order[] = {4, 6, 2, 1, 3, 5};  // former positions, equal keys in order
  for (int p = 1; p <= 6; ++p) {
    const int i = order[p - 1];
    EXPECT_EQ(b.r.ints(kArrH)[p], keys[i - 1]) << p;
    EXPECT_EQ(b.r.ints(kArrK)[p], 100 * i);
    EXPECT_EQ(b.r.ints(kArrL)[p], -16777216 + i);
    EXPECT_EQ(b.r.reals(kArrF)[p], tags[i - 1]);
    EXPECT_EQ(b.r.reals(kArrSigma)[p], -tags[i - 1]);
    EXPECT_EQ(b.r.ints(kArrTripletTargets)[p], 7000 + i);
    EXPECT_EQ(b.r.reals(kArrUniqueNumber)[p], static_cast<float>(i) + 0.1f);
  }
  // Bin b counts the keys up to b - 1000.
  EXPECT_EQ(b.r.ints(kArrChain)[999], 1);   // one negative key
  EXPECT_EQ(b.r.ints(kArrChain)[1000], 2);  // and the zero
  // Bin 1999 counts keys up to 999, which covers all six.
  EXPECT_EQ(b.r.ints(kArrChain)[1999], 6);
  // The scratch keeps the former order.
  EXPECT_EQ(b.r.reals(kArrRestrictCos)[1], 2.0f);
  EXPECT_EQ(b.r.reals(kArrRestrictCos)[4], -999.0f);
}

// A call with n = 0 still zeroes every bin, so the stale 42 planted at bin 5 must disappear.
TEST(SortReflections, NothingToSortLeavesEmptyBins) {
  SortBench b;
  b.r.ints(kArrChain)[5] = 42;
  b.sort(0);
  EXPECT_EQ(b.r.ints(kArrChain)[5], 0);
  EXPECT_EQ(b.r.ints(kArrChain)[1999], 0);
}

// Position 1 carries a valid key and position 2 the bad one. The largest int32 value checks that a
// huge key is reported rather than wrapping into a bin.
TEST(SortReflections, KeyOutsideTheIndexRangeEndsTheRun) {
  for (std::int32_t bad : {1000, -1000, 2147483647}) {
    SortBench b;
    b.r.ints(kArrH)[1] = 5;
    b.r.ints(kArrH)[2] = bad;
    try {
      b.sort(2);
      FAIL() << bad;
    } catch (const torqa::ProgramError& e) {
      EXPECT_EQ(std::string(e.what()), "REFLECTION INDEX OUTSIDE RANGE -999 TO +999");
    }
  }
}

TEST(SortReflections, SortsASliceBehindOtherEntries) {
  SortBench b;
  for (int i = 1; i <= 6; ++i) b.r.ints(kArrH)[i] = 10 - i;
  // Entries 4..6 only; entries 1..3 stay as they are.
  std::int32_t* key = b.r.ints(kArrH) + 3;
  // The arrays are indexed from 1, so pointers offset by 3 make the sort see entries 4..6 as its
  // 1..3. The bin counts go to the phase array rather than the chain array.
  sort_reflections(3, b.r.ints(kArrPhase), key, b.r.ints(kArrK) + 3, b.r.ints(kArrL) + 3,
                   b.r.reals(kArrF) + 3, b.r.reals(kArrSigma) + 3, b.r.ints(kArrTripletTargets) + 3,
                   b.r.reals(kArrE) + 3, b.r.reals(kArrRestrictCos) + 3,
                   b.r.reals(kArrRestrictSin) + 3, b.r.reals(kArrCalcA) + 3,
                   b.r.reals(kArrCalcB) + 3, b.r.reals(kArrUniqueNumber) + 3,
                   b.r.reals(kArrAtomFactor) + 3, b.r.reals(kArrSqrtEpsilon) + 3);
  // Entries 4..6 held keys 6, 5 and 4 and come back ascending; the first three keep 9, 8 and 7.
  const std::int32_t expected[] = {9, 8, 7, 4, 5, 6};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(b.r.ints(kArrH)[i], expected[i - 1]);
}

// Merging through the whole input: Friedel opposites and equivalents fall together.
struct MergeCase {
  const char* name;
  // The amplitudes and sigmas of the two Friedel-opposite measurements.
  double f1, s1, f2, s2;
  // The expected merged F, merged sigma and R(int) for the pair.
  float mean, sigma, r_int;
};

TEST(MergeEquivalents, TwoEquivalentsGiveTheWeightedMeanAndItsScatter) {
  const MergeCase cases[] = {
      // chi = 2 >= 1: the sigma of the mean grows to 10 by the scatter.
      {"scatter", 100, 10, 120, 10, 110, 10, 0.128f},
      // chi = 0.02 < 1: the plain sigma of the weighted mean.
      {"agreeing", 100, 10, 102, 10, 101, 7.0711f, 0.0140f},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    // LATT -1 makes 1 2 3 and -1 -2 -3 equivalent, so the three records must merge to two.
    hs.s.par.word(kWordLatt) = -1;
    hs.set_input(record(1, 2, 3, c.f1, c.s1) + record(-1, -2, -3, c.f2, c.s2) +
                 record(0, 0, 1, 50, 5));
    testing::input_reflections_of(hs.s);
    ASSERT_EQ(hs.s.run.n_reflections, 3);
    // The merge shrinks the count it is given in place, from 3 to 2 here.
    MergeStatistics m = merge_equivalents(hs.s.refl, hs.s.run.n_reflections);
    ASSERT_EQ(hs.s.run.n_reflections, 2) << c.name;
    // l is the major key: 0 0 1 before 1 2 3.
    EXPECT_EQ(hs.l(1), 1);
    EXPECT_EQ(hs.l(2), 3);
    EXPECT_NEAR(hs.f(2), c.mean, 1e-4) << c.name;
    EXPECT_NEAR(hs.sigma(2), c.sigma, 1e-4) << c.name;
    // The lone 0 0 1 passes through the merge with its F and sigma unchanged.
    EXPECT_FLOAT_EQ(hs.f(1), 50);
    EXPECT_FLOAT_EQ(hs.sigma(1), 5);
    // R(sigma) also sums the single reflection: 2*(110*10 + 50*5) / (110^2 + 50^2).
    const float s3 = 2 * (c.mean * c.sigma + 50 * 5), s4 = c.mean * c.mean + 2500 + 0.0001f;
    EXPECT_NEAR(m.r_sigma, s3 / s4, 1e-4) << c.name;
    EXPECT_NEAR(m.r_int, c.r_int, 5e-4) << c.name;
  }
}

// No LATT is set here, yet the two opposites still merge.
TEST(MergeEquivalents, AloneTwoEquivalentsGiveTheReferenceStatistics) {
  HandSolver hs;
  hs.set_input(record(1, 2, 3, 100, 10) + record(-1, -2, -3, 120, 10));
  testing::input_reflections_of(hs.s);
  MergeStatistics m = merge_equivalents(hs.s.refl, hs.s.run.n_reflections);
  EXPECT_NEAR(m.r_int, std::sqrt(4 / 244.0001f), 1e-6);
  EXPECT_NEAR(m.r_int, 0.128f, 5e-4);
  // With both sigmas 10, the merged pair has mean 110 and sigma 10, so R(sigma) = 2*110*10 / 110^2
  // = 2200 / 12100, with the extra 0.0001 in the denominator.
  EXPECT_NEAR(m.r_sigma, 2200 / 12100.0001f, 1e-6);
}

// An empty input must give zero for both statistics rather than a quotient of zero by zero.
TEST(MergeEquivalents, NoDataAndNoEquivalents) {
  HandSolver empty;
  empty.set_input("");
  testing::input_reflections_of(empty.s);
  MergeStatistics m0 = merge_equivalents(empty.s.refl, empty.s.run.n_reflections);
  EXPECT_EQ(empty.s.run.n_reflections, 0);
  EXPECT_EQ(m0.r_int, 0);
  EXPECT_EQ(m0.r_sigma, 0);

  // Two reflections that are not equivalent form no group, so R(int) stays 0 and each keeps its
  // own sigma.
  HandSolver single;
  single.set_input(record(1, 0, 0, 30, 3) + record(0, 1, 0, 40, 2));
  testing::input_reflections_of(single.s);
  MergeStatistics m1 = merge_equivalents(single.s.refl, single.s.run.n_reflections);
  EXPECT_EQ(single.s.run.n_reflections, 2);
  EXPECT_EQ(m1.r_int, 0);
  EXPECT_FLOAT_EQ(single.sigma(1), 3);  // 1 0 0 sorts first (l = 0, k = 0)
  EXPECT_FLOAT_EQ(single.sigma(2), 2);
}

TEST(MergeEquivalents, IdenticalMembersGiveZeroRint) {
  HandSolver hs;
  std::string text;
  for (int i = 0; i < 5; ++i) text += record(3, 1, 4, 77.77, 1.23);
  hs.set_input(text);
  testing::input_reflections_of(hs.s);
  MergeStatistics m = merge_equivalents(hs.s.refl, hs.s.run.n_reflections);
  EXPECT_EQ(hs.s.run.n_reflections, 1);
  // The members have zero scatter, so the test first checks that R(int) is neither NaN nor
  // infinite before checking its value.
  EXPECT_TRUE(std::isfinite(m.r_int));
  EXPECT_NEAR(m.r_int, 0, 1e-3);
}

}  // namespace
}  // namespace torqad
