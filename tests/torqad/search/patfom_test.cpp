#include "torqad/search/patfom.hpp"

#include "common/program_error.hpp"
#include "torqad/search_setup.hpp"

#include <gtest/gtest.h>

namespace torqad {
namespace {

using testing::SearchSetup;

// P1 in a 10 A cube with a 4 x 4 x 3 Patterson grid: the origin peak, 10000 everywhere else
// (97.56 looked up) and -5000 at (0, 1/2, 0).
struct TinyPatterson : SearchSetup {
  TinyPatterson() {
    set_cell(10, 10, 10, 90, 90, 90);
    set_lattice(-1);
    PattersonGrid& g = s.patterson;
    g.nu = 4;
    g.nv = 4;
    g.nw = 3;
    g.z_multiplier = 4;
    g.values.assign(48, 10000);
    g.values[0] = 32000;
    g.values[8] = -5000;
    g.fill = 48;
    s.par.word(kWordPsfac) = 0.34f;
    s.par.word(kWordFindAtoms) = 2;
    add_atom(0.1f, 0.2f, 0.3f, 20.0f);
    add_atom(0.35f, 0.2f, 0.3f, 10.0f);
    add_atom(0.1f, 0.7f, 0.3f, 5.0f);
    s.run.cc_all = 30;
    s.run.best_cc = 20;
  }
  void patfom() {
    compute_patfom(s.atoms, s.refl, s.par, torqa::SiteImages(s.cell, s.symmetry), s.patterson, s.run, s.out);
  }
};

TEST(Patfom, TinyCaseWithItsAtomListAndPairTable) {
  TinyPatterson t;
  t.patfom();
  // Only the pair (2, 1) counts: the self pairs sit on the origin peak, atom 3 is beyond na.
  EXPECT_NEAR(t.s.run.patfom, 97.559f, 1e-3f);
  EXPECT_EQ(t.console.str(), " PATFOM  97.56\n");
  EXPECT_EQ(t.listing.str(),
            "\n"
            " PATFOM  97.56\n"
            "\n"
            "    x       y       z      sof  height\n"
            " 0.10000 0.20000 0.30000  1.000  99.90\n"
            " 0.35000 0.20000 0.30000  1.000  49.95\n"
            " 0.10000 0.70000 0.30000  1.000  24.97\n"
            "\n"
            " Minimum distances (top row, 0 if special position) and PSMF (bottom row)\n"
            "\n"
            " Peak    x      y      z      self  cross-vectors\n"
            "\n"
            " 99.9  0.1000 0.2000 0.3000    0.0\n"
            "                             999.0\n"
            "\n"
            " 49.9  0.3500 0.2000 0.3000    0.0   2.5\n"
            "                             999.0  97.6\n"
            "\n"
            " --------------------------------------------\n"
            "\n"
            " 25.0  0.1000 0.7000 0.3000    0.0   5.0  5.6\n"
            "                             999.0   0.0 97.6\n"
            "\n");
  // The weights stay rescaled to 99.9 for the first atom.
  EXPECT_NEAR(t.s.atoms.w[1], 99.9f, 1e-4f);
}

TEST(Patfom, WithoutImprovementOnlyTheLineAndTheAtomList) {
  TinyPatterson t;
  t.s.run.cc_all = 20;
  t.s.run.best_patfom = 98;
  t.patfom();
  EXPECT_EQ(t.listing.str().find("Minimum distances"), std::string::npos);
  EXPECT_NE(t.listing.str().find(" 0.10000 0.70000 0.30000  1.000  24.97\n"), std::string::npos);
}

TEST(Patfom, WithPlopTheAtomHeaderHasNoRows) {
  TinyPatterson t;
  t.s.par.word(kWordPlopCount) = 2;
  t.s.run.cc_all = 0;
  t.s.run.best_patfom = 100;
  t.patfom();
  EXPECT_EQ(t.listing.str(), "\n PATFOM  97.56\n\n    x       y       z      sof  height\n");
}

TEST(Patfom, NoAtomsGiveZero) {
  TinyPatterson t;
  t.s.run.n_atoms = 0;
  t.s.run.cc_all = 0;
  t.patfom();
  EXPECT_EQ(t.s.run.patfom, 0.0f);
  EXPECT_EQ(t.listing.str(), "\n PATFOM   0.00\n\n    x       y       z      sof  height\n");
}

TEST(Patfom, CentrosymmetricSelfPairsUseTheInversionImage) {
  // P-1: the self pair has two vectors, the zero vector and 2x through the inversion; both
  // are left out of the distance (0.0), and the minimum function takes the lower value.
  TinyPatterson t;
  t.set_lattice(1);
  t.s.run.n_atoms = 1;
  t.s.atoms.x[1] = 0.1f;
  t.s.atoms.y[1] = 0.0f;
  t.s.atoms.z[1] = 0.0f;
  t.patfom();
  // Vectors 0 and (0.2, 0, 0): the lowest of the two values, k = INT(2 x 0.34) + 1 = 1.
  EXPECT_NE(t.listing.str().find(" 0.0000    0.0\n                              97.6\n"), std::string::npos) << t.listing.str();
  EXPECT_NEAR(t.s.run.patfom, 97.559f, 1e-3f);
}

TEST(Patfom, LongSeparatorIsBrokenIntoRecords) {
  TinyPatterson t;
  t.s.run.n_atoms = 0;
  for (int i = 0; i < 22; ++i) t.add_atom(0.01f * static_cast<float>(i), 0.2f, 0.3f, 10.0f);
  t.s.par.word(kWordFindAtoms) = 20;
  t.patfom();
  // 5 x 21 + 29 = 134 dashes: one blank and 126 dashes, then the other 8.
  const std::string& text = t.listing.str();
  EXPECT_NE(text.find("\n " + std::string(126, '-') + "\n" + std::string(8, '-') + "\n"), std::string::npos);
  // Atom 22 has cross values for atoms 1 to 18 only: self plus 18 values, 125 columns.
  size_t row = text.rfind(" 99.9  0.2100");
  ASSERT_NE(row, std::string::npos);
  EXPECT_EQ(text.find('\n', row) - row, 125u);
}

TEST(Patfom, ScratchBeyondTheAtomListIsFatal) {
  TinyPatterson t;
  t.s.run.n_atoms = kLM;
  try {
    t.patfom();
    FAIL();
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "ARRAYS TOO SMALL - INCREASE LM");
  }
}

}  // namespace
}  // namespace torqad
