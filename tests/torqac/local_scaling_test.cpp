// Neighbour offsets, the index grid, local scaling of Friedel pairs and scaling onto the reference.
#include "torqac/local_scaling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "common/operator_list.hpp"
#include "common/program_error.hpp"
#include "merged_set_fixture.hpp"
#include "torqac/space_group.hpp"

namespace torqac {
namespace {

using testing::OwnedSet;
using testing::Record;

const std::vector<torqa::SymmetryOperator> kP1{torqa::identity_operator()};

ScalingGeometry orthorhombic(float a, float b, float c, int latt, const std::vector<torqa::SymmetryOperator>& ops) {
  ScalingGeometry g;
  g.cell.a = a, g.cell.b = b, g.cell.c = c;
  g.cell.reciprocal_metric = {1.0f / (a * a), 1.0f / (b * b), 1.0f / (c * c), 0, 0, 0};
  g.abc_d = a * b * c;
  g.lattice = torqa::lattice_type(latt);
  g.operators = ops;
  return g;
}

float s2_of(const ScalingGeometry& g, int h, int k, int l) {
  const auto& m = g.cell.reciprocal_metric;
  return static_cast<float>(h * h) * m[0] + static_cast<float>(k * k) * m[1] + static_cast<float>(l * l) * m[2];
}

TEST(NeighbourOffsets, HalfSphereOfTheExpectedRadius) {
  // 50 x 60 x 70 A: r = (200 / 210000)^(1/3) = 0.0984 1/A, so the box is 5 x 6 x 7.
  const auto g = orthorhombic(50, 60, 70, -1, kP1);
  const auto offsets = setup_neighbour_offsets(g);
  const float r2 = std::pow(200.0f / 210000.0f, 2.0f / 3.0f);
  std::set<std::tuple<int, int, int>> seen;
  for (size_t o = 0; o < offsets.size(); ++o) {
    const int h = offsets.dh[o], k = offsets.dk[o], l = offsets.dl[o];
    EXPECT_LE(s2_of(g, h, k, l), r2 * 1.0001f);
    EXPECT_TRUE(l > 0 || k > 0 || (k == 0 && h > 0)) << h << " " << k << " " << l;
    EXPECT_EQ(seen.count({-h, -k, -l}), 0u);
    seen.insert({h, k, l});
  }
  // Half of the lattice points in a sphere of 4/3 pi r^3 V = 838 points.
  EXPECT_NEAR(static_cast<double>(offsets.size()), 419.0, 15.0);
  EXPECT_LE(offsets.max_dh, 5);
  EXPECT_LE(offsets.max_dk, 6);
  EXPECT_LE(offsets.max_dl, 7);
  EXPECT_GE(offsets.max_dl, 6);

  // An I lattice keeps only h+k+l even and has a larger radius for the same count.
  const auto i_offsets = setup_neighbour_offsets(orthorhombic(50, 60, 70, -2, kP1));
  for (size_t o = 0; o < i_offsets.size(); ++o) {
    EXPECT_EQ((i_offsets.dh[o] + i_offsets.dk[o] + i_offsets.dl[o]) % 2, 0);
  }
  EXPECT_NEAR(static_cast<double>(i_offsets.size()), 419.0, 20.0);
}

// A dense P1 set of all reflections 1 <= l <= lmax, |h|, |k| <= hmax, each with a kept pair
// whose F+/F- is `ratio`.
OwnedSet dense_p1_set(const ScalingGeometry& g, int hmax, int lmax, float ratio) {
  OwnedSet set;
  for (int l = 1; l <= lmax; ++l) {
    for (int k = -hmax; k <= hmax; ++k) {
      for (int h = -hmax; h <= hmax; ++h) {
        Record r;
        r.h = h, r.k = k, r.l = l;
        r.s_squared = s2_of(g, h, k, l);
        r.intensity = 1000.0f;
        r.sigma_mean = 20.0f;
        r.f_minus = 30.0f;
        r.f_plus = 30.0f * ratio;
        r.sigma = 1.0f;
        r.epsilon_root = 1.0f;
        set.add(r);
      }
    }
  }
  return set;
}

TEST(FriedelScaling, RemovesASmoothScaleBetweenFPlusAndFMinus) {
  const auto g = orthorhombic(50, 60, 70, -1, kP1);
  const auto offsets = setup_neighbour_offsets(g);
  OwnedSet set = dense_p1_set(g, 8, 12, 1.21f);
  // One pair outside 0.8..1.25 gives no grid value but is scaled by its neighbours.
  const size_t odd = 5 * 17 * 17 + 8 * 17 + 8;  // h = k = 0, l = 6
  set.f_plus[odd] = 45.0f;
  ShellSums stats;
  stats.start({8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f}, 2.0f);
  const auto used = scale_friedel_pairs(set.view(), g, offsets, stats);
  EXPECT_GT(used, static_cast<std::int64_t>(set.size()) * 50);
  // Inside the block every neighbour sees the ratio 1.21, so f = 1.1 and F+ = F- = 33.
  const size_t inner = 6 * 17 * 17 + 9 * 17 + 9;  // h = k = 1, l = 7
  // (The start values of the sums pull f slightly below 1.1.)
  EXPECT_NEAR(set.f_plus[inner], 33.0f, 0.1f);
  EXPECT_NEAR(set.f_minus[inner], 33.0f, 0.1f);
  EXPECT_NEAR(set.f_minus[odd], 33.0f, 0.1f);
  EXPECT_NEAR(set.f_plus[odd], 45.0f / 1.1f, 0.1f);
  EXPECT_NEAR(set.f_plus[odd] * set.f_minus[odd], 45.0f * 30.0f, 0.01f);
  EXPECT_EQ(friedel_pairs_line(used, set.size()).substr(9), " Friedel pairs used on average for local scaling");
  EXPECT_EQ(friedel_pairs_line(0, 0), "      0.0 Friedel pairs used on average for local scaling");
  EXPECT_EQ(friedel_pairs_line(2345, 10), "    234.5 Friedel pairs used on average for local scaling");
}

TEST(FriedelScaling, TenNeighboursAreNeededToChangeAPair) {
  const auto g = orthorhombic(50, 60, 70, -1, kP1);
  const auto offsets = setup_neighbour_offsets(g);
  for (int neighbours : {9, 10}) {
    OwnedSet set;
    Record target;
    target.l = 5;
    target.f_plus = target.f_minus = 30.0f;
    target.sigma = 1.0f;
    target.epsilon_root = 1.0f;
    target.intensity = 900.0f;
    set.add(target);
    for (int o = 0; o < neighbours; ++o) {
      Record r = target;
      r.h = offsets.dh[static_cast<size_t>(o)];
      r.k = offsets.dk[static_cast<size_t>(o)];
      r.l = 5 + offsets.dl[static_cast<size_t>(o)];
      r.f_plus = 30.0f * 1.21f;
      set.add(r);
    }
    ShellSums stats;
    scale_friedel_pairs(set.view(), g, offsets, stats);
    if (neighbours == 9) {
      EXPECT_EQ(set.f_plus[0], 30.0f);
    } else {
      const float q = std::sqrt(std::sqrt(1.21f));
      const float mean = (0.1f + 10.0f * q) / 10.1f;
      EXPECT_NEAR(set.f_plus[0], 30.0f / (mean * mean), 1e-4);
    }
  }
}

TEST(FriedelScaling, HalfSetDifferencesFeedCcAnom) {
  const auto g = orthorhombic(50, 60, 70, -1, kP1);
  const auto offsets = setup_neighbour_offsets(g);
  OwnedSet set;
  // Two reflections without neighbours (f = 1) whose halves agree perfectly in sign and size.
  for (int i = 0; i < 2; ++i) {
    Record r;
    r.l = 1 + 20 * i;
    r.intensity = 1000.0f;
    r.sigma_mean = 10.0f;
    r.f_plus = r.f_minus = 30.0f;
    r.sigma = 1.0f;
    r.epsilon_root = 1.0f;
    r.s_squared = 0.01f;
    const float d = i == 0 ? 50.0f : -30.0f;  // I+ - I- of both halves
    r.half[0] = 1000.0f + d;  // plus a
    r.half[2] = 1000.0f + d;  // plus b
    r.half[1] = 1000.0f;      // minus a
    r.half[3] = 1000.0f;      // minus b
    set.add(r);
  }
  ShellSums stats;
  stats.start({8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f}, 2.0f);
  scale_friedel_pairs(set.view(), g, offsets, stats);
  EXPECT_EQ(set.half_minus_b[0], 50.0f);
  EXPECT_EQ(set.half_minus_a[0], 50.0f);
  EXPECT_EQ(set.half_plus_a[0], 50.0f);
  EXPECT_EQ(set.half_plus_b[0], 50.0f);
  const float w = 1.0f / (50.0f * 50.0f + 100.0f);
  EXPECT_NEAR(stats.cc_w[0], 4.0f * w, 1e-9);
  float cc = 0;
  ASSERT_TRUE(correlation_percent(stats.cc_w[0], stats.cc_x[0], stats.cc_y[0], stats.cc_xx[0], stats.cc_yy[0],
                                  stats.cc_xy[0], cc));
  EXPECT_NEAR(cc, 100.0f, 0.01f);
}

TEST(ReferenceScaling, RemovesAResolutionDependentScale) {
  const auto g = orthorhombic(50, 60, 70, -1, kP1);
  const auto offsets = setup_neighbour_offsets(g);
  OwnedSet reference = dense_p1_set(g, 6, 10, 1.0f);
  for (size_t i = 0; i < reference.size(); ++i) {
    reference.intensity[i] = 500.0f + 37.0f * static_cast<float>(i % 11);
  }
  OwnedSet current = reference;
  for (size_t i = 0; i < current.size(); ++i) {
    const float scale = std::exp(0.4f - 3.0f * current.s_squared[i]);
    current.intensity[i] *= scale;
    current.sigma_mean[i] *= scale;
  }
  // One reflection of the current set without a partner in the reference.
  current.index_h.back() = 99;
  scale_to_reference(reference.view(), current.view(), g, offsets);
  for (size_t i = 0; i + 1 < current.size(); ++i) {
    EXPECT_NEAR(current.intensity[i] / reference.intensity[i], 1.0f, 2e-3) << i;
    EXPECT_NEAR(current.sigma_mean[i] / reference.sigma_mean[i], 1.0f, 2e-3) << i;
  }
}

TEST(ReferenceScaling, SetsWithoutCommonReflectionsStayAsTheyAre) {
  const auto g = orthorhombic(50, 60, 70, -1, kP1);
  const auto offsets = setup_neighbour_offsets(g);
  OwnedSet reference = dense_p1_set(g, 3, 3, 1.0f);
  OwnedSet current = dense_p1_set(g, 3, 3, 1.0f);
  for (auto& h : current.index_h) h += 10;
  for (auto& i : current.intensity) i = 77.0f;
  scale_to_reference(reference.view(), current.view(), g, offsets);
  for (float i : current.intensity) EXPECT_EQ(i, 77.0f);
  OwnedSet empty;
  scale_to_reference(reference.view(), empty.view(), g, offsets);
}

// The neighbour scale f of every reflection of `set` worked out directly: a reflection and
// its Friedel mate share one value, set in turn by every symmetry image of every reflection
// that gives one (the last setting counts), read as it stands in the upper half of reciprocal
// space and, for Friedel pairs, inverted in the lower half.
struct DirectNeighbourScale {
  std::map<std::tuple<int, int, int>, float> pair_value;  // keyed by the upper member

  static bool upper(int h, int k, int l) { return l > 0 || (l == 0 && (k > 0 || (k == 0 && h > 0))); }

  void set_images(const std::vector<torqa::IndexRotation>& rotations, int h, int k, int l, float q, float mate) {
    for (const auto& m : rotations) {
      int h2, k2, l2;
      m.rotate(h, k, l, h2, k2, l2);
      if (upper(h2, k2, l2)) {
        pair_value[{h2, k2, l2}] = q;
      } else {
        pair_value[{-h2, -k2, -l2}] = mate;
      }
    }
  }

  // Sum and count of the neighbours' values, added in the order of the offsets.
  std::pair<float, float> sum_and_used(const NeighbourOffsets& offsets, int h, int k, int l, float start,
                                       bool invert_mates) const {
    float sum = start, used = start;
    for (size_t o = 0; o < offsets.size(); ++o) {
      const int h2 = h + offsets.dh[o], k2 = k + offsets.dk[o], l2 = l + offsets.dl[o];
      if (h2 == 0 && k2 == 0 && l2 == 0) continue;
      const bool up = upper(h2, k2, l2);
      const auto found = up ? pair_value.find({h2, k2, l2}) : pair_value.find({-h2, -k2, -l2});
      if (found == pair_value.end()) continue;
      const float value = !up && invert_mates ? 1.0f / found->second : found->second;
      sum += value;
      used += 1.0f;
    }
    return {sum, used};
  }
};

struct GroupCase {
  std::string symbol;
  std::array<float, 6> cell;
};

// Reflections of a small block around the origin (l = 0 included, so that neighbours fall in
// both halves), with F+/F- ratios mostly inside the range that sets grid values.
OwnedSet random_pairs(std::mt19937& random) {
  std::uniform_real_distribution<float> ratio(0.75f, 1.3f);
  std::uniform_int_distribution<int> present(0, 9);
  OwnedSet set;
  for (int l = 0; l <= 4; ++l) {
    for (int k = -6; k <= 6; ++k) {
      for (int h = -6; h <= 6; ++h) {
        if (!DirectNeighbourScale::upper(h, k, l) || present(random) < 2) continue;
        Record r;
        r.h = h, r.k = k, r.l = l;
        r.f_minus = 30.0f;
        r.f_plus = 30.0f * ratio(random);
        r.sigma = present(random) == 0 ? -999.0f : 1.0f;
        r.intensity = 100.0f + 50.0f * ratio(random);
        r.sigma_mean = 5.0f;
        r.epsilon_root = 1.0f;
        set.add(r);
      }
    }
  }
  return set;
}

TEST(IndexGrid, NeighbourValuesAgreeWithTheSymmetryImagesInEverySpaceGroup) {
  const std::vector<GroupCase> cases = {{"P1", {50, 60, 70, 90, 90, 90}},
                                        {"P212121", {50, 60, 70, 90, 90, 90}},
                                        {"C2", {70, 50, 60, 90, 105, 90}},
                                        {"P3121", {55, 55, 70, 90, 90, 120}},
                                        {"P43212", {55, 55, 70, 90, 90, 90}},
                                        {"I23", {60, 60, 60, 90, 90, 90}}};
  std::mt19937 random(7);
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.symbol);
    torqa::OperatorList group;
    std::string symbol = c.symbol;
    ASSERT_TRUE(space_group_operators(symbol, c.cell, group));
    ScalingGeometry g = orthorhombic(c.cell[0], c.cell[1], c.cell[2], group.latt, group.operators);
    const auto offsets = setup_neighbour_offsets(g);
    const auto rotations = torqa::index_rotations(group.operators);

    // Friedel pairs scaled by their neighbours.
    OwnedSet set = random_pairs(random);
    const OwnedSet before = set;
    DirectNeighbourScale direct;
    for (size_t i = 0; i < set.size(); ++i) {
      const float fp = set.f_plus[i], fm = set.f_minus[i];
      if (set.sigma[i] >= 0.0f && 0.8f * fm <= fp && 0.8f * fp <= fm) {
        const float q = std::sqrt(std::sqrt(fp / fm));
        direct.set_images(rotations, set.index_h[i], set.index_k[i], set.index_l[i], q, 1.0f / q);
      }
    }
    ShellSums stats;
    scale_friedel_pairs(set.view(), g, offsets, stats);
    for (size_t i = 0; i < set.size(); ++i) {
      if (before.sigma[i] < 0.0f) continue;
      const auto [sum, used] =
          direct.sum_and_used(offsets, before.index_h[i], before.index_k[i], before.index_l[i], 0.1f, true);
      const float mean = sum / used;
      const float f = used > 9.5f ? mean * mean : 1.0f;
      EXPECT_EQ(set.f_plus[i], before.f_plus[i] / f) << i;
    }

    // The same reflections put on the scale of a reference; at a single resolution the
    // resolution-dependent scale stays out of the way.
    OwnedSet reference = before, current = before;
    for (size_t i = 0; i < current.size(); ++i) {
      reference.s_squared[i] = current.s_squared[i] = 0.0f;
      current.intensity[i] = reference.intensity[i] * (0.9f + 0.02f * static_cast<float>(i % 10));
    }
    DirectNeighbourScale direct_reference;
    for (size_t i = 0; i < current.size(); ++i) {
      const float q = std::sqrt(reference.intensity[i] / current.intensity[i]);
      direct_reference.set_images(rotations, current.index_h[i], current.index_k[i], current.index_l[i], q, q);
    }
    const OwnedSet unscaled = current;
    scale_to_reference(reference.view(), current.view(), g, offsets);
    for (size_t i = 0; i < current.size(); ++i) {
      const auto [sum, used] =
          direct_reference.sum_and_used(offsets, current.index_h[i], current.index_k[i], current.index_l[i], 0.01f, false);
      const float mean = sum / used;
      EXPECT_EQ(current.intensity[i], unscaled.intensity[i] * (mean * mean)) << i;
    }
  }
}

TEST(IndexGrid, TooLargeAGridGivesTheMemoryMessage) {
  const auto g = orthorhombic(50, 60, 70, -1, kP1);
  const auto offsets = setup_neighbour_offsets(g);
  // Two reflections far apart span a box of 4011 x 4013 x 2008 entries.
  OwnedSet set;
  Record r;
  r.h = 2000, r.k = 2000, r.l = 2000;
  set.add(r);
  r.h = -2000, r.k = -2000, r.l = 0;
  set.add(r);
  try {
    make_index_grid(set.view(), offsets);
    FAIL() << "no error";
  } catch (const torqa::ProgramError& e) {
    EXPECT_STREQ(e.what(), " ** Not enough available memory for local scaling **");
  }
}

}  // namespace
}  // namespace torqac
