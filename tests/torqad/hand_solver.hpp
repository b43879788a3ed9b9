// A solver run filled by hand - cell, lattice, operators and the instruction defaults - for tests.
#pragma once
#include "torqad/core/solver.hpp"
#include "torqad/solver_cell.hpp"
#include "torqad/input/reflection_input.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace torqad::testing {

// A run with the instruction reader's defaults, a cell, a lattice and the identity operator,
// its console and listing captured, and reflections read from a text.
struct HandSolver {
  std::unique_ptr<Solver> solver = std::make_unique<Solver>();
  Solver& s = *solver;
  std::ostringstream console, listing;
  std::istringstream input;

  explicit HandSolver(std::int32_t ld = 2000) {
    s.refl.allocate(ld);
    s.out.console = &console;
    s.out.listing = &listing;
    s.clock = torqa::fixed_clock({}, 0.0);
    ParameterBlock& p = s.par;
    auto w = [&p](int n) -> float& { return p.word(n); };
    w(21) = 10; w(22) = 99; w(23) = 100; w(24) = 1.8f; w(25) = 1.2f; w(27) = 2.06f;
    w(30) = -1; w(31) = 999.99f; w(32) = 0; w(33) = 0; w(43) = 2.5f; w(45) = -1;
    w(46) = 1.2f; w(47) = 1.0f; w(48) = -0.9f; w(49) = 0.4f; w(61) = 999999; w(62) = 1;
    w(63) = 1.0f; w(64) = -0.1f; w(65) = 2.5f; w(66) = 0.34f; w(67) = 0; w(88) = 3; w(89) = 1;
    w(90) = 1; w(94) = 1; w(98) = 1; w(104) = 1; w(112) = 3.1f; w(113) = -0.01f; w(114) = 1.1f;
    w(121) = 1; w(125) = 1; w(129) = 1;
    s.twin.word(1) = -99;
    s.twin.word(10) = 0.5f;
    s.run.last_symmetry_word = kWordFirstOperator;
    s.symmetry.latt = 1;
    s.run.hklf_code = 3;
    s.run.stem_length = 2;
    s.run.file_stem = "xx";
    set_cell(10, 10, 10, 90, 90, 90);
  }

  // The cell words as the CELL instruction derives them.
  void set_cell(float a, float b, float c, float alpha, float beta, float gamma) {
    ParameterBlock& p = s.par;
    p.word(2) = a; p.word(3) = b; p.word(4) = c;
    p.word(5) = alpha; p.word(6) = beta; p.word(7) = gamma;
    const float ca = std::cos(alpha * 0.0174533f), cb = std::cos(beta * 0.0174533f),
                cg = std::cos(gamma * 0.0174533f);
    const float sa = std::sin(alpha * 0.0174533f), sb = std::sin(beta * 0.0174533f),
                sg = std::sin(gamma * 0.0174533f);
    p.word(8) = a * a; p.word(9) = b * b; p.word(10) = c * c;
    p.word(11) = 2 * b * c * ca; p.word(12) = 2 * a * c * cb; p.word(13) = 2 * a * b * cg;
    const float d = 1 + 2 * ca * cb * cg - ca * ca - cb * cb - cg * cg;
    p.word(14) = (sa / a) * (sa / a) / d;
    p.word(15) = (sb / b) * (sb / b) / d;
    p.word(16) = (sg / c) * (sg / c) / d;
    p.word(17) = 2 * (cb * cg - ca) / (b * c * d);
    p.word(18) = 2 * (ca * cg - cb) / (a * c * d);
    p.word(19) = 2 * (ca * cb - cg) / (a * b * d);
    p.word(20) = a * b * c / std::sqrt(d);
    set_cell_value(s, a, b, c, alpha, beta, gamma, /*reciprocal_from_words=*/true);
  }

  // One more operator: rotation row by row, then the translation.
  void add_operator(const std::array<float, 9>& rotation, const std::array<float, 3>& translation) {
    s.run.last_symmetry_word += kWordsPerOperator;
    const int w = s.run.last_symmetry_word;
    for (int i = 0; i < 9; ++i) s.par.word(w + i) = rotation[static_cast<size_t>(i)];
    for (int i = 0; i < 3; ++i) s.par.word(w + 9 + i) = translation[static_cast<size_t>(i)];
    s.symmetry.operators.push_back({rotation, translation});
    s.site_images = torqa::SiteImages(s.cell, s.symmetry);
  }

  // SFAC entries (type code, count) behind the operators.
  void add_sfac(float code, float count) {
    if (s.run.last_sfac_word == 0) s.run.last_sfac_word = s.run.last_symmetry_word + 10;
    s.run.last_sfac_word += 2;
    s.par.word(s.run.last_sfac_word) = code;
    s.par.word(s.run.last_sfac_word + 1) = count;
  }

  // Reflections to be read from this text.
  void set_input(const std::string& text, const std::string& name = "xx.hkl") {
    input.str(text);
    input.clear();
    s.reflections = &input;
    s.reflection_source_name = name;
    s.reflection_source_line = 0;
  }

  std::int32_t h(int i) const { return s.refl.ints(kArrH)[i]; }
  std::int32_t k(int i) const { return s.refl.ints(kArrK)[i]; }
  std::int32_t l(int i) const { return s.refl.ints(kArrL)[i]; }
  float f(int i) const { return s.refl.reals(kArrF)[i]; }
  float sigma(int i) const { return s.refl.reals(kArrSigma)[i]; }
  float d(int i) const { return s.refl.reals(kArrD)[i]; }
  float e(int i) const { return s.refl.reals(kArrE)[i]; }
};

// A reflection record in the fixed columns of the reflection file.
inline std::string record(int h, int k, int l, double value, double sigma) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, value, sigma);
  return buffer;
}

// The reflection input on the run's blocks, from the run's reflection source.
inline ReflectionInputCounts input_reflections_of(Solver& s) {
  return input_reflections({s.reflections, s.reflection_source_name, s.reflection_source_line}, s.par, s.run, s.cell,
                           s.symmetry, s.refl, s.out);
}

}  // namespace torqad::testing
