// Site images: the images of a site under a group, the rules that reduce a difference to the
// nearest lattice image, the shortest distance between sites and the special positions.
#include "common/site_images.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/numeric.hpp"
#include "support/operator_texts.hpp"
#include "common/program_error.hpp"

namespace torqa {
namespace {

using torqa_test::operators_of;

UnitCell cell_of(float a, float b, float c, float alpha = 90, float beta = 90, float gamma = 90) {
  UnitCell cell{.a = a, .b = b, .c = c, .alpha = alpha, .beta = beta, .gamma = gamma};
  EXPECT_TRUE(complete_unit_cell(cell));
  return cell;
}

SiteImages group_of(const UnitCell& cell, int latt, std::initializer_list<const char*> texts) {
  return SiteImages(cell, make_operator_list(latt, operators_of(texts)));
}

// Both reductions at and about the half-way points: the floor rule sends a half down to -0.5,
// the offset rule (the difference carried with 99.5) does the same; the offset form written
// as v - trunc(v) - 0.5 gives the same bits for every v the bias leaves positive.
TEST(SiteImages, NearestImageRulesAtTheHalfWayPoints) {
  const struct {
    float d;
    float reduced;
  } cases[] = {
      {0.5f, -0.5f}, {-0.5f, -0.5f}, {1.5f, -0.5f}, {-1.5f, -0.5f}, {0.25f, 0.25f}, {-0.25f, -0.25f},
      {0.75f, -0.25f}, {-0.75f, 0.25f}, {2.0f, 0.0f}, {-3.0f, 0.0f}, {0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(reduce_by_floor(c.d), c.reduced);
    // Quarters and halves survive the 99.5 exactly, so both rules agree on them.
    EXPECT_EQ(reduce_offset(c.d + kCentringTranslationBias), c.reduced);
  }
  // Just below the half-way point the floor rule's v + 0.5 already rounds up to 1, so the
  // difference goes to the other side; just above, it stays there.
  EXPECT_EQ(reduce_by_floor(0.49999997f), 0.49999997f - 1.0f);
  EXPECT_EQ(reduce_by_floor(0.4999999f), 0.4999999f);
  EXPECT_FLOAT_EQ(reduce_by_floor(0.50000006f), -0.49999994f);
  EXPECT_FLOAT_EQ(reduce_offset(99.99999f), 0.49999237f);
  // The bias costs the low bits of a difference: the rules differ in the last places, which is
  // why each program keeps its own.
  EXPECT_EQ(reduce_by_floor(0.1f), 0.1f);
  EXPECT_NE(reduce_offset(0.1f + kCentringTranslationBias), 0.1f);
  EXPECT_NEAR(reduce_offset(0.1f + kCentringTranslationBias), 0.1f, 1e-5f);
  for (float v = 0.0f; v < 300.0f; v += 0.37109375f * 0.999f) {
    EXPECT_EQ(reduce_offset(v), v - static_cast<float>(int_trunc(v)) - 0.5f) << v;
  }
}

// Each summing order is the expression its programs wrote out; on values where the orders
// round differently the rules give different bits.
TEST(SiteImages, DifferenceOrdersSumAsTheProgramsDid) {
  const UnitCell cell = cell_of(10, 10, 10);
  const SiteImages g = group_of(cell, 1, {"X,Y,Z"});
  ASSERT_EQ(g.record_count(), 2);  // the inversion of LATT 1
  const SitePosition r{0.123456f, 0.7654321f, 0.3333333f};
  const SitePosition y{0.9876543f, 0.0123457f, 0.6666667f};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const float s = g.record(c).sign;
    const float tb = 99.5f;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(g.difference(r, c, y, kOffsetImageFirst)[i], reduce_offset(s * r[i] + tb - y[i]));
      EXPECT_EQ(g.difference(r, c, y, kOffsetVectorFirst)[i], reduce_offset((y[i] - s * r[i]) + tb));
      EXPECT_EQ(g.difference(r, c, y, kOffsetDifferenceFirst)[i], reduce_offset(s * r[i] - y[i] + tb));
      EXPECT_EQ(g.difference(r, c, y, kFloorOfImageMinusSite)[i], reduce_by_floor(s * r[i] - y[i]));
      EXPECT_EQ(g.difference(r, c, y, kFloorOfSiteMinusImage)[i], reduce_by_floor(y[i] - s * r[i]));
    }
  }
  const SitePosition first = g.difference(r, 0, y, kOffsetImageFirst);
  const SitePosition floor = g.difference(r, 0, y, kFloorOfImageMinusSite);
  EXPECT_NE(first, floor);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(first[i], floor[i], 2e-5f);
}

// Shortest distances worked by hand: P1 through the cell edge, the P21 screw, the C centring,
// a P61 image and the inversion of P-1.
TEST(SiteImages, ShortestDistanceUnderTheGroup) {
  struct Case {
    const char* name;
    UnitCell cell;
    int latt;
    std::vector<SymmetryOperator> ops;
    SitePosition x, y;
    float distance_squared;
  };
  const UnitCell cube = cell_of(10, 10, 10);
  const UnitCell mono = cell_of(5, 6, 7);
  const UnitCell hex = cell_of(10, 10, 20, 90, 90, 120);
  const auto p61 = operators_of({"X,Y,Z", "X-Y,X,1/6+Z", "-Y,X-Y,1/3+Z", "-X,-Y,1/2+Z", "Y,-X+Y,2/3+Z",
                                 "-X+Y,-X,5/6+Z"});
  const Case cases[] = {
      // 0.1 and 0.95 are 0.15 apart across the cell edge: 1.5 A.
      {"P1", cube, -1, operators_of({"X,Y,Z"}), {0.1f, 0.2f, 0.3f}, {0.95f, 0.2f, 0.3f}, 2.25f},
      // The screw takes (0.1, 0.2, 0.3) to (-0.1, 0.7, -0.3) = (0.9, 0.7, 0.7) less a cell: y lies
      // 0.05 b = 0.3 A from it, far nearer than from x itself (16.13 A^2).
      {"P21", mono, -1, operators_of({"X,Y,Z", "-X,1/2+Y,-Z"}), {0.1f, 0.2f, 0.3f}, {0.9f, 0.75f, 0.7f}, 0.09f},
      // The C centring adds (1/2, 1/2, 0): y lies 0.02 b = 0.2 A from x's centred image.
      {"C2", cube, -7, operators_of({"X,Y,Z", "-X,Y,-Z"}), {0.1f, 0.1f, 0.1f}, {0.6f, 0.62f, 0.1f}, 0.04f},
      // X-Y, X, 1/6+Z takes (0.1, 0.2, 0.05) to (-0.1, 0.1, 0.2166667), a cell from y.
      {"P61", hex, -1, p61, {0.1f, 0.2f, 0.05f}, {0.9f, 0.1f, 0.2166667f}, 0.0f},
      // The inversion of P-1 takes x to (0.9, 0.8, 0.7) less a cell; y is 0.1 c = 1 A away.
      {"P-1", cube, 1, operators_of({"X,Y,Z"}), {0.1f, 0.2f, 0.3f}, {0.9f, 0.8f, 0.8f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SiteImages g(c.cell, make_operator_list(c.latt, c.ops));
    for (const SiteRule rule : {kFloorOfImageMinusSite, kFloorOfSiteMinusImage, kOffsetImageFirst,
                                kOffsetVectorFirst, kOffsetDifferenceFirst}) {
      EXPECT_NEAR(g.shortest_distance_squared(c.x, c.y, rule), c.distance_squared, 2e-4f);
    }
  }
}

// The images themselves: s (R x + t) + T, with the C centring and the inversion.
TEST(SiteImages, ImagesOfASite) {
  const SiteImages g = group_of(cell_of(10, 10, 10), 7, {"X,Y,Z", "-X,1/2+Y,-Z"});
  ASSERT_EQ(g.operator_count(), 2);
  ASSERT_EQ(g.centring_count(), 2);
  ASSERT_EQ(g.record_count(), 4);
  EXPECT_TRUE(g.inversion());
  const SitePosition x{0.1f, 0.2f, 0.3f};
  EXPECT_EQ(g.rotated(1, x), (SitePosition{-0.1f, 0.7f, -0.3f}));
  EXPECT_EQ(g.image(0, 1, x), (SitePosition{0.6f, 0.7f, 0.3f}));
  EXPECT_EQ(g.image(1, 2, x), (SitePosition{0.1f, -0.7f, 0.3f}));
  const SitePosition far = g.image(1, 3, x);
  EXPECT_FLOAT_EQ(far[0], 0.6f);
  EXPECT_FLOAT_EQ(far[1], -0.2f);
  EXPECT_FLOAT_EQ(far[2], 0.3f);
  // R centring: the plain translation is what 99.5 and back leaves of a third.
  const SiteImages r = group_of(cell_of(10, 10, 20, 90, 90, 120), -3, {"X,Y,Z"});
  ASSERT_EQ(r.record_count(), 3);
  EXPECT_EQ(r.record(1).biased[0], 0.6666667f + 99.5f);
  EXPECT_EQ(r.record(1).translation[0], (0.6666667f + 99.5f) - 99.5f);
  EXPECT_NE(r.record(1).translation[0], 0.6666667f);
}

// Each image in turn: operator by operator, record by record, x itself first; a visit that
// answers true ends the walk.
TEST(SiteImages, EachImageInTurn) {
  const SiteImages g = group_of(cell_of(10, 10, 10), 7, {"X,Y,Z", "-X,1/2+Y,-Z"});
  const SitePosition x{0.1f, 0.2f, 0.3f};
  std::vector<SitePosition> seen;
  const bool stopped = g.for_each_image(x, [&](const SitePosition& r, int c) {
    seen.push_back(g.centred(r, c));
    return false;
  });
  EXPECT_FALSE(stopped);
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0], x);
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(seen[static_cast<std::size_t>(4 * k + c)], g.image(k, c, x)) << k << c;
  }
  // The walk ends at the screw's C-centred image, the sixth.
  int visits = 0;
  EXPECT_TRUE(g.for_each_image(x, [&](const SitePosition& r, int c) {
    ++visits;
    return g.distance_squared(g.difference(r, c, {0.4f, 0.2f, 0.7f}, kFloorOfImageMinusSite)) < 1e-6f;
  }));
  EXPECT_EQ(visits, 6);
}

// Special positions: the 2-fold axis of C2 (a site 0.1 A off it is moved onto it), the 3-fold
// axis of P3 at (1/3, 2/3, z), a general position, a site refused for an image too near, and a
// Patterson vector on the mirror of P2's Patterson group through the images through the origin.
TEST(SiteImages, SpecialPositionsAndMultiplicity) {
  const UnitCell cube = cell_of(10, 10, 10);
  const SiteImages c2 = group_of(cube, -7, {"X,Y,Z", "-X,Y,-Z"});
  const SpecialPosition on_axis = c2.special_position({0.01f, 0.3f, 0.0f}, SpecialPositionRule{});
  EXPECT_EQ(on_axis.multiplicity, 2);
  EXPECT_FALSE(on_axis.refused);
  EXPECT_NEAR(on_axis.x[0], 0.0f, 1e-7f);
  EXPECT_FLOAT_EQ(on_axis.x[1], 0.3f);
  EXPECT_EQ(c2.special_position({0.1f, 0.3f, 0.2f}, SpecialPositionRule{}).multiplicity, 1);

  const SiteImages p3 = group_of(cell_of(10, 10, 20, 90, 90, 120), -1, {"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z"});
  for (const SitePosition& x : {SitePosition{1.0f / 3, 2.0f / 3, 0.1f}, SitePosition{0.0f, 0.0f, 0.4f}}) {
    EXPECT_EQ(p3.special_position(x, SpecialPositionRule{}).multiplicity, 3);
    EXPECT_EQ(p3.special_position(x, SpecialPositionRule{}, SiteRounding::OffsetTruncate).multiplicity, 3);
  }
  EXPECT_EQ(p3.special_position({0.2f, 0.1f, 0.1f}, SpecialPositionRule{}).multiplicity, 1);

  // An image 0.2 A away: refused when images must stay 1 A apart.
  SpecialPositionRule apart;
  apart.closest = 1.0f;
  EXPECT_TRUE(c2.special_position({0.01f, 0.3f, 0.0f}, apart).refused);
  EXPECT_FALSE(c2.special_position({0.2f, 0.3f, 0.2f}, apart).refused);

  // P2's Patterson group adds -R x: (u, 0, w) lies on its mirror.
  const SiteImages p2 = group_of(cube, -1, {"X,Y,Z", "-X,Y,-Z"});
  SpecialPositionRule patterson;
  patterson.translations = false;
  patterson.origin_images = true;
  EXPECT_EQ(p2.special_position({0.2f, 0.0f, 0.3f}, patterson).multiplicity, 2);
  patterson.origin_images = false;
  EXPECT_EQ(p2.special_position({0.2f, 0.0f, 0.3f}, patterson).multiplicity, 1);
}

// The image nearest any of several sites, operator by operator, site by site, record by
// record, the first of equally near images kept.
TEST(SiteImages, NearestImageAmongSites) {
  const SiteImages g = group_of(cell_of(5, 6, 7), -1, {"X,Y,Z", "-X,1/2+Y,-Z"});
  const std::vector<float> xs{0.5f, 0.9f}, ys{0.5f, 0.75f}, zs{0.5f, 0.7f};
  const NearestImage near = g.nearest_image({0.1f, 0.2f, 0.3f}, xs, ys, zs, kOffsetImageFirst);
  EXPECT_EQ(near.op, 1);
  EXPECT_EQ(near.site, 1);
  EXPECT_EQ(near.record, 0);
  EXPECT_NEAR(near.distance_squared, 0.09f, 2e-4f);
  EXPECT_NEAR(near.difference[1], -0.05f, 2e-5f);
  // Two sites equally near: the first is kept.
  const std::vector<float> twin_x{0.2f, 0.0f}, twin_y{0.2f, 0.2f}, twin_z{0.3f, 0.3f};
  EXPECT_EQ(g.nearest_image({0.1f, 0.2f, 0.3f}, twin_x, twin_y, twin_z, kFloorOfImageMinusSite).site, 0);
}

// The searches for one site: the nearest image with either tie, the first image within a limit,
// the count of images within it and the nearest of a site's own images.
TEST(SiteImages, SearchesAgainstOneSite) {
  // P2 in a 20 x 20 x 30 A cell: y on the 2-fold axis sees x and its 2-fold image exactly as
  // far (39.0625 A^2; the differences are exact binary fractions of opposite signs).
  const SiteImages p2 = group_of(cell_of(20, 20, 30), -1, {"X,Y,Z", "-X,Y,-Z"});
  const SitePosition x{0.25f, 0.25f, 0.125f}, axis{0.0f, 0.25f, 0.0f};
  const NearestImage first = p2.nearest_image(x, axis, kOffsetImageFirst, SiteImages::Tie::First);
  const NearestImage last = p2.nearest_image(x, axis, kOffsetImageFirst, SiteImages::Tie::Last);
  EXPECT_EQ(first.op, 0);
  EXPECT_EQ(last.op, 1);
  EXPECT_EQ(first.distance_squared, last.distance_squared);
  EXPECT_NEAR(first.distance_squared, 39.0625f, 1e-4f);
  EXPECT_EQ(last.difference, (SitePosition{-0.25f, 0.0f, -0.125f}));

  // P21: the screw image of x lies 0.3 A from y, x itself 4.02 A (16.13 A^2).
  const SiteImages p21 = group_of(cell_of(5, 6, 7), -1, {"X,Y,Z", "-X,1/2+Y,-Z"});
  const SitePosition a{0.1f, 0.2f, 0.3f}, b{0.9f, 0.75f, 0.7f};
  EXPECT_EQ(p21.first_image_within(a, b, 20.0f, kOffsetImageFirst).op, 0);  // the first, not the nearest
  const NearestImage screw = p21.first_image_within(a, b, 1.0f, kOffsetImageFirst);
  EXPECT_EQ(screw.op, 1);
  EXPECT_NEAR(screw.distance_squared, 0.09f, 2e-4f);
  EXPECT_NEAR(screw.difference[1], -0.05f, 2e-5f);
  EXPECT_EQ(p21.first_image_within(a, b, 0.01f, kOffsetImageFirst).op, -1);

  // P-1 in a 10 A cube: x and its inverse both 1.25 A from y; a distance equal to the limit counts.
  const SiteImages p1bar = group_of(cell_of(10, 10, 10), 1, {"X,Y,Z"});
  const SitePosition near_centre{0.625f, 0.5f, 0.5f}, centre{0.5f, 0.5f, 0.5f};
  EXPECT_EQ(p1bar.images_within(near_centre, centre, 1.5625f, kOffsetImageFirst), 2);
  EXPECT_EQ(p1bar.images_within(near_centre, centre, 1.5624f, kOffsetImageFirst), 0);
  EXPECT_EQ(p1bar.images_within(near_centre, {0.7f, 0.5f, 0.5f}, 1.0f, kOffsetImageFirst), 1);

  // A site's own images: none in P1, the inversion in P-1, the 2-fold (not the centring) in C2,
  // the identity alone left out.
  const SitePosition s{0.1f, 0.1f, 0.1f};
  EXPECT_EQ(group_of(cell_of(10, 10, 10), -1, {"X,Y,Z"}).shortest_distance_to_own_images_squared(s, kOffsetDifferenceFirst),
            9.0e9f);
  EXPECT_NEAR(p1bar.shortest_distance_to_own_images_squared(s, kOffsetDifferenceFirst), 12.0f, 1e-3f);
  const SiteImages c2 = group_of(cell_of(10, 10, 10), -7, {"X,Y,Z", "-X,Y,-Z"});
  EXPECT_NEAR(c2.shortest_distance_to_own_images_squared(s, kOffsetDifferenceFirst), 8.0f, 1e-3f);
  // On the 2-fold axis the site is its own image.
  EXPECT_EQ(c2.shortest_distance_to_own_images_squared({0.0f, 0.1f, 0.0f}, kOffsetDifferenceFirst), 0.0f);
}

// A group beyond the fixed storage ends the run with a message rather than overrunning it.
TEST(SiteImages, CapacityIsAFatalError) {
  const UnitCell cube = cell_of(10, 10, 10);
  const std::vector<SymmetryOperator> many(kMaxSiteOperators + 1);
  const std::vector<CentringVector> four{{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}};
  EXPECT_THROW(SiteImages(cube, many, four, false), ProgramError);
  std::vector<CentringVector> five = four;
  five.push_back({0.25f, 0.25f, 0.25f});
  EXPECT_THROW(SiteImages(cube, operators_of({"X,Y,Z"}), five, true), ProgramError);
  EXPECT_NO_THROW(SiteImages(cube, operators_of({"X,Y,Z"}), four, true));
}

}  // namespace
}  // namespace torqa
