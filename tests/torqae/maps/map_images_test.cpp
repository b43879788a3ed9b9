// Tests of torqae's map image table: a reflection's row of images, the memory the table may take, when it is formed again, and a pass that reads it.
#include "torqae/maps/map_images.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/point_atoms.hpp"
#include "torqae/maps/map_pass_fixture.hpp"
#include "torqae/maps/modify_density.hpp"

namespace torqae {
namespace {

// Reflection columns holding a pass's reflections, with room for the pass's scratch.
struct PassColumns {
  ReflectionColumns columns;
  std::int64_t n = 0;
  explicit PassColumns(const std::vector<torqae_test::PassReflection>& list) : n(static_cast<std::int64_t>(list.size())) {
    columns.allocate(n + kMapScratchEntries + 1000);
    torqae_test::put_reflections(columns, list);
  }
  MapPassColumns view() { return torqae_test::pass_view(columns); }
};

std::vector<torqa::SymmetryOperator> operators_of(const std::vector<std::string>& texts) {
  std::vector<torqa::SymmetryOperator> ops;
  for (const std::string& t : texts) ops.push_back(torqa::testing::parse_operator(t));
  return ops;
}

TEST(MapImages, RowHoldsEachImageWithItsPointSignShiftAndMarks) {
  // A four-fold screw axis and the inversion on an 8 x 8 layer: 1 2 3 under -x,-y,-z is its
  // own Friedel mate, a repeat whose phase changes sign; under -y,x,z+1/4 it is 2 -1 3, the
  // k' = -1 wrapped to row 7.
  const auto ops = operators_of({"x,y,z", "-x,-y,-z", "-y,x,z+1/4", "y,-x,-z+1/4"});
  const FourierGrid grid = torqae_test::make_grid(8, 8, 5, 0.0f, 0.25f, 1);
  MapImageRow row;
  const std::span<MapImage> images(row.data(), ops.size());
  form_map_image_row(ops, 1, 2, 3, grid, images);
  struct Expected {
    std::int32_t point, l;
    int sign;
    bool repeat;
    float shift;
  };
  const float quarter_turn = torqa::kTwoPiSevenFigures * 0.75f;  // 2 pi (3 / 4)
  const Expected expected[] = {
      {1 + 8 * 2, 3, 1, false, 0.0f},
      {1 + 8 * 2, 3, -1, true, 0.0f},
      {2 + 8 * 7, 3, 1, false, quarter_turn},
      // y,-x,-z takes 1 2 3 to -2 1 -3, negated to 2 -1 3: the image of the third operator.
      {2 + 8 * 7, 3, -1, true, quarter_turn},
  };
  for (std::size_t s = 0; s < ops.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(images[s].layer_point(), expected[s].point);
    EXPECT_EQ(images[s].l, expected[s].l);
    EXPECT_EQ(images[s].sign(), expected[s].sign);
    EXPECT_EQ(images[s].repeat(), expected[s].repeat);
    EXPECT_FALSE(images[s].beyond_layer());
    EXPECT_EQ(images[s].shift, expected[s].shift);
  }
  // |h'| = nx or |k'| = ny has no point in a layer: marked, whichever operator reaches it.
  form_map_image_row(ops, 8, 1, 1, grid, images);
  EXPECT_TRUE(images[0].beyond_layer());
  EXPECT_TRUE(images[2].beyond_layer());  // 1 -8 1
  form_map_image_row(ops, 7, -7, 1, grid, images);
  EXPECT_FALSE(images[0].beyond_layer());
  EXPECT_EQ(images[0].layer_point(), 7 + 8 * 1);
}

TEST(MapImages, BudgetIsTheMemoryTheMapsNoLongerTake) {
  // 16 x 16 x 9 with one halo layer each side: 4608 words of slab map, 2816 halo points.
  const FourierGrid grid = torqae_test::make_grid(16, 16, 9, 0.0f, 1.0f, 1);
  struct Case {
    std::int64_t capacity, bytes;
  };
  for (const Case& c : {Case{1000, 0}, Case{2816, 0}, Case{4000, 8 * (4000 - 2816)},
                        Case{10000, 4 * (10000 - 4608) + 8 * (10000 - 2816)}}) {
    EXPECT_EQ(map_image_budget(grid, c.capacity), c.bytes) << c.capacity;
  }
}

TEST(MapImages, TableIsHeldWithinTheBudgetAndFormedAgainOnlyWhenThePassDiffers) {
  PassColumns small({{1, 0, 1, 1, 1.0f, 1.0f, 0.0f}, {2, 1, 1, 1, 1.0f, 1.0f, 0.0f}});
  const MapPassColumns v = small.view();
  const FourierGrid grid = torqae_test::make_grid(16, 16, 9, 0.0f, 1.0f, 1);
  auto ops = operators_of({"x,y,z", "-y,x,z+1/4"});
  const std::int64_t bytes = 2 * 2 * static_cast<std::int64_t>(sizeof(MapImage));
  MapImageTable table;
  prepare_map_images(table, v, 2, ops, grid, bytes - 1);
  EXPECT_FALSE(table.held);
  EXPECT_TRUE(table.images.empty());
  // The same pass keeps the decision; another reflection count forms it again.
  prepare_map_images(table, v, 2, ops, grid, bytes);
  EXPECT_FALSE(table.held);
  prepare_map_images(table, v, 1, ops, grid, bytes);
  EXPECT_TRUE(table.held);
  prepare_map_images(table, v, 2, ops, grid, bytes);
  ASSERT_TRUE(table.held);
  ASSERT_EQ(table.images.size(), 4u);
  EXPECT_EQ(table.images[2].layer_point(), 2 + 16 * 1);  // reflection 2, identity
  EXPECT_EQ(table.images[3].layer_point(), 1 + 16 * 14);  // reflection 2 under -y,x,z: 1 -2 1
  // The inverted screw axis (the enantiomorph's operators) or another grid forms it again.
  ops[1].translation[2] = 0.75f;
  prepare_map_images(table, v, 2, ops, grid, bytes);
  EXPECT_EQ(table.images[3].shift, torqa::kTwoPiSevenFigures * 0.75f);
  const FourierGrid wider = torqae_test::make_grid(32, 16, 9, 0.0f, 1.0f, 1);
  prepare_map_images(table, v, 2, ops, wider, bytes);
  EXPECT_EQ(table.images[3].layer_point(), 1 + 32 * 14);
}

// A whole pass of each stage gives the same structure factors, statistics and maps bit for bit
// whether the table holds the rows or the pass forms them.
TEST(MapImages, PassIsTheSameWithTheRowsHeldOrFormedByThePass) {
  std::vector<torqae_test::PassReflection> list;
  for (int l = 0; l <= 3; ++l)
    for (int k = -3; k <= 3; ++k)
      for (int h = -3; h <= 3; ++h)
        if (l > 0 || k > 0 || (k == 0 && h > 0))
          list.push_back({h, k, l, (h + 2 * k + l) % 7 == 0 ? 0 : 1, 1.0f + static_cast<float>((h * h + k + 3 * l) % 9),
                          0.3f + 0.05f * static_cast<float>((h + k + l + 9) % 13), 25.0f * static_cast<float>(h - k + 2 * l + 20)});
  const auto ops = operators_of({"x,y,z", "-x,y+1/2,-z"});
  for (const ModificationStage stage : {ModificationStage::truncation, ModificationStage::solvent}) {
    std::vector<float> a[2], b[2], halo[2];
    MapStatistics statistics[2];
    for (const bool held : {true, false}) {
      PassColumns small(list);
      const FourierGrid grid = torqae_test::make_grid(16, 16, 9, 0.0f, 1.0f, 1);
      MapWorkArrays maps;
      torqae_test::allocate_p1_maps(maps, grid);
      const MapPassColumns v = small.view();
      prepare_map_images(maps.images, v, small.n, ops, grid, held ? std::numeric_limits<std::int64_t>::max() : 0);
      ASSERT_EQ(maps.images.held, held);
      MapPassSetting setting;
      setting.stage = stage;
      setting.n_refl = small.n;
      setting.operators = ops;
      setting.grid = grid;
      setting.net = torqae_test::small_net(grid);
      modify_density(setting, v, maps, statistics[held]);
      a[held].assign(v.a_out.begin() + 1, v.a_out.begin() + 1 + small.n);
      b[held].assign(v.b_out.begin() + 1, v.b_out.begin() + 1 + small.n);
      halo[held] = maps.halo_map;
    }
    EXPECT_EQ(a[0], a[1]);
    EXPECT_EQ(b[0], b[1]);
    EXPECT_EQ(halo[0], halo[1]);
    EXPECT_EQ(statistics[0].contrast, statistics[1].contrast);
    EXPECT_EQ(statistics[0].connectivity, statistics[1].connectivity);
  }
}

}  // namespace
}  // namespace torqae
