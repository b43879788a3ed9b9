// Unique setting, sorting and merging of torqac: absences, epsilon, centric reflections,
// Friedel mates, the stable sort, the merged values and the unique line.
#include "torqac/merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

#include "common/program_error.hpp"
#include "torqac/instructions.hpp"
#include "torqac/shell_statistics.hpp"
#include "torqac/space_group.hpp"
#include "torqac_test_helpers.hpp"

namespace torqac {
namespace {

// One raw observation before merging: its indices as read, its intensity and its sigma.
struct Raw {
  int h, k, l;
  float i, sigma;
};

// A run set up for one space group and cell with room for 1000 reflections. Each pass is add()
// followed by merge(): add stores the pass and brings it to the unique setting, and merge sorts
// and merges only that pass's section.
struct Merging {
  std::ostringstream out;
  torqa::Clock clock = testing::test_clock();
  TorqacRun run{out, clock};

  Merging(const std::string& group, std::array<float, 6> cell = {50, 60, 70, 90, 90, 90}) {
    // The arrays are used from position 1, so find() can return 0 to mean that no reflection
    // matched.
    run.data.allocate(1000);
    torqa::UnitCell& c = run.symmetry.cell;
    c.a = cell[0], c.b = cell[1], c.c = cell[2], c.alpha = cell[3], c.beta = cell[4], c.gamma = cell[5];
    // Derives the remaining cell quantities from the six parameters before the space group
    // operators are built on the cell.
    torqa::complete_unit_cell(run.symmetry.cell);
    CellSymmetry& s = run.symmetry;
    s.space_group_symbol = group;
    space_group_operators(s.space_group_symbol, cell, s.space_group);
  }

  // Stores the raw reflections of a pass and brings them to the unique setting.
  void add(int pass, const std::vector<Raw>& raw) {
    DataSetArrays& d = run.data;
    run.pass = pass;
    // The count before this pass marks where the new section begins, so the pass occupies
    // positions pass_start + 1 to reflection_count.
    run.pass_start = d.reflection_count;
    for (const Raw& r : raw) {
      // Pre-increment, so the first reflection of an empty store lands at position 1.
      const std::int64_t i = ++d.reflection_count;
      d.index_h[i] = r.h, d.index_k[i] = r.k, d.index_l[i] = r.l, d.intensity[i] = r.i, d.sigma[i] = r.sigma;
    }
    // Sets the absence flags, the unique indices with their hand in set_flag, epsilon_root and
    // pass_s2_max, which the UniqueSetting tests check directly after add.
    set_unique_indices(run);
  }

  void merge() {
    // Sorts only the new section, so entries kept from an earlier pass stay in front of it.
    sort_section(run.data, run.pass_start, run.data.reflection_count - run.pass_start);
    // The shells come from the highest resolution of this pass, so this must follow add(), which
    // sets pass_s2_max.
    set_shell_limits(run.shells, run.pass_s2_max);
    merge_pass(run);
  }

  // Linear search over every stored reflection, first match wins; 0 means none.
  std::int64_t find(int h, int k, int l) const {
    const DataSetArrays& d = run.data;
    for (std::int64_t i = 1; i <= d.reflection_count; ++i) {
      if (d.index_h[i] == h && d.index_k[i] == k && d.index_l[i] == l) return i;
    }
    return 0;
  }
};

// In P212121, 0 0 l with odd l and h 0 0 with odd h are absent. 0 0 4 and 0 0 -4 are kept as
// centric with flag 0, and 0 0 4 has epsilon_root sqrt(2). General reflections get flag 1 for one
// hand and -1 for its mate, with epsilon_root 1.
TEST(UniqueSetting, ScrewAxisAbsencesEpsilonAndCentricReflections) {
  Merging m("P212121");
  m.add(2, {{0, 0, 3, 1, 1}, {0, 0, 5, 1, 1}, {0, 0, 4, 1, 1}, {0, 0, -4, 1, 1}, {1, 2, 3, 1, 1}, {-1, 2, 3, 1, 1},
            {-1, -2, -3, 1, 1}, {1, 0, 0, 1, 1}, {2, 0, 0, 1, 1}});
  const DataSetArrays& d = m.run.data;
  EXPECT_EQ(d.set_flag[1], kFlagAbsent);
  EXPECT_EQ(d.set_flag[2], kFlagAbsent);
  EXPECT_EQ(d.set_flag[3], 0);
  EXPECT_FLOAT_EQ(d.epsilon_root[3], std::sqrt(2.0f));
  EXPECT_EQ(d.set_flag[4], 0);
  EXPECT_EQ(d.index_l[4], 4);
  // mmm point symmetry of the indices: 1 2 3 and -1 2 3 are one reflection and its mate.
  EXPECT_EQ(d.set_flag[5], 1);
  EXPECT_EQ(d.set_flag[6], -1);
  EXPECT_EQ(d.set_flag[7], -1);
  for (int i = 5; i <= 7; ++i) {
    EXPECT_EQ(d.index_h[i], 1);
    EXPECT_EQ(d.index_k[i], 2);
    EXPECT_EQ(d.index_l[i], 3);
    EXPECT_FLOAT_EQ(d.epsilon_root[i], 1.0f);
  }
  EXPECT_EQ(d.set_flag[8], kFlagAbsent);
  EXPECT_EQ(d.set_flag[9], 0);
  // The largest s squared of the kept reflections; in the 50 60 70 cell that is 1 2 3, the only
  // general one.
  EXPECT_FLOAT_EQ(m.run.pass_s2_max, m.run.symmetry.s_squared(1, 2, 3));
}

// I222 keeps h + k + l even, so 1 0 0 is absent and 1 1 0 is kept. R3 keeps -h + k + l divisible
// by 3, so 1 0 0 is absent and 1 0 1 is kept.
TEST(UniqueSetting, LatticeAbsencesAndHexagonalSetting) {
  Merging i("I222");
  i.add(2, {{1, 0, 0, 1, 1}, {1, 1, 0, 1, 1}});
  EXPECT_EQ(i.run.data.set_flag[1], kFlagAbsent);
  EXPECT_NE(i.run.data.set_flag[2], kFlagAbsent);

  Merging h("R3", {60, 60, 80, 90, 90, 120});
  h.add(2, {{1, 0, 0, 1, 1}, {1, 0, 1, 1, 1}, {-1, 0, -1, 1, 1}});
  EXPECT_EQ(h.run.data.set_flag[1], kFlagAbsent);
  EXPECT_EQ(h.run.data.set_flag[2], 1);
  // -1 0 -1 is the Friedel mate of 1 0 1; among its images under the threefold axis -1 1 1
  // comes last in the order of l, k and h.
  EXPECT_EQ(h.run.data.set_flag[3], -1);
  EXPECT_EQ(h.run.data.index_h[3], -1);
  EXPECT_EQ(h.run.data.index_k[3], 1);
  EXPECT_EQ(h.run.data.index_l[3], 1);
}

// Keys are indexed by position, and in lists the positions to sort. Ties keep the order of in. Key
// -2 gives 5 then 2, key 0 gives 4, and key 5 gives 6, 3, 1. The call with count 0 must return
// without touching out.
TEST(SortIndexList, StableCountingSortOfAPermutation) {
  // keys[p] for positions 1..6
  const int keys[7] = {0, 5, -2, 5, 0, -2, 5};
  const int in[7] = {0, 6, 5, 4, 3, 2, 1};
  int out[7] = {};
  std::vector<std::int64_t> counts;
  sort_index_list(6, in, out, keys, counts);
  EXPECT_EQ(std::vector<int>(out + 1, out + 7), (std::vector<int>{5, 2, 4, 6, 3, 1}));
  sort_index_list(0, in, out, keys, counts);
}

// Two observations of equal sigma merge to 150. sigma_mean is sqrt(100 / 2) from the sigmas alone.
// There is no mate, so no half means and no anomalous sigma, and epsilon_root is -1.
TEST(Merge, RepeatedObservationsRaiseTheVariance) {
  Merging m("P1");
  m.add(2, {{1, 2, 3, 100, 10}, {1, 2, 3, 200, 10}});
  m.merge();
  const DataSetArrays& d = m.run.data;
  ASSERT_EQ(d.reflection_count, 1);
  EXPECT_FLOAT_EQ(d.intensity[1], 150.0f);
  EXPECT_FLOAT_EQ(d.sigma_mean[1], std::sqrt(50.0f));
  EXPECT_FLOAT_EQ(d.half_plus_a[1], kNoHalfMean);
  EXPECT_FLOAT_EQ(d.sigma[1], kNoAnomalousSigma);
  EXPECT_FLOAT_EQ(d.epsilon_root[1], -1.0f);
  // shell_of takes d = 1 / sqrt(s squared) and returns a shell numbered from 1, while the
  // statistics arrays start at 0.
  const int shell = m.run.shells.shell_of(1.0f / std::sqrt(d.s_squared[1]));
  // The spread term, 2500, far exceeds the sigma term, 50, for this shell.
  EXPECT_FLOAT_EQ(m.run.shells.chi_numerator[static_cast<size_t>(shell - 1)], 2500.0f);
  EXPECT_FLOAT_EQ(m.run.shells.chi_denominator[static_cast<size_t>(shell - 1)], 50.0f);
}

// P1 pairs, each F the square root of its intensity, 100 and 90 for the clear pair. Only the first
// pair survives the tests and gets F+, F-, an anomalous sigma, epsilon_root 1 and the mean
// intensity (10000 + 8100) / 2.
TEST(Merge, FriedelPairKeptOrRejected) {
  Merging m("P1");
  m.add(2, {{1, 2, 3, 10000, 10}, {-1, -2, -3, 8100, 10},    // a clear pair
            {1, 2, 4, 10000, 10}, {-1, -2, -4, 8100, 26.5f},  // variances 100 and 702: no pair
            {1, 2, 5, 100, 50}, {-1, -2, -5, 81, 50}});       // weak: 4 sD is not below F-
  m.merge();
  const DataSetArrays& d = m.run.data;
  ASSERT_EQ(d.reflection_count, 3);
  // The amplitude sigma the test expects: sqrt(I + sigma) - sqrt(I) with sigma 10.
  const float s_plus = std::sqrt(100.0f * 100.0f + 10.0f) - 100.0f;
  const float s_minus = std::sqrt(90.0f * 90.0f + 10.0f) - 90.0f;
  EXPECT_FLOAT_EQ(d.f_plus[1], 100.0f);
  EXPECT_FLOAT_EQ(d.f_minus[1], 90.0f);
  EXPECT_FLOAT_EQ(d.sigma[1], std::sqrt(s_plus * s_plus + s_minus * s_minus));
  EXPECT_FLOAT_EQ(d.epsilon_root[1], 1.0f);
  EXPECT_FLOAT_EQ(d.intensity[1], 9050.0f);
  EXPECT_FLOAT_EQ(d.norm_factor[1], 1.0f);
  for (int i = 2; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(d.f_plus[i], 0.0f);
    EXPECT_FLOAT_EQ(d.sigma[i], kNoAnomalousSigma);
    EXPECT_FLOAT_EQ(d.epsilon_root[i], -1.0f);
  }

  Merging sir("P1");
  // A pass of kSir merges the same mates but never stores an anomalous pair.
  sir.add(kSir, {{1, 2, 3, 10000, 10}, {-1, -2, -3, 8100, 10}});
  sir.merge();
  EXPECT_FLOAT_EQ(sir.run.data.sigma[1], kNoAnomalousSigma) << "the SIR derivative has no anomalous pairs";
}

// Five observations of 1 1 1 and two of its mate. The plus mean 31/5 and the minus mean 20 are
// averaged for the intensity. The half means split each hand's observations as the asserts state.
TEST(Merge, HalfDataSetMeans) {
  Merging m("P1");
  m.add(2, {{1, 1, 1, 1, 1}, {-1, -1, -1, 10, 1}, {1, 1, 1, 2, 1}, {1, 1, 1, 4, 1}, {-1, -1, -1, 30, 1},
            {1, 1, 1, 8, 1}, {1, 1, 1, 16, 1}});
  m.merge();
  const DataSetArrays& d = m.run.data;
  ASSERT_EQ(d.reflection_count, 1);
  EXPECT_FLOAT_EQ(d.half_plus_a[1], 25.0f / 3.0f);
  EXPECT_FLOAT_EQ(d.half_plus_b[1], 3.0f);
  EXPECT_FLOAT_EQ(d.half_minus_a[1], 10.0f);
  EXPECT_FLOAT_EQ(d.half_minus_b[1], 30.0f);
  EXPECT_FLOAT_EQ(d.intensity[1], (31.0f / 5.0f + 20.0f) / 2.0f);
}

// The native entry from the first pass stays at position 1. Behind it the kSira entries follow in
// l, k, h order: 2 0 0 (from -2 0 0), 1 1 1, 2 1 3, 0 0 4. After merging, reading_order equals the
// position.
TEST(Merge, SortedEntriesFollowTheKeptDataSets) {
  Merging m("P212121");
  m.add(kNat, {{1, 1, 1, 5, 1}});
  m.merge();
  m.add(kSira, {{2, 1, 3, 10, 1}, {0, 0, 4, 20, 1}, {1, 1, 1, 30, 1}, {0, 0, 3, 40, 1}, {0, 0, -4, 50, 1},
                {3, 0, 0, 60, 1}, {-2, 0, 0, 70, 1}});
  m.merge();
  const DataSetArrays& d = m.run.data;
  ASSERT_EQ(d.reflection_count, 5);
  const int expected[5][4] = {{1, 1, 1, kNat}, {2, 0, 0, kSira}, {1, 1, 1, kSira}, {2, 1, 3, kSira}, {0, 0, 4, kSira}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(d.index_h[i], expected[i - 1][0]);
    EXPECT_EQ(d.index_k[i], expected[i - 1][1]);
    EXPECT_EQ(d.index_l[i], expected[i - 1][2]);
    EXPECT_EQ(d.set_flag[i], expected[i - 1][3]);
    EXPECT_EQ(d.reading_order()[i], i);
  }
  // 0 0 3 and 3 0 0 lie on screw axes; 0 0 4 and 0 0 -4 are one centric reflection.
  EXPECT_EQ(m.find(3, 0, 0), 0);
  // (20 + 50) / 2, the mean of 0 0 4 and 0 0 -4.
  EXPECT_FLOAT_EQ(d.intensity[5], 35.0f);
  EXPECT_FLOAT_EQ(d.norm_factor[5], std::sqrt(2.0f) * 1.4142135f);
}

// Merged entries are written in place when the raw reflections came in the order of their
// indices and wait behind them otherwise; the merged data set must be the same either way,
// also behind the data set kept from an earlier pass.
TEST(Merge, ReadingOrderOfTheGroupsChangesNothing) {
  // Observations of each unique reflection in their own reading order; groups listed sorted.
  const std::vector<std::vector<Raw>> groups = {
      {{1, 0, 0, 7, 1}, {-1, 0, 0, 9, 2}},
      {{2, 0, 0, 5, 1}},
      {{1, 1, 0, 3, 1}, {1, 1, 0, 4, 1}, {-1, -1, 0, 6, 1}, {-1, -1, 0, 5, 1}, {1, 1, 0, 2, 1}},
      {{0, 0, 1, 11, 1}, {0, 0, -1, 13, 1}},
      {{1, 2, 1, 100, 3}, {-1, -2, -1, 90, 3}, {1, 2, 1, 110, 2}, {-1, -2, -1, 95, 2}},
      {{3, 2, 1, 50, 1}},
      {{0, 0, 2, 8, 1}, {0, 0, 2, 9, 1}},
  };
  // Each run is heap-allocated because TorqacRun is built on the fixture's own stream and clock
  // members. Every run starts with a native pass of 4 4 4 and 5 5 5, then a kSad pass of the
  // groups in the given order.
  auto merged = [&](const std::vector<size_t>& group_order, bool interleave) {
    auto m = std::make_unique<Merging>("P1");
    m->add(kNat, {{4, 4, 4, 1, 1}, {5, 5, 5, 2, 1}});
    m->merge();
    std::vector<Raw> raw;
    if (interleave) {
      // One observation of each group in turn, so every group finishes late.
      for (size_t n = 0; n < 5; ++n) {
        for (size_t g : group_order) {
          if (n < groups[g].size()) raw.push_back(groups[g][n]);
        }
      }
    } else {
      for (size_t g : group_order) raw.insert(raw.end(), groups[g].begin(), groups[g].end());
    }
    m->add(kSad, raw);
    m->merge();
    return m;
  };
  const auto sorted = merged({0, 1, 2, 3, 4, 5, 6}, false);
  const DataSetArrays& a = sorted->run.data;
  // Two native entries plus one merged entry for each of the seven groups; in P1, for example, 1 0
  // 0 and -1 0 0 merge as mates.
  ASSERT_EQ(a.reflection_count, 2 + 7);
  // The reversed order, and an interleaved shuffle, must match the sorted run bit for bit in every
  // column; EXPECT_EQ compares the floats exactly.
  for (const auto& other : {merged({6, 5, 4, 3, 2, 1, 0}, false), merged({3, 0, 6, 2, 5, 1, 4}, true)}) {
    const DataSetArrays& b = other->run.data;
    ASSERT_EQ(b.reflection_count, a.reflection_count);
    for (std::int64_t i = 1; i <= a.reflection_count; ++i) {
      EXPECT_EQ(b.set_flag[i], a.set_flag[i]) << i;
      EXPECT_EQ(b.reading_order()[i], a.reading_order()[i]) << i;
      EXPECT_EQ(b.index_h[i], a.index_h[i]) << i;
      EXPECT_EQ(b.index_k[i], a.index_k[i]) << i;
      EXPECT_EQ(b.index_l[i], a.index_l[i]) << i;
      for (auto column : {&DataSetArrays::intensity, &DataSetArrays::sigma_mean, &DataSetArrays::f_plus,
                          &DataSetArrays::f_minus, &DataSetArrays::sigma, &DataSetArrays::half_plus_a,
                          &DataSetArrays::half_minus_a, &DataSetArrays::half_plus_b, &DataSetArrays::half_minus_b,
                          &DataSetArrays::epsilon_root, &DataSetArrays::norm_factor, &DataSetArrays::s_squared}) {
        // A pointer to member selects each float column in turn from both data sets.
        EXPECT_EQ((b.*column)[i], (a.*column)[i]) << i;
      }
    }
  }
}

// The section's order in sort_work is the stable order of l, k and h, whether the indices
// come in that order already, nearly so, or not at all, and behind reflections kept before.
TEST(SortSection, StableOrderOfTheIndicesInEveryArrangement) {
  // A fixed seed, and indices from -3 to 3 in 400 triples, give many equal keys, so stability is
  // really tested.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> index(-3, 3);
  std::vector<std::array<int, 3>> shuffled(400);
  for (auto& hkl : shuffled) hkl = {index(random), index(random), index(random)};
  auto by_lkh = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return std::tie(a[2], a[1], a[0]) < std::tie(b[2], b[1], b[0]);
  };
  std::vector<std::array<int, 3>> ordered = shuffled;
  std::stable_sort(ordered.begin(), ordered.end(), by_lkh);
  // Sorted, then one smallest triple appended, which belongs at the front.
  std::vector<std::array<int, 3>> last_out_of_place = ordered;
  last_out_of_place.push_back({-3, -3, -3});
  // Four arrangements: random, sorted, sorted but last out of place, and a single reflection.
  for (const auto& section : {shuffled, ordered, last_out_of_place, std::vector<std::array<int, 3>>{{1, 2, 3}}}) {
    DataSetArrays data;
    ASSERT_TRUE(data.allocate(1000));
    // Three earlier entries of 9 9 9 occupy positions 1 to 3 and must not enter the sort.
    const std::int64_t first = 3;  // reflections of an earlier data set
    for (std::int64_t i = 1; i <= first; ++i) data.index_h[i] = data.index_k[i] = data.index_l[i] = 9;
    const std::int64_t count = static_cast<std::int64_t>(section.size());
    for (std::int64_t p = 1; p <= count; ++p) {
      const auto& hkl = section[static_cast<size_t>(p - 1)];
      data.index_h[first + p] = hkl[0], data.index_k[first + p] = hkl[1], data.index_l[first + p] = hkl[2];
    }
    std::vector<int> expected(static_cast<size_t>(count));
    std::iota(expected.begin(), expected.end(), 1);
    // The reference order: section-relative positions 1 to count, stably sorted by l, k, h.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
      return by_lkh(section[static_cast<size_t>(a - 1)], section[static_cast<size_t>(b - 1)]);
    });
    sort_section(data, first, count);
    for (std::int64_t p = 1; p <= count; ++p) {
      // sort_work at first + p holds a section-relative position from 1, not an absolute one.
      ASSERT_EQ(data.sort_work[first + p], expected[static_cast<size_t>(p - 1)]) << "position " << p;
    }
  }
}

// 0 0 1 and 0 3 0 both lie on screw axes of P212121, so the pass leaves no unique reflection.
TEST(Merge, AllAbsentGivesNoUniqueReflection) {
  Merging m("P212121");
  m.add(kPeak, {{0, 0, 1, 5, 1}, {0, 3, 0, 5, 1}});
  m.merge();
  EXPECT_EQ(m.run.data.reflection_count, 0);
  m.run.settings.shel_resolution = 2.0f;
  report_unique_reflections(m.run);
  // No highest resolution where no reflection is left.
  EXPECT_EQ(m.out.str(), "        0 Unique reflections\n");
  // With nothing left, the search limit set beforehand is untouched.
  EXPECT_FLOAT_EQ(m.run.settings.shel_resolution, 2.0f);
}

// allocate(3) replaces the constructor's room for 1000. sort_section and set_shell_limits are
// called directly so that only merge_pass runs under EXPECT_THROW, and with this room it must
// throw ProgramError.
TEST(Merge, StoreFullForTheMergedEntries) {
  Merging m("P1");
  m.run.data.allocate(3);
  m.add(2, {{1, 0, 0, 5, 1}, {2, 0, 0, 5, 1}});
  sort_section(m.run.data, 0, 2);
  set_shell_limits(m.run.shells, m.run.pass_s2_max);
  EXPECT_THROW(merge_pass(m.run), torqa::ProgramError);
}

// In c = 70, 0 0 35 has d = 2.0 and 0 0 28 has d = 2.5. A native pass leaves shel_resolution at
// 99. kLrem sets it from its highest resolution, and kPeak replaces it rather than keeping the
// finer value.
TEST(UniqueLine, ResolutionAndLimitForTheSearch) {
  Merging m("P1", {50, 60, 70, 90, 90, 90});
  m.add(kNat, {{0, 0, 35, 1, 1}});  // 2.0 A
  m.merge();
  report_unique_reflections(m.run);
  EXPECT_FLOAT_EQ(m.run.settings.shel_resolution, 99.0f) << "the native data do not set the limit";
  m.add(kLrem, {{0, 0, 35, 1, 1}, {0, 0, 34, 1, 1}});
  m.merge();
  report_unique_reflections(m.run);
  EXPECT_FLOAT_EQ(m.run.settings.shel_resolution, 2.0f);
  m.add(kPeak, {{0, 0, 28, 1, 1}});  // 2.5 A: PEAK starts the limit afresh
  m.merge();
  report_unique_reflections(m.run);
  EXPECT_FLOAT_EQ(m.run.settings.shel_resolution, 2.5f);
  EXPECT_EQ(m.out.str(),
            "        1 Unique reflections, highest resolution  2.000 Angstroms\n"
            "        2 Unique reflections, highest resolution  2.000 Angstroms\n"
            "        1 Unique reflections, highest resolution  2.500 Angstroms\n");
}

TEST(ShellLimits, FromTheHighestResolution) {
  ShellStatistics s;
  set_shell_limits(s, 1.0f / 4.0f);
  const float two[10] = {8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(s.limit[static_cast<size_t>(i)], two[i], 1e-5f) << i;
  EXPECT_FLOAT_EQ(s.d_min, 2.0f);
  set_shell_limits(s, 1.0f / 25.0f);
  const float five[10] = {8.0f, 6.0f, 5.6f, 5.4f, 5.2f, 5.0f, 4.8f, 4.6f, 4.4f, 4.2f};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(s.limit[static_cast<size_t>(i)], five[i], 1e-5f) << i;
  EXPECT_NEAR(s.d_min, 3.98f, 1e-6f);
  // Data reflections go to the first shell whose limit lies below their d.
  set_shell_limits(s, 1.0f / 4.0f);
  // 9.0 lies above the first limit, 8, and 8.0 is not below it, so it goes to shell 2. 2.1 lies
  // below all ten limits and goes to shell 11.
  EXPECT_EQ(s.shell_of(9.0f), 1);
  EXPECT_EQ(s.shell_of(8.0f), 2);
  EXPECT_EQ(s.shell_of(2.1f), 11);
}

}  // namespace
}  // namespace torqac
