// Density histogram and solvent mask: the threshold, the local deviation and its markers, the
// mask values of the crossover, the connectivity and the flat-map guards.
#include "torqae/maps/solvent_mask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "torqae/maps/density_histogram.hpp"
#include "torqae/maps/map_pass_fixture.hpp"

namespace torqae {
namespace {

// A complex slab whose real parts are the given values (imaginary parts 0).
std::vector<float> complex_slab(const std::vector<float>& values) {
  std::vector<float> slab(2 * values.size(), 0.0f);
  for (size_t n = 0; n < values.size(); ++n) slab[2 * n] = values[n];
  return slab;
}

TEST(DensityHistogram, BinsSpanTheRangeAndGuardAFlatOne) {
  struct Case {
    float v, lo, hi;
    int bin;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f, 1},        {1.0f, 0.0f, 1.0f, 3999},   {0.5f, 0.0f, 1.0f, 2000},
      {9.0e9f, 0.0f, 1.0f, 3999},   // a marker shares the last bin
      {2.5e-5f, 0.0f, 5.0e-5f, 1001},  // flat range: 999.5 with the bin width of a range of 1.0e-4
      {NAN, 0.0f, 1.0f, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(histogram_bin(c.v, c.lo, c.hi), c.bin) << c.v;
}

TEST(DensityHistogram, RoundingHalfAwayFromZeroWithoutALibraryCall) {
  // Positions (v - lo) 3998 / (hi - lo) with lo = 0, hi = 3998: v itself.
  struct Case {
    float v;
    int bin;
  };
  const Case cases[] = {
      {0.5f, 2},        {0.49999997f, 1},  // the largest float below a half stays down
      {1.5f, 3},        {2.5f, 4},         // halves go up, not to the even neighbour
      {3997.5f, 3999},  {3997.4998f, 3998},
      {-0.0f, 1},       {-3.0f, 1},        {5000.0f, 3999},
  };
  for (const Case& c : cases) EXPECT_EQ(histogram_bin(c.v, 0.0f, 3998.0f), c.bin) << c.v;
}

TEST(DensityHistogram, FourPointBinsMatchThePointBins) {
  // Every kind of value in one slab, an odd number of points so that the tail is binned alone.
  std::vector<float> values = {NAN, -NAN, INFINITY, -INFINITY, 9.0e9f, -1.0f, 0.0f, -0.0f, 1.0f, 2.0f, 0.25f};
  for (int n = 0; n < 200; ++n) values.push_back(std::sin(0.37f * static_cast<float>(n)) * 1.3f);
  for (int n = 0; n <= 16; ++n) values.push_back(static_cast<float>(n) / 3998.0f * 0.5f);  // exact halves of a bin
  const std::vector<float> slab = complex_slab(values);
  const std::pair<float, float> ranges[] = {{-1.0f, 1.0f}, {0.0f, 0.5f}, {0.1f, 0.10001f}, {-1.3f, 1.3f}};
  for (const auto& [lo, hi] : ranges) {
    std::vector<std::int32_t> bins(values.size());
    histogram_bins(slab.data(), static_cast<std::int64_t>(values.size()), lo, hi, bins.data());
    for (size_t n = 0; n < values.size(); ++n) EXPECT_EQ(bins[n], histogram_bin(values[n], lo, hi)) << values[n] << " " << lo;
  }
}

TEST(DensityHistogram, ThresholdLeavesTheTopFractionAbove) {
  // 1 x 100 points in each of three layers, values 0..99 in the middle layer, 0 in the end
  // layers (which count half): W = 200, of which the middle layer holds 100.
  const FourierGrid grid = torqae_test::make_grid(4, 25, 3, 0.0f, 1.0f, 1);
  std::vector<float> values(300, 0.0f);
  for (int n = 0; n < 100; ++n) values[static_cast<size_t>(100 + n)] = static_cast<float>(n);
  std::vector<float> slab = complex_slab(values), bins(kHistogramBins);
  // The running weight reaches 93 % of 200 = 186 in the bin of the value 85,
  // NINT(85 3998 / 99) + 1 = 3434, and the threshold is that bin's number over 3999 of the
  // range; 95 % (190) is reached in the bin of 89, NINT(89 3998 / 99) + 1 = 3595.
  EXPECT_FLOAT_EQ(density_threshold(slab.data(), grid, kTopFractionTruncation, bins), 3434.0f * 99.0f / 3999.0f);
  EXPECT_FLOAT_EQ(density_threshold(slab.data(), grid, kTopFractionSolvent, bins), 3595.0f * 99.0f / 3999.0f);
  // A map whose top bin is needed to reach the level: the threshold is hi.
  EXPECT_EQ(density_threshold(slab.data(), grid, 0.0f, bins), 99.0f);
}

TEST(SolventMask, MaskValuesOfTheCrossover) {
  struct Case {
    float c;
    std::vector<float> fractions;  // cumulative f_i of consecutive bins
    std::vector<float> masks;
  };
  const Case cases[] = {
      {0.4f, {0.1f, 0.25f, 0.45f, 0.65f, 0.9f}, {0.0f, 0.0f, 0.5f, 1.0f, 1.0f}},
      {0.4f, {0.35f, 0.55f}, {std::pow(std::sin(0.5f * 0.7853982f), 2.0f), std::pow(std::sin(1.5f * 0.7853982f), 2.0f)}},
      {0.0f, {0.4499f, 0.4502f}, {0.0f, 1.0f}},  // c = 0: a step at s
      {0.0f, {0.45f}, {0.5f}},
  };
  for (const Case& c : cases) {
    std::vector<float> bins(kHistogramBins, 0.0f);
    float previous = 0.0f;
    for (size_t i = 0; i < c.fractions.size(); ++i) {
      bins[i] = c.fractions[i] - previous;
      previous = c.fractions[i];
    }
    bins[c.fractions.size()] = 1.0f - previous;
    mask_values_of_bins(bins, 1.0f, 0.45f, c.c);
    for (size_t i = 0; i < c.masks.size(); ++i) EXPECT_NEAR(bins[i], c.masks[i], 2e-6) << c.c << " bin " << i;
    EXPECT_EQ(bins[kHistogramBins - 1], 1.0f);  // the strongest points lie in the molecule
  }
}

TEST(SolventMask, ValueEqualToTheThresholdIsNotMarkedAndEquivalentsAreCopied) {
  // 4 x 4 x 3 slab, P1 from 0 to 1: the last layer repeats the first.
  const FourierGrid grid = torqae_test::make_grid(4, 4, 3, 0.0f, 1.0f, 1);
  const SphereNet net = torqae_test::small_net(grid);
  MapWorkArrays maps;
  torqae_test::allocate_p1_maps(maps, grid);
  std::vector<float> values(48);
  for (size_t n = 0; n < values.size(); ++n) values[n] = std::sin(0.7f * static_cast<float>(n));
  for (size_t n = 0; n < 16; ++n) values[32 + n] = values[n];
  values[5] = 0.9f;  // equal to the threshold: not marked
  values[6] = 0.95f; // above it: marked
  for (int e = 0; e < 16 * 5; ++e) {
    const int q = maps.equivalent_points[static_cast<size_t>(e + 1)];
    maps.halo_map[static_cast<size_t>(e + 1)] = values[static_cast<size_t>(q - 1)];
  }
  std::vector<float> slab = complex_slab(values);
  const float contrast = local_deviation({slab.data(), maps.halo_map.data(), maps.equivalent_points.data()}, grid, net, 0.9f);
  EXPECT_LT(slab[2 * 5], kMarkerFloor);
  EXPECT_GE(slab[2 * 5], 0.0f);
  EXPECT_EQ(slab[2 * 6], kStrongPointMarker);
  for (size_t n = 0; n < 16; ++n) EXPECT_EQ(slab[2 * (32 + n)], slab[2 * n]) << n;
  EXPECT_TRUE(std::isfinite(contrast));
  EXPECT_GT(contrast, 0.0f);
}

TEST(SolventMask, BlockSumsGiveTheSameDeviationsAsPointSums) {
  // A net reaching past both edges of the rows, and a random map with its halo. Rows of 8
  // points take the point sums either way; 16 and 32 points are summed in blocks over the
  // padded rows, a scratch one word short falls back to the point sums.
  // A flat map rounds some variances below zero, which both forms hold at zero.
  struct Case {
    int nx, ny, nz;
    std::int64_t scratch_less;
    bool blocks, flat;
  };
  const Case cases[] = {{8, 4, 5, 0, false, false}, {16, 4, 4, 0, true, false}, {32, 8, 3, 0, true, false},
                        {32, 4, 3, 1, false, false}, {16, 4, 3, 0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nx);
    const FourierGrid grid = torqae_test::make_grid(c.nx, c.ny, c.nz, 0.0f, 1.0f, 2);
    SphereNet net;
    for (int n = 0; n < kSphereNetPoints; ++n) {
      net.x[static_cast<size_t>(n)] = n % 13 - 6 + grid.nx;
      net.y[static_cast<size_t>(n)] = (n / 13) % 5 - 2 + grid.ny;
      net.z[static_cast<size_t>(n)] = n % 5 - 2;
    }
    MapWorkArrays maps;
    torqae_test::allocate_p1_maps(maps, grid);
    for (size_t e = 1; e < maps.halo_map.size(); ++e)
      maps.halo_map[e] = c.flat ? 0.3f : std::sin(1.3f * static_cast<float>(e * e % 97));
    const std::int64_t layer = static_cast<std::int64_t>(c.nx) * c.ny;
    std::vector<float> values(static_cast<size_t>(layer * c.nz));
    for (size_t n = 0; n < values.size(); ++n) values[n] = maps.halo_map[static_cast<size_t>(2 * layer) + n + 1];
    const std::int64_t size = net_block_scratch_size(grid, net);
    // Rows padded by the net's reach, 6 points, or half a row of 8.
    EXPECT_EQ(size, (c.nz + 4) * c.ny * (c.nx + 2 * std::min(6, c.nx / 2)));
    std::vector<float> by_points = complex_slab(values), by_blocks = by_points;
    std::vector<float> scratch(static_cast<size_t>(size - c.scratch_less), -7.0f);
    const float c1 = local_deviation({by_points.data(), maps.halo_map.data(), maps.equivalent_points.data()}, grid, net, 0.8f);
    if (c.flat) {
      EXPECT_EQ(*std::min_element(by_points.begin(), by_points.end()), 0.0f);
    }
    ValueRange range{};
    const float c2 = local_deviation({by_blocks.data(), maps.halo_map.data(), maps.equivalent_points.data()}, grid, net,
                                     0.8f, scratch, &range);
    EXPECT_EQ(by_points, by_blocks);
    EXPECT_EQ(c1, c2);
    // The blocks read the padded copy of the halo map in the scratch.
    EXPECT_EQ(scratch[0] != -7.0f, c.blocks);
    // The range of the new values, markers aside, as a second reading of the slab finds it.
    const ValueRange read = slab_value_range(by_blocks.data(), grid, kMarkerFloor);
    EXPECT_EQ(range.lo, read.lo);
    EXPECT_EQ(range.hi, read.hi);
  }
}

TEST(SolventMask, FlatMapGivesZeroDeviationAndFiniteMask) {
  const FourierGrid grid = torqae_test::make_grid(4, 4, 3, 0.0f, 1.0f, 1);
  const SphereNet net = torqae_test::small_net(grid);
  MapWorkArrays maps;
  torqae_test::allocate_p1_maps(maps, grid);
  std::fill(maps.halo_map.begin(), maps.halo_map.end(), 0.3f);
  std::vector<float> slab = complex_slab(std::vector<float>(48, 0.3f)), bins(kHistogramBins);
  const float contrast = local_deviation({slab.data(), maps.halo_map.data(), maps.equivalent_points.data()}, grid, net, 1.0f);
  // Equal values leave only rounding in the variance: a deviation near zero, never NaN.
  EXPECT_NEAR(contrast, 0.0f, 1e-5f);
  for (size_t n = 0; n < 48; ++n) EXPECT_NEAR(slab[2 * n], 0.0f, 1e-3f);
  mask_slab(slab.data(), grid, 0.45f, 0.4f, bins);
  for (size_t n = 0; n < 48; ++n) ASSERT_TRUE(std::isfinite(slab[2 * n]));
  EXPECT_EQ(mask_connectivity(slab.data(), grid), 1.0f);
}

TEST(SolventMask, ConnectivityCountsDisagreeingNeighbours) {
  const FourierGrid grid = torqae_test::make_grid(4, 4, 3, 0.0f, 1.0f, 1);
  struct Case {
    float layer0, layer1, layer2;
    float connectivity;
  };
  const Case cases[] = {
      {0.3f, 0.3f, 0.3f, 1.0f},           // one side of the boundary everywhere
      {-0.5f, -0.2f, -0.5f, 1.0f},
      {0.5f, 0.0f, -0.5f, 1.0f},          // a mask value of exactly 0.5 agrees with both sides
      {0.5f, -0.5f, -0.5f, 8.0f / 26.0f}, // layer 0 disagrees with its 9 upper neighbours
  };
  for (const Case& c : cases) {
    std::vector<float> values(48);
    for (size_t n = 0; n < 16; ++n) {
      values[n] = c.layer0;
      values[16 + n] = c.layer1;
      values[32 + n] = c.layer2;
    }
    const std::vector<float> slab = complex_slab(values);
    EXPECT_FLOAT_EQ(mask_connectivity(slab.data(), grid), c.connectivity) << c.layer0 << " " << c.layer1;
  }
  // A checkerboard within the layers: the in-layer diagonal neighbours agree, the others not.
  std::vector<float> values(48);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) values[static_cast<size_t>(16 * z + 4 * y + x)] = ((x + y) % 2 == 0) ? 0.5f : -0.5f;
  // Per point: in layer (+1,0) -1, (-1,+1) +1, (0,+1) -1, (+1,+1) +1; next layer 5 agree, 4 not.
  const std::vector<float> slab = complex_slab(values);
  EXPECT_FLOAT_EQ(mask_connectivity(slab.data(), grid), 1.0f / 13.0f);
}

TEST(SolventMask, ConnectivityOfRandomMasksMatchesTheDirectCount) {
  // Widths from 2 (no four-point steps) to 32, masks with zeros, signed zeros, tiny values
  // whose products underflow and NaN, counted directly with the 13 forward neighbours.
  std::mt19937 random(17);
  std::uniform_int_distribution<int> pick(0, 9);
  const float kinds[] = {0.5f, -0.5f, 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 0.2f, -0.3f, NAN, 0.499f};
  for (int nx : {2, 4, 8, 16, 32}) {
    SCOPED_TRACE(nx);
    const int ny = 4, nz = 3;
    const FourierGrid grid = torqae_test::make_grid(nx, ny, nz, 0.0f, 1.0f, 1);
    std::vector<float> values(static_cast<size_t>(nx * ny * nz));
    for (float& v : values) v = kinds[pick(random)];
    auto at = [&](int z, int y, int x) {
      return values[static_cast<size_t>(z * nx * ny + ((y + ny) % ny) * nx + (x + nx) % nx)];
    };
    std::int64_t total = 0;
    for (int z = 0; z + 1 < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          const float m0 = at(z, y, x);
          const float neighbours[] = {at(z, y, x + 1), at(z, y + 1, x - 1), at(z, y + 1, x), at(z, y + 1, x + 1)};
          for (float m : neighbours) total += m0 * m >= 0.0f ? 1 : -1;
          for (int b = -1; b <= 1; ++b)
            for (int a = -1; a <= 1; ++a) total += m0 * at(z + 1, y + b, x + a) >= 0.0f ? 1 : -1;
        }
    const std::vector<float> slab = complex_slab(values);
    EXPECT_EQ(mask_connectivity(slab.data(), grid),
              static_cast<float>(static_cast<double>(total) / (13.0 * (nz - 1) * nx * ny)));
  }
}

}  // namespace
}  // namespace torqae
