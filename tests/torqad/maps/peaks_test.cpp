// Peak search, special positions and acceptance, and the DSUL pair resolution.
#include "torqad/maps/peaks.hpp"

#include "support/operator_texts.hpp"
#include "support/torqad/map_fixture.hpp"
#include "torqad/maps/dsul.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace torqad {
namespace {

using testing::MapFixture;

// Three complex layers of nx x ny points, real parts set by hand.
struct Layers {
  int nx, ny;
  std::vector<float> below, middle, above;
  Layers(int nx_, int ny_, float fill)
      : nx(nx_), ny(ny_), below(2 * static_cast<size_t>(nx_ * ny_), 0), middle(below), above(below) {
    for (auto* l : {&below, &middle, &above})
      for (size_t i = 0; i < l->size(); i += 2) (*l)[i] = fill;
  }
  float& at(std::vector<float>& l, int ix, int iy) { return l[2 * static_cast<size_t>(ix + nx * iy)]; }
};

MapGrid grid_of(int nx, int ny, int nz) {
  MapGrid g;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  g.zmin = 0;
  g.zmax = 1;
  g.dx = 1.0f / static_cast<float>(nx);
  g.dy = 1.0f / static_cast<float>(ny);
  g.dz = 1.0f / static_cast<float>(nz);
  return g;
}

// The peak list of the solver as the Fourier service hands it to the kernels.
PeakColumns peaks_of(Solver& s, const PeakSearch& ps) { return peak_columns(s.atoms, s.refl, ps.n_entries_in_use); }

// The acceptance of the candidates 1..n_atoms of the solver, as after the sort of a map.
void accept(Solver& s, PeakSearch& ps) {
  ps.limits = peak_store_limits(s.run, s.par, s.refl.ld(), 1.0f);
  ps.n_atoms = s.run.n_atoms;
  accept_peaks(ps, peaks_of(s, ps), s.cell, torqa::SiteImages(s.cell, s.symmetry), peak_acceptance(s.par), sfac_entries(s.par, s.run));
  s.run.n_atoms = ps.n_atoms;
}

// The pair resolution of the peaks 1..n_atoms of the solver on a stored map.
void resolve(Solver& s, PeakSearch& ps, const MapGrid& grid, const float* store) {
  ps.limits = peak_store_limits(s.run, s.par, s.refl.ld(), grid.zmax - grid.zmin);
  ps.n_atoms = s.run.n_atoms;
  resolve_pairs(ps, peaks_of(s, ps), s.cell, torqa::SiteImages(s.cell, s.symmetry), dsul_rule(s.par), grid, store);
  s.run.n_atoms = ps.n_atoms;
}

struct SearchCase : ::testing::Test {
  MapFixture fx;
  PeakSearch ps;
  SearchCase() {
    fx.set_cell(10, 10, 10, 90, 90, 90);
    fx.set_space_group(-1, {});
  }
  void search(Layers& l, int mode = kMapE) {
    Solver& s = fx.s();
    const MapGrid grid = grid_of(l.nx, l.ny, 8);
    start_peak_search(ps, peak_store_limits(s.run, s.par, s.refl.ld(), grid.zmax - grid.zmin), 0, mode);
    search_layer(ps, peaks_of(s, ps), grid, l.below.data(), l.middle.data(), l.above.data(), 3);
    s.run.n_atoms = ps.n_atoms;
  }
};

TEST_F(SearchCase, PlateauZeroAndNegativeMaximaGiveNoPeak) {
  Layers l(8, 8, -1.0f);
  // Two equal neighbours: neither is a peak.
  l.at(l.middle, 2, 2) = 5;
  l.at(l.middle, 3, 2) = 5;
  // A maximum of exactly 0 with symmetric neighbours has height 0, not above the threshold.
  l.at(l.middle, 6, 6) = 0;
  // A negative maximum.
  Layers n(8, 8, -3.0f);
  n.at(n.middle, 4, 4) = -1;
  search(l);
  EXPECT_EQ(fx.s().run.n_atoms, 0);
  search(n);
  EXPECT_EQ(fx.s().run.n_atoms, 0);
  // The statistics cover every point of the layer.
  EXPECT_EQ(ps.points, 64.0f);
}

TEST_F(SearchCase, InterpolatedPeakWrapsAtTheLayerEdge) {
  Layers l(8, 8, 0.0f);
  l.at(l.middle, 0, 3) = 5;
  l.at(l.middle, 7, 3) = 4;  // x- across the edge
  l.at(l.middle, 1, 3) = 2;
  search(l);
  ASSERT_EQ(fx.s().run.n_atoms, 1);
  // sx = (4 - 2) / (4 + 2 - 10) = -0.5: x = (0 - 0.25) / 8, just below 0.
  EXPECT_FLOAT_EQ(fx.s().atoms.x[1], -0.03125f);
  EXPECT_FLOAT_EQ(fx.s().atoms.y[1], 3.0f / 8);
  EXPECT_FLOAT_EQ(fx.s().atoms.z[1], 1.0f / 8);  // middle layer j = 3
  // h = 5 - 0.125 (2 x -0.5 + 0 + 0) with the y and z differences 0.
  EXPECT_FLOAT_EQ(fx.s().atoms.w[1], 5.125f);
  EXPECT_FLOAT_EQ(fx.s().refl.reals(kArrSqrtEpsilon)[1], 24.0f);  // |-4 - 10 - 10|
}

TEST_F(SearchCase, FullStoreRaisesTheThresholdInStepsOfOnePercentOfTheTop) {
  // 64 isolated maxima of heights 37..100 on a 16 x 16 layer; the store holds 35 entries.
  Layers l(16, 16, 0.0f);
  int height = 37;
  for (int iy = 0; iy < 16; iy += 2)
    for (int ix = 0; ix < 16; ix += 2) l.at(l.middle, ix, iy) = static_cast<float>(height++);
  fx.s().run.n_peaks_wanted = 0;  // capacity 7 x 0 + 35
  search(l);
  const std::int32_t n = fx.s().run.n_atoms;
  EXPECT_LT(n, 35);
  EXPECT_GT(ps.threshold, 0.0f);
  // Every candidate above the raised threshold, and every later maximum above it, is kept.
  std::vector<float> kept;
  for (int i = 1; i <= n; ++i) kept.push_back(fx.s().atoms.w[i]);
  for (float w : kept) EXPECT_GT(w, ps.threshold);
  for (int h = 100; h > ps.threshold; --h)
    EXPECT_NE(std::find(kept.begin(), kept.end(), static_cast<float>(h)), kept.end()) << h;
  // The rule walked by hand: each stored maximum may raise the top, the increment is 1 % of
  // the top at the time, and a full store is compacted until it has room.
  float threshold = 0, top = 0, increment = 0;
  std::vector<float> store;
  for (int h = 37; h <= 100; ++h) {
    if (!(static_cast<float>(h) > threshold)) continue;
    store.push_back(static_cast<float>(h));
    top = std::max(top, static_cast<float>(h));
    increment = 0.01f * top;
    while (store.size() >= 35) {
      threshold += increment;
      store.erase(std::remove_if(store.begin(), store.end(), [&](float w) { return !(w > threshold); }), store.end());
    }
  }
  EXPECT_EQ(ps.threshold, threshold);
  EXPECT_EQ(kept, store);
}

TEST_F(SearchCase, NormalisationThresholdAndSortStrongestFirst) {
  Layers l(8, 8, 0.0f);
  l.at(l.middle, 1, 1) = 3;
  l.at(l.middle, 4, 1) = 9;
  l.at(l.middle, 1, 4) = 6;
  l.at(l.middle, 5, 5) = 0.5f;
  search(l);
  ASSERT_EQ(fx.s().run.n_atoms, 4);
  normalise_and_sort_peaks(ps, peaks_of(fx.s(), ps), fx.s().refl.ints(kArrChain));
  fx.s().run.n_atoms = ps.n_atoms;
  // rms = sqrt((9 + 81 + 36 + 0.25) / 64); heights below 2 rms are dropped in an E-map.
  const float f = std::sqrt(64.0f / 126.25f);
  EXPECT_FLOAT_EQ(ps.normalisation, f);
  ASSERT_EQ(fx.s().run.n_atoms, 3);
  // Handed on negated (the sort's mark), strongest first.
  EXPECT_FLOAT_EQ(fx.s().atoms.w[1], -9 * f);
  EXPECT_FLOAT_EQ(fx.s().atoms.w[2], -6 * f);
  EXPECT_FLOAT_EQ(fx.s().atoms.w[3], -3 * f);
  EXPECT_FLOAT_EQ(fx.s().atoms.x[1], 4.0f / 8);
  EXPECT_FLOAT_EQ(fx.s().atoms.y[2], 4.0f / 8);
}

// The layer search written out point by point from the rule: statistics of every point in
// order, a maximum v >= 0 strictly above each of its 26 neighbours (x and y periodic), the
// parabolic interpolation, and the store above the threshold (no overflow in these maps).
struct ReferenceCandidate {
  float w, x, y, z, curvature;
};
std::vector<ReferenceCandidate> reference_search(Layers& l, const MapGrid& g, int j, bool minimum_function,
                                                 float& points, float& sum) {
  std::vector<ReferenceCandidate> found;
  auto value = [&](std::vector<float>& layer, int ix, int iy) {
    return l.at(layer, (ix + l.nx) % l.nx, (iy + l.ny) % l.ny);
  };
  for (int iy = 0; iy < l.ny; ++iy) {
    for (int ix = 0; ix < l.nx; ++ix) {
      const float v = value(l.middle, ix, iy);
      points += 1.0f;
      sum += (minimum_function && v <= 0.0f) ? 0.0f : v * v;
      if (v < 0.0f) continue;
      bool maximum = true;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0 && dz == 0) continue;
            std::vector<float>& layer = dz < 0 ? l.below : (dz > 0 ? l.above : l.middle);
            if (!(v > value(layer, ix + dx, iy + dy))) maximum = false;
          }
      if (!maximum) continue;
      const float xm = value(l.middle, ix - 1, iy), xp = value(l.middle, ix + 1, iy);
      const float ym = value(l.middle, ix, iy - 1), yp = value(l.middle, ix, iy + 1);
      const float zm = value(l.below, ix, iy), zp = value(l.above, ix, iy);
      const float cx = xm + xp - 2.0f * v, cy = ym + yp - 2.0f * v, cz = zm + zp - 2.0f * v;
      const float sx = (xm - xp) / cx, sy = (ym - yp) / cy, sz = (zm - zp) / cz;
      const float h = v - 0.125f * ((xm - xp) * sx + (ym - yp) * sy + (zm - zp) * sz);
      if (!(h > 0.0f)) continue;
      found.push_back({h, (static_cast<float>(ix) + sx / 2.0f) / static_cast<float>(l.nx),
                       (static_cast<float>(iy) + sy / 2.0f) / static_cast<float>(l.ny),
                       g.zmin + (static_cast<float>(j - 2) + sz / 2.0f) * g.dz, std::fabs(cx + cy + cz)});
    }
  }
  return found;
}

// Maps of few distinct levels (plateaus and equal neighbours everywhere), of both signs, with
// maxima on every edge; some with a NaN or an infinity, which no maximum may sit next to.
TEST_F(SearchCase, LayerSearchFindsExactlyTheStrictMaximaOfTheRule) {
  struct Case {
    int nx, ny, levels;
    bool minimum_function;
    float special;  // 0: none; else placed at one point of a layer
    float outer_drop = 0;  // the layers below and above lowered: maxima decided within the layer
    int repeats = 4;
  };
  const Case cases[] = {{2, 2, 3, false, 0},  {4, 2, 5, false, 0},    {8, 8, 4, false, 0},
                        {16, 8, 9, true, 0},  {32, 16, 50, false, 0}, {8, 32, 7, true, 0},
                        {4, 4, 30, false, 0, 20.0f, 300}, {2, 4, 30, true, 0, 20.0f, 100},
                        {16, 16, 6, false, std::nanf("")}, {8, 8, 5, true, INFINITY},
                        {16, 4, 6, false, -INFINITY}};
  std::uint32_t state = 7;
  for (const Case& c : cases) {
    for (int repeat = 0; repeat < (c.special != 0 ? 27 : c.repeats); ++repeat) {
      Layers l(c.nx, c.ny, 0.0f);
      for (auto* layer : {&l.below, &l.middle, &l.above})
        for (size_t i = 0; i < layer->size(); i += 2) {
          state = state * 1664525u + 1013904223u;
          (*layer)[i] = static_cast<float>(static_cast<int>((state >> 16) % static_cast<std::uint32_t>(c.levels)) -
                                           c.levels / 3) * 0.75f -
                        (layer == &l.middle ? 0.0f : c.outer_drop);
          (*layer)[i + 1] = 99.0f;  // imaginary parts are never read
        }
      if (c.special != 0) {
        // A clear maximum with the special value at one of its neighbours (across the edge
        // for some), or at the maximum itself.
        const int offset = repeat < 27 ? repeat : 13;
        const int dx = offset % 3 - 1, dy = offset / 3 % 3 - 1, dz = offset / 9 - 1;
        const int px = repeat % c.nx, py = (repeat / 2) % c.ny;
        l.at(l.middle, px, py) = 1000.0f;
        std::vector<float>& layer = dz < 0 ? l.below : (dz > 0 ? l.above : l.middle);
        l.at(layer, (px + dx + c.nx) % c.nx, (py + dy + c.ny) % c.ny) = c.special;
      }
      const MapGrid g = grid_of(l.nx, l.ny, 8);
      float points = 0, sum = 0;
      const std::vector<ReferenceCandidate> want = reference_search(l, g, 3, c.minimum_function, points, sum);
      search(l, c.minimum_function ? kMapMinimumFunction : kMapE);
      SCOPED_TRACE(::testing::Message() << c.nx << " x " << c.ny << " levels " << c.levels << " repeat " << repeat);
      EXPECT_EQ(ps.points, points);
      if (std::isnan(sum)) {
        EXPECT_TRUE(std::isnan(ps.sum_squares));
      } else {
        EXPECT_EQ(ps.sum_squares, sum);
      }
      ASSERT_EQ(fx.s().run.n_atoms, static_cast<std::int32_t>(want.size()));
      const float* curvature = fx.s().refl.reals(kArrSqrtEpsilon);
      for (size_t i = 0; i < want.size(); ++i) {
        const std::int32_t k = static_cast<std::int32_t>(i) + 1;
        EXPECT_EQ(fx.s().atoms.w[k], want[i].w);
        EXPECT_EQ(fx.s().atoms.x[k], want[i].x);
        EXPECT_EQ(fx.s().atoms.y[k], want[i].y);
        EXPECT_EQ(fx.s().atoms.z[k], want[i].z);
        EXPECT_EQ(curvature[k], want[i].curvature);
      }
    }
  }
}

// A maximum at every point of a small layer (edges and corners included), with each of its
// 26 neighbours in turn raised to its height or above it: it is a peak only when no
// neighbour is raised, as the rule written out point by point says.
TEST_F(SearchCase, EveryNeighbourAcrossTheEdgesBlocksAMaximum) {
  for (const float raised : {5.0f, 6.0f}) {
    for (int p = 0; p < 4 * 2; ++p) {
      for (int offset = 0; offset < 27; ++offset) {
        Layers l(4, 2, -1.0f);
        const int px = p % 4, py = p / 4;
        const int dx = offset % 3 - 1, dy = offset / 3 % 3 - 1, dz = offset / 9 - 1;
        l.at(l.middle, px, py) = 5.0f;
        std::vector<float>& layer = dz < 0 ? l.below : (dz > 0 ? l.above : l.middle);
        if (offset != 13) l.at(layer, (px + dx + 4) % 4, (py + dy + 2) % 2) = raised;
        float points = 0, sum = 0;
        const MapGrid g = grid_of(4, 2, 8);
        const std::vector<ReferenceCandidate> want = reference_search(l, g, 3, false, points, sum);
        search(l);
        SCOPED_TRACE(::testing::Message() << "point " << px << "," << py << " offset " << dx << "," << dy << ","
                                          << dz << " raised to " << raised);
        ASSERT_EQ(fx.s().run.n_atoms, static_cast<std::int32_t>(want.size()));
        // Along y a 2-row layer has the same row before and after: the raised point is then
        // two neighbours at once.
        if (offset == 13) {
          EXPECT_EQ(want.size(), 1u);
        } else if (dz != 0) {
          EXPECT_EQ(want.size(), 0u);
        }
        for (size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(fx.s().atoms.w[static_cast<std::int32_t>(i) + 1], want[i].w);
          EXPECT_EQ(fx.s().atoms.x[static_cast<std::int32_t>(i) + 1], want[i].x);
        }
      }
    }
  }
}

// Candidates placed by hand, as the sort hands them on.
void set_candidates(Solver& s, const std::vector<std::array<float, 4>>& c) {
  const std::int32_t first = s.run.n_fixed_atoms;
  for (size_t i = 0; i < c.size(); ++i) {
    const std::int32_t k = first + 1 + static_cast<std::int32_t>(i);
    s.atoms.x[k] = c[i][0];
    s.atoms.y[k] = c[i][1];
    s.atoms.z[k] = c[i][2];
    s.atoms.w[k] = -c[i][3];
  }
  s.run.n_atoms = first + static_cast<std::int32_t>(c.size());
}

TEST(PeakAcceptance, CandidatesNearATwoFoldAxis) {
  MapFixture fx;
  fx.set_cell(10, 10, 10, 90, 90, 90);
  fx.set_space_group(-1, {"-x,y,-z"});
  Solver& s = fx.s();
  s.par.word(kWordMindDistance) = 0.5f;
  PeakSearch ps;
  ps.mode = kMapE;
  // On the axis; 0.15 A from it (image 0.3 A away, d^2 0.09: averaged onto it); 0.2 A from it
  // (d^2 0.16: kept where it is).
  set_candidates(s, {{0.0f, 0.1f, 0.0f, 9}, {0.015f, 0.4f, 0.5f, 8}, {0.02f, 0.7f, 0.0f, 7}});
  s.run.n_peaks_wanted = 3;
  accept(s, ps);
  ASSERT_EQ(s.run.n_atoms, 3);
  const float* factor = s.refl.reals(kArrAtomFactor);
  EXPECT_EQ(factor[1], 0.5f);
  EXPECT_EQ(factor[2], 0.5f);
  EXPECT_NEAR(s.atoms.x[2], 0.0f, 1e-6f);
  EXPECT_EQ(factor[3], 1.0f);
  EXPECT_FLOAT_EQ(s.atoms.x[3], 0.02f);
  EXPECT_EQ(s.atoms.w[1], 9.0f);
  EXPECT_EQ(s.atoms.type[1], 51);
  // With MIND mdeq 0.35 A, the candidates whose image lies closer than that are refused.
  s.par.word(kWordMindEquivalent) = 0.35f;
  set_candidates(s, {{0.0f, 0.1f, 0.0f, 9}, {0.015f, 0.4f, 0.5f, 8}, {0.02f, 0.7f, 0.0f, 7}});
  accept(s, ps);
  ASSERT_EQ(s.run.n_atoms, 1);
  EXPECT_FLOAT_EQ(s.atoms.x[1], 0.02f);
}

TEST(PeakAcceptance, ExclusionAroundAcceptedPeaksAndTheStopIndex) {
  for (int mode : {kMapPatterson, kMapE, kMapPeakList}) {
    MapFixture fx;
    fx.set_cell(10, 10, 10, 90, 90, 90);
    fx.set_space_group(-1, {});
    Solver& s = fx.s();
    s.par.word(kWordMindDistance) = 0.5f;
    PeakSearch ps;
    ps.mode = mode;
    // 0.9 A from the first: refused in every mode; 1.5 A away: accepted; x brought into [0, 1).
    set_candidates(s, {{0.2f, 0.2f, 0.2f, 9}, {0.29f, 0.2f, 0.2f, 8}, {-0.15f, 0.4f, 0.2f, 7}, {0.6f, 0.6f, 0.2f, 6}});
    s.run.n_peaks_wanted = 2;
    accept(s, ps);
    ASSERT_EQ(s.run.n_atoms, 2) << "mode " << mode;
    EXPECT_FLOAT_EQ(s.atoms.x[2], 0.85f) << "mode " << mode;
    // With the list already full, one more candidate is still accepted.
    s.run.n_fixed_atoms = 2;
    s.run.n_peaks_wanted = 2;
    set_candidates(s, {{0.6f, 0.6f, 0.2f, 6}, {0.8f, 0.8f, 0.2f, 5}});
    accept(s, ps);
    EXPECT_EQ(s.run.n_atoms, 3) << "mode " << mode;
  }
}

TEST(PeakAcceptance, PattersonKeepsOneVectorOfEachInversePair) {
  MapFixture fx;
  fx.set_cell(10, 10, 10, 90, 90, 90);
  fx.set_space_group(-1, {});
  Solver& s = fx.s();
  PeakSearch ps;
  ps.mode = kMapPatterson;
  // (0.3, 0.2, -0.2) is stored as its inverse; (0.7, 0.8, 0.2) is then the same vector.
  set_candidates(s, {{0.3f, 0.2f, -0.2f, 9}, {0.7f, 0.8f, 0.2f, 8}, {0.1f, 0.6f, 0.4f, 7}});
  s.run.n_peaks_wanted = 5;
  accept(s, ps);
  ASSERT_EQ(s.run.n_atoms, 2);
  EXPECT_FLOAT_EQ(s.atoms.x[1], 0.7f);
  EXPECT_FLOAT_EQ(s.atoms.y[1], 0.8f);
  EXPECT_FLOAT_EQ(s.atoms.z[1], 0.2f);
}

TEST(PeakAcceptance, NeighbourLimitOfThePeakListMap) {
  MapFixture fx;
  fx.set_cell(20, 20, 20, 90, 90, 90);
  fx.set_space_group(-1, {});
  Solver& s = fx.s();
  s.par.word(kWordPrej) = 3;  // maxb
  PeakSearch ps;
  ps.mode = kMapPeakList;
  // Four peaks 1.5 A (within 2.03 A) around the centre, then the centre itself.
  const float d = 1.5f / 20;
  set_candidates(s, {{0.5f + d, 0.5f, 0.5f, 9}, {0.5f - d, 0.5f, 0.5f, 8}, {0.5f, 0.5f + d, 0.5f, 7},
                     {0.5f, 0.5f - d, 0.5f, 6}, {0.5f, 0.5f, 0.5f, 5}});
  s.run.n_peaks_wanted = 10;
  accept(s, ps);
  EXPECT_EQ(s.run.n_atoms, 4);
  // With three around it the centre is allowed.
  set_candidates(s, {{0.5f + d, 0.5f, 0.5f, 9}, {0.5f - d, 0.5f, 0.5f, 8}, {0.5f, 0.5f + d, 0.5f, 7},
                     {0.5f, 0.5f, 0.5f, 5}});
  accept(s, ps);
  EXPECT_EQ(s.run.n_atoms, 4);
  EXPECT_FLOAT_EQ(s.atoms.x[4], 0.5f);
}

TEST(PeakAcceptance, PeakListMapTypesTheStrongestPeaksHeaviestFirst) {
  MapFixture fx;
  fx.set_cell(40, 40, 40, 90, 90, 90);
  fx.set_space_group(-1, {});
  Solver& s = fx.s();
  // SFAC C N O S SE with UNIT 20 3 3 2 1, behind the single operator.
  const int codes[5] = {51, 61, 71, 151, 331};
  const float units[5] = {20, 3, 3, 2, 1};
  const std::int32_t base = s.run.last_symmetry_word + 10;
  for (int i = 1; i <= 5; ++i) {
    s.par.word(base + 2 * i) = static_cast<float>(codes[i - 1]);
    s.par.word(base + 2 * i + 1) = units[i - 1];
  }
  s.run.last_sfac_word = base + 10;
  s.par.word(kWordEquivalentPositions) = 1;
  PeakSearch ps;
  ps.mode = kMapPeakList;
  std::vector<std::array<float, 4>> c;
  for (int i = 0; i < 12; ++i) c.push_back({0.05f + 0.08f * static_cast<float>(i), 0.3f, 0.3f, 20.0f - static_cast<float>(i)});
  set_candidates(s, c);
  s.run.n_peaks_wanted = 12;
  accept(s, ps);
  ASSERT_EQ(s.run.n_atoms, 12);
  const int expected[12] = {331, 151, 151, 71, 71, 71, 61, 61, 61, 51, 51, 51};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.atoms.type[i + 1], expected[i]) << "peak " << i + 1;
  // The SFAC entries are left as they were.
  EXPECT_EQ(s.par.word(base + 2), 51.0f);
}

TEST(PeakAcceptance, FixedAtomsKeepPeaksBeyondTheirRadius) {
  MapFixture fx;
  fx.set_cell(20, 20, 20, 90, 90, 90);
  fx.set_space_group(-1, {});
  Solver& s = fx.s();
  s.par.word(kWordMindDistance) = 0.5f;
  s.run.n_fixed_atoms = 1;
  s.atoms.type[1] = element_type_code(34);  // SE, radius 1.47 A
  s.atoms.x[1] = s.atoms.y[1] = s.atoms.z[1] = 0.5f;
  PeakSearch ps;
  ps.mode = kMapE;
  set_candidates(s, {{0.5f + 1.4f / 20, 0.5f, 0.5f, 9}, {0.5f + 1.6f / 20, 0.5f, 0.5f, 8}});
  s.run.n_peaks_wanted = 5;
  accept(s, ps);
  ASSERT_EQ(s.run.n_atoms, 2);
  EXPECT_FLOAT_EQ(s.atoms.w[2], 8.0f);
  EXPECT_FLOAT_EQ(element_radius(element_type_code(34)), 1.47f);
  EXPECT_FLOAT_EQ(element_radius(element_type_code(94)), 2.10f);
  EXPECT_FLOAT_EQ(element_radius(element_type_code(1)), 0.62f);
}

// The store of one map: seven candidates for each peak wanted and five more, unless a site
// shows more often than seven times in the searched slab (the positions of the cell times the
// slab's depth); a Patterson map's store counts every position.
TEST(PeakStore, CapacityHoldsEveryCopyOfTheWantedSitesInTheSlab) {
  struct Case {
    const char* group;
    int mode;
    float positions, depth;
    std::int64_t capacity;
  };
  const Case cases[] = {
      {"P1", kMapE, 1, 1.0f, 77},
      {"P212121", kMapE, 4, 0.25f, 77},
      {"P6, six copies", kMapE, 6, 1.0f, 77},
      {"P4/mmm, eight copies", kMapE, 16, 0.5f, 88},
      {"F432", kMapE, 96, 0.25f, 264},
      {"F432", kMapPeakList, 96, 0.25f, 264},
      {"F432", kMapPatterson, 96, 0.5f, 1056},
  };
  for (const Case& c : cases) {
    PeakStoreLimits limits;
    limits.ld = 1000000;
    limits.n_wanted = 6;
    limits.top_free_index = 100000;
    limits.top_block_start = 100000;
    limits.equivalent_positions = c.positions;
    limits.slab_depth = c.depth;
    PeakSearch ps;
    start_peak_search(ps, limits, 0, c.mode);
    EXPECT_EQ(ps.capacity, c.capacity) << c.group << " mode " << c.mode;
  }
}

// An E-map in F432 (a 100 A cube) with three general sites and one on the fourfold axis along
// x, each a single grid point of 64 x 64 x 17 layers over the slab z = 0..1/4: the general
// sites show 24 times there, the axis site 10 times, 82 candidates for the 6 peaks that FIND 4
// asks for. All four sites come back, the axis site with its factor 1/4.
TEST(PeakStore, EMapInF432KeepsEverySiteForTheWantedPeaks) {
  MapFixture fx;
  fx.set_cell(100, 100, 100, 90, 90, 90);
  std::vector<std::string> symm;
  for (const auto& rows : torqa_test::cubic_rotations()) {
    const std::string text = rows[0] + "," + rows[1] + "," + rows[2];
    if (text != "x,y,z") symm.push_back(text);
  }
  fx.set_space_group(-4, symm);
  Solver& s = fx.s();
  s.run.n_peaks_wanted = 6;

  constexpr int kN = 64;           // grid points along each axis of the cell
  constexpr int kSlabLayers = 16;  // z = 0..1/4 in steps of 1/64
  struct Site {
    int x, y, z;  // in 64ths
    float height;
  };
  const Site sites[] = {{5, 9, 13, 100}, {3, 11, 7, 98}, {21, 2, 27, 96}, {21, 0, 0, 60}};
  // The middle layers j = 2..18, each with its maxima; the layers below and above stay 0.
  std::vector<std::vector<float>> layers(kSlabLayers + 1, std::vector<float>(2 * kN * kN, 0.0f));
  std::set<std::array<int, 3>> seen;
  for (const Site& site : sites) {
    for (const torqa::SymmetryOperator& op : fx.group) {
      const float at[3] = {static_cast<float>(site.x), static_cast<float>(site.y), static_cast<float>(site.z)};
      std::array<int, 3> im{};
      for (size_t i = 0; i < 3; ++i) {
        const float* row = op.rotation.data() + 3 * i;
        const float v = row[0] * at[0] + row[1] * at[1] + row[2] * at[2] + op.translation[i] * kN;
        im[i] = ((static_cast<int>(std::lround(v)) % kN) + kN) % kN;
      }
      if (im[2] > kSlabLayers || !seen.insert(im).second) continue;
      layers[static_cast<size_t>(im[2])][2 * static_cast<size_t>(im[0] + kN * im[1])] = site.height;
    }
  }
  ASSERT_EQ(seen.size(), 3u * 24u + 10u);

  MapGrid grid = grid_of(kN, kN, kSlabLayers);
  grid.zmax = 0.25f;
  grid.dz = 0.25f / kSlabLayers;
  PeakSearch ps;
  start_peak_search(ps, peak_store_limits(s.run, s.par, s.refl.ld(), grid.zmax - grid.zmin), 0, kMapE);
  const PeakColumns peaks = peaks_of(s, ps);
  const std::vector<float> flat(2 * kN * kN, 0.0f);
  for (int j = 2; j <= kSlabLayers + 2; ++j)
    search_layer(ps, peaks, grid, flat.data(), layers[static_cast<size_t>(j - 2)].data(), flat.data(), j);
  EXPECT_EQ(ps.threshold, 0.0f);  // no candidate was dropped
  normalise_and_sort_peaks(ps, peaks, s.refl.ints(kArrChain));
  accept_peaks(ps, peaks, s.cell, s.site_images, peak_acceptance(s.par), sfac_entries(s.par, s.run));
  ASSERT_EQ(ps.n_atoms, 4);
  for (int i = 0; i < 4; ++i) {
    const Site& site = sites[i];
    const torqa::SitePosition truth{static_cast<float>(site.x) / kN, static_cast<float>(site.y) / kN,
                                    static_cast<float>(site.z) / kN};
    const torqa::SitePosition found{s.atoms.x[i + 1], s.atoms.y[i + 1], s.atoms.z[i + 1]};
    EXPECT_LT(s.site_images.shortest_distance_squared(truth, found, torqa::kFloorOfImageMinusSite), 0.01f)
        << "site " << i + 1;
    EXPECT_EQ(s.refl.reals(kArrAtomFactor)[i + 1], i == 3 ? 0.25f : 1.0f) << "site " << i + 1;
  }
}

// A map of two Gaussian atoms 2.06 A apart, so close that they show as one peak.
struct PairMap {
  MapFixture fx;
  MapGrid grid = grid_of(64, 64, 64);
  std::vector<float> store;
  float a[3], b[3];
  PairMap() {
    fx.set_cell(20, 20, 20, 90, 90, 90);
    fx.set_space_group(-1, {});
    Solver& s = fx.s();
    s.par.word(kWordDsulNss) = 1;
    s.par.word(kWordDsulDss) = 2.06f;
    const float half = 1.03f / 20;
    a[0] = 0.5f - half;
    b[0] = 0.5f + half;
    a[1] = b[1] = 0.4f;
    a[2] = b[2] = 0.3f;
    const std::int64_t layer = 64 * 64;
    store.assign(static_cast<size_t>(layer * (64 + 7)), 0.0f);
    for (int iz = -3; iz <= 64 + 3; ++iz)
      for (int iy = 0; iy < 64; ++iy)
        for (int ix = 0; ix < 64; ++ix) {
          const float p[3] = {ix / 64.0f, iy / 64.0f, iz / 64.0f};
          float v = 0;
          for (const float* c : {a, b}) {
            float d2 = 0;
            for (int k = 0; k < 3; ++k) {
              float d = p[k] - c[k];
              d -= std::floor(d + 0.5f);
              d2 += 400.0f * d * d;
            }
            v += std::exp(-d2 / (2 * 1.2f * 1.2f));
          }
          store[static_cast<size_t>(layer * (iz + 3) + ix + 64 * iy)] = v;
        }
  }
};

TEST(PairResolution, SinglePeakSplitsIntoTheTwoAtoms) {
  PairMap m;
  Solver& s = m.fx.s();
  PeakSearch ps;
  ps.mode = kMapE;
  ps.normalisation = 1.0f;
  // The blob's peak at the midpoint, and a peak on a special position that is never split.
  const float mid = 2 * std::exp(-(1.03f * 1.03f) / (2 * 1.2f * 1.2f));
  s.atoms.x[1] = 0.5f;
  s.atoms.y[1] = 0.4f;
  s.atoms.z[1] = 0.3f;
  s.atoms.w[1] = mid;
  s.refl.reals(kArrAtomFactor)[1] = 1.0f;
  s.atoms.x[2] = 0.1f;
  s.atoms.y[2] = 0.9f;
  s.atoms.z[2] = 0.8f;
  s.atoms.w[2] = 0.1f;
  s.refl.reals(kArrAtomFactor)[2] = 0.5f;
  s.run.n_atoms = 2;
  resolve(s, ps, m.grid, m.store.data());
  ASSERT_EQ(s.run.n_atoms, 3);
  // The source took one atom, the new entry the other.
  const float first[3] = {s.atoms.x[1], s.atoms.y[1], s.atoms.z[1]};
  const float second[3] = {s.atoms.x[3], s.atoms.y[3], s.atoms.z[3]};
  auto distance = [](const float* p, const float* q) {
    float d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += 400.0f * (p[k] - q[k]) * (p[k] - q[k]);
    return std::sqrt(d2);
  };
  EXPECT_LT(std::min(distance(first, m.a), distance(first, m.b)), 0.3f);
  EXPECT_LT(std::min(distance(second, m.a), distance(second, m.b)), 0.3f);
  EXPECT_NEAR(distance(first, second), 2.06f, 0.05f);
  EXPECT_GT(s.atoms.w[1] + s.atoms.w[3], 1.2f * mid);
  EXPECT_EQ(s.refl.reals(kArrAtomFactor)[3], 1.0f);
  EXPECT_EQ(s.atoms.type[3], 51);
  // The special position kept its place.
  EXPECT_EQ(s.atoms.x[2], 0.1f);
}

TEST(PairResolution, NoPairWhenTheMapHasASingleAtom) {
  PairMap m;
  Solver& s = m.fx.s();
  // One sharp atom: two atoms 2.06 A apart cannot sum to more than 1.2 times its height.
  std::fill(m.store.begin(), m.store.end(), 0.0f);
  const std::int64_t layer = 64 * 64;
  for (int iz = -3; iz <= 67; ++iz)
    for (int iy = 0; iy < 64; ++iy)
      for (int ix = 0; ix < 64; ++ix) {
        const float dx = ix / 64.0f - 0.5f, dy = iy / 64.0f - 0.4f, dz = iz / 64.0f - 0.3f;
        const float d2 = 400.0f * (dx * dx + dy * dy + dz * dz);
        m.store[static_cast<size_t>(layer * (iz + 3) + ix + 64 * iy)] = std::exp(-d2 / (2 * 0.5f * 0.5f));
      }
  PeakSearch ps;
  ps.mode = kMapE;
  ps.normalisation = 1.0f;
  s.atoms.x[1] = 0.5f;
  s.atoms.y[1] = 0.4f;
  s.atoms.z[1] = 0.3f;
  s.atoms.w[1] = 1.0f;
  s.refl.reals(kArrAtomFactor)[1] = 1.0f;
  s.run.n_atoms = 1;
  resolve(s, ps, m.grid, m.store.data());
  EXPECT_EQ(s.run.n_atoms, 1);
  EXPECT_EQ(s.atoms.x[1], 0.5f);
}

// After the pairs are taken, an atom closer than 1 A to an earlier atom or to an image of it
// is dropped and the later atoms move down; with fewer pairs than asked for that pass is skipped.
TEST(PairResolution, AtomsCloseToAnEarlierAtomAreDroppedAfterTheLastPair) {
  struct Case {
    const char* what;
    std::vector<std::string> symm;
    float pairs_wanted;
    bool second_at_image;  // the special-position peak at the two-fold image of the pair's B atom
    std::int32_t atoms_left;
  };
  const std::vector<Case> cases = {
      {"peak on the B atom", {}, 1, false, 3},
      {"peak on the image of the B atom", {"-X,-Y,Z"}, 1, true, 3},
      {"the same place without the two-fold", {}, 1, true, 4},
      {"more pairs asked for than found", {}, 2, false, 4},
  };
  for (const Case& c : cases) {
    PairMap m;
    Solver& s = m.fx.s();
    m.fx.set_space_group(-1, c.symm);
    s.par.word(kWordDsulNss) = c.pairs_wanted;
    PeakSearch ps;
    ps.mode = kMapE;
    ps.normalisation = 1.0f;
    float* factor = s.refl.reals(kArrAtomFactor);
    const float mid = 2 * std::exp(-(1.03f * 1.03f) / (2 * 1.2f * 1.2f));
    // The merged peak, a weak peak on or near the B atom, and a far peak; only the first is split.
    const float near[3] = {c.second_at_image ? -m.b[0] : m.b[0], c.second_at_image ? -m.b[1] : m.b[1], m.b[2]};
    const float peaks[3][4] = {{0.5f, 0.4f, 0.3f, mid}, {near[0], near[1], near[2], 0.2f}, {0.1f, 0.1f, 0.1f, 0.1f}};
    for (int i = 0; i < 3; ++i) {
      s.atoms.x[i + 1] = peaks[i][0];
      s.atoms.y[i + 1] = peaks[i][1];
      s.atoms.z[i + 1] = peaks[i][2];
      s.atoms.w[i + 1] = peaks[i][3];
      factor[i + 1] = i == 0 ? 1.0f : 0.5f;
    }
    s.run.n_fixed_atoms = 0;
    s.run.n_atoms = 3;
    resolve(s, ps, m.grid, m.store.data());
    ASSERT_EQ(s.run.n_atoms, c.atoms_left) << c.what;
    // The far peak survives, moved down past any dropped atom.
    int far = 0;
    for (int i = 1; i <= s.run.n_atoms; ++i) {
      if (s.atoms.x[i] == 0.1f && factor[i] == 0.5f) ++far;
    }
    EXPECT_EQ(far, 1) << c.what;
  }
}

}  // namespace
}  // namespace torqad
