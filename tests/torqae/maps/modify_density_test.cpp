// Density modification pass: the round trip of an unchanged map in several space groups, the
// expansion's flags, signs and capacity, the stages' results and the bad maps.
#include "torqae/maps/modify_density.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/angle_units.hpp"
#include "common/unit_cell.hpp"
#include "support/point_atoms.hpp"
#include "torqae/maps/fft_complex.hpp"
#include "torqae/maps/map_pass_fixture.hpp"

namespace torqae {
namespace {

using torqae_test::PassReflection;

struct GroupCase {
  std::string name;
  std::vector<std::string> operators;
  int latt;
  float a, b, c, alpha, beta, gamma;
  float z_min, z_max;
};

// The list in the columns, with room for its expansion over the operators.
std::int64_t put_pass_list(ReflectionColumns& columns, const std::vector<PassReflection>& list, size_t operators) {
  const std::int64_t n = static_cast<std::int64_t>(list.size());
  EXPECT_TRUE(columns.allocate(n * static_cast<std::int64_t>(operators) + 5000));
  torqae_test::put_reflections(columns, list);
  return n;
}

int next_power_of_two(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// An unchanged map transformed back: every reflection returns as kappa F w e^(i phi), one
// kappa for all. The halving of the end layers, the sign of Q and the operators' phase shifts
// all enter here.
TEST(ModifyDensity, UnchangedMapReturnsEveryReflectionInEachSpaceGroup) {
  const GroupCase cases[] = {
      {"P1", {"x,y,z"}, -1, 20, 24, 28, 80, 95, 100, 0.0f, 1.0f},
      {"P21", {"x,y,z", "-x,y+1/2,-z"}, -1, 20, 24, 28, 90, 100, 90, 0.0f, 0.5f},
      {"P212121", {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, -1, 20, 24, 28, 90, 90, 90, 0.0f, 0.25f},
      {"C2", {"x,y,z", "-x,y,-z"}, -7, 30, 20, 24, 90, 105, 90, 0.0f, 0.5f},
      {"P61", {"x,y,z", "x-y,x,z+1/6", "-y,x-y,z+1/3", "-x,-y,z+1/2", "-x+y,-x,z+2/3", "y,-x+y,z+5/6"}, -1, 20, 20, 30, 90, 90, 120, 0.0f, 1.0f / 6.0f},
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const GroupCase& gc : cases) {
    SCOPED_TRACE(gc.name);
    torqa::UnitCell cell;
    cell.a = gc.a, cell.b = gc.b, cell.c = gc.c, cell.alpha = gc.alpha, cell.beta = gc.beta, cell.gamma = gc.gamma;
    ASSERT_TRUE(torqa::complete_unit_cell(cell));
    std::vector<torqa::SymmetryOperator> ops;
    for (const std::string& t : gc.operators) ops.push_back(torqa::testing::parse_operator(t));
    const auto group = torqa::testing::expand_space_group(ops, gc.latt);
    const auto unique = torqa::testing::unique_reflections(cell, group, 4.0);
    ASSERT_GT(unique.size(), 20u);
    std::vector<torqa::testing::PointAtom> atoms;
    for (int n = 0; n < 4; ++n) atoms.push_back({{unit(random), unit(random), unit(random)}, 1.0 + n});

    CellSymmetryTable table = initial_cell_symmetry_table();
    torqae_test::set_operators(table, gc.operators);
    std::vector<PassReflection> list;
    std::vector<std::complex<double>> expected;
    int h_max = 0, k_max = 0, l_max = 0;
    for (const auto& r : unique) {
      const auto sf = torqa::testing::structure_factor(r, atoms, group);
      const double f = std::hypot(sf.a, sf.b);
      if (f < 1e-3) continue;
      const float w = static_cast<float>(0.5 + 0.5 * unit(random));
      const double phase = std::atan2(sf.b, sf.a) * 57.29577951308232;
      list.push_back({r.h, r.k, r.l, 1, static_cast<float>(f), w, static_cast<float>(phase < 0 ? phase + 360 : phase)});
      expected.push_back(std::polar(static_cast<double>(static_cast<float>(f) * w), phase / 57.29577951308232));
      for (const torqa::SymmetryOperator& op : symmetry_operators(table)) {
        const CanonicalIndex t = transformed_index(op, r.h, r.k, r.l);
        h_max = std::max(h_max, std::abs(t.h));
        k_max = std::max(k_max, std::abs(t.k));
        l_max = std::max(l_max, std::abs(t.l));
      }
    }
    int nx = next_power_of_two(2 * h_max + 2), ny = next_power_of_two(2 * k_max + 2);
    if (gc.name == "P61") nx = ny = std::max(nx, ny);
    int cell_layers = 12;
    while (cell_layers <= 2 * l_max) cell_layers += 12;
    const int nz = static_cast<int>(std::lround((gc.z_max - gc.z_min) * cell_layers)) + 1;
    const FourierGrid grid = torqae_test::make_grid(nx, ny, nz, gc.z_min, gc.z_max, 1);
    MapWorkArrays maps;
    torqae_test::allocate_p1_maps(maps, grid);
    ReflectionColumns columns;
    const std::int64_t n = put_pass_list(columns, list, gc.operators.size());
    const MapPassColumns view = torqae_test::pass_view(columns);

    const MapImageTable images = torqae_test::image_table(view, n, symmetry_operators(table), grid);
    const std::int64_t m = expand_map_coefficients(view, n, images, grid);
    float* slab = maps.map_array.data() + 1;
    FftPlan plan;
    make_fft_plan(plan, nx, ny);
    prepare_z_columns(maps.z_work, grid);
    synthesise_slab_sums(view, n, m, grid, slab, maps.z_work);
    transform_slab(slab, grid, 1, plan);
    weight_end_layers(slab, grid);
    transform_slab(slab, grid, -1, plan);
    structure_factors_from_layers(view, n, images, grid, slab, maps.z_work);

    double dot = 0, norm = 0, largest = 0;
    for (std::int64_t i = 1; i <= n; ++i) {
      const std::complex<double> got(view.a_out[static_cast<size_t>(i)], view.b_out[static_cast<size_t>(i)]);
      const std::complex<double>& e = expected[static_cast<size_t>(i - 1)];
      dot += (std::conj(e) * got).real();
      norm += std::norm(e);
      largest = std::max(largest, std::abs(e));
    }
    const double kappa = dot / norm;
    ASSERT_GT(kappa, 0.0);
    for (std::int64_t i = 1; i <= n; ++i) {
      const std::complex<double> got(view.a_out[static_cast<size_t>(i)], view.b_out[static_cast<size_t>(i)]);
      const std::complex<double>& e = expected[static_cast<size_t>(i - 1)];
      ASSERT_LT(std::abs(got - kappa * e), 2e-4 * kappa * largest)
          << list[static_cast<size_t>(i - 1)].h << " " << list[static_cast<size_t>(i - 1)].k << " "
          << list[static_cast<size_t>(i - 1)].l;
    }
  }
}

TEST(ModifyDensity, CanonicalSignIsDecidedByLThenKThenH) {
  const torqa::SymmetryOperator identity;
  struct Case {
    int h, k, l;
    CanonicalIndex expected;
  };
  const Case cases[] = {
      {0, 0, -3, {0, 0, 3, -1}},  {-2, 1, 0, {-2, 1, 0, 1}}, {2, -1, 0, {-2, 1, 0, -1}},
      {-4, 0, 0, {4, 0, 0, -1}},  {3, -5, 2, {3, -5, 2, 1}},  {0, 0, 0, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const CanonicalIndex got = transformed_index(identity, c.h, c.k, c.l);
    EXPECT_EQ(got.h, c.expected.h) << c.h << c.k << c.l;
    EXPECT_EQ(got.k, c.expected.k) << c.h << c.k << c.l;
    EXPECT_EQ(got.l, c.expected.l) << c.h << c.k << c.l;
    EXPECT_EQ(got.sign, c.expected.sign) << c.h << c.k << c.l;
  }
}

// A small P1 setting with room for the given reflections.
struct SmallPass {
  CellSymmetryTable table = initial_cell_symmetry_table();
  std::vector<torqa::SymmetryOperator> operators = symmetry_operators(table);
  FourierGrid grid = torqae_test::make_grid(16, 16, 9, 0.0f, 1.0f, 1);
  SphereNet net = torqae_test::small_net(grid);
  MapWorkArrays maps;
  ReflectionColumns columns;
  SwitchSettings switches;
  MapStatistics statistics;
  std::int64_t n = 0;

  explicit SmallPass(const std::vector<PassReflection>& list, std::int64_t extra = kMapScratchEntries) {
    torqae_test::allocate_p1_maps(maps, grid);
    n = static_cast<std::int64_t>(list.size());
    columns.allocate(n + extra);
    torqae_test::put_reflections(columns, list);
  }
  MapPassColumns view() { return torqae_test::pass_view(columns); }
  MapPassSetting setting(ModificationStage stage) {
    MapPassSetting s;
    s.stage = stage;
    s.n_refl = n;
    s.operators = operators;
    s.grid = grid;
    s.net = net;
    s.solvent = solvent_settings(switches);
    return s;
  }
  void run(ModificationStage stage, const SiteAnalysis& sites = {}) {
    modify_density(setting(stage), view(), maps, statistics, sites);
  }
};

// A few reflections of a P1 map with a distinct density.
std::vector<PassReflection> p1_reflections() {
  std::vector<PassReflection> list;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int l = 0; l <= 3; ++l)
    for (int k = -3; k <= 3; ++k)
      for (int h = -3; h <= 3; ++h) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        list.push_back({h, k, l, 1, 1.0f + 9.0f * unit(random), 0.5f + 0.5f * unit(random), 360.0f * unit(random)});
      }
  return list;
}

TEST(ModifyDensity, FlagsAndTheCoefficientFloorDecideWhatEntersTheMap) {
  struct Case {
    int flag;
    float f, w;
    std::int64_t entries;  // expanded entries from the reflection
    bool zero_result;      // A = B = 0 exactly
    float phase = 100.0f;
  };
  const Case cases[] = {
      {1, 10.0f, 0.5f, 1, false},   // in the map, A and B computed
      {0, 10.0f, 0.5f, 1, true},    // in the map, A = B = 0
      {-1, 10.0f, 0.5f, 0, false},  // not in the map, A and B computed
      {1, 1.0e-4f, 1.0e-5f, 0, false},  // F w below 1.0e-8 adds nothing
      {1, 10.0f, 0.5f, 0, false, -999.0f},  // no phase: nothing to add, whatever its weight
      {1, 10.0f, 0.5f, 0, false, -99.0f},
  };
  for (const Case& c : cases) {
    // The test reflection follows a set whose truncated map has density at every index.
    std::vector<PassReflection> list = p1_reflections();
    list.push_back({5, -1, 2, c.flag, c.f, c.w, c.phase});
    const size_t last = list.size();
    SmallPass pass(list);
    const MapPassColumns v = pass.view();
    const std::int64_t m = expand_map_coefficients(v, pass.n, torqae_test::image_table(v, pass.n, pass.operators, pass.grid), pass.grid);
    EXPECT_EQ(m - pass.n, static_cast<std::int64_t>(last) - 1 + c.entries) << c.flag;
    SmallPass full(list);
    full.run(ModificationStage::truncation);
    const float a = full.columns[RealColumn::map_a][last], b = full.columns[RealColumn::map_b][last];
    if (c.zero_result) {
      EXPECT_EQ(a, 0.0f);
      EXPECT_EQ(b, 0.0f);
    } else {
      EXPECT_FALSE(a == 0.0f && b == 0.0f) << c.flag;
    }
  }
}

TEST(ModifyDensity, FriedelMatesAndRepeatedIndicesGiveOneEntryWithTheFirstPhase) {
  // In P-1-like operator lists x and -x map h onto its Friedel mate: one entry, the first
  // operator's phase. Here the operators x,y,z and -x,-y,-z.
  SmallPass pass({{1, 2, 3, 1, 10.0f, 1.0f, 60.0f}});
  torqae_test::set_operators(pass.table, {"x,y,z", "-x,-y,-z"});
  const MapPassColumns v = pass.view();
  const std::int64_t m = expand_map_coefficients(v, pass.n, torqae_test::image_table(v, pass.n, symmetry_operators(pass.table), pass.grid), pass.grid);
  ASSERT_EQ(m, pass.n + 1);
  EXPECT_EQ(v.l[2], 3);
  EXPECT_EQ(v.k[2], 2 * (1 + 16 * 2));  // the layer offset of (1, 2)
  EXPECT_NEAR(v.amplitude[2], 10.0f * std::cos(60.0f * 0.0174533f), 1e-5);
  EXPECT_NEAR(v.weight[2], 10.0f * std::sin(60.0f * 0.0174533f), 1e-5);
}

TEST(ModifyDensity, ExpandedListIsOrderedByLStably) {
  SmallPass pass({{1, 0, 2, 1, 5.0f, 1.0f, 0.0f}, {2, 0, 0, 1, 6.0f, 1.0f, 0.0f}, {3, 0, 2, 1, 7.0f, 1.0f, 0.0f},
                  {4, 0, 1, 1, 8.0f, 1.0f, 0.0f}});
  const MapPassColumns v = pass.view();
  const std::int64_t m = expand_map_coefficients(v, pass.n, torqae_test::image_table(v, pass.n, symmetry_operators(pass.table), pass.grid), pass.grid);
  ASSERT_EQ(m, pass.n + 4);
  const std::vector<int> ls = {v.l[5], v.l[6], v.l[7], v.l[8]};
  const std::vector<float> as = {v.amplitude[5], v.amplitude[6], v.amplitude[7], v.amplitude[8]};
  EXPECT_EQ(ls, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(as, (std::vector<float>{6.0f, 8.0f, 5.0f, 7.0f}));
  EXPECT_EQ(v.k[5], 4);  // offset 2 (2 + 16 * 0)
}

TEST(ModifyDensity, CapacityMustLeaveRoomForTheScratchAndTheExpansion) {
  const std::string message = " ** Arrays too small for reflection lists: use -l flag to allocate more memory **\n\n";
  const std::vector<PassReflection> list = p1_reflections();
  // At entry: N + 4028 is refused before any work, N + 4029 proceeds.
  {
    SmallPass pass(list, kMapScratchEntries - 1);
    EXPECT_EQ(torqae_test::stop_message_of([&] { pass.run(ModificationStage::truncation); }), message);
    SmallPass enough(list, kMapScratchEntries);
    EXPECT_EQ(torqae_test::stop_message_of([&] { enough.run(ModificationStage::truncation); }), "");
  }
  // The expansion: six operators give more entries than the scratch rule alone leaves room
  // for; a list that ends exactly at the capacity is accepted, one entry more is not.
  std::vector<PassReflection> many;
  for (int l = 1; l <= 8; ++l)
    for (int k = -7; k <= 7; ++k)
      for (int h = -7; h <= 7; ++h) many.push_back({h, k, l, 1, 5.0f, 1.0f, 10.0f});
  SmallPass probe(many, 20000);
  torqae_test::set_operators(probe.table, {"x,y,z", "x-y,x,z+1/6", "-y,x-y,z+1/3", "-x,-y,z+1/2", "-x+y,-x,z+2/3", "y,-x+y,z+5/6"});
  probe.grid = torqae_test::make_grid(32, 32, 9, 0.0f, 1.0f, 1);
  MapPassColumns v = probe.view();
  const MapImageTable images = torqae_test::image_table(v, probe.n, symmetry_operators(probe.table), probe.grid);
  const std::int64_t expanded = expand_map_coefficients(v, probe.n, images, probe.grid) - probe.n;
  ASSERT_GT(expanded, kMapScratchEntries);
  v.capacity = probe.n + expanded;
  EXPECT_EQ(torqae_test::stop_message_of([&] { expand_map_coefficients(v, probe.n, images, probe.grid); }), "");
  v.capacity = probe.n + expanded - 1;
  EXPECT_EQ(torqae_test::stop_message_of([&] { expand_map_coefficients(v, probe.n, images, probe.grid); }), message);
}

TEST(ModifyDensity, MoreOperatorsThanAnImageRowHoldsEndTheRun) {
  // A reflection's row of images and the back-transformation's per-operator sums are sized
  // for the table's largest group; one more is refused, not written past the end, whether the
  // rows are held or formed by each pass.
  for (const bool held : {true, false}) {
    SmallPass pass({{1, 1, 1, 1, 5.0f, 1.0f, 0.0f}});
    const MapPassColumns v = pass.view();
    float* slab = pass.maps.map_array.data() + 1;
    prepare_z_columns(pass.maps.z_work, pass.grid);
    auto back_transform = [&](std::size_t operators) {
      const std::vector<torqa::SymmetryOperator> group(operators);
      return torqae_test::stop_message_of([&] {
        const MapImageTable images = torqae_test::image_table(v, pass.n, group, pass.grid, held);
        structure_factors_from_layers(v, pass.n, images, pass.grid, slab, pass.maps.z_work);
      });
    };
    EXPECT_EQ(back_transform(static_cast<size_t>(kMaxOperators)), "") << held;
    EXPECT_EQ(back_transform(static_cast<size_t>(kMaxOperators) + 1),
              " ** More than 192 symmetry operators for the map pass **\n\n")
        << held;
  }
}

TEST(ModifyDensity, IndexBeyondTheGridEndsTheRun) {
  // |h'| = nx would put the offset past the layer; the last layer would be written outside the map.
  for (const PassReflection& r : {PassReflection{16, 0, 1, 1, 5.0f, 1.0f, 0.0f}, PassReflection{0, -16, 2, -1, 5.0f, 1.0f, 0.0f}}) {
    SmallPass pass({{1, 1, 1, 1, 5.0f, 1.0f, 0.0f}, r});
    const std::string message = torqae_test::stop_message_of([&] { pass.run(ModificationStage::truncation); });
    EXPECT_NE(message.find("beyond the Fourier grid"), std::string::npos) << message;
  }
}

float rms_of_slab(const SmallPass& pass) {
  double sum = 0;
  const std::int64_t points = pass.grid.map_words / 2;
  for (std::int64_t n = 0; n < points; ++n) sum += std::pow(pass.maps.map_array[static_cast<size_t>(2 * n + 1)], 2);
  return static_cast<float>(std::sqrt(sum / static_cast<double>(points)));
}

TEST(ModifyDensity, StagesWriteTheirStatistics) {
  const std::vector<PassReflection> list = p1_reflections();
  SmallPass pass(list);
  pass.statistics.connectivity = 0.75f;
  pass.statistics.contrast = 3.0f;
  pass.run(ModificationStage::truncation);
  EXPECT_EQ(pass.statistics.contrast, -2.0f);
  EXPECT_EQ(pass.statistics.connectivity, 0.75f);
  pass.run(ModificationStage::solvent);
  EXPECT_GT(pass.statistics.contrast, -1.0f);
  EXPECT_GE(pass.statistics.connectivity, -1.0f);
  EXPECT_LE(pass.statistics.connectivity, 1.0f);
  EXPECT_NE(pass.statistics.connectivity, 0.75f);
  for (std::int64_t i = 1; i <= pass.n; ++i) {
    ASSERT_TRUE(std::isfinite(pass.columns[RealColumn::map_a][static_cast<size_t>(i)]));
    ASSERT_TRUE(std::isfinite(pass.columns[RealColumn::map_b][static_cast<size_t>(i)]));
  }
  // Stage 4 leaves the map scaled to unit rms for the site analysis, with the halo filled.
  bool analysed = false;
  pass.run(ModificationStage::sites, [&] {
    analysed = true;
    EXPECT_NEAR(rms_of_slab(pass), 1.0f, 1e-4);
    const std::int64_t layer = pass.grid.layer_words / 2;
    // Halo layer -1 repeats slab layer nz - 2 in this P1 slab from 0 to 1.
    EXPECT_EQ(pass.maps.halo_map[1], pass.maps.map_array[static_cast<size_t>(2 * (pass.grid.nz - 2) * layer + 1)]);
  });
  EXPECT_TRUE(analysed);
  EXPECT_EQ(pass.statistics.contrast, -2.0f);
}

TEST(ModifyDensity, StageFourWithoutSiteAnalysisEndsWithAMessage) {
  SmallPass pass(p1_reflections());
  const std::string message = torqae_test::stop_message_of([&] { pass.run(ModificationStage::sites); });
  EXPECT_NE(message.find("not available"), std::string::npos) << message;
}

TEST(ModifyDensity, TruncationKeepsTheStrongestDensity) {
  // Stage 1 on a map of two point atoms: the truncated map still carries their phases.
  std::vector<PassReflection> list;
  const double x1[3] = {0.1, 0.2, 0.3}, x2[3] = {0.6, 0.25, 0.7};
  for (int l = 0; l <= 3; ++l)
    for (int k = -3; k <= 3; ++k)
      for (int h = -3; h <= 3; ++h) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        std::complex<double> f = std::polar(1.0, 6.283185307 * (h * x1[0] + k * x1[1] + l * x1[2])) +
                                 std::polar(1.0, 6.283185307 * (h * x2[0] + k * x2[1] + l * x2[2]));
        if (std::abs(f) < 0.2) continue;
        const double phase = std::arg(f) * 57.29577951308232;
        list.push_back({h, k, l, 1, static_cast<float>(std::abs(f)), 1.0f, static_cast<float>(phase < 0 ? phase + 360 : phase)});
      }
  SmallPass pass(list);
  pass.run(ModificationStage::truncation);
  int close = 0;
  for (std::int64_t i = 1; i <= pass.n; ++i) {
    const PassReflection& r = list[static_cast<size_t>(i - 1)];
    const double phase = std::atan2(pass.columns[RealColumn::map_b][static_cast<size_t>(i)],
                                    pass.columns[RealColumn::map_a][static_cast<size_t>(i)]) * 57.29577951308232;
    double difference = std::fmod(std::fabs(phase - r.phase), 360.0);
    if (difference > 180) difference = 360 - difference;
    if (difference < 30) ++close;
  }
  EXPECT_GT(close, static_cast<int>(0.9 * static_cast<double>(pass.n)));
}

TEST(ModifyDensity, ZeroMapGivesZeroStructureFactorsAndNoStatistics) {
  std::vector<PassReflection> list = p1_reflections();
  for (PassReflection& r : list) r.w = 0.0f;
  for (ModificationStage stage : {ModificationStage::truncation, ModificationStage::solvent}) {
    SmallPass pass(list);
    pass.statistics.connectivity = 0.5f;
    pass.columns[RealColumn::map_a][1] = 7.0f;
    pass.run(stage);
    for (std::int64_t i = 1; i <= pass.n; ++i) {
      ASSERT_EQ(pass.columns[RealColumn::map_a][static_cast<size_t>(i)], 0.0f);
      ASSERT_EQ(pass.columns[RealColumn::map_b][static_cast<size_t>(i)], 0.0f);
    }
    EXPECT_EQ(pass.statistics.contrast, -2.0f);
    EXPECT_EQ(pass.statistics.connectivity, 0.5f);
  }
  // The site stage sees a zero map, not NaN.
  SmallPass pass(list);
  bool zero = false;
  pass.run(ModificationStage::sites, [&] {
    zero = std::all_of(pass.maps.halo_map.begin(), pass.maps.halo_map.end(), [](float v) { return v == 0.0f; });
  });
  EXPECT_TRUE(zero);
}

TEST(ModifyDensity, SynthesisedHaloLayersMatchTheSymmetryFilledOnes) {
  // In P1 with the slab 0..1 the halo layers are repeats of slab layers; synthesising them
  // must give the same values as copying the equivalents.
  SmallPass copied(p1_reflections()), synthesised(p1_reflections());
  std::vector<float> from_copy, from_synthesis;
  copied.run(ModificationStage::sites, [&] { from_copy = copied.maps.halo_map; });
  MapPassSetting s = synthesised.setting(ModificationStage::solvent);
  s.halo_synthesis_flag = 1;
  synthesised.statistics = {};
  modify_density(s, synthesised.view(), synthesised.maps, synthesised.statistics);
  copied.run(ModificationStage::solvent);
  // The statistics depend on the halo; equal halos give equal contrast and connectivity.
  EXPECT_NEAR(synthesised.statistics.contrast, copied.statistics.contrast, 1e-4);
  EXPECT_NEAR(synthesised.statistics.connectivity, copied.statistics.connectivity, 1e-6);
  ASSERT_FALSE(from_copy.empty());
}

// The z sums over the columns must give the layer-by-layer sums bit for bit: the synthesis
// against add_layer_coefficients on every layer, the back-transformation against the sums
// taken down each (h', k') of the layers with the z factors refilled at every change of l'.
// An odd and an even number of layers, operators that keep, reverse and mix l, and an odd
// operator count; the reflections' images held in the table or formed by the pass.
TEST(ModifyDensity, ZColumnSumsMatchTheLayerByLayerSumsBitForBit) {
  struct Case {
    std::string name;
    std::vector<std::string> operators;
    int nx, ny, nz;
    float z_min, z_max;
  };
  const Case cases[] = {
      {"P3121", {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "y,x,-z", "x-y,-y,-z+2/3", "-x,-x+y,-z+1/3"}, 16, 16, 9, 0.0f, 1.0f / 6.0f},
      {"P21 three", {"x,y,z", "-x,y+1/2,-z", "x,y,z+1/2"}, 8, 16, 6, 0.05f, 0.55f},
      {"P23 part", {"x,y,z", "z,x,y", "y,z,x", "-x,-y,z", "-z,x,-y"}, 16, 16, 11, 0.0f, 0.5f},
  };
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const auto& [c, held] : {std::pair{cases[0], true}, std::pair{cases[1], true}, std::pair{cases[2], true},
                                std::pair{cases[0], false}, std::pair{cases[1], false}, std::pair{cases[2], false}}) {
    SCOPED_TRACE(c.name + (held ? ", rows held" : ", rows formed by the pass"));
    CellSymmetryTable table = initial_cell_symmetry_table();
    torqae_test::set_operators(table, c.operators);
    const FourierGrid grid = torqae_test::make_grid(c.nx, c.ny, c.nz, c.z_min, c.z_max, 1);
    std::vector<PassReflection> list;
    for (int l = 0; l <= 5; ++l)
      for (int k = -3; k <= 3; ++k)
        for (int h = -3; h <= 3; ++h)
          if (l > 0 || k > 0 || (k == 0 && h > 0))
            list.push_back({h, k, l, (h + k) % 5 == 0 ? -1 : 1, 1.0f + 9.0f * unit(random), unit(random), 360.0f * unit(random)});
    ReflectionColumns columns;
    const std::int64_t n = put_pass_list(columns, list, c.operators.size());
    const MapPassColumns view = torqae_test::pass_view(columns);
    const MapImageTable images = torqae_test::image_table(view, n, symmetry_operators(table), grid, held);
    const std::int64_t m = expand_map_coefficients(view, n, images, grid);

    MapWorkArrays maps;
    torqae_test::allocate_p1_maps(maps, grid);
    prepare_z_columns(maps.z_work, grid);
    float* slab = maps.map_array.data() + 1;
    synthesise_slab_sums(view, n, m, grid, slab, maps.z_work);
    std::vector<float> by_layers(static_cast<size_t>(grid.map_words), 0.0f);
    for (int iz = 0; iz < grid.nz; ++iz)
      add_layer_coefficients(view, n + 1, m, pass_layer_z(grid, iz), by_layers.data() + grid.layer_words * iz);
    ASSERT_EQ(std::vector<float>(slab, slab + grid.map_words), by_layers);

    // Any map will do for the back-transformation: random values everywhere.
    for (std::int64_t w = 0; w < grid.map_words; ++w) slab[w] = unit(random) - 0.5f;
    structure_factors_from_layers(view, n, images, grid, slab, maps.z_work);
    const float dz = (grid.z_max - grid.z_min) / static_cast<float>(grid.nz - 1);
    const float two_pi = torqa::kTwoPiSevenFigures;
    std::vector<float> cz(static_cast<size_t>(grid.nz)), sz(static_cast<size_t>(grid.nz));
    int previous_l = -9999;
    for (std::int64_t i = 1; i <= n; ++i) {
      float a = 0.0f, b = 0.0f;
      if (view.flags[static_cast<size_t>(i)] != 0) {
        const int h = view.h[static_cast<size_t>(i)], k = view.k[static_cast<size_t>(i)], l = view.l[static_cast<size_t>(i)];
        for (const torqa::SymmetryOperator& op : symmetry_operators(table)) {
          const CanonicalIndex t = transformed_index(op, h, k, l);
          if (t.l != previous_l) {
            previous_l = t.l;
            float cj = std::cos(two_pi * static_cast<float>(t.l) * grid.z_min);
            float sj = std::sin(two_pi * static_cast<float>(t.l) * grid.z_min);
            const float cd = std::cos(two_pi * static_cast<float>(t.l) * dz), sd = std::sin(two_pi * static_cast<float>(t.l) * dz);
            for (size_t j = 0; j < cz.size(); ++j) {
              cz[j] = cj;
              sz[j] = sj;
              const float next_c = cj * cd - sj * sd;
              sj = sj * cd + cj * sd;
              cj = next_c;
            }
          }
          const float* point = slab + 2 * ((t.h + grid.nx) % grid.nx + static_cast<std::int64_t>(grid.nx) * ((t.k + grid.ny) % grid.ny));
          float p = 0.0f, q = 0.0f;
          for (size_t j = 0; j < cz.size(); ++j) {
            const float re = point[grid.layer_words * static_cast<std::int64_t>(j)];
            const float im = point[grid.layer_words * static_cast<std::int64_t>(j) + 1];
            p += cz[j] * re + sz[j] * im;
            q += sz[j] * re - cz[j] * im;
          }
          q = static_cast<float>(t.sign) * q;
          const float tau = translation_phase(op, h, k, l);
          a += p * std::cos(tau) - q * std::sin(tau);
          b += q * std::cos(tau) + p * std::sin(tau);
        }
      }
      ASSERT_EQ(view.a_out[static_cast<size_t>(i)], a) << i;
      ASSERT_EQ(view.b_out[static_cast<size_t>(i)], b) << i;
    }
  }
}

// The scaling keeps the range of the scaled map: the same ends as a second reading in point
// order, for fewer points than one step of four, a ragged tail, a signed zero at either end
// and a NaN among the points.
TEST(ModifyDensity, ScalingKeepsTheRangeOfTheScaledMap) {
  const std::vector<std::vector<float>> cases = {
      {2.0f, -1.0f, 0.5f},
      {3.0f, -2.0f, 7.5f, 0.25f, -6.0f, 1.0f, 4.0f},
      {-0.0f, 1.0f, 0.0f, 2.0f, 3.0f, 0.0f, -0.0f, 5.0f, 4.0f},
      {-3.0f, 0.0f, -1.0f, -0.0f, -2.0f, -0.0f, 0.0f, -4.0f},
      {1.0f, NAN, -1.0f, 2.0f, NAN, 0.5f},
  };
  for (const std::vector<float>& values : cases) {
    std::vector<float> slab;
    for (float v : values) slab.insert(slab.end(), {v, 9.0f});
    const ValueRange range = scale_slab(slab.data(), static_cast<std::int64_t>(values.size()), 1.5f);
    ValueRange read = {9.0e9f, -9.0e9f};
    for (size_t n = 0; n < values.size(); ++n) {
      const float v = values[n] * 1.5f;
      EXPECT_TRUE(slab[2 * n] == v || (std::isnan(v) && std::isnan(slab[2 * n]))) << n;
      EXPECT_EQ(slab[2 * n + 1], 0.0f);
      read.lo = std::min(read.lo, v);
      read.hi = std::max(read.hi, v);
    }
    EXPECT_EQ(range.lo, read.lo);
    EXPECT_EQ(range.hi, read.hi);
    EXPECT_EQ(std::signbit(range.lo), std::signbit(read.lo));
    EXPECT_EQ(std::signbit(range.hi), std::signbit(read.hi));
  }
}

}  // namespace
}  // namespace torqae
