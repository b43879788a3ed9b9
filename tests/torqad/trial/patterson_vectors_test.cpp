// First-try Patterson map: the listed length of each peak and the search vectors stored.
#include "torqad/trial/patterson_vectors.hpp"

#include "support/point_atoms.hpp"
#include "support/torqad/map_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

struct Peak {
  std::array<float, 3> x;
  float height;
  float multiplicity;
};

// The peak listing's length column of each peak and its selection mark, for peaks handed over
// by the map's peak search as given.
struct Listed {
  std::vector<float> length;
  std::string marks;
};

Listed list_vectors(testing::MapFixture& f, const std::vector<Peak>& peaks, std::int32_t vectors_wanted) {
  Solver& s = f.s();
  s.par.word(kWordPatsDistance) = static_cast<float>(vectors_wanted);
  s.par.word(kWordPatsCount) = 10;
  s.par.word(kWordFindAtoms) = 4;
  s.par.word(kWordPres) = 1.0f;
  float* factor = s.refl.reals(kArrAtomFactor);
  select_search_vectors(s.run, s.atoms, s.par, s.cell, s.symmetry, factor, s.out, [&] {
    s.run.n_atoms = static_cast<std::int32_t>(peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      const auto j = static_cast<std::int32_t>(i + 1);
      s.atoms.x[j] = peaks[i].x[0];
      s.atoms.y[j] = peaks[i].x[1];
      s.atoms.z[j] = peaks[i].x[2];
      s.atoms.w[j] = peaks[i].height;
      factor[j] = peaks[i].multiplicity;
    }
  });
  // Five heading lines, then one line per peak: x, y, z (8.4), height (7.1), multiplicity
  // (8.4), length (8.2), a blank and the mark.
  Listed out;
  std::istringstream lines(f.listing.str());
  std::string line;
  for (int i = 0; i < 5 && std::getline(lines, line); ++i) {
  }
  while (std::getline(lines, line)) {
    if (line.size() < 49) continue;
    out.length.push_back(std::stof(line.substr(39, 8)));
    out.marks.push_back(line[48]);
  }
  return out;
}

// The length of a Patterson vector is the shortest of the vector and its inverse under the
// lattice's centring translations and whole-cell shifts, whether the group has an inversion
// centre or not, in an oblique cell where the metric's cross term counts.
TEST(SearchVectors, LengthIsTheShortestOfTheVectorAndItsInverseUnderTheLattice) {
  struct Case {
    int latt;
    std::vector<std::string> symm;
  };
  const Case cases[] = {
      {-1, {}},                                         // P1
      {1, {}},                                          // P-1
      {-7, {"-x,y,-z"}},                                // C2
      {7, {"-x,y,-z"}},                                 // C2/m
      {-7, {"-x,-y,z+1/2", "-x,y,-z+1/2", "x,-y,-z"}},  // C222(1): a screw axis with the centring
      {-2, {"-x,y+1/2,-z"}},                            // I2(1)
  };
  const std::vector<Peak> peaks = {
      {{0.0f, 0.0f, 0.0f}, 999.0f, 1.0f},    // the origin peak
      {{0.45f, 0.48f, 0.10f}, 400.0f, 1.0f},  // near a C centring vector through the inverse
      {{0.90f, 0.10f, 0.05f}, 380.0f, 1.0f},  // near the origin across the cell edge
      {{0.30f, 0.20f, 0.50f}, 300.0f, 1.0f},
      {{0.48f, 0.52f, 0.46f}, 200.0f, 1.0f},  // near the I centring vector
      {{0.62f, 0.35f, 0.81f}, 150.0f, 1.0f},
  };
  for (const Case& c : cases) {
    testing::MapFixture f;
    f.set_cell(20, 22, 25, 90, 103, 90);
    f.set_space_group(c.latt, c.symm);
    const std::vector<torqa::SymmetryOperator> lattice =
        torqa::testing::expand_space_group({torqa::identity_operator()}, std::abs(c.latt));
    const Listed listed = list_vectors(f, peaks, 3);
    ASSERT_EQ(listed.length.size(), peaks.size()) << "LATT " << c.latt;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      const std::array<double, 3> v{peaks[i].x[0], peaks[i].x[1], peaks[i].x[2]};
      const double expected = torqa::testing::closest_image_distance(f.cell, lattice, {0, 0, 0}, v);
      EXPECT_NEAR(listed.length[i], expected, 0.0051) << "LATT " << c.latt << " peak " << i + 1;
    }
  }
}

// The strongest peaks at least MIND long and of multiplicity 0.9 or more are stored, as many as
// asked for, the strongest at the top; the others are listed unmarked.
TEST(SearchVectors, StrongLongVectorsOfFullMultiplicityAreStored) {
  testing::MapFixture f;
  f.set_cell(20, 22, 25, 90, 103, 90);
  f.set_space_group(-7, {"-x,y,-z"});
  f.s().par.word(kWordMindDistance) = 3.0f;
  const std::vector<Peak> peaks = {
      {{0.0f, 0.0f, 0.0f}, 999.0f, 1.0f},     // the origin: too short
      {{0.52f, 0.49f, 0.01f}, 500.0f, 1.0f},  // 0.6 A through the centring: too short
      {{0.30f, 0.20f, 0.50f}, 400.0f, 0.5f},  // on a special position
      {{0.30f, 0.20f, 0.30f}, 300.0f, 1.0f},
      {{0.62f, 0.35f, 0.81f}, 200.0f, 1.0f},
      {{0.10f, 0.40f, 0.40f}, 100.0f, 1.0f},  // beyond the two wanted
  };
  const Listed listed = list_vectors(f, peaks, 2);
  EXPECT_EQ(listed.marks, "   ** ");
  Solver& s = f.s();
  ASSERT_EQ(s.run.top_free_index, kLM - 1);
  EXPECT_FLOAT_EQ(s.atoms.x[kLM], 0.30f);
  EXPECT_FLOAT_EQ(s.atoms.z[kLM], 0.30f);
  EXPECT_FLOAT_EQ(s.atoms.x[kLM - 1], 0.62f);
}

}  // namespace
}  // namespace torqad
