// Map fixture - a Solver filled by hand with a cell, a space group and reflections, for the
// Fourier service tests and benchmarks.
#pragma once
#include "support/point_atoms.hpp"
#include "torqad/core/solver.hpp"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace torqad::testing {

// Keep the fixture where it was built: the constructor points the solver's console and listing at
// this object's own streams.
struct MapFixture {
  std::unique_ptr<Solver> solver = std::make_unique<Solver>();
  std::ostringstream console, listing;
  torqa::UnitCell cell;
  std::vector<torqa::SymmetryOperator> operators;  // as the ParameterBlock holds them
  std::vector<torqa::SymmetryOperator> group;      // the whole space group
  // Stays -1 until set_space_group stores the LATT code.
  int latt = -1;

  Solver& s() { return *solver; }

  // ld is the capacity of the reflection arrays; each array is cleared from index 0 through ld,
  // and set_reflections fills from index 1.
  explicit MapFixture(std::int32_t ld = 200000) {
    Solver& sv = *solver;
    sv.out.console = &console;
    sv.out.listing = &listing;
    sv.refl.allocate(ld);
    for (IntArray arr : kIntArrays)
      for (std::int32_t i = 0; i <= ld; ++i) sv.refl.ints(arr)[i] = 0;
    for (RealArray arr : kRealArrays)
      for (std::int32_t i = 0; i <= ld; ++i) sv.refl.reals(arr)[i] = 0;
    ParameterBlock& p = sv.par;
    p.word(kWordFres) = 2.5f;
    p.word(kWordPres) = 2.5f;
    p.word(kWordPsfac) = 0.34f;
    p.word(kWordMindDistance) = 1.0f;
    p.word(kWordMindEquivalent) = 0.0f;
    p.word(kWordDsulDss) = 2.06f;
    // The run's block start and free index both begin at kLM + 1.
    sv.run.top_block_start = kLM + 1;
    sv.run.top_free_index = kLM + 1;
    sv.run.n_peaks_wanted = 10;
  }

  // set_cell and set_space_group each rebuild site_images from the solver's cell and symmetry, so
  // calling them in either order leaves it matching both.
  void set_cell(float a, float b, float c, float alpha, float beta, float gamma) {
    cell.a = a;
    cell.b = b;
    cell.c = c;
    cell.alpha = alpha;
    cell.beta = beta;
    cell.gamma = gamma;
    // This derives the metric, reciprocal metric and volume that the lines below copy into the
    // parameter words.
    torqa::complete_unit_cell(cell);
    ParameterBlock& p = solver->par;
    const float v[6] = {a, b, c, alpha, beta, gamma};
    for (int i = 0; i < 6; ++i) p.word(kWordCellA + i) = v[i];
    for (int i = 0; i < 6; ++i) p.word(kWordMetric + i) = cell.metric[static_cast<size_t>(i)];
    for (int i = 0; i < 6; ++i)
      p.word(kWordReciprocalMetric + i) = cell.reciprocal_metric[static_cast<size_t>(i)];
    p.word(kWordVolume) = cell.volume;
    solver->cell = cell;
    solver->site_images = torqa::SiteImages(solver->cell, solver->symmetry);
  }

  // LATT code and the operators after the identity, as SYMM lines give them.
  void set_space_group(int latt_code, const std::vector<std::string>& symm) {
    // The operator list always starts with the identity, and the whole group is expanded from it
    // with the LATT code.
    latt = latt_code;
    operators = {torqa::identity_operator()};
    for (const auto& t : symm) operators.push_back(torqa::testing::parse_operator(t));
    group = torqa::testing::expand_space_group(operators, latt);
    Solver& sv = *solver;
    ParameterBlock& p = sv.par;
    p.word(kWordLatt) = static_cast<float>(latt);
    // Each operator takes kWordsPerOperator words: its nine rotation elements, then its three
    // translations at offsets 9 to 11.
    std::int32_t w = kWordFirstOperator;
    for (size_t o = 0; o < operators.size(); ++o, w += kWordsPerOperator) {
      for (size_t i = 0; i < 9; ++i) p.word(w + static_cast<int>(i)) = operators[o].rotation[i];
      for (size_t i = 0; i < 3; ++i) p.word(w + 9 + static_cast<int>(i)) = operators[o].translation[i];
    }
    // After the loop w is one block past the last operator; with two operators w = first + 2K, so
    // the last operator starts at first + K.
    sv.run.last_symmetry_word = w - kWordsPerOperator;
    // Each centring takes four words, a sign followed by three translations, the first block at
    // word 69; for latt <= 0 only the + pass runs. With two translations and latt > 0 the blocks
    // start at 69, 73, 77 and 81, and 81 is stored as the last.
    std::int32_t c = 65;
    const auto translations = torqa::testing::centring_translations(latt);
    for (float sign : {1.0f, -1.0f}) {
      if (sign < 0 && latt <= 0) break;
      for (const auto& t : translations) {
        c += 4;
        p.word(c) = sign;
        for (int i = 0; i < 3; ++i) p.word(c + 1 + i) = static_cast<float>(t[static_cast<size_t>(i)]) + 99.5f;
      }
    }
    sv.run.last_centring_word = c;
    sv.symmetry.latt = latt;
    sv.symmetry.operators = operators;
    sv.symmetry.centrings.clear();
    for (const auto& t : translations) {
      sv.symmetry.centrings.push_back(
          {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])});
    }
    sv.site_images = torqa::SiteImages(sv.cell, sv.symmetry);
    p.word(kWordEquivalentPositions) = static_cast<float>(group.size());
    p.word(kWordSineSwitch) = latt < 0 ? 1.0f : 0.0f;
  }

  // Reflections with their calculated A and B (arrays 17, 18), F = |A + iB| (array 11) and
  // E = F (array 16).
  void set_reflections(const std::vector<torqa::testing::Hkl>& hkl,
                       const std::vector<torqa::testing::PointAtom>& atoms) {
    // The number of reflections must not exceed the ld the fixture was built with, since no bound
    // is checked here.
    Solver& sv = *solver;
    ReflectionArrays& r = sv.refl;
    std::int32_t i = 0;
    for (const auto& h : hkl) {
      // Reflections are numbered from 1, so index 0 stays cleared.
      ++i;
      const auto f = torqa::testing::structure_factor(h, atoms, group);
      r.ints(kArrH)[i] = h.h;
      r.ints(kArrK)[i] = h.k;
      r.ints(kArrL)[i] = h.l;
      r.reals(kArrCalcA)[i] = static_cast<float>(f.a);
      r.reals(kArrCalcB)[i] = static_cast<float>(f.b);
      // F is the modulus of A + iB, so A = 3 and B = 4 give F = 5, and E = 5 as well.
      r.reals(kArrF)[i] = static_cast<float>(std::sqrt(f.a * f.a + f.b * f.b));
      r.reals(kArrE)[i] = r.reals(kArrF)[i];
    }
    sv.run.n_reflections = i;
    // The map grids are cleared after the reflections change.
    forget_map_grids(sv.map_grids);
  }
};

}  // namespace torqad::testing
