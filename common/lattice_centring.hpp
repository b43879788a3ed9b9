// Lattice centring - the lattice types of the LATT code and their centring vectors.
#pragma once
#include <array>
#include <span>

namespace torqa {

// |LATT|: 1 P, 2 I, 3 R (obverse, hexagonal axes), 4 F, 5 A, 6 B, 7 C. A positive LATT code
// adds the inversion centre, a negative one leaves it out.
enum class LatticeType : int { P = 1, I = 2, R = 3, F = 4, A = 5, B = 6, C = 7 };
constexpr int kLatticeTypeCount = 7;

using CentringVector = std::array<float, 3>;

// The lattice type of a LATT code (sign ignored); P for a code outside 1..7.
LatticeType lattice_type(int latt);

// The centring vectors of the lattice type, the zero vector first: 1, 2, 3 or 4 of them.
// The thirds are the single-precision values 0.3333333 and 0.6666667.
std::span<const CentringVector> centring_vectors(LatticeType type);

// Lattice points per primitive cell: the number of centring vectors.
int centring_multiplicity(LatticeType type);

// True when the centring makes the reflection h, k, l systematically absent.
bool centring_forbids(LatticeType type, int h, int k, int l);

// The same test for an index that is whole only to within a tolerance (one transformed by a
// real matrix): a sum the centring needs to be a multiple of 2 (of 3 for R) counts as one when
// it lies within 0.1 of such a multiple.
bool centring_forbids_near(LatticeType type, float h, float k, float l);

}  // namespace torqa
