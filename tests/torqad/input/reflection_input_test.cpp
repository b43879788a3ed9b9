// Reflection input: record layouts, condensed data, absences, representatives, limits, failures.
#include "common/program_error.hpp"
#include "torqad/hand_solver.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/input/reflection_input.hpp"
#include "torqad/input/reflections.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torqad {
namespace {

using testing::HandSolver;
using testing::record;

// Returns the message of a ProgramError, or an empty string when input finishes normally; other
// exception types are not caught.
std::string fatal_message(HandSolver& hs) {
  try {
    testing::input_reflections_of(hs.s);
  } catch (const torqa::ProgramError& e) {
    return e.what();
  }
  return "";
}

TEST(RecordInput, IntensitiesAndAmplitudesWithTheirSigmas) {
  struct Case {
    int hklf;
    const char* line;
    float f, sigma;
  } cases[] = {
      {4, "   1   2   3  100.00   10.00", 10, 0.5f},     // 0.5 * 10 / max(10, 0.5 * sqrt(10))
      {4, "   1   2   3  -20.00   16.00", 0, 4},         // I < 0: F = 0, sigma = sqrt(16)
      {3, "   1   2   3   50.00    0.00", 50, 0.1f},     // a zero sigma gets the floor
      {3, "   1   2   3   50.00   -2.50", 50, 2.5f},     // a negative sigma its magnitude
      {3, "   1   2   3    1234     250", 12.34f, 2.5f}, // implied decimals
      {3, "   1   2   3  -12.00    1.00", -12, 1},       // amplitudes keep their sign
      {3, " 1   2   3     5 0 .0 0 1.0 0", 50, 1},       // blanks inside fields are ignored
      {3, "   1\t  2   3   50.00    1.00   77 rest", 50, 1},  // tab read as blank, columns 29 on ignored
  };
  for (const auto& c : cases) {
    HandSolver hs;
    // A code of 4 reads intensities that are converted to F, and 3 reads amplitudes directly.
    hs.s.run.hklf_code = c.hklf;
    hs.set_input(std::string(c.line) + "\n");
    testing::input_reflections_of(hs.s);
    ASSERT_EQ(hs.s.run.n_reflections, 1) << c.line;
    EXPECT_FLOAT_EQ(hs.f(1), c.f) << c.line;
    EXPECT_FLOAT_EQ(hs.sigma(1), c.sigma) << c.line;
  }
}

TEST(RecordInput, ScaleMultipliesValueAndSigma) {
  HandSolver hs;
  hs.s.run.hklf_code = 4;
  hs.s.par.word(kWordHklfScale) = -4;
  hs.set_input(record(1, 0, 0, -25, 1));  // value -25 * -4 = 100, sigma |1 * -4| = 4
  testing::input_reflections_of(hs.s);
  EXPECT_FLOAT_EQ(hs.f(1), 10);
  // The scale is applied before the conversion: I = 100 and sigma 4 give F = 10 and sigma 0.5*4/10
  // = 0.2.
  EXPECT_FLOAT_EQ(hs.sigma(1), 0.5f * 4 / 10);
}

TEST(RecordInput, TheDataEndAtTerminatorEndOfFileOrAnUnreadableRecord) {
  struct Case {
    const char* name;
    std::string text;
    int kept;
    const char* warning;  // expected in the listing and on the console, or ""
  } cases[] = {
      {"terminator", record(1, 0, 0, 5, 1) + record(0, 0, 0, 0, 0) + record(2, 0, 0, 5, 1), 1, ""},
      {"no terminator", record(1, 0, 0, 5, 1) + record(2, 0, 0, 5, 1), 2, ""},
      {"blank line inside", record(1, 0, 0, 5, 1) + "\n" + record(2, 0, 0, 5, 1), 1,
       " ** WARNING - blank line at line 2 of xx.hkl ends the reflection data **"},
      {"blank line at the end", record(1, 0, 0, 5, 1) + record(2, 0, 0, 5, 1) + "\n   \n", 2, ""},
      {"letter", record(1, 0, 0, 5, 1) + record(2, 0, 0, 5, 1) + "   3   0   x    5.00    1.00\n" +
                     record(4, 0, 0, 5, 1),
       2, " ** WARNING - unreadable record at line 3 of xx.hkl ends the reflection data **"},
      {"asterisks", record(1, 0, 0, 5, 1) + "   2   0   0********    1.00\n", 1,
       " ** WARNING - unreadable record at line 2 of xx.hkl ends the reflection data **"},
      {"second sign", "   1   0  -+    5.00    1.00\n", 0,
       " ** WARNING - unreadable record at line 1 of xx.hkl ends the reflection data **"},
      {"point in an index", "   1   0  1.    5.00    1.00\n", 0,
       " ** WARNING - unreadable record at line 1 of xx.hkl ends the reflection data **"},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    hs.set_input(c.text);
    testing::input_reflections_of(hs.s);
    EXPECT_EQ(hs.s.run.n_reflections, c.kept) << c.name;
    const std::string warning = c.warning;
    // Without a warning, the console must stay completely empty.
    if (warning.empty()) {
      EXPECT_EQ(hs.listing.str().find("WARNING"), std::string::npos) << c.name;
      EXPECT_EQ(hs.console.str(), "") << c.name;
    } else {
      // The warning goes to both streams; the console receives nothing else.
      EXPECT_NE(hs.listing.str().find(warning + "\n"), std::string::npos) << c.name << hs.listing.str();
      EXPECT_EQ(hs.console.str(), warning + "\n") << c.name;
    }
  }
}

TEST(RecordInput, TheReflectionStageLetsGoOfItsSources) {
  HandSolver hs;
  // An instruction stream is supplied only so the test can see it released.
  std::istringstream instructions("");
  hs.s.instructions = &instructions;
  std::string text;
  for (int h = 1; h <= 20; ++h) text += record(h, 1, 0, 5 + h, 1);
  // Twenty reflections of increasing F followed by a terminator.
  hs.set_input(text + record(0, 0, 0, 0, 0));
  read_reflections(hs.s);
  EXPECT_EQ(hs.s.run.n_reflections, 20);
  // The source and the instruction file are let go when the input is complete.
  EXPECT_EQ(hs.s.reflections, nullptr);
  EXPECT_EQ(hs.s.instructions, nullptr);
}

TEST(RecordInput, InlineReflectionsEndQuietlyAtEndAndCountInstructionLines) {
  HandSolver hs;
  // A negative code reads the reflections from the instruction file itself, where an END line ends
  // them without a warning.
  hs.s.run.hklf_code = -3;
  hs.set_input(record(1, 0, 0, 5, 1) + "END\n", "xx.ins");
  testing::input_reflections_of(hs.s);
  EXPECT_EQ(hs.s.run.n_reflections, 1);
  EXPECT_EQ(hs.console.str(), "");

  HandSolver damaged;
  damaged.s.run.hklf_code = -3;
  damaged.set_input(record(1, 0, 0, 5, 1) + "  1 2 3 junk\n", "xx.ins");
  // The reported line adds this offset to the line within the reflection data: the damaged second
  // line is reported as 12 + 2 = 14.
  damaged.s.reflection_source_line = 12;  // the instruction lines up to HKLF
  testing::input_reflections_of(damaged.s);
  EXPECT_EQ(damaged.console.str(),
            " ** WARNING - unreadable record at line 14 of xx.ins ends the reflection data **\n");
}

TEST(RecordInput, CountsGoToTheListing) {
  HandSolver hs;
  // Of the four records, 1 0 0 and 0 0 1 have an odd index sum and are rejected. Only 1 0 0, with
  // F 50 at sigma 10, is counted as a bad absence, as the next test shows.
  hs.s.par.word(kWordLatt) = 2;  // I lattice: h+k+l odd is absent
  hs.set_input(record(1, 1, 0, 40, 1) + record(1, 0, 0, 50, 10) + record(0, 0, 1, 30, 10) +
               record(2, 0, 0, 9, 1));
  testing::input_reflections_of(hs.s);
  EXPECT_EQ(hs.listing.str(),
            "\n       4  reflections read, of which     2  rejected\n"
            "       1  bad systematic absences\n");
  EXPECT_EQ(hs.console.str(), "");
}

struct PresenceCase {
  const char* name;
  int h, k, l;
  // Whether the single reflection should survive input.
  bool kept;
};

// Callers set the lattice and operators first, because the input is set and read here.
void expect_presence(HandSolver& hs, const PresenceCase& c) {
  hs.set_input(record(c.h, c.k, c.l, 100, 1));
  testing::input_reflections_of(hs.s);
  EXPECT_EQ(hs.s.run.n_reflections, c.kept ? 1 : 0) << c.name;
}

// |LATT| from 2 to 7 chooses the centring named by the letter in each case, and both signs occur.
TEST(Absences, LatticeCentring) {
  struct Case {
    float latt;
    PresenceCase p;
  } cases[] = {
      {2, {"I 1 0 0", 1, 0, 0, false}}, {2, {"I 1 1 0", 1, 1, 0, true}},
      {-4, {"F 1 1 1", 1, 1, 1, true}}, {-4, {"F 2 0 0", 2, 0, 0, true}},
      {-4, {"F 0 1 2", 0, 1, 2, false}}, {-4, {"F 1 2 4", 1, 2, 4, false}},
      {3, {"R 1 0 0", 1, 0, 0, false}}, {3, {"R -1 0 1 -> 1 0 -1", -1, 0, 1, false}},
      {3, {"R 0 1 2", 0, 1, 2, true}},   {-7, {"C 1 0 1", 1, 0, 1, false}},
      {-7, {"C 1 1 1", 1, 1, 1, true}},  {5, {"A 0 1 0", 0, 1, 0, false}},
      {6, {"B 1 0 0", 1, 0, 0, false}},  {6, {"B 1 0 1", 1, 0, 1, true}},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    hs.s.par.word(kWordLatt) = c.latt;
    expect_presence(hs, c.p);
  }
}

TEST(Absences, BadAbsenceNeedsAStrongReflection) {
  // Both reflections are absent and rejected; only F 50 at sigma 10 is reported as a bad absence,
  // and F 30 is not.
  for (double f : {50.0, 30.0}) {
    HandSolver hs;
    hs.s.par.word(kWordLatt) = 2;
    hs.set_input(record(1, 0, 0, f, 10));
    testing::input_reflections_of(hs.s);
    EXPECT_EQ(hs.s.run.n_reflections, 0);
    const bool bad = hs.listing.str().find("bad systematic absences") != std::string::npos;
    EXPECT_EQ(bad, f >= 40) << f;
  }
}

TEST(Absences, ScrewAxesAndGlides) {
  // P21 (b unique): -X, 1/2+Y, -Z.
  const PresenceCase p21[] = {{"0 1 0", 0, 1, 0, false}, {"0 2 0", 0, 2, 0, true},
                              {"1 1 0", 1, 1, 0, true},  {"0 -3 0", 0, -3, 0, false}};
  // Under the 2-fold screw, 0 k 0 survives only for even k, negative k included.
  for (const auto& c : p21) {
    HandSolver hs;
    hs.s.par.word(kWordLatt) = -1;
    hs.add_operator({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0});
    expect_presence(hs, c);
  }
  // P61: 00l present only for l = 6n, through the operators with 1/3, 1/2, 2/3, 5/6, 1/6.
  for (int l = 1; l <= 12; ++l) {
    HandSolver hs;
    // A hexagonal cell carries the six-fold operators, whose translations are written as multiples
    // of 1/24.
    hs.set_cell(63.4f, 63.4f, 83.8f, 90, 90, 120);
    hs.s.par.word(kWordLatt) = -1;
    hs.add_operator({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 8.0f / 24});
    hs.add_operator({-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 16.0f / 24});
    hs.add_operator({-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0.5f});
    hs.add_operator({0, 1, 0, -1, 1, 0, 0, 0, 1}, {0, 0, 20.0f / 24});
    hs.add_operator({1, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 4.0f / 24});
    expect_presence(hs, {"P61 0 0 l", 0, 0, l, l % 6 == 0});
  }
  // A c-glide in a centrosymmetric P2/c (LATT 1): X, -Y, 1/2+Z maps h0l onto itself.
  const PresenceCase p2c[] = {{"1 0 1", 1, 0, 1, false}, {"1 0 2", 1, 0, 2, true},
                              {"1 1 1", 1, 1, 1, true}};
  for (const auto& c : p2c) {
    HandSolver hs;
    hs.s.par.word(kWordLatt) = 1;
    // X, -Y, 1/2+Z maps h 0 l onto itself, so l must be even; 1 1 1 is off that plane and is kept.
    hs.add_operator({1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0.5f});
    expect_presence(hs, c);
  }
  // After TRIC only the lattice test applies.
  HandSolver tric;
  tric.s.par.word(kWordLatt) = -1;
  // A negative volume word selects the triclinic expansion, after which the screw-axis absence of
  // 0 1 0 no longer rejects it.
  tric.s.par.word(kWordVolume) = -1000;
  tric.add_operator({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0});
  expect_presence(tric, {"TRIC 0 1 0", 0, 1, 0, true});
}

TEST(Representatives, LargestImageByLThenKThenH) {
  struct Case {
    bool screw;
    int h, k, l, rh, rk, rl;
  } cases[] = {
      {true, -1, 2, -3, 1, 2, 3}, {false, 1, -2, -3, -1, 2, 3},
      {false, 0, 0, -5, 0, 0, 5}, {false, 0, -4, 0, 0, 4, 0}, {false, -7, 0, 0, 7, 0, 0},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    hs.s.par.word(kWordLatt) = -1;
    if (c.screw) hs.add_operator({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0});
    hs.set_input(record(c.h, c.k, c.l, 10, 1));
    testing::input_reflections_of(hs.s);
    ASSERT_EQ(hs.s.run.n_reflections, 1);
    EXPECT_EQ(hs.h(1), c.rh);
    EXPECT_EQ(hs.k(1), c.rk);
    EXPECT_EQ(hs.l(1), c.rl);
    // For these reflections the solver's default cell gives d = 10 / |hkl|.
    EXPECT_NEAR(hs.d(1), 10.0f / std::sqrt(static_cast<float>(c.rh * c.rh + c.rk * c.rk + c.rl * c.rl)), 1e-5);
  }
}

// The usual input (an identity HKLF matrix) is handled in whole numbers; an inverting matrix
// takes the general single-precision path. Both must keep the same representatives, reject the
// same absences and give the same d, whatever the lattice and the operators.
TEST(IndexMatrix, WholeNumberAndGeneralPathsAgree) {
  struct Group {
    const char* name;
    float latt;
    std::vector<std::pair<std::array<float, 9>, std::array<float, 3>>> operators;
  };
  const Group groups[] = {
      {"P61", -1, {{{0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 1.0f / 3}}, {{-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 2.0f / 3}},
                   {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0.5f}},     {{0, 1, 0, -1, 1, 0, 0, 0, 1}, {0, 0, 5.0f / 6}},
                   {{1, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1.0f / 6}}}},
      {"R3 hexagonal axes", -3, {{{0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 0}}, {{-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 0}}}},
      {"I212121", -2, {{{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.5f, 0, 0.5f}}, {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0.5f}},
                       {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0.5f, 0.5f, 0}}}},
      {"F centred", -4, {}},
      {"C2/c", 7, {{{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0.5f}}}},
  };
  for (const auto& g : groups) {
    std::string text;
    // A fixed-seed generator makes both runs read the same 400 records, with indices from -8 to 8.
    // 0 0 0 is skipped because it would end the data.
    std::uint32_t state = 7;
    for (int n = 0; n < 400; ++n) {
      state = state * 1664525u + 1013904223u;
      const int h = static_cast<int>(state >> 24) % 17 - 8;
      const int k = static_cast<int>(state >> 16 & 0xff) % 17 - 8;
      const int l = static_cast<int>(state >> 8 & 0xff) % 17 - 8;
      if (h != 0 || k != 0 || l != 0) text += record(h, k, l, 10 + n % 50, 1);
    }
    HandSolver runs[2];
    for (int inverted = 0; inverted < 2; ++inverted) {
      HandSolver& hs = runs[inverted];
      hs.set_cell(40, 40, 60, 90, 90, 120);
      hs.s.par.word(kWordLatt) = g.latt;
      for (const auto& op : g.operators) hs.add_operator(op.first, op.second);
      if (inverted) {
        // Setting the three diagonal elements to -1 inverts every index, which forces the general
        // path.
        for (int i : {0, 4, 8}) hs.s.par.word(kWordHklfMatrix + i) = -1;
      }
      hs.set_input(text);
      testing::input_reflections_of(hs.s);
    }
    ASSERT_EQ(runs[0].s.run.n_reflections, runs[1].s.run.n_reflections) << g.name;
    EXPECT_GT(runs[0].s.run.n_reflections, 0) << g.name;
    // Identical listings mean the read and rejected counts match too.
    EXPECT_EQ(runs[0].listing.str(), runs[1].listing.str()) << g.name;
    for (int i = 1; i <= runs[0].s.run.n_reflections; ++i) {
      ASSERT_EQ(runs[0].h(i), runs[1].h(i)) << g.name << " " << i;
      ASSERT_EQ(runs[0].k(i), runs[1].k(i)) << g.name << " " << i;
      ASSERT_EQ(runs[0].l(i), runs[1].l(i)) << g.name << " " << i;
      // d must be exactly equal, not merely close.
      ASSERT_EQ(runs[0].d(i), runs[1].d(i)) << g.name << " " << i;
    }
  }
}

TEST(IndexMatrix, HalvingTheIndicesRejectsTheOddOnes) {
  HandSolver hs;
  // Halving h makes 3 1 1 non-integral, so it is rejected and counted, while 4 1 1 becomes 2 1 1.
  hs.s.par.word(kWordHklfMatrix) = 0.5f;
  hs.set_input(record(4, 1, 1, 10, 1) + record(3, 1, 1, 10, 1));
  testing::input_reflections_of(hs.s);
  ASSERT_EQ(hs.s.run.n_reflections, 1);
  EXPECT_EQ(hs.h(1), 2);
  EXPECT_EQ(hs.k(1), 1);
  EXPECT_EQ(hs.l(1), 1);
  EXPECT_NE(hs.listing.str().find("       2  reflections read, of which     1  rejected"), std::string::npos);
}

TEST(ResolutionLimits, ShelKeepsTheRangeAndRecordsTheSmallestD) {
  HandSolver hs;
  hs.set_cell(16, 16, 16, 90, 90, 90);
  // Both limits are inclusive: d = 2.0 at dmin is kept.
  hs.s.par.word(kWordShelDmax) = 10;
  hs.s.par.word(kWordShelDmin) = 2;
  // d = 16 (rejected), 2.0 (kept), 1.78 (rejected), 4.0 (kept)
  hs.set_input(record(1, 0, 0, 10, 1) + record(8, 0, 0, 10, 1) + record(9, 0, 0, 10, 1) +
               record(4, 0, 0, 10, 1));
  testing::input_reflections_of(hs.s);
  ASSERT_EQ(hs.s.run.n_reflections, 2);
  // Kept reflections stay in reading order, 8 0 0 before 4 0 0.
  EXPECT_EQ(hs.h(1), 8);
  EXPECT_EQ(hs.h(2), 4);
  EXPECT_FLOAT_EQ(hs.s.par.word(kWordMinDistanceMeasured), 2.0f);
}

// Sixteen packed-index increments of 1, each written as -1.
std::string minus_ones(int n) {
  // Each -1 fills a four-character field.
  std::string text;
  for (int i = 0; i < n; ++i) text += "  -1";
  return text;
}

// Condensed data: the example of a packed line, with every kind of stored checksum.
TEST(CondensedInput, PackedReflectionAndChecksum) {
  struct Case {
    const char* name;
    std::string text;
    bool fatal;
    bool ok_line;
  } cases[] = {
      {"good checksum", "  10155221230   3685\n", false, true},
      {"no test", "  10155221230      0\n", false, false},
      {"bad checksum", "  10155221230   3686\n", true, false},
      // The terminator as the twentieth integer: the checksum is the first of the next line.
      {"checksum on the next line", "  1015522123" + minus_ones(16) + "   0\n3669\n", false, true},
  };
  for (const auto& c : cases) {
    HandSolver hs;
    hs.s.run.hklf_code = 1;
    // The scale multiplies both the condensed F and its sigma.
    hs.s.par.word(kWordHklfScale) = 2;
    hs.set_input(c.text);
    std::string fatal = fatal_message(hs);
    if (c.fatal) {
      EXPECT_EQ(fatal, "BAD CONDENSED DATA") << c.name;
      continue;
    }
    ASSERT_EQ(fatal, "") << c.name;
    ASSERT_EQ(hs.s.run.n_reflections, 1) << c.name;
    EXPECT_EQ(hs.h(1), 1);
    EXPECT_EQ(hs.k(1), 10);
    EXPECT_EQ(hs.l(1), 0);
    EXPECT_FLOAT_EQ(hs.f(1), 1.23f * 2);
    EXPECT_NEAR(hs.sigma(1), std::sqrt(1.0f / 52) * 2, 1e-6) << c.name;
    // The O.K. line must open the listing, and it is absent when the stored checksum is 0.
    const bool ok = hs.listing.str().rfind("\n Checksum O.K.\n", 0) == 0;
    EXPECT_EQ(ok, c.ok_line) << c.name << hs.listing.str();
  }
}

TEST(CondensedInput, LineNumbersOfTheChecksumRunFrom1To99AndAgain) {
  // 99 lines of one increment each (20 x -1), then line 100 counts as line 1 again.
  std::string text;
  int checksum = 0;
  for (int line = 1; line <= 99; ++line) {
    for (int i = 0; i < 20; ++i) text += "  -1";
    // Each line adds its line number times its field sum, here -20 times the line number. After 99
    // lines the running value is -99000 % 10000 = -9000.
    checksum = (checksum + line * -20) % 10000;
    text += "\n";
  }
  // Line 100 (counted as 1): a reflection 9 away from the packed index so far, then the end.
  text += "9000" + std::string("1100") + "   0";
  checksum = (checksum + 9000) % 10000;
  checksum = (checksum + 1100) % 10000;
  ASSERT_EQ(checksum, 1100);
  text += "1100\n";
  HandSolver hs;
  hs.s.run.hklf_code = 1;
  hs.set_input(text);
  EXPECT_EQ(fatal_message(hs), "");
  EXPECT_NE(hs.listing.str().find(" Checksum O.K."), std::string::npos);
  ASSERT_EQ(hs.s.run.n_reflections, 1);
  // P = 1980 + 9 = 1989 = 10000*0 + 100*20 - 11: l 0, k 20, h -11; the representative is -11 20 0.
  EXPECT_EQ(hs.h(1), -11);
  EXPECT_EQ(hs.k(1), 20);
  EXPECT_EQ(hs.l(1), 0);
}

// The end of the file before the checksum or before the terminator, a corrupt field, and an empty
// file each end the run.
TEST(CondensedInput, DamagedDataEndTheRun) {
  const std::string cases[] = {
      "  1015522123" + minus_ones(16) + "   0\n",  // the end of the file before the checksum
      minus_ones(20) + "\n",                      // before the terminator
      "  1015522123  x0   3685\n",                // a corrupt line
      "",                                          // nothing at all
  };
  for (const std::string& text : cases) {
    HandSolver hs;
    hs.s.run.hklf_code = 1;
    hs.set_input(text);
    EXPECT_EQ(fatal_message(hs), "BAD CONDENSED DATA") << text;
  }
  // A blank line reads as twenty zeros: the end, with a stored checksum of 0 and no test.
  HandSolver ended;
  ended.s.run.hklf_code = 1;
  ended.set_input("\n");
  EXPECT_EQ(fatal_message(ended), "");
  EXPECT_EQ(ended.s.run.n_reflections, 0);
}

TEST(CondensedInput, ZeroPrecisionKeepsAPositiveSigma) {
  HandSolver hs;
  hs.s.run.hklf_code = 1;
  // The second case expects F -0.0123 and sigma 0.1, the floor that a zero sigma also gets in
  // record input.
  hs.set_input("  10150021230   0\n");  // A digits 00: r = 100 B; then a negative amplitude
  EXPECT_EQ(fatal_message(hs), "");
  ASSERT_EQ(hs.s.run.n_reflections, 1);
  EXPECT_FLOAT_EQ(hs.sigma(1), std::sqrt(123.0f));
  HandSolver negative;
  negative.s.run.hklf_code = 1;
  negative.set_input("  101552-123   0   0\n");
  EXPECT_EQ(fatal_message(negative), "");
  ASSERT_EQ(negative.s.run.n_reflections, 1);
  EXPECT_FLOAT_EQ(negative.f(1), -0.0123f);
  EXPECT_FLOAT_EQ(negative.sigma(1), 0.1f);
}

TEST(Capacity, OneReflectionMoreThanTheArraysHoldEndsTheRun) {
  // With room for two, the third reflection ends the run, and the two stored ones remain counted.
  HandSolver full(2);
  full.set_input(record(1, 0, 0, 5, 1) + record(2, 0, 0, 5, 1) + record(3, 0, 0, 5, 1));
  EXPECT_EQ(fatal_message(full), "ARRAYS TOO SMALL TO STORE REFLECTION DATA - INCREASE LD");
  EXPECT_EQ(full.s.run.n_reflections, 2);

  // Even a reflection that would be rejected.
  HandSolver rejected(2);
  rejected.s.par.word(kWordLatt) = 2;
  rejected.set_input(record(1, 1, 0, 5, 1) + record(2, 0, 0, 5, 1) + record(1, 0, 0, 5, 1));
  EXPECT_EQ(fatal_message(rejected), "ARRAYS TOO SMALL TO STORE REFLECTION DATA - INCREASE LD");

  HandSolver exact(2);
  // The terminator needs no slot, so exactly two reflections fit.
  exact.set_input(record(1, 0, 0, 5, 1) + record(2, 0, 0, 5, 1) + record(0, 0, 0, 0, 0));
  EXPECT_EQ(fatal_message(exact), "");
  EXPECT_EQ(exact.s.run.n_reflections, 2);
}

TEST(IndexRange, AnIndexBeyond999EndsTheRunInTheSort) {
  HandSolver hs;
  // The large cell keeps d large enough for index 1000 to pass input; the range check is made only
  // by the sort inside the merge.
  hs.set_cell(4000, 4000, 4000, 90, 90, 90);
  hs.set_input(record(5, 0, 0, 5, 1) + record(1000, 0, 0, 5, 1) + record(999, 0, 0, 5, 1));
  testing::input_reflections_of(hs.s);
  EXPECT_EQ(hs.s.run.n_reflections, 3);
  try {
    merge_equivalents(hs.s.refl, hs.s.run.n_reflections);
    FAIL();
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "REFLECTION INDEX OUTSIDE RANGE -999 TO +999");
  }
}

}  // namespace
}  // namespace torqad
