// Lattice centring, operator lists, element symbols and atomic file replacement.
#include "common/atomic_file.hpp"
#include "common/element_table.hpp"
#include "common/operator_list.hpp"
#include "common/symmetry_operator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torqa {
namespace {

TEST(LatticeCentring, VectorsMultiplicityAndAbsences) {
  struct Case {
    int latt;
    int multiplicity;
    std::array<int, 3> allowed, forbidden;  // a reflection each the centring allows and forbids
  };
  const Case cases[] = {
      {-2, 2, {1, 1, 0}, {1, 0, 0}},  {3, 3, {1, 0, 1}, {1, 0, 0}},  {-4, 4, {1, 1, 1}, {1, 1, 0}},
      {-5, 2, {1, 1, 1}, {0, 1, 0}},  {6, 2, {1, 0, 1}, {1, 0, 0}},  {-7, 2, {1, 1, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latt);
    const LatticeType type = lattice_type(c.latt);
    const auto vectors = centring_vectors(type);
    EXPECT_EQ(centring_multiplicity(type), c.multiplicity);
    ASSERT_EQ(static_cast<int>(vectors.size()), c.multiplicity);
    EXPECT_EQ(vectors[0], (CentringVector{0, 0, 0}));
    EXPECT_FALSE(centring_forbids(type, c.allowed[0], c.allowed[1], c.allowed[2]));
    EXPECT_TRUE(centring_forbids(type, c.forbidden[0], c.forbidden[1], c.forbidden[2]));
    // Every centring vector v shifts the phase of an allowed reflection by a whole turn.
    for (const auto& v : vectors) {
      const float turns = static_cast<float>(c.allowed[0]) * v[0] + static_cast<float>(c.allowed[1]) * v[1] +
                          static_cast<float>(c.allowed[2]) * v[2];
      EXPECT_NEAR(turns, std::round(turns), 1e-5f);
    }
  }
  // The obverse rhombohedral condition holds for negative sums too.
  EXPECT_FALSE(centring_forbids(LatticeType::R, 2, -1, 0));
  EXPECT_TRUE(centring_forbids(LatticeType::R, -1, 0, 0));
  // A primitive lattice, and a code outside 1..7 read as primitive.
  EXPECT_EQ(centring_multiplicity(lattice_type(-1)), 1);
  EXPECT_EQ(lattice_type(9), LatticeType::P);
  EXPECT_FALSE(centring_forbids(LatticeType::P, 1, 0, 0));
}

// An index transformed by a real matrix is whole only to within a tolerance: a sum the
// centring needs counts as a multiple when it lies within 0.1 of one, negative sums included.
TEST(CellSymmetry, CentringOfAnIndexThatIsWholeOnlyNearly) {
  const struct {
    LatticeType type;
    std::array<float, 3> h;
    bool forbidden;
  } cases[] = {
      {LatticeType::I, {1.0f, 1.0f, 0.1f}, false},   {LatticeType::I, {1.0f, 1.0f, 0.2f}, true},
      {LatticeType::I, {1.05f, 0.95f, 0.0f}, false}, {LatticeType::I, {-1.0f, 0.0f, 0.02f}, true},
      {LatticeType::R, {2.04f, -1.0f, 0.03f}, false}, {LatticeType::R, {-2.0f, -0.98f, 0.0f}, true},
      {LatticeType::F, {1.0f, 1.0f, 0.95f}, false},  {LatticeType::F, {1.0f, 0.0f, 1.0f}, true},
      {LatticeType::A, {0.0f, 0.97f, -1.0f}, false}, {LatticeType::B, {0.5f, 0.0f, 1.5f}, false},
      {LatticeType::B, {1.0f, 0.0f, 0.0f}, true},    {LatticeType::C, {1.0f, 0.0f, 0.0f}, true},
      {LatticeType::P, {1.0f, 0.5f, 0.3f}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centring_forbids_near(c.type, c.h[0], c.h[1], c.h[2]), c.forbidden)
        << static_cast<int>(c.type) << ": " << c.h[0] << " " << c.h[1] << " " << c.h[2];
  }
  // On whole indices the two tests agree.
  for (int latt = 1; latt <= kLatticeTypeCount; ++latt)
    for (int h = -3; h <= 3; ++h)
      for (int k = -3; k <= 3; ++k)
        for (int l = -3; l <= 3; ++l) {
          const LatticeType type = lattice_type(latt);
          ASSERT_EQ(centring_forbids_near(type, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)),
                    centring_forbids(type, h, k, l));
        }
}

TEST(OperatorList, CentringFromTheCodeAndIntegerIndexRotations) {
  SymmetryOperator twofold;
  twofold.rotation = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  twofold.translation = {0, 0.5f, 0};
  const OperatorList list = make_operator_list(-7, {SymmetryOperator{}, twofold});
  EXPECT_FALSE(list.centrosymmetric());
  EXPECT_EQ(list.lattice(), LatticeType::C);
  ASSERT_EQ(list.centrings.size(), 2u);
  EXPECT_EQ(list.centrings[1], (CentringVector{0.5f, 0.5f, 0}));
  const auto rotations = index_rotations(list.operators);
  ASSERT_EQ(rotations.size(), 2u);
  int h = 0, k = 0, l = 0;
  rotations[1].rotate(1, 2, 3, h, k, l);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(l, -3);
  EXPECT_EQ(rotations[1].t[1], 0.5f);
  // A hexagonal threefold: h' = h R takes (1,0,0) to (0,-1,0) for the rotation -y, x-y, z.
  SymmetryOperator threefold;
  threefold.rotation = {0, -1, 0, 1, -1, 0, 0, 0, 1};
  index_rotations(std::vector<SymmetryOperator>{threefold})[0].rotate(1, 0, 0, h, k, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(k, -1);
  EXPECT_EQ(l, 0);
}

TEST(ElementTable, SymbolsByAtomicNumber) {
  EXPECT_EQ(atomic_number("Se"), 34);
  EXPECT_EQ(atomic_number("s"), 16);
  EXPECT_EQ(atomic_number("PU"), 94);
  EXPECT_EQ(atomic_number("XX"), 0);
  EXPECT_EQ(atomic_number("SEX"), 0);
  EXPECT_EQ(element_symbol_mixed_case(80), "Hg");
}

TEST(AtomicFile, OldFileSurvivesUntilCommit) {
  auto dir = std::filesystem::temp_directory_path() / "torqa_atomic_test";
  std::filesystem::create_directories(dir);
  auto path = (dir / "x.hkl").string();
  { std::ofstream(path) << "old\n"; }
  {
    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.is_open());
    writer.stream() << "partial\n";
    // Abandoned without commit: the old file must be untouched and no temporary left.
  }
  std::stringstream content;
  content << std::ifstream(path).rdbuf();
  EXPECT_EQ(content.str(), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  ASSERT_TRUE(write_file_atomically(path, "new\n"));
  std::stringstream replaced;
  replaced << std::ifstream(path).rdbuf();
  EXPECT_EQ(replaced.str(), "new\n");
  EXPECT_FALSE(write_file_atomically((dir / "missing" / "y.hkl").string(), "z"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace torqa
