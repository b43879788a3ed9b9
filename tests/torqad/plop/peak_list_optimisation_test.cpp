// Peak-list optimisation driver: the counts of each cycle, its line, the result test and its refusals.
#include "torqad/fatal_message.hpp"
#include "torqad/input/parameter_echo.hpp"
#include "torqad/plop/peak_list_optimisation.hpp"
#include "torqad/plop/plop_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace torqad {
namespace {

TEST(CyclePeaksWanted, TruncatedAndCappedByTheArrays) {
  struct Case {
    float plop;
    std::int64_t ld;
    std::int32_t top_block_start;
    std::int32_t wanted;
  };
  const Case cases[] = {
      {20.0f, 1000000, kLM + 1, 20}, {0.999f, 1000000, kLM + 1, 0},  {1.9f, 1000000, kLM + 1, 1},
      {-15.7f, 1000000, kLM + 1, 15}, {5e6f, 1000000, kLM + 1, 99001}, {5e6f, 150000, kLM + 1, 50000},
      {5e6f, 1000000, 3000, 2000},    {1e30f, 1000000, kLM + 1, 99001},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cycle_peaks_wanted(c.plop, c.ld, 100000, c.top_block_start), c.wanted) << c.plop << " " << c.ld;
}

// The fixed count is keep truncated, capped by both the wanted peaks and the input atoms (keep 8
// with 5 input atoms gives 5; 2 wanted peaks give 2), and never below zero for zero or negative
// keep.
TEST(CycleFixedAtoms, KeepCappedByPeaksAndInputAtomsNeverNegative) {
  struct Case {
    std::int32_t wanted, n_input;
    float keep;
    std::int32_t fixed;
  };
  const Case cases[] = {
      {40, 5, 3.0f, 3}, {40, 5, 8.0f, 5}, {2, 5, 3.0f, 2}, {40, 5, 0.0f, 0}, {40, 5, -3.0f, 0}, {40, 0, 3.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cycle_fixed_atoms(c.wanted, c.n_input, c.keep), c.fixed) << c.keep;
}

// Half the magnitude of the plop value, truncated (15 or -15 give 7), is raised to the number of
// input atoms when that is larger (9).
TEST(CycleMinPeaksKept, HalfThePeaksAtLeastTheInputAtoms) {
  EXPECT_EQ(cycle_min_peaks_kept(15.0f, 0), 7);
  EXPECT_EQ(cycle_min_peaks_kept(-15.0f, 0), 7);
  EXPECT_EQ(cycle_min_peaks_kept(15.0f, 9), 9);
}

// The boundary lies exactly between 4000 and 4001 atoms for 24 operators, so one extra atom's 24
// images tip the list past kLM.
TEST(ImagesFit, TwentyFourOperatorsAndFourThousandAtoms) {
  EXPECT_TRUE(images_fit(24, 4000, kLM));
  EXPECT_FALSE(images_fit(24, 4001, kLM));
}

// A cycle whose CC equals or passes the running best writes the files and raises the best; a lower
// CC leaves both alone.
TEST(RaiseBestFinalCc, CyclesThatReachTheBestWriteTheFilesTiesIncluded) {
  struct Case {
    std::vector<float> cycles;
    float best_before;
    std::vector<bool> written;
    float best_after;
  };
  const Case cases[] = {
      {{30.0f, 35.0f, 35.0f}, 32.0f, {false, true, true}, 35.0f},
      {{30.0f, 31.0f, 29.0f}, 32.0f, {false, false, false}, 32.0f},
      {{0.0f}, 0.0f, {true}, 0.0f},
      {{-1.0f}, 0.0f, {false}, 0.0f},  // before the first cycle of a call after a search
  };
  // The cycles run in order against one running best, so the second 35 is a tie with the first
  // one's raised best and still writes.
  for (const Case& c : cases) {
    float best = c.best_before;
    std::vector<bool> written;
    for (float cc : c.cycles) written.push_back(raise_best_final_cc(cc, best));
    EXPECT_EQ(written, c.written) << c.best_before;
    EXPECT_EQ(best, c.best_after);
  }
}

TEST(CycleLine, ColumnsOfTheCycleLine) {
  const std::string line = cycle_line(3, 41.27f, 0.052f, 24);
  EXPECT_EQ(line, " Peaklist optimization cycle  3    CC = 41.27 %    BG = 0.052   for   24 atoms");
  // The fixed widths put the cycle number, CC, BG and atom count at the columns checked below; a
  // value that moves any of them breaks those columns.
  EXPECT_EQ(line.size(), 78u);
  EXPECT_EQ(line.substr(30, 1), "3");
  EXPECT_EQ(line.substr(40, 5), "41.27");
  EXPECT_EQ(line.substr(56, 5), "0.052");
  EXPECT_EQ(line.substr(70, 2), "24");
  // 123456 does not fit the five-character atom field, so the field is filled with asterisks
  // instead of widening the line.
  EXPECT_EQ(cycle_line(1, 0.0f, 0.0f, 123456), " Peaklist optimization cycle  1    CC =  0.00 %    BG = 0.000   for***** atoms");
}

TEST(OptimisePeakList, TwinWithTooFewWorkingEntriesStopsBeforeAnyChange) {
  testing::PlopFixture f(100);
  f.s().run.n_reflections = 60;
  // A nonzero first twin word makes the data twinned, so partner entries would be needed behind
  // the 60 unique reflections.
  f.s().twin.word(1) = 1.0f;
  f.s().par.word(kWordPlopCount) = 1;
  f.s().par.word(kWordPlopValues) = 10;
  // Entry 61 lies just behind the 60 reflections, where a first partner would go; finding 7 there
  // afterwards shows the refusal comes before any partner is written.
  f.s().refl.ints(kArrH)[61] = 7;
  EXPECT_EQ(testing::fatal_message_of([&] { optimise_peak_list(f.s()); }),
            "NOT ENOUGH REFLECTION WORKING SPACE -USE -L SWITCH TO INCREASE");
  EXPECT_EQ(f.s().refl.ints(kArrH)[61], 7);
}

// The start without a search from the solver's input atoms, the whole atom list as room.
void start_without_search(Solver& s, std::int32_t n_work) {
  start_from_input_atoms(atom_columns(s.atoms, s.refl), s.run.n_input_atoms, kLM, s.site_images, s.par.word(kWordSineSwitch), s.sine,
                         {n_work, miller_columns(s.refl), s.refl.reals(kArrCalcA), s.refl.reals(kArrCalcB)});
}

TEST(StartFromInputAtoms, TooManyImagesForTheAtomListIsFatal) {
  testing::PlopFixture f;
  f.set_cell(30, 30, 30, 90, 90, 90);
  // Three operators plus the identity give four images per atom, and kLM / 4 + 1 atoms then need
  // more than kLM entries.
  f.set_space_group(-1, {"-x,-y,z", "-x,y,-z", "x,-y,-z"});
  f.s().run.n_input_atoms = kLM / 4 + 1;
  EXPECT_EQ(testing::fatal_message_of([&] { start_without_search(f.s(), 0); }), "ARRAYS TOO SMALL - INCREASE LM");
}

TEST(StartFromInputAtoms, WeightsImagesAndTableStructureFactors) {
  testing::PlopFixture f;
  f.set_cell(30, 30, 30, 90, 90, 90);
  f.set_space_group(-1, {"-x,-y,z+1/2"});
  fill_sine_table(f.s().sine);
  f.s().run.n_input_atoms = 1;
  f.add_atom(testing::kSelenium, 0.1f, 0.2f, 0.3f, 0.5f, 0.0f);
  ReflectionArrays& r = f.s().refl;
  r.ints(kArrH)[1] = 1;
  r.ints(kArrK)[1] = 2;
  r.ints(kArrL)[1] = 3;
  start_without_search(f.s(), 1);
  const Solver& s = f.s();
  EXPECT_FLOAT_EQ(s.refl.reals(kArrAtomFactor)[1], 0.5f);
  EXPECT_FLOAT_EQ(s.atoms.w[1], 170.0f);
  // The second image is (-x, -y, z + 1/2) of (0.1, 0.2, 0.3), giving (-0.1, -0.2, 0.8).
  EXPECT_FLOAT_EQ(s.atoms.x[2], -0.1f);
  EXPECT_FLOAT_EQ(s.atoms.y[2], -0.2f);
  EXPECT_FLOAT_EQ(s.atoms.z[2], 0.8f);
  EXPECT_FLOAT_EQ(s.atoms.w[2], 170.0f);
  const double two_pi = 6.283185307179586;
  // For (1, 2, 3) the phases are 2π·1.4 for the atom (0.1 + 0.4 + 0.9) and 2π·1.9 for its image
  // (-0.1 - 0.4 + 2.4), each term weighted by 170.
  EXPECT_NEAR(r.reals(kArrCalcA)[1], 170 * (std::cos(two_pi * 1.4) + std::cos(two_pi * 1.9)), 0.2);
  EXPECT_NEAR(r.reals(kArrCalcB)[1], 170 * (std::sin(two_pi * 1.4) + std::sin(two_pi * 1.9)), 0.2);
}

TEST(TwinPartners, IndicesByTheTwinMatrixBehindTheUniqueReflections) {
  testing::PlopFixture f;
  Solver& s = f.s();
  // h' = k, k' = h, l' = -l.
  const float matrix[9] = {0, 1, 0, 1, 0, 0, 0, 0, -1};
  for (int i = 0; i < 9; ++i) s.twin.word(i + 1) = matrix[i];
  ReflectionArrays& r = s.refl;
  const int hkl[2][3] = {{1, 2, 3}, {-4, 0, 5}};
  for (int j = 1; j <= 2; ++j) {
    r.ints(kArrH)[j] = hkl[j - 1][0];
    r.ints(kArrK)[j] = hkl[j - 1][1];
    r.ints(kArrL)[j] = hkl[j - 1][2];
  }
  // Entries 1 to 5 all start at 7, so any entry that is later cleared or left alone can be told
  // apart.
  for (int j = 1; j <= 5; ++j) r.reals(kArrCalcA)[j] = r.reals(kArrCalcB)[j] = 7.0f;
  const TwinPartnerColumns c = twin_partner_columns(r, 2);
  set_twin_partners(s.twin, c, false);
  // With two unique reflections the partners are written at entries 3 and 4.
  const int expected[2][3] = {{2, 1, -3}, {0, -4, -5}};
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(r.ints(kArrH)[2 + j], expected[j - 1][0]) << j;
    EXPECT_EQ(r.ints(kArrK)[2 + j], expected[j - 1][1]) << j;
    EXPECT_EQ(r.ints(kArrL)[2 + j], expected[j - 1][2]) << j;
  }
  // The structure factors of the partners are kept unless they are to be cleared, and the
  // unique reflections' and the entries behind the partners are never touched.
  EXPECT_EQ(r.reals(kArrCalcA)[3], 7.0f);
  set_twin_partners(s.twin, c, true);
  for (int j = 3; j <= 4; ++j) {
    EXPECT_EQ(r.reals(kArrCalcA)[j], 0.0f) << j;
    EXPECT_EQ(r.reals(kArrCalcB)[j], 0.0f) << j;
  }
  for (int j : {1, 2, 5}) {
    EXPECT_EQ(r.reals(kArrCalcA)[j], 7.0f) << j;
    EXPECT_EQ(r.reals(kArrCalcB)[j], 7.0f) << j;
  }
  EXPECT_EQ(r.ints(kArrH)[1], 1);
}

// The law acts on h as a column vector (h' = M h): a law that is not symmetric shows the
// rows and columns the right way round, and a law with coefficients that are not whole
// numbers rounds each partner index to the nearest integer.
TEST(TwinPartners, LawsActOnTheIndexAsAColumnVector) {
  struct Case {
    const char* name;
    float law[9];
    int expected[2][3];
  };
  const Case cases[] = {
      {"h+k, -k, -l", {1, 1, 0, 0, -1, 0, 0, 0, -1}, {{3, -1, -3}, {-4, 0, -5}}},
      {"2k, h/2, -l", {0, 2, 0, 0.5f, 0, 0, 0, 0, -1}, {{2, 1, -3}, {0, -2, -5}}},
  };
  const int hkl[2][3] = {{2, 1, 3}, {-4, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PlopFixture f;
    Solver& s = f.s();
    for (int i = 0; i < 9; ++i) s.twin.word(i + 1) = c.law[i];
    ReflectionArrays& r = s.refl;
    for (int j = 1; j <= 2; ++j) {
      r.ints(kArrH)[j] = hkl[j - 1][0];
      r.ints(kArrK)[j] = hkl[j - 1][1];
      r.ints(kArrL)[j] = hkl[j - 1][2];
    }
    set_twin_partners(s.twin, twin_partner_columns(r, 2), false);
    for (int j = 1; j <= 2; ++j) {
      EXPECT_EQ(r.ints(kArrH)[2 + j], c.expected[j - 1][0]) << j;
      EXPECT_EQ(r.ints(kArrK)[2 + j], c.expected[j - 1][1]) << j;
      EXPECT_EQ(r.ints(kArrL)[2 + j], c.expected[j - 1][2]) << j;
    }
  }
}

// The SFAC entries follow the twelve words of the last operator, however many there are.
TEST(SfacEntries, BehindTheLastOperator) {
  struct Case {
    const char* name;
    std::vector<std::string> symm;
    std::vector<std::pair<int, float>> sfac;
  };
  const Case cases[] = {
      {"P1, two elements", {}, {{6, 20}, {34, 2}}},
      {"P2(1)2(1)2(1), two elements", {"1/2-x,-y,1/2+z", "-x,1/2+y,1/2-z", "1/2+x,1/2-y,-z"}, {{6, 20}, {34, 2}}},
      {"P2(1)2(1)2(1), none", {"1/2-x,-y,1/2+z", "-x,1/2+y,1/2-z", "1/2+x,1/2-y,-z"}, {}},
  };
  for (const Case& c : cases) {
    testing::PlopFixture f;
    f.set_space_group(-1, c.symm);
    // An empty list leaves the SFAC words unset, so the count must come back as zero.
    if (!c.sfac.empty()) f.set_sfac(c.sfac);
    const Solver& s = f.s();
    const SfacEntries e = sfac_entries(s.par, s.run);
    ASSERT_EQ(e.count, static_cast<std::int32_t>(c.sfac.size())) << c.name;
    // Adding one to the listed operators counts the identity as well, so P1 with no listed
    // operator still has one operator's words before the entries.
    const int first = kWordFirstOperator + kWordsPerOperator * static_cast<int>(c.symm.size() + 1);
    EXPECT_EQ(e.code_word(1), first) << c.name;
    for (std::int32_t i = 1; i <= e.count; ++i) {
      EXPECT_EQ(e.code(i), static_cast<float>(element_type_code(c.sfac[static_cast<size_t>(i - 1)].first))) << c.name;
      EXPECT_EQ(e.unit_count(i), c.sfac[static_cast<size_t>(i - 1)].second) << c.name;
    }
  }
}

}  // namespace
}  // namespace torqad
