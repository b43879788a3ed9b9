// Site analysis of the final map: densities at the input sites, peaks and holes, merging, special positions, the table and the site file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/point_atoms.hpp"
#include "torqae/sites/site_analysis.hpp"

namespace {

using torqa::testing::parse_operator;

// A map over the whole cell (slab z = 0 .. (nz-1)/nz) with one halo layer on each side,
// every slab point its own representative.
struct TestMap {
  int nx, ny, nz, extra = 1;
  std::vector<float> values;
  std::vector<std::int32_t> equivalent;

  TestMap(int nx_, int ny_, int nz_) : nx(nx_), ny(ny_), nz(nz_) {
    values.assign(static_cast<size_t>(nx * ny * (nz + 2 * extra)), 0.0f);
    // Halo points have no slab point of their own here.
    equivalent.assign(values.size(), 0);
    for (int p = 1; p <= nx * ny * nz; ++p) equivalent[static_cast<size_t>(p - 1 + extra * nx * ny)] = p;
  }
  float& at(int i, int j, int k) {
    return values[static_cast<size_t>((k + extra) * nx * ny + j * nx + i)];
  }
  // Sets a slab point and its copy in the halo layer that repeats it.
  void set(int i, int j, int k, float v) {
    at(i, j, k) = v;
    if (k == 0) at(i, j, nz) = v;
    if (k == nz - 1) at(i, j, -1) = v;
  }
  torqae::SiteMap view() {
    torqae::SiteMap m;
    m.values = values;
    m.equivalent_points = equivalent;
    m.nx = nx;
    m.ny = ny;
    m.nz = nz;
    m.extra_layers = extra;
    m.z_min = 0.0f;
    m.z_max = static_cast<float>(nz - 1) / static_cast<float>(nz);
    return m;
  }
};

// A cubic cell of 10 A.
const std::array<float, 6> kCubic10{100.0f, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f};
const std::vector<std::array<float, 3>> kPrimitive{{0.0f, 0.0f, 0.0f}};
// P1: its one operator, and its symmetry in the cubic cell.
const std::vector<torqa::SymmetryOperator> kP1{torqa::identity_operator()};
// The site images of a cell of the given metric under the operators, primitive.
torqa::SiteImages site_images(const std::array<float, 6>& metric, const std::vector<torqa::SymmetryOperator>& ops) {
  torqa::UnitCell cell;
  cell.metric = metric;
  return torqa::SiteImages(cell, ops, kPrimitive, false);
}
const torqa::SiteImages kP1Cubic10 = site_images(kCubic10, kP1);

struct Captured {
  std::ostringstream console, listing;
  torqa::Printer printer() { return torqa::Printer{&console, &listing}; }
};

TEST(SiteSearch, EqualAdjacentMaximaGiveOnePeak) {
  TestMap map(8, 8, 8);
  map.set(2, 2, 2, 10.0f);
  map.set(3, 2, 2, 10.0f);
  map.set(1, 2, 2, 5.0f);
  auto sites = torqae::find_revised_sites(map.view(), kP1Cubic10, 4.5f, 1000);
  ASSERT_EQ(sites.size(), 1u);
  // The parabola through 5, 10, 10 puts the peak half-way between the two points.
  EXPECT_NEAR(sites[0].x[0], 2.5f / 8.0f, 1e-6f);
  EXPECT_NEAR(sites[0].x[1], 0.25f, 1e-6f);
  EXPECT_NEAR(sites[0].x[2], 0.25f, 1e-6f);
  EXPECT_NEAR(sites[0].height, 10.625f, 1e-4f);
}

TEST(SiteSearch, PeakWithinThreeTenthsOfAnAngstromMergesAndTheStrongerWins) {
  // Grid of 0.156 A along a: maxima at i = 10 and i = 12 whose fitted positions lie 0.30 A apart.
  TestMap map(64, 4, 4);
  const float row[5] = {4.0f, 8.0f, 5.0f, 9.0f, 4.5f};
  for (int i = 0; i < 5; ++i) map.set(9 + i, 0, 0, row[i]);
  map.set(40, 2, 2, 6.0f);  // a separate, weaker peak that keeps its own place
  auto sites = torqae::find_revised_sites(map.view(), kP1Cubic10, 4.5f, 1000);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_NEAR(sites[0].height, 9.0f + 0.5f * 0.5f / 8.5f / 8.0f, 1e-4f);
  EXPECT_NEAR(sites[0].x[0] * 64.0f, 12.0f - 0.25f / 8.5f, 1e-4f);
  EXPECT_NEAR(sites[1].height, 6.0f, 1e-5f);
}

TEST(SiteSearch, HoleHasNegativeHeightAndSortsByMagnitude) {
  TestMap map(8, 8, 8);
  map.set(1, 1, 1, 6.0f);
  map.set(5, 5, 5, -7.0f);
  map.set(3, 6, 2, 4.0f);  // below the threshold
  auto sites = torqae::find_revised_sites(map.view(), kP1Cubic10, 4.5f, 1000);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_FLOAT_EQ(sites[0].height, -7.0f);
  EXPECT_FLOAT_EQ(sites[1].height, 6.0f);
}

TEST(SiteSearch, FlatTopGivesFiniteSites) {
  // A plateau: every parabola has a zero curvature somewhere.
  TestMap map(8, 8, 8);
  for (int k = 2; k <= 4; ++k)
    for (int j = 2; j <= 4; ++j)
      for (int i = 2; i <= 4; ++i) map.set(i, j, k, 5.0f);
  auto sites = torqae::find_revised_sites(map.view(), kP1Cubic10, 4.5f, 1000);
  ASSERT_FALSE(sites.empty());
  for (const auto& s : sites) {
    EXPECT_TRUE(std::isfinite(s.height));
    for (float v : s.x) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(SiteSearch, FullListKeepsTheStrongestSites) {
  for (bool strong_first : {true, false}) {
    TestMap map(8, 8, 8);
    map.set(1, 1, 1, strong_first ? 8.0f : 6.0f);
    map.set(5, 5, 5, strong_first ? 6.0f : 8.0f);
    auto sites = torqae::find_revised_sites(map.view(), kP1Cubic10, 4.5f, 1);
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_FLOAT_EQ(sites[0].height, 8.0f);
  }
}

TEST(SiteSearch, ZeroOrFlatMapHasNoSitesWhateverTheThreshold) {
  // Every point of a flat map is as high as its neighbours: without this rule each one would
  // become a peak (and a hole) at a threshold of its level or below.
  struct Case {
    float level, threshold;
  };
  for (Case c : {Case{0.0f, 0.0f}, Case{0.0f, 4.5f}, Case{-0.0f, 0.0f}, Case{1.0f, 0.0f}, Case{1.0f, 1.0f},
                 Case{-1.0f, 0.5f}}) {
    TestMap map(8, 8, 8);
    std::fill(map.values.begin(), map.values.end(), c.level);
    EXPECT_TRUE(torqae::find_revised_sites(map.view(), kP1Cubic10, c.threshold, 1000).empty())
        << "level " << c.level << ", threshold " << c.threshold;
  }
  // One point above the level makes the map no longer flat: threshold 0 then takes every
  // local maximum, the peak first.
  TestMap map(8, 8, 8);
  map.set(4, 4, 4, 2.0f);
  auto sites = torqae::find_revised_sites(map.view(), kP1Cubic10, 0.0f, 1000);
  ASSERT_GT(sites.size(), 1u);
  EXPECT_NEAR(sites[0].height, 2.0f, 0.5f);
}

TEST(SiteSearch, MapBelowTheThresholdHasNoSites) {
  TestMap map(8, 8, 8);
  map.set(4, 4, 4, 4.4f);
  EXPECT_TRUE(torqae::find_revised_sites(map.view(), kP1Cubic10, 4.5f, 1000).empty());
}

TEST(SpecialPosition, SiteNearATwoFoldAxisMovesOntoIt) {
  std::vector<torqa::SymmetryOperator> p2{parse_operator("x,y,z"), parse_operator("-x,y,-z")};
  const torqa::SiteImages sym = site_images(kCubic10, p2);
  // The revised sites are reported on their special positions, with their multiplicity.
  std::vector<torqae::RevisedSite> revised{{{0.01f, 0.3f, 0.005f}, 9.0f, 1}, {{0.2f, 0.3f, 0.1f}, 8.0f, 1}};
  std::vector<float> none;
  torqa::Printer quiet;
  std::ostringstream hat;
  torqae::report_revised_sites(quiet, hat, "SFAC SE", sym, torqae::InputSites{none, none, none, none, 0}, revised,
                               false);
  const torqae::RevisedSite& on_axis = revised[0];
  EXPECT_EQ(on_axis.multiplicity, 2);
  EXPECT_NEAR(on_axis.x[0], 0.0f, 1e-6f);
  EXPECT_NEAR(on_axis.x[1], 0.3f, 1e-6f);
  EXPECT_NEAR(on_axis.x[2], 0.0f, 1e-6f);
  const torqae::RevisedSite& general = revised[1];
  EXPECT_EQ(general.multiplicity, 1);
  EXPECT_NEAR(general.x[0], 0.2f, 1e-6f);
}

TEST(DensityAtSites, QuadraticMapIsInterpolatedExactly) {
  // rho = i^2 + 2 j^2 + 3 k^2 is a parabola along each axis, which the seven-point
  // interpolation reproduces.
  TestMap map(8, 8, 8);
  for (int k = -1; k <= 8; ++k)
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) map.at(i, j, k) = static_cast<float>(i * i + 2 * j * j + 3 * k * k);
  std::vector<float> x{2.3f / 8}, y{3.1f / 8}, z{4.2f / 8}, w{34.0f};
  Captured out;
  auto rho = torqae::density_at_sites(out.printer(), map.view(), kP1Cubic10, torqae::InputSites{x, y, z, w, 1});
  ASSERT_EQ(rho.size(), 1u);
  EXPECT_NEAR(rho[0], 2.3f * 2.3f + 2 * 3.1f * 3.1f + 3 * 4.2f * 4.2f, 1e-3f);
  EXPECT_EQ(out.console.str(),
            "\n Density (in map sigma units) at input heavy atom sites\n\n"
            "  Site     x        y        z     occ*Z    density\n"
            "    1   0.2875   0.3875   0.5250  34.0000    77.43\n");
}

TEST(RevisedSiteTable, RowsNeighboursAndAtomLines) {
  std::vector<float> x{0.1f}, y{0.1f}, z{0.1f}, w{34.0f};
  torqae::InputSites input{x, y, z, w, 1};
  for (bool cross : {false, true}) {
    std::vector<torqae::RevisedSite> revised{{{0.105f, 0.1f, 0.1f}, 10.0f, 1}, {{0.4f, 1.1f, 0.1f}, 6.0f, 1}};
    Captured out;
    std::ostringstream hat;
    torqae::report_revised_sites(out.printer(), hat, "SFAC SE", kP1Cubic10, input, revised, cross);
    if (!cross) {
      EXPECT_EQ(out.console.str(),
                "\n Site    x       y       z  h(sig) near old  near new\n"
                "   1  0.1050  0.1000  0.1000  10.0  1/0.05  2/2.95 \n"
                "   2  0.4000  0.1000  0.1000   6.0  1/3.00  1/2.95 \n");
      // The second site is written at its image next to the input site.
      EXPECT_EQ(hat.str(),
                "SE01  1  0.105000  0.100000  0.100000  1.0000  0.2\n"
                "SE02  1  0.400000  0.100000  0.100000  0.6000  0.2\n");
    } else {
      EXPECT_EQ(out.console.str(),
                "\n Site    x       y       z   h(sig)  near sites\n"
                "   1  0.1050  0.1000  0.1000  10.0  2/2.95 \n"
                "   2  0.4000  0.1000  0.1000   6.0  1/2.95 \n");
    }
  }
}

TEST(RevisedSiteTable, OwnImageFartherAwayIsANeighbourAndNoInputSitesShowNoDistance) {
  // A two-fold along b: the site's own image 2 x 0.1 x 10 A away lists the site itself.
  std::vector<torqa::SymmetryOperator> p2{parse_operator("x,y,z"), parse_operator("-x,y,-z")};
  const torqa::SiteImages sym = site_images(kCubic10, p2);
  std::vector<float> none;
  std::vector<torqae::RevisedSite> revised{{{0.1f, 0.2f, 0.0f}, 8.0f, 1}};
  Captured out;
  std::ostringstream hat;
  torqae::report_revised_sites(out.printer(), hat, "SFAC SE", sym, torqae::InputSites{none, none, none, none, 0},
                               revised, false);
  EXPECT_EQ(out.console.str(),
            "\n Site    x       y       z  h(sig) near old  near new\n"
            "   1  0.1000  0.2000  0.0000   8.0  0/999.99  1/2.00 \n");
}

TEST(SiteAnalysis, FileWithoutSites) {
  TestMap map(8, 8, 8);
  torqae::HatHeader header;
  header.wavelength = 1.0f;
  header.cell = {10, 10, 10, 90, 90, 90};
  header.latt = -1;
  header.operators = kP1;
  header.sfac_line = "SFAC SE";
  header.unit_line = "UNIT 4";
  std::vector<float> none;
  Captured out;
  std::ostringstream hat;
  torqae::analyse_sites(out.printer(), hat, header, map.view(), kP1Cubic10,
                        torqae::InputSites{none, none, none, none, 0}, 4.5f, 1000000, false);
  EXPECT_EQ(hat.str(),
            "TITL Revised heavy atom sites\n"
            "CELL  1.00000   10.000   10.000   10.000    90.00    90.00    90.00\n"
            "LATT -1\nSFAC SE\nUNIT 4\nHKLF 3\nEND \n");
  EXPECT_EQ(out.console.str(), "\n Site    x       y       z  h(sig) near old  near new\n");
}

TEST(SiteSearch, PointsOtherThanTheFirstOfTheirSetAreNotExamined) {
  TestMap map(8, 8, 8);
  map.set(1, 1, 1, 6.0f);
  map.set(5, 5, 5, 7.0f);
  // Point (5, 5, 5) stands for a lower-numbered equivalent: only (1, 1, 1) is searched.
  map.equivalent[static_cast<size_t>((5 + map.extra) * 64 + 5 * 8 + 5)] = 1;
  auto sites = torqae::find_revised_sites(map.view(), kP1Cubic10, 4.5f, 1000);
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_FLOAT_EQ(sites[0].height, 6.0f);
}

TEST(RevisedSiteTable, SiteFileKeepsTheStrongestNineHundredNinetyNine) {
  const std::array<float, 6> big{1.0e6f, 1.0e6f, 1.0e6f, 0.0f, 0.0f, 0.0f};
  const torqa::SiteImages sym = site_images(big, kP1);
  std::vector<torqae::RevisedSite> revised;
  for (int i = 0; i < 1001; ++i) {
    revised.push_back({{0.001f * static_cast<float>(i), 0.5f, 0.5f}, 2000.0f - static_cast<float>(i), 1});
  }
  std::vector<float> none;
  torqa::Printer quiet;
  std::ostringstream hat;
  torqae::report_revised_sites(quiet, hat, "SFAC SE", sym, torqae::InputSites{none, none, none, none, 0}, revised,
                               false);
  std::string text = hat.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 999);
  EXPECT_EQ(text.substr(text.size() - 51, 4), "S999");
}

}  // namespace
