// Stage reports: the mean-weight line forms, the mapCC table by resolution and the phase-error line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/point_atoms.hpp"
#include "torqae/phasing/stage_report.hpp"

namespace {

struct Captured {
  std::ostringstream console, listing;
  torqa::Printer printer() { return torqa::Printer{&console, &listing}; }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(in, line)) all.push_back(line);
  return all;
}

TEST(ReportStage, LineFormsOutsideAndInsideTheCycles) {
  std::vector<float> w{0.5f, 0.25f};
  struct Case {
    int cycle;
    float contrast;
    const char* caption;
    const char* expected;
  };
  for (Case c : {Case{0, 0.5f, "for initial phases", " <wt> = 0.375 for initial phases"},
                 Case{3, -2.0f, "for dens.mod.", " <wt> = 0.375 for dens.mod. cycle 3"},
                 Case{12, 0.25f, "for dens.mod.",
                      " <wt> = 0.375, Contrast = 0.250, Connect. = 0.750 for dens.mod. cycle 12"},
                 Case{1234567, -1.0f, "for dens.mod.", " <wt> = 0.375 for dens.mod. cycle 1234567"}}) {
    Captured out;
    torqae::report_stage(out.printer(), 2, c.cycle, w, 0.75f, c.contrast, c.caption);
    EXPECT_EQ(out.console.str(), std::string(c.expected) + "\n");
    EXPECT_EQ(out.listing.str(), out.console.str());
  }
}

TEST(ReportStage, MeanWeightIsOverTheReflectionsThatHaveOne) {
  // -99 marks a reflection without a phase record: it is no weight.
  struct Case {
    std::vector<float> w;
    const char* expected;
  };
  for (const Case& c : {Case{{0.5f, -99.0f, 0.25f}, " <wt> = 0.375 for dens.mod. cycle 1"},
                        Case{{-99.0f, -99.0f}, " <wt> = 0.000 for dens.mod. cycle 1"},
                        Case{{0.0f, -99.0f, 0.0f}, " <wt> = 0.000 for dens.mod. cycle 1"}}) {
    Captured out;
    torqae::report_stage(out.printer(), static_cast<int>(c.w.size()), 1, c.w, 0.0f, -2.0f, "for dens.mod.");
    EXPECT_EQ(out.console.str(), std::string(c.expected) + "\n");
  }
}

TEST(MapccTable, TwoFoldAlongBCountsAxialAndPlaneReflectionsTwice) {
  // Two reflections per shell, one with weight 1 and a general one with weight 0, so that
  // mapCC = sqrt((1/eps')/(1/eps' + 1)): 0.577 for 0 k 0 and h 0 l, 0.707 for a general one.
  std::vector<torqa::SymmetryOperator> ops{torqa::testing::parse_operator("x,y,z"),
                                           torqa::testing::parse_operator("-x,y,-z")};
  const float d[10] = {12.0f, 5.555f, 3.333f, 2.505f, 2.007f, 1.673f, 1.435f, 1.255f, 1.117f, 1.005f};
  std::vector<int> h, k, l;
  std::vector<float> f, w, s2;
  for (int s = 0; s < 10; ++s) {
    const int special[3][3] = {{0, 3, 0}, {2, 0, 1}, {1, 2, 3}};
    const int* first = special[s % 3];
    for (int pair = 0; pair < 2; ++pair) {
      h.push_back(pair == 0 ? first[0] : 1);
      k.push_back(pair == 0 ? first[1] : 1);
      l.push_back(pair == 0 ? first[2] : 1);
      f.push_back(1.0f);
      w.push_back(pair == 0 ? 1.0f : 0.0f);
      s2.push_back(1.0f / (d[s] * d[s]));
    }
  }
  Captured out;
  torqae::mapcc_table(out.printer(), 20, ops, h, k, l, f, w, s2);
  std::string expected =
      "\n"
      " Mean weight and estimated mapCC as a function of resolution\n"
      " d    inf -10.00 - 5.56 - 3.34 - 2.51 - 2.01 - 1.68 - 1.44 - 1.26 - 1.12 - 1.01\n"
      " <wt>    0.500  0.500  0.500  0.500  0.500  0.500  0.500  0.500  0.500  0.500\n"
      " <mapCC> 0.577  0.577  0.707  0.577  0.577  0.707  0.577  0.577  0.707  0.577\n"
      " N           2      2      2      2      2      2      2      2      2      2\n"
      "\n";
  EXPECT_EQ(out.console.str(), expected);
  EXPECT_EQ(out.listing.str(), expected);
}

TEST(MapccTable, OneCrowdedBinLeavesLaterShellsEmpty) {
  std::vector<torqa::SymmetryOperator> ops{torqa::identity_operator()};
  // Every reflection at d = 20 A: all fall in the last bin, which the first shell takes.
  // Reflections without a weight (-99) count in the shells and add their F^2 to the map's
  // expected total only; the mean weight is over those with one: (1 + 1 + 0.5)/3, and
  // mapCC = sqrt(2.25 F^2/(5 F^2)) = 0.671.
  struct Case {
    std::vector<float> w;
    const char* weights;
    const char* mapcc;
  };
  for (const Case& c :
       {Case{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, " <wt>    1.000", " <mapCC> 1.000"},
        Case{{1.0f, -99.0f, 1.0f, -99.0f, 0.5f}, " <wt>    0.833", " <mapCC> 0.671"}}) {
    std::vector<int> h(5, 1), k(5, 0), l(5, 0);
    std::vector<float> f(5, 2.0f), s2(5, 0.0025f);
    Captured out;
    torqae::mapcc_table(out.printer(), 5, ops, h, k, l, f, c.w, s2);
    std::vector<std::string> all = lines_of(out.console.str());
    std::string zeros;
    for (int shell = 2; shell <= 10; ++shell) zeros += "  0.000";
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[2], " d    inf -10.00 - 9.99 - 9.98 - 9.97 - 9.96 - 9.95 - 9.94 - 9.93 - 9.92 - 9.91");
    EXPECT_EQ(all[3], std::string(c.weights) + zeros);
    EXPECT_EQ(all[4], std::string(c.mapcc) + zeros);
    EXPECT_EQ(all[5], " N           5      0      0      0      0      0      0      0      0      0");
  }
}

TEST(PhaseStatistics, AllAndCentricAverages) {
  // Errors 10 (centric), 90 and 120 (across the 0/360 seam); one reflection without a
  // reference and one without a current phase take no part.
  std::vector<float> ref{10.0f, 90.0f, 5.0f, -999.0f, 20.0f};
  std::vector<float> cur{0.0f, 180.0f, 245.0f, 30.0f, -999.0f};
  std::vector<float> w{1.0f, 0.5f, 0.5f, 1.0f, 1.0f};
  std::vector<float> centric{0.0f, -99.0f, -99.0f, -99.0f, 45.0f};
  Captured out;
  torqae::phase_statistics(out.printer(), 5, ref, cur, w, centric);
  // <cos> = (cos 10 + cos 90 + cos 120)/3, <fom> = 2/3, MPE = 220/3, wMPE = (10 + 45 + 60)/2.
  EXPECT_EQ(out.console.str(), " <cos> 0.162 / 0.985  <fom> 0.667 / 1.000  MPE  73.3 / 10.0  wMPE 57.5 / 10.0\n");
}

TEST(PhaseStatistics, NoPhaseMarksTakeNoPart) {
  // A reflection without a phase record carries the marks -99 for its phase and its weight;
  // with the mark left out only the error of 10 degrees remains.
  std::vector<float> ref{10.0f, 200.0f}, cur{0.0f, -99.0f}, w{1.0f, -99.0f}, centric{-99.0f, -99.0f};
  Captured out;
  torqae::phase_statistics(out.printer(), 2, ref, cur, w, centric);
  EXPECT_EQ(out.console.str(), " <cos> 0.985 / 0.000  <fom> 1.000 / 0.000  MPE  10.0 /  0.0  wMPE 10.0 /  0.0\n");
}

TEST(PhaseStatistics, NoCommonOrCentricReflectionsPrintZeros) {
  std::vector<float> ref{-999.0f}, cur{10.0f}, w{1.0f}, centric{-99.0f};
  Captured out;
  torqae::phase_statistics(out.printer(), 1, ref, cur, w, centric);
  EXPECT_EQ(out.console.str(), " <cos> 0.000 / 0.000  <fom> 0.000 / 0.000  MPE   0.0 /  0.0  wMPE  0.0 /  0.0\n");
}

// The pseudo-free CC holds -99.99 .. 100.00 % in its six columns; -100 % (a free set of two
// perfectly anticorrelated reflections) is written whole rather than as asterisks.
TEST(PseudoFreeCcLine, FieldOfSixWidenedOnlyForAValueItCannotHold) {
  struct Case {
    float percent;
    const char* line;
  };
  const Case cases[] = {
      {0.0f, " Pseudo-free CC =  0.00 %"},
      {28.75f, " Pseudo-free CC = 28.75 %"},
      {100.0f, " Pseudo-free CC =100.00 %"},
      {-99.99f, " Pseudo-free CC =-99.99 %"},
      {-99.994f, " Pseudo-free CC =-99.99 %"},
      {-99.996f, " Pseudo-free CC =-100.00 %"},
      {-100.0f, " Pseudo-free CC =-100.00 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(torqae::pseudo_free_cc_line(c.percent), c.line) << c.percent;
}

}  // namespace
