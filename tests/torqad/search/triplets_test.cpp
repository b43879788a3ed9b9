#include "torqad/search/triplets.hpp"

#include "common/program_error.hpp"
#include "torqad/search/reflection_preparation.hpp"
#include "torqad/search_setup.hpp"

#include <gtest/gtest.h>

namespace torqad {
namespace {

using testing::SearchSetup;
using testing::prepare_search_reflections;
using testing::set_find;
using testing::set_reflections;

TEST(Triplets, CutoffBinOfTheBudget) {
  struct Case {
    std::vector<std::pair<int, std::int64_t>> bins;
    std::int64_t budget;
    int cutoff;
  };
  const Case cases[] = {
      {{{500, 3}, {400, 2}}, 10, 0},     // never reached: every relation
      {{{500, 3}, {400, 2}}, 5, 0},      // exactly used up is still within the budget
      {{{500, 3}, {400, 2}}, 4, 400},    // reached inside bin 400: the whole bin stays out
      {{{500, 3}, {400, 2}}, 2, 500},
      {{{2000, 7}, {1000, 1}}, 3, 2000}, // the open top bin alone exceeds the budget
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    std::array<std::int64_t, kTripletStrengthBins + 1> histogram{};
    for (auto [bin, n] : c.bins) histogram[static_cast<size_t>(bin)] = n;
    EXPECT_EQ(triplet_cutoff_bin(histogram, c.budget), c.cutoff) << c.budget;
  }
}

// P1 with (1,0,0), (2,0,0), (3,0,0): each is the sum of the other two (one of them as its
// Friedel mate), and each pair of entries of one reflection must never count.
struct Triclinic : SearchSetup {
  Triclinic(float e1, float e2, float e3, float ntpr) {
    set_lattice(-1);
    set_reflections(s, {{1, 0, 0, e1}, {2, 0, 0, e2}, {3, 0, 0, e3}});
    set_find(s, 3, 10, -0.9f, 1.2f, 1.0f, ntpr);
    for (int code = 1441; code <= kCosineWeightTableSize; ++code) s.cosine_weights.values[static_cast<size_t>(code)] = 0.5f;
  }

  // Relations as (target, indices of partner a, indices of partner b).
  std::vector<std::string> relations() const {
    std::vector<std::string> out;
    const ReflectionArrays& r = s.refl;
    std::int32_t first = 1;
    for (std::int32_t q = 1; q <= s.search.n_triplet_targets; ++q) {
      std::int32_t t = r.ints(kArrTripletTargets)[q];
      for (std::int32_t n = first; n <= r.ints(kArrTripletEnds)[q]; ++n) {
        auto index = [&](std::int32_t e) { return std::to_string(r.ints(kArrH)[e]); };
        out.push_back(std::to_string(t) + ":" + index(r.ints(kArrTripletA)[n]) + "+" +
                      index(r.ints(kArrTripletB)[n]) + "@" + std::to_string(r.ints(kArrTripletCode)[n]));
      }
      first = r.ints(kArrTripletEnds)[q] + 1;
    }
    return out;
  }
};

TEST(Triplets, BudgetNeverReachedKeepsEveryRelation) {
  Triclinic t(3.0f, 2.0f, 1.5f, 100);
  ASSERT_TRUE(prepare_search_reflections(t.s));
  // Equal scores (sqrt 9 each): one band, targets in reflection order.
  EXPECT_EQ(t.s.search.n_triplet_targets, 3);
  EXPECT_EQ(t.s.refl.ints(kArrTripletTargets)[4], 0);
  // Codes INT(1000 P E_r / 128 + 1441.5): 1000 x 3 x 3 / 128 = 70.3 for each target.
  EXPECT_EQ(t.relations(), (std::vector<std::string>{"1:-2+3@1511", "2:-1+3@1511", "3:1+2@1511"}));
  EXPECT_EQ(t.console.str(), "      3 E > 1.200,  average of    1.0 TPR for each phase,  <wt.av.cos> = 0.500\n");
  EXPECT_EQ(t.listing.str(), t.console.str());
  EXPECT_NEAR(t.s.run.tpr_weight_sum, 3 * 0.070f, 1e-5f);
}

TEST(Triplets, BudgetInTheTopBinKeepsOnlyProductsOfTwentyAndMore) {
  // Products 22.5 (bin 2000, INT 2250), 19.5 and 17.55; NTPR below 1 gives the budget 0, so
  // the cut-off is bin 2000 and only P >= 20 is stored.
  Triclinic t(5.0f, 4.5f, 3.9f, 0.5f);
  ASSERT_TRUE(prepare_search_reflections(t.s));
  // Scores: sqrt(17.55 x 5) for (1,0,0), sqrt(19.5 x 4.5), sqrt(22.5 x 3.9): all within the
  // first bands, in falling order of score.
  EXPECT_EQ(t.relations(), (std::vector<std::string>{"3:1+2@2127"}));
  EXPECT_NE(t.console.str().find("average of    0.3 TPR"), std::string::npos) << t.console.str();
}

TEST(Triplets, CodesAreCappedAtTheLastWeight) {
  Triclinic t(3.0f, 2.0f, 1.5f, 100);
  t.s.par.word(kWordUnitRatio) = 10.0f;
  prepare_search_reflections(t.s);
  EXPECT_EQ(t.relations(), (std::vector<std::string>{"1:-2+3@6440", "2:-1+3@6440", "3:1+2@6440"}));
}

TEST(Triplets, MemoryLineWhenTheBudgetReachesTheArrayLength) {
  Triclinic t(3.0f, 2.0f, 1.5f, 1e6f);  // NTPR 1e6 x 3 targets passes any array length here
  prepare_search_reflections(t.s);
  EXPECT_EQ(t.console.str().rfind(" Number of phase relations per reflection limited by available memory\n", 0), 0u);
  EXPECT_EQ(t.relations().size(), 3u);
}

TEST(Triplets, HugeNtprTimesManyTargetsDoesNotWrapTheBudget) {
  // 3e9 would be negative in 32 bits and store nothing.
  Triclinic t(3.0f, 2.0f, 1.5f, 1e9f);
  prepare_search_reflections(t.s);
  EXPECT_EQ(t.relations().size(), 3u);
}

TEST(Triplets, NoRelationsEndTheRunNamingTheLimits) {
  SearchSetup t;
  t.set_lattice(-1);
  set_reflections(t.s, {{1, 0, 0, 3.0f}, {5, 0, 0, 3.0f}});  // no sum of two is another
  set_find(t.s, 3, 10, -0.9f, 1.2f, 1.0f, 100);
  try {
    prepare_search_reflections(t.s);
    FAIL();
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "NO PHASE RELATIONS FOR E >    1.200 AND d >    1.000 - CHECK ESEL");
  }
}

TEST(Triplets, ImagesOfOneReflectionNeverPair) {
  // (1,0,0) and (2,0,0) only: 2 = 1 + 1 and 1 = 2 + (-1) use entries of one reflection or of
  // the target itself, so nothing counts.
  SearchSetup t;
  t.set_lattice(-1);
  set_reflections(t.s, {{1, 0, 0, 3.0f}, {2, 0, 0, 3.0f}});
  set_find(t.s, 3, 10, -0.9f);
  EXPECT_THROW(prepare_search_reflections(t.s), torqa::ProgramError);
}

TEST(Triplets, ChainsLeadFromEachReflectionThroughItsEntriesDownwards) {
  Triclinic t(3.0f, 2.0f, 1.5f, 100);
  prepare_search_reflections(t.s);
  // Entries 4..9 hold -3, -2, -1, 1, 2, 3.
  const std::int32_t* chain = t.s.refl.ints(kArrChain);
  EXPECT_EQ(chain[1], 7);
  EXPECT_EQ(chain[7], 6);
  EXPECT_EQ(chain[6], 0);
  EXPECT_EQ(chain[3], 9);
  EXPECT_EQ(chain[9], 4);
  EXPECT_EQ(chain[4], 0);
}

TEST(Triplets, KeptExpandedSetStaysTheSameOnLaterCalls) {
  // (4,0,0) has a score of about 0.003 against a largest of about 5.2: it keeps its entries
  // (score 0.001 or more) but is no target. A later call must rebuild the same list, or the
  // stored partner positions would name other reflections.
  SearchSetup t;
  t.set_lattice(-1);
  set_reflections(t.s, {{1, 0, 0, 3.0f}, {2, 0, 0, 3.0f}, {3, 0, 0, 3.0f}, {4, 0, 0, 1e-6f}});
  set_find(t.s, 3, 10, -0.9f, 1e-6f, 1.0f, 100);
  ASSERT_TRUE(prepare_search_reflections(t.s));
  ASSERT_EQ(t.s.search.n_triplet_targets, 3);
  const std::int32_t n_entries = t.s.search.n_entries_in_use;
  EXPECT_EQ(n_entries, 4 + 8);
  auto partner_indices = [&] {
    std::vector<std::int32_t> out;
    const ReflectionArrays& r = t.s.refl;
    for (std::int32_t n = 1; n <= t.s.search.n_triplet_relations; ++n) {
      out.push_back(r.ints(kArrH)[r.ints(kArrTripletA)[n]]);
      out.push_back(r.ints(kArrH)[r.ints(kArrTripletB)[n]]);
    }
    return out;
  };
  const std::vector<std::int32_t> first = partner_indices();
  std::vector<std::int32_t> weak_first;
  for (int i = 1; i <= 4; ++i) weak_first.push_back(t.s.refl.ints(kArrChain)[i] == 0);

  // A try scribbles over the work arrays; the next call rebuilds them.
  t.s.run.try_number = 7;
  for (std::int32_t e = 1; e <= t.s.refl.ld(); ++e) {
    t.s.refl.ints(kArrPhase)[e] = -5;
    t.s.refl.ints(kArrChain)[e] = 3;
    t.s.refl.reals(kArrAtomFactor)[e] = 0.25f;
  }
  for (std::int32_t e = 5; e <= n_entries; ++e) t.s.refl.ints(kArrH)[e] = 99;
  t.console.str("");
  ASSERT_TRUE(prepare_search_reflections(t.s));
  EXPECT_EQ(t.s.search.n_entries_in_use, n_entries);
  EXPECT_EQ(partner_indices(), first);
  std::vector<std::int32_t> weak_later;
  for (int i = 1; i <= 4; ++i) weak_later.push_back(t.s.refl.ints(kArrChain)[i] == 0);
  EXPECT_EQ(weak_later, weak_first);
  EXPECT_EQ(t.console.str(), "");  // the relations are reported once
}

}  // namespace
}  // namespace torqad
