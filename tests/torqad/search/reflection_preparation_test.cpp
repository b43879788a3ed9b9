/*
 * Tests the preparation of reflections before the search. It covers cycle counts taken from the
 * FIND values, centric phase restrictions and multiplicities, strong-reflection flags, and the
 * expansion of strong unique reflections into their symmetry images, appended after the unique
 * list. It also covers the array-length and index limits and the centring of a fragment. Each test
 * builds a Solver through SearchSetup with a cell, operators and lattice, fills reflections and
 * FIND values, then calls prepare_search_reflections and inspects the 1-based arrays.
 */
#include "torqad/search/reflection_preparation.hpp"

#include "common/program_error.hpp"
#include "torqad/search_setup.hpp"

#include <gtest/gtest.h>

namespace torqad {
namespace {

using testing::SearchSetup;
using testing::prepare_search_reflections;
using testing::set_find;
using testing::set_reflections;

// Entries 1 to n_reflections are the unique reflections; the expanded list occupies n_reflections
// + 1 to n_entries_in_use. This returns those indices in stored order.
std::vector<std::array<std::int32_t, 3>> expanded_indices(const Solver& s) {
  std::vector<std::array<std::int32_t, 3>> out;
  for (std::int32_t e = s.run.n_reflections + 1; e <= s.search.n_entries_in_use; ++e)
    out.push_back({s.refl.ints(kArrH)[e], s.refl.ints(kArrK)[e], s.refl.ints(kArrL)[e]});
  return out;
}

TEST(ReflectionPreparation, CycleCounts) {
  struct Case {
    float ncy, ftan, pats;
    int cycles, early;
  };
  const Case cases[] = {
      {20, -0.9f, 0, 20, 18},    // |20 x 0.9| = 18
      {20, 0.99f, 0, 20, 19},    // 19.8 rounds to 20, at most ncy - 1
      {20, 0.9999f, 0, 20, 20},  // a full fraction may reach ncy
      {1, 1.0f, 5, 1, 0},        // one cycle with PATS: no early cycle
      {1, 1.0f, 0, 1, 1},
      {2.5f, 0.5f, 0, 3, 1},     // NINT halves away from zero
  };
  // Each case uses a fresh setup with one reflection and a PLOP count of 1, so only the FIND
  // values and the PATS count vary.
  for (const Case& c : cases) {
    SearchSetup t;
    t.set_lattice(-1);
    set_reflections(t.s, {{1, 0, 0, 2.0f}});
    set_find(t.s, 0, c.ncy, c.ftan);
    t.s.par.word(kWordPatsCount) = c.pats;
    t.s.par.word(kWordPlopCount) = 1;
    prepare_search_reflections(t.s);
    EXPECT_EQ(t.s.search.n_cycles, c.cycles) << c.ncy << " " << c.ftan;
    EXPECT_EQ(t.s.search.n_early_cycles, c.early) << c.ncy << " " << c.ftan;
  }
}

// A made-up operator -x, y, -z with translation (1/4, 0, 0) maps (h, 0, 0) onto -h with
// h.t = h/4.
struct CentricCase : SearchSetup {
  explicit CentricCase(int latt) {
    set_cell(10, 10, 10, 90, 90, 90);
    set_operator(2, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.25f, 0, 0});
    set_lattice(latt);
    set_reflections(s, {{1, 0, 0, 2.0f}, {2, 0, 0, 2.0f}, {3, 0, 0, 2.0f}, {1, 1, 0, 2.0f}});
    // Three input atoms are given; the centric test checks that n_atoms becomes 3.
    s.par.word(kWordPlopCount) = 1;  // no search: only the unique reflections are prepared
    s.run.n_input_atoms = 3;
  }
};

TEST(ReflectionPreparation, CentricRestrictionsWhenNotCentrosymmetric) {
  CentricCase t(-1);
  // Neither FIND nor PATS is set here, and the call returns false.
  EXPECT_FALSE(prepare_search_reflections(t.s));
  const float* c = t.s.refl.reals(kArrRestrictCos);
  const float* sn = t.s.refl.reals(kArrRestrictSin);
  // h.t = 1/4, 1/2, 3/4: 45, 90 and 135 degrees.
  EXPECT_NEAR(c[1], 0.70711f, 1e-5f);
  EXPECT_NEAR(sn[1], 0.70711f, 1e-5f);
  // In float arithmetic cos 90° is not exactly zero, so the test uses a bound.
  EXPECT_LT(c[2], 0.01f);
  EXPECT_FLOAT_EQ(sn[2], 1.0f);
  EXPECT_NEAR(c[3], 0.70711f, 1e-5f);
  EXPECT_NEAR(sn[3], -0.70711f, 1e-5f);
  EXPECT_EQ(c[4], 0.0f);  // (1,1,0) goes to (-1,1,0): acentric
  EXPECT_EQ(sn[4], 0.0f);
  for (int i = 1; i <= 3; ++i) {
    // The three centric reflections get D −5, and the acentric (1,1,0) gets 5.
    EXPECT_EQ(t.s.refl.reals(kArrD)[i], -5.0f);
    EXPECT_EQ(t.s.refl.reals(kArrSqrtEpsilon)[i], 1.0f);
  }
  EXPECT_EQ(t.s.refl.reals(kArrD)[4], 5.0f);
  EXPECT_EQ(t.s.run.n_atoms, 3);
  EXPECT_EQ(t.s.refl.ints(kArrChain)[1], 1);  // strong flags are set also without a search
}

TEST(ReflectionPreparation, CentrosymmetricLatticeCountsTheInversionInTheMultiplicity) {
  CentricCase t(1);
  prepare_search_reflections(t.s);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t.s.refl.reals(kArrRestrictCos)[i], 0.0f);
    EXPECT_EQ(t.s.refl.reals(kArrRestrictSin)[i], 0.0f);
    EXPECT_EQ(t.s.refl.reals(kArrD)[i], 5.0f);
    // The (h,0,0) reflections count as sqrt(2), the acentric one stays at 1, and no phase
    // restriction is stored.
    EXPECT_FLOAT_EQ(t.s.refl.reals(kArrSqrtEpsilon)[i], std::sqrt(2.0f));
  }
  EXPECT_EQ(t.s.refl.reals(kArrSqrtEpsilon)[4], 1.0f);
}

TEST(ReflectionPreparation, StrongTestPassesOnEquality) {
  SearchSetup t;
  t.set_lattice(-1);
  set_reflections(t.s, {{1, 0, 0, 1.2f, 0.1f, 5.0f},    // E = Emin
                        {2, 0, 0, 1.19f, 0.1f, 5.0f},
                        {3, 0, 0, 3.0f, 0.1f, 2.0f},    // d = dlim
                        {4, 0, 0, 3.0f, 0.1f, 1.99f}});
  // 1.19 and 1.99 fall just below the limits 1.2 and 2.0, while values equal to a limit pass.
  set_find(t.s, 0, 10, 0, 1.2f, 2.0f);
  t.s.par.word(kWordPatsCount) = 100;  // PATS without FIND: nothing expanded
  EXPECT_TRUE(prepare_search_reflections(t.s));
  EXPECT_EQ(t.s.search.n_entries_in_use, 4);
  const std::int32_t* strong = t.s.refl.ints(kArrChain);
  EXPECT_EQ(strong[1], 1);
  EXPECT_EQ(strong[2], 0);
  EXPECT_EQ(strong[3], 1);
  EXPECT_EQ(strong[4], 0);
}

TEST(ReflectionPreparation, TriclinicBlockIsTheReflectionAndItsFriedelMate) {
  SearchSetup t;
  t.set_lattice(-1);
  // Only (1,0,0) is strong, so it alone is expanded: 2 unique reflections plus 2 images give 4
  // entries.
  set_reflections(t.s, {{1, 0, 0, 2.0f}, {0, 1, 0, 0.5f}});
  set_find(t.s, 4, 10, 0);  // no early cycles
  EXPECT_TRUE(prepare_search_reflections(t.s));
  ASSERT_EQ(t.s.search.n_entries_in_use, 4);
  // Sorted on l, k, h: (-1,0,0) before (1,0,0).
  EXPECT_EQ(expanded_indices(t.s), (std::vector<std::array<std::int32_t, 3>>{{-1, 0, 0}, {1, 0, 0}}));
  const ReflectionArrays& r = t.s.refl;
  // 57.29578 is 180/π; the Friedel mate carries the negative sign.
  EXPECT_EQ(r.reals(kArrSigma)[3], -57.29578f);
  EXPECT_EQ(r.reals(kArrSigma)[4], 57.29578f);
  EXPECT_EQ(r.reals(kArrD)[3], 719999.0f);
  EXPECT_EQ(r.reals(kArrD)[4], 719999.0f);
  EXPECT_EQ(r.reals(kArrE)[3], 2.0f);
  // The image points back to unique reflection 1.
  EXPECT_EQ(static_cast<int>(r.reals(kArrUniqueNumber)[3]), 1);
  EXPECT_EQ(r.ints(kArrChain)[1], 1);  // without early cycles the strong flags stay
  EXPECT_EQ(r.ints(kArrChain)[2], 0);
}

TEST(ReflectionPreparation, CentricImagesAppearOnceAndCarryTheirPhaseShifts) {
  SearchSetup t;
  t.set_cell(10, 10, 10, 90, 90, 90);
  t.set_operator(2, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0});  // P2(1)
  t.set_lattice(-1);
  set_reflections(t.s, {{1, 0, 0, 2.0f}, {1, 1, 0, 2.0f}});
  set_find(t.s, 4, 10, 0, 1.0f, 1.0f, -100);  // negative NTPR damps E by sigma
  prepare_search_reflections(t.s);
  // (1,0,0) is centric: h, -h only. (1,1,0): (1,1,0), (-1,-1,0), (-1,1,0), (1,-1,0).
  EXPECT_EQ(expanded_indices(t.s), (std::vector<std::array<std::int32_t, 3>>{
                                       {-1, -1, 0}, {1, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {1, 1, 0}}));
  const ReflectionArrays& r = t.s.refl;
  // (-1,1,0) comes from the screw axis with h.t = 1/2: offset 719999 - 180; (1,-1,0) is its
  // Friedel mate with 719999 + 180.
  EXPECT_EQ(r.reals(kArrD)[7], 719819.0f);
  EXPECT_EQ(r.reals(kArrSigma)[7], 57.29578f);
  EXPECT_EQ(r.reals(kArrD)[4], 720179.0f);
  EXPECT_EQ(r.reals(kArrSigma)[4], -57.29578f);
  EXPECT_FLOAT_EQ(r.reals(kArrE)[3], 2.0f / 1.01f);
}

TEST(ReflectionPreparation, ListEndingAtTheArrayLengthStopsTheNextAppend) {
  // Two unique reflections and two images each need 6 entries: a length of 6 fits exactly, and 5
  // fails on the append that would pass it.
  for (std::int32_t ld : {6, 5}) {
    SearchSetup t(ld);
    t.set_lattice(-1);
    set_reflections(t.s, {{1, 0, 0, 2.0f}, {2, 0, 0, 2.0f}});
    set_find(t.s, 4, 10, 0);
    if (ld == 6) {
      prepare_search_reflections(t.s);
      EXPECT_EQ(t.s.search.n_entries_in_use, 6);
      continue;
    }
    try {
      prepare_search_reflections(t.s);
      FAIL() << "no fatal error";
    } catch (const torqa::ProgramError& e) {
      EXPECT_EQ(std::string(e.what()), "ARRAYS TOO SMALL - INCREASE LD");
    }
  }
}

// The centroid of the two fragment atoms, (2, 2, 0), is subtracted from each: x 1 and 3 become −1
// and 1, y 0 becomes −2, and the weight is unchanged.
TEST(ReflectionPreparation, FragmentIsCentredOnItsCentroid) {
  SearchSetup t;
  t.set_lattice(-1);
  set_reflections(t.s, {{1, 0, 0, 2.0f}});
  t.s.par.word(kWordPatsCount) = -10;  // GROP
  t.s.run.top_block_start = kLM - 1;
  t.s.atoms.x[kLM - 1] = 1.0f;
  t.s.atoms.x[kLM] = 3.0f;
  t.s.atoms.y[kLM] = 4.0f;
  t.s.atoms.w[kLM] = 7.0f;
  prepare_search_reflections(t.s);
  EXPECT_EQ(t.s.atoms.x[kLM - 1], -1.0f);
  EXPECT_EQ(t.s.atoms.x[kLM], 1.0f);
  EXPECT_EQ(t.s.atoms.y[kLM - 1], -2.0f);
  EXPECT_EQ(t.s.atoms.w[kLM], 7.0f);
}

TEST(ReflectionPreparation, IndexOutsideTheSortRangeIsFatal) {
  SearchSetup t;
  // The operator turns h = 400 into 1200, outside the sortable range.
  t.set_operator(2, {3, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});  // triples h
  t.set_lattice(-1);
  set_reflections(t.s, {{400, 0, 0, 2.0f}});
  set_find(t.s, 4, 10, 0);
  try {
    prepare_search_reflections(t.s);
    FAIL();
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "REFLECTION INDEX OUTSIDE RANGE -999 TO +999");
  }
}

}  // namespace
}  // namespace torqad
