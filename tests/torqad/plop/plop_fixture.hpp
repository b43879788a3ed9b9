// Peak-list fixture - a solver with a cell, a space group, SFAC elements and an atom list filled by hand.
#pragma once
#include "support/torqad/map_fixture.hpp"
#include "torqad/core/solver.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torqad::testing {

constexpr std::int32_t kSelenium = element_type_code(34);
constexpr std::int32_t kCarbon = element_type_code(6);
constexpr std::int32_t kNitrogen = element_type_code(7);
constexpr std::int32_t kOxygen = element_type_code(8);
constexpr std::int32_t kSulfur = element_type_code(16);

struct PlopFixture : MapFixture {
  explicit PlopFixture(std::int32_t ld = 200000) : MapFixture(ld) {
    solver->par.word(kWordPrej + 2) = 1.1f;
    solver->twin.word(1) = -99.0f;
  }

  // The SFAC entries (atomic number, UNIT count) behind the operators; call after the space group.
  void set_sfac(const std::vector<std::pair<int, float>>& elements) {
    Solver& sv = *solver;
    std::int32_t w = sv.run.last_symmetry_word + 10;
    for (const auto& [z, unit] : elements) {
      w += 2;
      sv.par.word(w) = static_cast<float>(element_type_code(z));
      sv.par.word(w + 1) = unit;
    }
    sv.run.last_sfac_word = w;
  }

  // Appends an atom to the list: type code, fractional position, height (or weight), factor.
  std::int32_t add_atom(std::int32_t type, float x, float y, float z, float w = 10.0f, float factor = 1.0f) {
    Solver& sv = *solver;
    const std::int32_t i = ++sv.run.n_atoms;
    sv.atoms.type[i] = type;
    sv.atoms.x[i] = x;
    sv.atoms.y[i] = y;
    sv.atoms.z[i] = z;
    sv.atoms.w[i] = w;
    sv.refl.reals(kArrAtomFactor)[i] = factor;
    return i;
  }

  std::string console_text() const { return console.str(); }
};

}  // namespace torqad::testing
