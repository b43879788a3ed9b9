// Fragment search start of a try (GROP) - orientation and translation search of a known fragment.
#pragma once
#include "common/symmetry_operator.hpp"
#include "torqad/core/solver.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torqad {

// The whole search is repeated this many times at most while no translation trial is
// accepted with a CC above 0; then the best placement found is used.
constexpr std::int32_t kMaxFragmentSearchRepeats = 20;
// The first try needs more strong search reflections than this.
constexpr std::int32_t kFewestStrongReflections = 10;

// The start of a try from the fragment given as PDB atoms (top of the atom list, orthogonal A
// around their centroid): nor random orientations scored by the rotation score, then ntr
// random translations of the best one refined by line searches along the axes on which the
// space group fixes the origin and judged by the fragment CC and, with a negative dg, the
// packing test; with a free origin ntr passes of orientations judged by the CC alone. The
// placed fragment becomes atoms 1 to n_atoms (type and occupancy of the fragment atom,
// multiplicity factor 1, fractional coordinates not reduced into the cell). Prints the
// selection line on the first try and the " Try ... GROP CC" line. Runs under CPU-time
// component 7. Ends the run through torqa::fail when the work area cannot be had, the atom
// list cannot hold the fragment four times, the first try has too few strong reflections, or
// no placement was ever accepted. A stop request between orientations ends the run.
RunProgress place_fragment(Solver& s);

// The axes along which the space group fixes the origin: all three with a centre of
// symmetry, otherwise each axis whose row of some rotation differs from the unit row.
std::array<bool, 3> origin_fixing_axes(const std::vector<torqa::SymmetryOperator>& ops,
                                       bool centrosymmetric);

// "    nn Reflections with E > e.eee and d > d.ddd in preliminary fragment search".
std::string fragment_selection_line(std::int32_t n_strong, float e_limit, float d_limit);

// " Try    nn. GROP CC(d>d.ddA) = cc.cc;    t packing tests of which    f failed".
std::string fragment_report_line(std::int32_t try_number, float dg, float cc,
                                 std::int32_t tests, std::int32_t failed);

}  // namespace torqad
