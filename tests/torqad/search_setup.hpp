// Search test set-up - a solver with a cell, operators, centring records and SFAC entries filled by hand.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/solver_cell.hpp"
#include "support/torqad/search_reflections.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace torqad::testing {

// A solver whose printer writes into string streams, with a fixed clock.
struct SearchSetup {
  Solver s;
  std::ostringstream console, listing;

  explicit SearchSetup(std::int32_t ld = 4000) {
    s.out.console = &console;
    s.out.listing = &listing;
    s.clock = torqa::fixed_clock(torqa::LocalTime{}, 0.0);
    s.refl.allocate(ld);
    for (IntArray a : kIntArrays)
      for (std::int32_t i = 0; i <= ld; ++i) s.refl.ints(a)[i] = 0;
    for (RealArray a : kRealArrays)
      for (std::int32_t i = 0; i <= ld; ++i) s.refl.reals(a)[i] = 0;
    s.run.last_symmetry_word = kWordFirstOperator;
    set_operator(1, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
  }

  // Cell with its direct metric (words 2..13).
  void set_cell(float a, float b, float c, float alpha, float beta, float gamma) {
    ParameterBlock& p = s.par;
    p.word(kWordCellA) = a;
    p.word(kWordCellA + 1) = b;
    p.word(kWordCellA + 2) = c;
    p.word(kWordCellAlpha) = alpha;
    p.word(kWordCellAlpha + 1) = beta;
    p.word(kWordCellAlpha + 2) = gamma;
    const float deg = 0.0174533f;
    p.word(kWordMetric) = a * a;
    p.word(kWordMetric + 1) = b * b;
    p.word(kWordMetric + 2) = c * c;
    p.word(kWordMetric + 3) = 2 * b * c * std::cos(alpha * deg);
    p.word(kWordMetric + 4) = 2 * a * c * std::cos(beta * deg);
    p.word(kWordMetric + 5) = 2 * a * b * std::cos(gamma * deg);
    set_cell_value(s, a, b, c, alpha, beta, gamma);
  }

  // Operator k (1 = identity) as rotation rows and translation; extends the operator list.
  void set_operator(int k, std::array<float, 9> r, std::array<float, 3> t) {
    int w = kWordFirstOperator + kWordsPerOperator * (k - 1);
    for (int i = 0; i < 9; ++i) s.par.word(w + i) = r[static_cast<size_t>(i)];
    for (int i = 0; i < 3; ++i) s.par.word(w + 9 + i) = t[static_cast<size_t>(i)];
    if (w > s.run.last_symmetry_word) s.run.last_symmetry_word = w;
    auto& ops = s.symmetry.operators;
    if (ops.size() < static_cast<size_t>(k)) ops.resize(static_cast<size_t>(k));
    ops[static_cast<size_t>(k - 1)].rotation = r;
    ops[static_cast<size_t>(k - 1)].translation = t;
    s.site_images = torqa::SiteImages(s.cell, s.symmetry);
  }

  // LATT code (word 62, word 41) and its centring records, as the search set-up makes them.
  void set_lattice(int latt, std::vector<std::array<float, 3>> translations = {{0, 0, 0}}) {
    s.par.word(kWordLatt) = static_cast<float>(latt);
    s.par.word(kWordSineSwitch) = latt < 0 ? 1.0f : 0.0f;
    s.run.last_centring_word = 65;
    s.symmetry.latt = latt;
    s.symmetry.centrings.assign(translations.begin(), translations.end());
    s.site_images = torqa::SiteImages(s.cell, s.symmetry);
    for (int sign : {1, -1}) {
      if (sign < 0 && latt < 0) break;
      for (const auto& t : translations) {
        s.run.last_centring_word += 4;
        int w = s.run.last_centring_word;
        s.par.word(w) = static_cast<float>(sign);
        for (int i = 0; i < 3; ++i) s.par.word(w + 1 + i) = t[static_cast<size_t>(i)] + 99.5f;
      }
    }
  }

  // SFAC entries (type codes 10Z-9) after the operators; the last one names the atoms.
  void set_sfac(std::initializer_list<int> atomic_numbers) {
    int w = s.run.last_symmetry_word + 10;
    for (int z : atomic_numbers) {
      w += 2;
      s.par.word(w) = static_cast<float>(element_type_code(z));
      s.par.word(w + 1) = 1;
    }
    s.run.last_sfac_word = w;
  }

  void add_atom(float x, float y, float z, float w, float factor = 1.0f) {
    int i = ++s.run.n_atoms;
    s.atoms.x[static_cast<size_t>(i)] = x;
    s.atoms.y[static_cast<size_t>(i)] = y;
    s.atoms.z[static_cast<size_t>(i)] = z;
    s.atoms.w[static_cast<size_t>(i)] = w;
    s.refl.reals(kArrAtomFactor)[i] = factor;
  }

  void set_saved_lines(std::initializer_list<std::string> lines) {
    s.run.n_saved_lines = 0;
    for (const auto& l : lines) s.saved.lines[static_cast<size_t>(++s.run.n_saved_lines)] = l;
  }
};

}  // namespace torqad::testing

namespace torqad::testing {

// A fresh folder for the files of one test, removed afterwards.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torqad_search_XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string stem(const std::string& name) const { return (path / name).string(); }
};

inline std::string read_file(const std::string& name) {
  std::ifstream in(name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace torqad::testing

namespace torqad::testing {

// Unique reflections in the order the normalisation leaves them (l, then k, then h): h, k, l,
// E, sigma(E) and d.
struct UniqueReflection {
  std::int32_t h, k, l;
  float e, sigma = 0.1f, d = 5.0f;
};

inline void set_reflections(Solver& s, const std::vector<UniqueReflection>& list) {
  s.run.n_reflections = 0;
  forget_map_grids(s.map_grids);
  for (const UniqueReflection& u : list) {
    std::int32_t i = ++s.run.n_reflections;
    s.refl.ints(kArrH)[i] = u.h;
    s.refl.ints(kArrK)[i] = u.k;
    s.refl.ints(kArrL)[i] = u.l;
    s.refl.reals(kArrE)[i] = u.e;
    s.refl.reals(kArrSigma)[i] = u.sigma;
    s.refl.reals(kArrD)[i] = u.d;
    s.refl.reals(kArrF)[i] = u.e;
  }
}

// FIND na with ncy cycles, the fraction of early cycles, ESEL and NTPR.
inline void set_find(Solver& s, float na, float ncy, float ftan, float emin = 1.2f, float dlim = 1.0f, float ntpr = 100) {
  s.par.word(kWordFindAtoms) = na;
  s.par.word(kWordFindCycles) = ncy;
  s.par.word(kWordTangFtan) = ftan;
  s.par.word(kWordEmin) = emin;
  s.par.word(kWordDlim) = dlim;
  s.par.word(kWordNtpr) = ntpr;
  s.par.word(kWordUnitRatio) = 0.0078125f;
}

}  // namespace torqad::testing
