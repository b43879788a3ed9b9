// Fragment assembly: members moved next to each other, fragments next to the first one.
#include "torqad/plop/fragment_assembly.hpp"
#include "torqad/plop/peak_report.hpp"
#include "torqad/plop/plop_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace torqad {
namespace {

struct Assembled {
  std::vector<std::int32_t> label, size;
};
Assembled assemble(testing::PlopFixture& f) {
  const std::int32_t n = f.s().run.n_atoms;
  Assembled a;
  a.label.assign(static_cast<size_t>(n) + 1, 0);
  a.size.assign(static_cast<size_t>(n) + 1, 0);
  label_fragments(f.s().atoms, n, f.s().site_images, 1000000, a.label.data(), a.size.data());
  assemble_fragments(f.s().atoms, n, f.s().site_images, a.label.data(), a.size.data());
  return a;
}

float x_of(testing::PlopFixture& f, std::int32_t i, int axis) {
  const AtomList& at = f.s().atoms;
  return axis == 0 ? at.x[i] : axis == 1 ? at.y[i] : at.z[i];
}

void expect_at(testing::PlopFixture& f, std::int32_t i, float x, float y, float z) {
  EXPECT_NEAR(x_of(f, i, 0), x, 1e-5f) << "atom " << i;
  EXPECT_NEAR(x_of(f, i, 1), y, 1e-5f) << "atom " << i;
  EXPECT_NEAR(x_of(f, i, 2), z, 1e-5f) << "atom " << i;
}

TEST(AssembleFragments, MemberAcrossTheCellEdgeComesNextToTheRoot) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 20, 90, 90, 90);
  f.set_space_group(-1, {});
  f.add_atom(testing::kSelenium, 0.01f, 0.30f, 0.30f);
  f.add_atom(testing::kSelenium, 0.99f, 0.31f, 0.30f);
  const Assembled a = assemble(f);
  expect_at(f, 1, 0.01f, 0.30f, 0.30f);
  expect_at(f, 2, -0.01f, 0.31f, 0.30f);
  EXPECT_EQ(a.label[1], -1);
  EXPECT_EQ(a.label[2], -1);
  EXPECT_EQ(std::abs(a.size[1]), 2);
}

TEST(AssembleFragments, MemberTouchingOnlyThroughSymmetryTakesThatImage) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 30, 90, 90, 90);
  f.set_space_group(-1, {"-x,y,-z"});
  f.add_atom(testing::kSelenium, 0.40f, 0.10f, 0.60f);
  f.add_atom(testing::kSelenium, 0.61f, 0.10f, 0.40f);
  assemble(f);
  expect_at(f, 2, 0.39f, 0.10f, 0.60f);
}

// A member takes the first image within reach of the anchor, operators in their order, not
// the nearest: here the identity's image 1.6 A away, not the 2-fold image 0.4 A away.
TEST(AssembleFragments, MemberTakesTheFirstImageWithinReachNotTheNearest) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 30, 90, 90, 90);
  f.set_space_group(-1, {"-x,y,-z"});
  f.add_atom(testing::kSelenium, 0.03f, 0.30f, 0.0f);
  f.add_atom(testing::kSelenium, 0.95f, 0.30f, 0.0f);
  const Assembled a = assemble(f);
  EXPECT_EQ(a.label[2], -1);
  expect_at(f, 2, -0.05f, 0.30f, 0.0f);
}

TEST(AssembleFragments, IsolatedPeakGoesToTheImageNearestTheFirst) {
  struct Case {
    const char* what;
    int latt;
    std::vector<std::string> symm;
    std::array<float, 3> first, second, placed;
  };
  const Case cases[] = {
      {"lattice translations only", -1, {}, {0.10f, 0.20f, 0.30f}, {0.70f, 0.20f, 0.55f}, {-0.30f, 0.20f, 0.55f}},
      {"the 2-fold image is nearer", -1, {"-x,y,-z"}, {0.10f, 0.20f, 0.30f}, {0.70f, 0.20f, 0.55f}, {0.30f, 0.20f, 0.45f}},
      // The peak and its 2-fold image exactly as near the first atom on the axis: the later
      // operator's image is taken.
      {"equally near images", -1, {"-x,y,-z"}, {0.0f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.125f}, {-0.25f, 0.25f, -0.125f}},
      // C centring, inversion, screw along b: -(-x, y + 1/2, -z) + (1/2, 1/2, 0) = (x + 1/2, -y, z)
      // lies 4 A from the first atom along c.
      {"a centred inverted screw image", 7, {"-x,y+1/2,-z"}, {0.10f, 0.30f, 0.30f}, {0.60f, 0.70f, 0.4333333f},
       {0.10f, 0.30f, 0.4333333f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::PlopFixture f;
    f.set_cell(20, 20, 30, 90, 90, 90);
    f.set_space_group(c.latt, c.symm);
    f.add_atom(testing::kSelenium, c.first[0], c.first[1], c.first[2]);
    f.add_atom(testing::kSelenium, c.second[0], c.second[1], c.second[2]);
    const Assembled a = assemble(f);
    expect_at(f, 1, c.first[0], c.first[1], c.first[2]);
    expect_at(f, 2, c.placed[0], c.placed[1], c.placed[2]);
    EXPECT_LT(a.size[1], 0);
    EXPECT_LT(a.size[2], 0);
  }
}

TEST(AssembleFragments, FirstFragmentStaysAndTheOthersGatherRoundIt) {
  testing::PlopFixture f;
  f.set_cell(40, 40, 40, 90, 90, 90);
  f.set_space_group(-1, {"-x,-y,z+1/2"});
  // Sizes 3, 1, 3 in label order.
  f.add_atom(testing::kSelenium, 0.10f, 0.10f, 0.10f);
  f.add_atom(testing::kSelenium, 0.15f, 0.10f, 0.10f);
  f.add_atom(testing::kSelenium, 0.10f, 0.15f, 0.10f);
  f.add_atom(testing::kSelenium, 0.60f, 0.85f, 0.35f);
  f.add_atom(testing::kSelenium, 0.70f, 0.70f, 0.70f);
  f.add_atom(testing::kSelenium, 0.75f, 0.70f, 0.70f);
  f.add_atom(testing::kSelenium, 0.70f, 0.75f, 0.70f);
  assemble(f);
  expect_at(f, 1, 0.10f, 0.10f, 0.10f);
  expect_at(f, 2, 0.15f, 0.10f, 0.10f);
  expect_at(f, 3, 0.10f, 0.15f, 0.10f);
  // Every atom ends nearer the first fragment than any other image of it would be.
  for (std::int32_t i = 4; i <= 7; ++i) {
    const float d0 = std::hypot(x_of(f, i, 0) - 0.1f, x_of(f, i, 1) - 0.1f, x_of(f, i, 2) - 0.1f);
    EXPECT_LT(d0, 0.5f) << i;
  }
}

TEST(AssembleFragments, NoActiveAtomChangesNothing) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 20, 90, 90, 90);
  f.set_space_group(-1, {});
  f.add_atom(-testing::kSelenium, 0.9f, 0.9f, 0.9f);
  f.add_atom(-testing::kSelenium, 0.1f, 0.1f, 0.1f);
  assemble(f);
  expect_at(f, 1, 0.9f, 0.9f, 0.9f);
  expect_at(f, 2, 0.1f, 0.1f, 0.1f);
}

}  // namespace
}  // namespace torqad
