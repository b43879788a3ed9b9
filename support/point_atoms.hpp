// Point atoms - structure factors of point scatterers under a space group, for tests and benchmarks.
#pragma once
#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"

#include <array>
#include <string>
#include <vector>

namespace torqa::testing {

struct PointAtom {
  std::array<double, 3> x;  // fractional
  double weight = 1;
};

struct Hkl {
  int h = 0, k = 0, l = 0;
};

struct StructureFactor {
  double a = 0, b = 0;  // real and imaginary part
};

// An operator from its text ("-y,x-y,z+1/3", "1/2+x,-y,-z"), case and blanks free.
SymmetryOperator parse_operator(const std::string& text);

// Centring translations of a LATT code (1 P, 2 I, 3 R, 4 F, 5 A, 6 B, 7 C; sign ignored).
std::vector<std::array<double, 3>> centring_translations(int latt);

// Every operator of the space group: the operators with each centring translation, and with
// their inverses when the LATT code is positive (centrosymmetric).
std::vector<SymmetryOperator> expand_space_group(const std::vector<SymmetryOperator>& operators,
                                                 int latt);

// F(h) = sum over atoms and every operator of the group of weight exp(2 pi i h.(R x + t)).
StructureFactor structure_factor(const Hkl& h, const std::vector<PointAtom>& atoms,
                                 const std::vector<SymmetryOperator>& group);

// One reflection of each set of equivalents (Friedel mates included) with d >= dmin,
// excluding 000 and the reflections that the group forbids (|F| of a unit atom vanishes at
// every general position, tested on the centring and screw conditions).
std::vector<Hkl> unique_reflections(const UnitCell& cell, const std::vector<SymmetryOperator>& group,
                                    double dmin);

// Fractional coordinates of a Cartesian position (orthogonalisation of UnitCell).
std::array<double, 3> fractional(const UnitCell& cell, const std::array<double, 3>& cartesian);

// Shortest distance in A between fractional a and any group image of b, lattice translations
// included.
double closest_image_distance(const UnitCell& cell, const std::vector<SymmetryOperator>& group,
                              const std::array<double, 3>& a, const std::array<double, 3>& b);

}  // namespace torqa::testing
