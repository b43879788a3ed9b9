// Reflection symmetry: images, unique indices, epsilon, centric and absent reflections in a
// few space groups, each case worked by hand from the operators.
#include "common/reflection_symmetry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/operator_texts.hpp"

namespace torqa {
namespace {

std::vector<IndexRotation> group_of(std::initializer_list<const char*> texts) {
  return index_rotations(torqa_test::operators_of(texts));
}

const std::vector<IndexRotation> kP212121 =
    group_of({"X,Y,Z", "1/2-X,-Y,1/2+Z", "-X,1/2+Y,1/2-Z", "1/2+X,1/2-Y,-Z"});
// P43212: x,y,z; 1/2-y,1/2+x,3/4+z; -x,-y,1/2+z; 1/2+y,1/2-x,1/4+z; 1/2-x,1/2+y,3/4-z; y,x,-z;
// 1/2+x,1/2-y,1/4-z; -y,-x,1/2-z.
const std::vector<IndexRotation> kP43212 = group_of({"X,Y,Z", "1/2-Y,1/2+X,3/4+Z", "-X,-Y,1/2+Z", "1/2+Y,1/2-X,1/4+Z",
                                                     "1/2-X,1/2+Y,3/4-Z", "Y,X,-Z", "1/2+X,1/2-Y,1/4-Z", "-Y,-X,1/2-Z"});
const std::vector<IndexRotation> kP2 = group_of({"X,Y,Z", "-X,Y,-Z"});
const std::vector<IndexRotation> kP32 = group_of({"X,Y,Z", "-Y,X-Y,2/3+Z", "-X+Y,-X,1/3+Z"});

TEST(ReflectionSymmetry, ImageAndPhaseShift) {
  // Under -Y, X-Y, 2/3+Z the row vector (1, 2, 3) goes to (h*0 + k*1 + l*0, -h - k, l).
  EXPECT_EQ(index_image(kP32[1], {1, 2, 3}), (MillerIndex{2, -3, 3}));
  EXPECT_FLOAT_EQ(phase_shift(kP32[1], {1, 2, 3}), 2.0f);
  EXPECT_FLOAT_EQ(phase_shift(kP212121[1], {1, 2, 3}), 2.0f);  // h/2 + l/2
  EXPECT_FLOAT_EQ(phase_shift(kP212121[3], {1, 2, 0}), 1.5f);
}

TEST(ReflectionSymmetry, CanonicalIndexKeepsTheUpperHalf) {
  const struct {
    MillerIndex in, out;
    int sign;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 1},     {{1, 2, -3}, {-1, -2, 3}, -1}, {{5, -1, 0}, {-5, 1, 0}, -1},
      {{-4, 0, 0}, {4, 0, 0}, -1},   {{-4, 1, 0}, {-4, 1, 0}, 1},   {{0, 0, 0}, {0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    const SignedIndex got = canonical_index(c.in);
    EXPECT_EQ(got.index, c.out);
    EXPECT_EQ(got.sign, c.sign);
  }
}

TEST(ReflectionSymmetry, UniqueIndexAndItsSign) {
  const struct {
    const std::vector<IndexRotation>* group;
    MillerIndex in, out;
    int sign;
  } cases[] = {
      // P212121: the equivalents of (-1,-2,-3) are (+-1, +-2, +-3) with an even number of sign
      // changes; the largest, (1, 2, 3), is the Friedel mate of the one read.
      {&kP212121, {-1, -2, -3}, {1, 2, 3}, -1},
      {&kP212121, {-1, 2, 3}, {1, 2, 3}, -1},
      {&kP212121, {1, -2, 3}, {1, 2, 3}, -1},
      // Where an image and a Friedel mate tie, the image wins: (0, 0, -4) in P212121.
      {&kP212121, {0, 0, -4}, {0, 0, 4}, 1},
      // P2: (h, k, l) ~ (-h, k, -l); (1, -2, 3) -> (-1, -2, -3) -> mate (1, 2, 3).
      {&kP2, {1, -2, 3}, {1, 2, 3}, -1},
      {&kP2, {-1, 2, -3}, {1, 2, 3}, 1},
      // P32: (0, -1, 1) has the images (-1, 1, 1) and (1, 0, 1); the largest is (-1, 1, 1).
      {&kP32, {0, -1, 1}, {-1, 1, 1}, 1},
      {&kP32, {1, -1, -1}, {-1, 1, 1}, -1},
  };
  for (const auto& c : cases) {
    const SignedIndex got = unique_index(*c.group, c.in);
    EXPECT_EQ(got.index, c.out) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    EXPECT_EQ(got.sign, c.sign) << c.in[0] << " " << c.in[1] << " " << c.in[2];
  }
}

// The representative among images given one by one, starting from an index of its own: here
// the images of a transformed index that is whole only nearly, rounded to whole numbers.
TEST(ReflectionSymmetry, UniqueImageOfImagesGivenOneByOne) {
  const std::array<float, 3> h = {0.98f, 2.02f, -3.0f};
  // P2's two operators as the sign they give h and l (X, Y, Z and -X, Y, -Z).
  const std::vector<float> operators = {1.0f, -1.0f};
  auto image_of = [&](float sign) {
    return MillerIndex{static_cast<int>(std::lround(sign * h[0])), static_cast<int>(std::lround(h[1])),
                       static_cast<int>(std::lround(sign * h[2]))};
  };
  // (1, 2, -3) and its image (-1, 2, 3); the largest canonical one is the image itself.
  const SignedIndex got = unique_image(image_of(1.0f), operators, image_of);
  EXPECT_EQ(got.index, (MillerIndex{-1, 2, 3}));
  EXPECT_EQ(got.sign, 1);
  // Only the start: its Friedel mate (-1, -2, 3).
  const SignedIndex start_only = unique_image(image_of(1.0f), std::vector<float>{}, image_of);
  EXPECT_EQ(start_only.index, (MillerIndex{-1, -2, 3}));
  EXPECT_EQ(start_only.sign, -1);
}

TEST(ReflectionSymmetry, EpsilonCentricAndAbsent) {
  const struct {
    const std::vector<IndexRotation>* group;
    bool centrosymmetric;
    MillerIndex h;
    int epsilon;
    bool centric, absent;
  } cases[] = {
      {&kP212121, false, {1, 2, 3}, 1, false, false},
      {&kP212121, false, {0, 0, 3}, 2, true, true},   // 2_1 along c
      {&kP212121, false, {0, 0, 4}, 2, true, false},
      {&kP212121, false, {1, 0, 3}, 1, true, false},  // the b axis turns h0l into its mate
      {&kP212121, false, {3, 0, 0}, 2, true, true},
      {&kP43212, false, {0, 0, 4}, 4, true, false},
      {&kP43212, false, {0, 0, 2}, 4, true, true},    // 4_3: shifts of 3/2, 1, 1/2 turns
      {&kP43212, false, {0, 0, 1}, 4, true, true},
      {&kP43212, false, {1, 0, 0}, 2, true, true},    // 2_1 along a, shift 1/2
      {&kP43212, false, {1, 1, 0}, 2, true, false},   // y,x,-z leaves hh0, no shift
      {&kP43212, false, {1, 2, 3}, 1, false, false},
      // P2/m (LATT +1 with -X,Y,-Z): the inversion doubles epsilon instead of making h centric.
      {&kP2, true, {0, 1, 0}, 2, false, false},
      {&kP2, true, {1, 0, 1}, 2, false, false},
      {&kP2, true, {1, 2, 3}, 1, false, false},
      {&kP2, false, {1, 0, 1}, 1, true, false},
      {&kP2, false, {0, 1, 0}, 2, false, false},
      {&kP32, false, {0, 0, 3}, 3, false, false},
      {&kP32, false, {0, 0, 1}, 3, false, true},      // 3_2: shifts of 2/3 and 1/3
  };
  for (const PhaseShiftTest test : {PhaseShiftTest::NearestTwelfth, PhaseShiftTest::HalfTurnWindow}) {
    for (const auto& c : cases) {
      const ReflectionClass got = reflection_class(*c.group, c.h, c.centrosymmetric, test);
      const std::string where = std::to_string(c.h[0]) + " " + std::to_string(c.h[1]) + " " + std::to_string(c.h[2]);
      EXPECT_EQ(got.epsilon, c.epsilon) << where;
      EXPECT_EQ(got.centric, c.centric) << where;
      EXPECT_EQ(got.absent, c.absent) << where;
    }
  }
}

TEST(ReflectionSymmetry, TheTwoPhaseShiftTestsDifferPerOperatorOnly) {
  const struct {
    float turns;
    bool twelfth, window;
  } cases[] = {
      {0.0f, false, false}, {1.0f, false, false}, {-2.0f, false, false}, {0.5f, true, true},
      {-0.5f, true, true},  {1.5f, true, true},   {2.0f / 3.0f, true, true},
      // A quarter or a third of a turn alone is not caught by the window; the operator's
      // square or cube, also in the group, is.
      {0.25f, true, false}, {1.0f / 3.0f, true, false}, {0.75f, true, true},
      {0.9f, true, false},  {0.04f, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(phase_shift_is_fractional(c.turns, PhaseShiftTest::NearestTwelfth), c.twelfth) << c.turns;
    EXPECT_EQ(phase_shift_is_fractional(c.turns, PhaseShiftTest::HalfTurnWindow), c.window) << c.turns;
  }
}

TEST(ReflectionSymmetry, APhaseShiftMoreThanATenthOfATurnOffAWholeTurn) {
  const struct {
    float turns;
    bool fractional;
  } cases[] = {{0.0f, false},  {1.0f, false},  {-2.0f, false}, {0.04f, false},  {0.95f, false}, {1.08f, false},
               {-0.05f, false}, {0.5f, true},  {-0.5f, true},   {0.25f, true},   {1.0f / 3.0f, true},
               {5.0f / 6.0f, true}, {-0.12f, true}, {0.15f, true}, {2.75f, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(phase_shift_is_fractional(c.turns, PhaseShiftTest::TenthOfATurn), c.fractional) << c.turns;
  }
}

TEST(ReflectionSymmetry, CentredTurnsReduceToTheNearestWholeTurn) {
  const struct {
    float turns, centred;
  } cases[] = {{0.0f, 0.0f}, {2.0f, 0.0f},     {0.25f, 0.25f},  {1.75f, -0.25f}, {-0.25f, -0.25f},
               {0.5f, -0.5f}, {1.5f, -0.5f},   {-0.5f, -0.5f},  {-3.5f, -0.5f},  {0.125f, 0.125f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(centred_turns(c.turns), c.centred) << c.turns;
}

// The class the phasing gives a reflection (shifts more than a tenth of a turn off a whole turn
// make it absent; no inversion), with its centric phase restriction and whether the lattice
// centring forbids it, in seven space groups. Each case worked by hand: h R and h.t of every
// operator that sends h to itself or to -h.
TEST(ReflectionSymmetry, ClassAndCentricPhaseInSevenSpaceGroups) {
  const std::vector<IndexRotation> p21 = group_of({"X,Y,Z", "-X,1/2+Y,-Z"});
  const std::vector<IndexRotation> p3121 =
      group_of({"X,Y,Z", "-Y,X-Y,1/3+Z", "-X+Y,-X,2/3+Z", "Y,X,-Z", "X-Y,-Y,2/3-Z", "-X,-X+Y,1/3-Z"});
  const std::vector<IndexRotation> p61 =
      group_of({"X,Y,Z", "X-Y,X,1/6+Z", "-Y,X-Y,1/3+Z", "-X,-Y,1/2+Z", "-X+Y,-X,2/3+Z", "Y,-X+Y,5/6+Z"});
  const std::vector<IndexRotation> c2 = group_of({"X,Y,Z", "-X,Y,-Z"});
  const std::vector<IndexRotation> i4 = group_of({"X,Y,Z", "-X,-Y,Z", "-Y,X,Z", "Y,-X,Z"});
  const std::vector<IndexRotation> f222 = group_of({"X,Y,Z", "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z"});
  const float kNone = -99.0f;  // not centric
  const struct {
    const char* name;
    const std::vector<IndexRotation>* group;
    LatticeType lattice;
    MillerIndex h;
    int epsilon;
    bool absent;
    float centric_phase;  // degrees, of a present reflection
    bool centring_forbids;
  } cases[] = {
      // P21: -X,1/2+Y,-Z sends (h,k,l) to (-h,k,-l) with shift k/2.
      {"P21", &p21, LatticeType::P, {0, 3, 0}, 2, true, kNone, false},
      {"P21", &p21, LatticeType::P, {0, 4, 0}, 2, false, kNone, false},
      {"P21", &p21, LatticeType::P, {1, 0, 2}, 1, false, 0.0f, false},
      {"P21", &p21, LatticeType::P, {1, 3, 2}, 1, false, kNone, false},
      // P212121: 0kl goes to its mate by X+1/2,1/2-Y,-Z (shift k/2), h0l by -X,1/2+Y,1/2-Z
      // (shift l/2), hk0 by 1/2-X,-Y,1/2+Z (shift h/2): restriction 0 or -90 degrees.
      {"P212121", &kP212121, LatticeType::P, {0, 1, 2}, 1, false, -90.0f, false},
      {"P212121", &kP212121, LatticeType::P, {1, 0, 3}, 1, false, -90.0f, false},
      {"P212121", &kP212121, LatticeType::P, {1, 0, 2}, 1, false, 0.0f, false},
      {"P212121", &kP212121, LatticeType::P, {1, 2, 0}, 1, false, -90.0f, false},
      {"P212121", &kP212121, LatticeType::P, {0, 0, 4}, 2, false, 0.0f, false},
      {"P212121", &kP212121, LatticeType::P, {0, 0, 3}, 2, true, kNone, false},
      {"P212121", &kP212121, LatticeType::P, {0, 5, 0}, 2, true, kNone, false},
      // P3121: 00l unchanged by the threefold screws (shifts l/3, 2l/3); -X,-X+Y,1/3-Z sends
      // h0l to its mate with shift l/3 (60 degrees for l = 1); Y,X,-Z leaves hh0.
      {"P3121", &p3121, LatticeType::P, {0, 0, 3}, 3, false, 0.0f, false},
      {"P3121", &p3121, LatticeType::P, {0, 0, 1}, 3, true, kNone, false},
      {"P3121", &p3121, LatticeType::P, {0, 0, 2}, 3, true, kNone, false},
      {"P3121", &p3121, LatticeType::P, {1, 0, 0}, 1, false, 0.0f, false},
      {"P3121", &p3121, LatticeType::P, {1, 0, 1}, 1, false, 60.0f, false},
      {"P3121", &p3121, LatticeType::P, {1, 1, 0}, 2, false, kNone, false},
      {"P3121", &p3121, LatticeType::P, {1, 2, 3}, 1, false, kNone, false},
      // P61: 00l unchanged by all six (shifts l/6 .. 5l/6): present only for l = 6n; hk0
      // goes to its mate by -X,-Y,1/2+Z with shift 0.
      {"P61", &p61, LatticeType::P, {0, 0, 6}, 6, false, kNone, false},
      {"P61", &p61, LatticeType::P, {0, 0, 12}, 6, false, kNone, false},
      {"P61", &p61, LatticeType::P, {0, 0, 3}, 6, true, kNone, false},
      {"P61", &p61, LatticeType::P, {0, 0, 2}, 6, true, kNone, false},
      {"P61", &p61, LatticeType::P, {1, 2, 0}, 1, false, 0.0f, false},
      {"P61", &p61, LatticeType::P, {1, 2, 1}, 1, false, kNone, false},
      // C2: the operators leave 0k0 present; the centring forbids h+k odd.
      {"C2", &c2, LatticeType::C, {0, 1, 0}, 2, false, kNone, true},
      {"C2", &c2, LatticeType::C, {0, 2, 0}, 2, false, kNone, false},
      {"C2", &c2, LatticeType::C, {1, 0, 1}, 1, false, 0.0f, true},
      {"C2", &c2, LatticeType::C, {2, 0, 1}, 1, false, 0.0f, false},
      {"C2", &c2, LatticeType::C, {1, 1, 0}, 1, false, kNone, false},
      // I4: 00l unchanged by all four; hk0 centric by -X,-Y,Z; h+k+l odd forbidden.
      {"I4", &i4, LatticeType::I, {0, 0, 1}, 4, false, kNone, true},
      {"I4", &i4, LatticeType::I, {0, 0, 2}, 4, false, kNone, false},
      {"I4", &i4, LatticeType::I, {1, 1, 0}, 1, false, 0.0f, false},
      {"I4", &i4, LatticeType::I, {1, 2, 3}, 1, false, kNone, false},
      // F222: each axial reflection unchanged by one twofold and sent to its mate by two;
      // mixed parities forbidden.
      {"F222", &f222, LatticeType::F, {0, 0, 2}, 2, false, 0.0f, false},
      {"F222", &f222, LatticeType::F, {0, 2, 2}, 1, false, 0.0f, false},
      {"F222", &f222, LatticeType::F, {1, 1, 0}, 1, false, 0.0f, true},
      {"F222", &f222, LatticeType::F, {1, 1, 1}, 1, false, kNone, false},
  };
  for (const auto& c : cases) {
    const ReflectionClass got = reflection_class(*c.group, c.h, false, PhaseShiftTest::TenthOfATurn);
    const std::string where = std::string(c.name) + " " + std::to_string(c.h[0]) + " " + std::to_string(c.h[1]) +
                              " " + std::to_string(c.h[2]);
    EXPECT_EQ(got.epsilon, c.epsilon) << where;
    EXPECT_EQ(got.absent, c.absent) << where;
    if (!c.absent) {
      EXPECT_EQ(got.centric, c.centric_phase != kNone) << where;
      if (got.centric) {
        EXPECT_NEAR(centric_phase_degrees(got), c.centric_phase, 1e-4f) << where;
      }
    }
    EXPECT_EQ(centring_forbids(c.lattice, c.h[0], c.h[1], c.h[2]), c.centring_forbids) << where;
  }
}

TEST(ReflectionSymmetry, CountingCanStopAtTheFirstOperatorThatShowsAnAbsence) {
  // P212121 (0,0,3): 1/2-X,-Y,1/2+Z leaves it with a shift of 3/2 turns; stopping there leaves
  // the identity's count and no centric shift yet.
  const MillerIndex h = {0, 0, 3};
  const auto image = [&](std::size_t j) { return index_image(kP212121[j], h); };
  const auto shift = [&](std::size_t j) { return phase_shift(kP212121[j], h); };
  const ReflectionClass stopped =
      classify_reflection(h, kP212121.size(), image, shift, false, PhaseShiftTest::TenthOfATurn, true);
  EXPECT_TRUE(stopped.absent);
  EXPECT_EQ(stopped.epsilon, 1);
  EXPECT_FALSE(stopped.centric);
  const ReflectionClass full = classify_reflection(h, kP212121.size(), image, shift, false, PhaseShiftTest::TenthOfATurn);
  EXPECT_TRUE(full.absent);
  EXPECT_EQ(full.epsilon, 2);
  EXPECT_TRUE(full.centric);
}

}  // namespace
}  // namespace torqa
