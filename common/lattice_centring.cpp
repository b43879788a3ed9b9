// Lattice centring - the lattice types of the LATT code and their centring vectors.
#include "common/lattice_centring.hpp"

#include <cmath>
#include <cstdlib>

namespace torqa {

namespace {

constexpr float kThird = 0.3333333f;
constexpr float kTwoThirds = 0.6666667f;

constexpr CentringVector kP[] = {{0, 0, 0}};
constexpr CentringVector kI[] = {{0, 0, 0}, {0.5f, 0.5f, 0.5f}};
constexpr CentringVector kR[] = {{0, 0, 0}, {kTwoThirds, kThird, kThird}, {kThird, kTwoThirds, kTwoThirds}};
constexpr CentringVector kF[] = {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}};
constexpr CentringVector kA[] = {{0, 0, 0}, {0, 0.5f, 0.5f}};
constexpr CentringVector kB[] = {{0, 0, 0}, {0.5f, 0, 0.5f}};
constexpr CentringVector kC[] = {{0, 0, 0}, {0.5f, 0.5f, 0}};

}  // namespace

// The sign is dropped before the range check, so -4 and 4 both give F, while 0 and 8 fall back to
// P.
LatticeType lattice_type(int latt) {
  const int m = std::abs(latt);
  return m >= 1 && m <= kLatticeTypeCount ? static_cast<LatticeType>(m) : LatticeType::P;
}

// Each span views one of the constant arrays above, so it stays valid for the whole run; P and any
// unlisted value fall through to the single zero vector.
std::span<const CentringVector> centring_vectors(LatticeType type) {
  switch (type) {
    case LatticeType::I: return kI;
    case LatticeType::R: return kR;
    case LatticeType::F: return kF;
    case LatticeType::A: return kA;
    case LatticeType::B: return kB;
    case LatticeType::C: return kC;
    case LatticeType::P: break;
  }
  return kP;
}

int centring_multiplicity(LatticeType type) { return static_cast<int>(centring_vectors(type).size()); }

// C++ keeps the sign of the dividend in %, so a negative sum gives a negative remainder; testing
// only for nonzero handles it. For example, R with (1, 0, 0) gives -1 % 3 = -1, so the reflection
// is absent.
bool centring_forbids(LatticeType type, int h, int k, int l) {
  switch (type) {
    case LatticeType::I: return (h + k + l) % 2 != 0;
    case LatticeType::R: return (-h + k + l) % 3 != 0;
    // An even k + l follows from the two tested sums, since it equals (h + k) + (h + l) - 2h.
    case LatticeType::F: return (h + k) % 2 != 0 || (h + l) % 2 != 0;
    case LatticeType::A: return (k + l) % 2 != 0;
    case LatticeType::B: return (h + l) % 2 != 0;
    case LatticeType::C: return (h + k) % 2 != 0;
    case LatticeType::P: break;
  }
  return false;
}

namespace {

// How far a transformed index's sum may lie from a multiple and still count as one.
constexpr float kNearMultipleTolerance = 0.1f;

// Rounds the quotient to the nearest whole multiple and measures x's distance from it. For
// example, x = 1.95 and m = 2 give q = 0.975, which rounds to 1, and |1.95 - 2| = 0.05 passes.
bool near_multiple(float x, float m) {
  const float q = x / m;
  return std::fabs(x - m * std::nearbyint(q)) <= kNearMultipleTolerance;
}

}  // namespace

bool centring_forbids_near(LatticeType type, float h, float k, float l) {
  switch (type) {
    case LatticeType::I: return !near_multiple(h + k + l, 2);
    case LatticeType::R: return !near_multiple(-h + k + l, 3);
    // All three sums are tested because two sums within 0.1 of even leave k + l only within 0.2.
    case LatticeType::F: return !(near_multiple(h + k, 2) && near_multiple(h + l, 2) && near_multiple(k + l, 2));
    case LatticeType::A: return !near_multiple(k + l, 2);
    case LatticeType::B: return !near_multiple(h + l, 2);
    case LatticeType::C: return !near_multiple(h + k, 2);
    case LatticeType::P: break;
  }
  return false;
}

}  // namespace torqa
