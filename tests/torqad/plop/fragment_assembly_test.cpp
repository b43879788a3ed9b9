// Fragment assembly: members moved next to each other, fragments next to the first one.
#include "torqad/plop/fragment_assembly.hpp"
#include "torqad/plop/peak_report.hpp"
#include "torqad/plop/plop_fixture.hpp"

#include <gtest/gtest.h>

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

// Two images of an isolated peak exactly as near the first fragment: the later operator's
// image is taken (the peak turned by the 2-fold axis the first atom sits on).
TEST(AssembleFragments, OfEquallyNearImagesTheLaterOneIsTaken) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 30, 90, 90, 90);
  f.set_space_group(-1, {"-x,y,-z"});
  f.add_atom(testing::kSelenium, 0.0f, 0.25f, 0.0f);
  f.add_atom(testing::kSelenium, 0.25f, 0.25f, 0.125f);
  assemble(f);
  expect_at(f, 2, -0.25f, 0.25f, -0.125f);
}

// Through the centring and the inversion: the isolated peak goes to the image nearest the first
// fragment in a centred, centrosymmetric group with a screw axis.
TEST(AssembleFragments, IsolatedPeakTakesACentredInvertedScrewImage) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 30, 90, 90, 90);
  f.set_space_group(7, {"-x,y+1/2,-z"});  // C2/m-like: C centring, inversion, screw along b
  f.add_atom(testing::kSelenium, 0.10f, 0.30f, 0.30f);
  // Its image -(-x, y + 1/2, -z) + (1/2, 1/2, 0) = (x + 1/2, -y, z) lies 4 A from atom 1 along c.
  f.add_atom(testing::kSelenium, 0.60f, 0.70f, 0.4333333f);
  assemble(f);
  expect_at(f, 2, 0.10f, 0.30f, 0.4333333f);
}

TEST(AssembleFragments, IsolatedPeakGoesToTheImageNearestTheFirst) {
  struct Case {
    std::vector<std::string> symm;
    float x, y, z;
  };
  const Case cases[] = {
      {{}, -0.30f, 0.20f, 0.55f},               // lattice translations only
      {{"-x,y,-z"}, 0.30f, 0.20f, 0.45f},       // the 2-fold image is nearer
  };
  for (const Case& c : cases) {
    testing::PlopFixture f;
    f.set_cell(20, 20, 30, 90, 90, 90);
    f.set_space_group(-1, c.symm);
    f.add_atom(testing::kSelenium, 0.10f, 0.20f, 0.30f);
    f.add_atom(testing::kSelenium, 0.70f, 0.20f, 0.55f);
    const Assembled a = assemble(f);
    expect_at(f, 1, 0.10f, 0.20f, 0.30f);
    expect_at(f, 2, c.x, c.y, c.z);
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
