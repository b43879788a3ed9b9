// Trial test fixture - a solver with a small cell, its symmetry and hand-filled reflections.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/solver_cell.hpp"
#include "torqad/core/solver_columns.hpp"
#include "torqad/trial/structure_factors.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <vector>

namespace torqad_test {

using torqad::Solver;

// A test fixture for the trial code that builds one Solver, sends its console and listing output
// to string streams, and fills the solver by hand in place of reading input. SetUp runs before
// each test: it zeroes the reflection arrays and sets up a 10 Å cubic cell, the identity operator
// and one zero centring record. Tests then call set_operator, add_centring, set_reflections and
// set_atoms, and read the results through the four accessors, which each take their columns from
// the solver's current state.
class TrialFixture : public ::testing::Test {
 protected:
  Solver s;
  std::ostringstream console, listing;

  // The reflection columns of the recycling cycles.
  torqad::TrialReflections reflections() {
    // Only the first n_reflections entries count, so set_reflections must run before this is
    // called.
    return torqad::trial_reflections(s.refl, s.run.n_reflections);
  }
  // The atoms and the operators as the structure factors read them.
  torqad::TrialStructure structure() {
    return torqad::trial_structure(s.atoms, s.refl, s.site_images, s.par, s.run);
  }
  torqad::CalculatedFactors calculated() {
    return torqad::calculated_factors(s.refl, s.run.n_reflections);
  }
  torqad::AtomColumns atom_list() { return torqad::atom_columns(s.atoms, s.refl); }

  void SetUp() override {
    s.out.console = &console;
    s.out.listing = &listing;
    s.clock = torqa::fixed_clock({}, 0.0);
    // The arrays are indexed from 1, so 4000 reflections need 4001 slots; slot 0 is zeroed along
    // with the rest.
    ASSERT_TRUE(s.refl.allocate(4000));
    for (torqad::IntArray a : torqad::kIntArrays) std::fill_n(s.refl.ints(a), 4001, 0);
    for (torqad::RealArray a : torqad::kRealArrays) std::fill_n(s.refl.reals(a), 4001, 0.0f);
    set_cell(10, 10, 10, 90, 90, 90);
    // The table starts with the identity alone; set_operator only raises last_symmetry_word, never
    // lowers it.
    s.run.last_symmetry_word = torqad::kWordFirstOperator;
    set_operator(0, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    s.par.word(torqad::kWordCentringRecords) = 1;
    // The first centring record is sign 1 and a zero translation, each component stored plus 99.5,
    // as add_centring also writes it.
    for (int i = 1; i <= 3; ++i) s.par.word(torqad::kWordCentringRecords + i) = 99.5f;
    s.run.last_centring_word = torqad::kWordCentringRecords;
    s.par.word(torqad::kWordSineSwitch) = 1;
    s.par.word(torqad::kWordLatt) = -1;
    s.par.word(torqad::kWordMindDistance) = 1.0f;
    s.par.word(torqad::kWordTangFtan) = -0.9f;
    s.par.word(torqad::kWordTangFex) = 0.4f;
    float* cw = s.cosine_weights.values.get();
    // Entries 1..1440 hold the cosine of i degrees, 0.0174533 being pi/180; entries from 1441 hold
    // 5000 samples of the smaller of two curves at x = 0.001 j.
    for (int i = 1; i <= 1440; ++i) cw[i] = std::cos(0.0174533f * static_cast<float>(i));
    for (int j = 0; j < 5000; ++j) {
      const float x = 0.001f * static_cast<float>(j);
      cw[1441 + j] = std::min(x * (0.5658f - 0.1304f * x + 0.0106f * x * x), x / (0.56f + x));
    }
    s.run.seed1 = 12345;
    s.run.seed2 = 0;
    s.run.seed3 = 12345;
    s.run.top_free_index = torqad::kLM + 1;
  }

  void set_cell(float a, float b, float c, float alpha, float beta, float gamma) {
    // Degrees to radians; for a = b = c = 10 and right angles, words 8..10 are 100 and words
    // 11..13 are near 0.
    const float d = 0.0174533f;
    s.par.word(2) = a;
    s.par.word(3) = b;
    s.par.word(4) = c;
    s.par.word(5) = alpha;
    s.par.word(6) = beta;
    s.par.word(7) = gamma;
    s.par.word(8) = a * a;
    s.par.word(9) = b * b;
    s.par.word(10) = c * c;
    s.par.word(11) = 2 * b * c * std::cos(alpha * d);
    s.par.word(12) = 2 * a * c * std::cos(beta * d);
    s.par.word(13) = 2 * a * b * std::cos(gamma * d);
    torqad::testing::set_cell_value(s, a, b, c, alpha, beta, gamma);
  }

  // Operator k (0 = identity) as rotation rows then translation.
  void set_operator(int k, const std::array<float, 12>& op) {
    // Operator k takes kWordsPerOperator words starting at this word, so k = 0 overwrites the
    // identity written in SetUp.
    const int w = torqad::kWordFirstOperator + torqad::kWordsPerOperator * k;
    for (int i = 0; i < 12; ++i) s.par.word(w + i) = op[static_cast<size_t>(i)];
    s.run.last_symmetry_word = std::max(s.run.last_symmetry_word, w);
    auto& ops = s.symmetry.operators;
    if (ops.size() < static_cast<size_t>(k + 1)) ops.resize(static_cast<size_t>(k + 1));
    for (size_t i = 0; i < 9; ++i) ops[static_cast<size_t>(k)].rotation[i] = op[i];
    for (size_t i = 0; i < 3; ++i) ops[static_cast<size_t>(k)].translation[i] = op[9 + i];
    // Site images are rebuilt from s.cell and s.symmetry after every operator change, so they
    // match the latest table.
    s.site_images = torqa::SiteImages(s.cell, s.symmetry);
  }

  // Adds a centring record (sign and translation): the records of sign +1 first, then those of
  // sign -1, which make the lattice centrosymmetric.
  void add_centring(float sign, float tx, float ty, float tz) {
    if (sign > 0) {
      s.symmetry.centrings.push_back({tx, ty, tz});
    } else {
      // A sign of -1 adds no translation; it only makes latt positive.
      s.symmetry.latt = std::abs(s.symmetry.latt);
    }
    s.site_images = torqa::SiteImages(s.cell, s.symmetry);
    // Each record takes four words (sign, then tx, ty, tz), placed after the last one written.
    const int w = s.run.last_centring_word + 4;
    s.par.word(w) = sign;
    s.par.word(w + 1) = tx + 99.5f;
    s.par.word(w + 2) = ty + 99.5f;
    s.par.word(w + 3) = tz + 99.5f;
    s.run.last_centring_word = w;
  }

  // Unique reflections 1..n with indices, E = 1.5, sqrt(epsilon) = 1, d = 2 and strong.
  void set_reflections(const std::vector<std::array<int, 3>>& hkl) {
    s.run.n_reflections = static_cast<std::int32_t>(hkl.size());
    // Drop any map grids built for an earlier reflection list before filling a new one.
    torqad::forget_map_grids(s.map_grids);
    for (size_t i = 0; i < hkl.size(); ++i) {
      // Reflection i of the list goes to slot i + 1, matching the 1-based arrays.
      const auto j = static_cast<std::int32_t>(i + 1);
      s.refl.ints(torqad::kArrH)[j] = hkl[i][0];
      s.refl.ints(torqad::kArrK)[j] = hkl[i][1];
      s.refl.ints(torqad::kArrL)[j] = hkl[i][2];
      s.refl.ints(torqad::kArrChain)[j] = 1;
      s.refl.reals(torqad::kArrE)[j] = 1.5f;
      s.refl.reals(torqad::kArrSqrtEpsilon)[j] = 1.0f;
      s.refl.reals(torqad::kArrD)[j] = 2.0f;
      s.refl.reals(torqad::kArrSigma)[j] = 0.1f;
    }
  }

  void set_atoms(const std::vector<std::array<float, 4>>& atoms) {
    s.run.n_atoms = static_cast<std::int32_t>(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
      const auto j = static_cast<std::int32_t>(i + 1);
      s.atoms.type[j] = 331;
      s.atoms.x[j] = atoms[i][0];
      s.atoms.y[j] = atoms[i][1];
      s.atoms.z[j] = atoms[i][2];
      s.atoms.w[j] = atoms[i][3];
      // The atom factor column is indexed by atom number, not by reflection.
      s.refl.reals(torqad::kArrAtomFactor)[j] = 1.0f;
    }
  }
};

}  // namespace torqad_test
