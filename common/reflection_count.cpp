// Reflection count - how many unique reflections a cell and a group allow to a resolution, known before they are counted.
#include "common/reflection_count.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/angle_units.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/symmetry_operator.hpp"

namespace torqa {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Rotation = std::array<int, 9>;

// The relative rounding of one single-precision operation.
constexpr double kFloatRounding = std::numeric_limits<float>::epsilon() / 2.0;
// Rounding units that 1/d^2 and d formed in single precision can be off by, per unit of the
// metric's spread: six rounded products and five rounded sums for 1/d^2, a square root and a
// reciprocal for d, with a margin of more than a third.
constexpr double kRoundingUnits = 16.0;
// A metric whose spread would make that error a sizeable part of 1/d^2 tells nothing sure.
constexpr double kLargestRelativeRounding = 0.5;
// The double-precision sums below (determinant, inverse, volume) are many orders finer than
// single precision; the sphere is shrunk by this much more to cover them.
constexpr double kDoubleRoundingMargin = 1.0e-6;

// 1/d^2 = h G h^T, with the six coefficients of the cell (off-diagonal terms twice the element).
Matrix reciprocal_metric_matrix(const UnitCell& cell) {
  const std::array<float, 6>& g = cell.reciprocal_metric;
  const double g23 = 0.5 * g[3], g13 = 0.5 * g[4], g12 = 0.5 * g[5];
  return {{{g[0], g12, g13}, {g12, g[1], g23}, {g13, g23, g[2]}}};
}

double determinant(const Matrix& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The diagonal of the inverse of a symmetric matrix: the squared real cell edges of the
// reciprocal metric, exactly dual to it.
std::array<double, 3> inverse_diagonal(const Matrix& m, double det) {
  return {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
          (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
}

int element(const Rotation& r, int i, int j) { return r[static_cast<size_t>(3 * i + j)]; }

// a b: the rotation of an index taken by a and then by b (row vectors, h' = h a b).
Rotation product(const Rotation& a, const Rotation& b) {
  Rotation p{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      int sum = 0;
      for (int k = 0; k < 3; ++k) sum += element(a, i, k) * element(b, k, j);
      p[static_cast<size_t>(3 * i + j)] = sum;
    }
  }
  return p;
}

Rotation negated(Rotation r) {
  for (int& x : r) x = -x;
  return r;
}

bool is_identity(const Rotation& r) { return r == IndexRotation{}.r; }

// Whether the proper rotations, the identity first and only there, and their negatives (the
// Friedel mates) are closed under products: then every set of equivalents has at most twice as
// many members as there are operators, lies within the sphere of its largest member, and a
// rotation other than the identity leaves only the indices of one line unchanged.
bool rotations_form_group(std::span<const IndexRotation> rotations) {
  if (!is_identity(rotations[0].r)) return false;
  for (std::size_t s = 0; s < rotations.size(); ++s) {
    if (rotation_determinant(rotations[s].r) != 1 || (s > 0 && is_identity(rotations[s].r))) return false;
  }
  for (const IndexRotation& a : rotations) {
    for (const IndexRotation& b : rotations) {
      const Rotation p = product(a.r, b.r), minus_p = negated(p);
      const bool found = std::any_of(rotations.begin(), rotations.end(),
                                     [&](const IndexRotation& c) { return c.r == p || c.r == minus_p; });
      if (!found) return false;
    }
  }
  return true;
}

// Whether every rotation takes the indices the lattice allows to allowed ones. The allowed
// indices with components -1, 0 and 1 span all the allowed ones for every centring, so they
// are enough to look at.
bool lattice_kept(std::span<const IndexRotation> rotations, LatticeType lattice) {
  for (int h = -1; h <= 1; ++h) {
    for (int k = -1; k <= 1; ++k) {
      for (int l = -1; l <= 1; ++l) {
        if (centring_forbids(lattice, h, k, l)) continue;
        for (const IndexRotation& r : rotations) {
          const MillerIndex image = index_image(r, {h, k, l});
          if (centring_forbids(lattice, image[0], image[1], image[2])) return false;
        }
      }
    }
  }
  return true;
}

// How much longer than h an equivalent h R can be, squared: 1 for a cell that has the group's
// symmetry, more for one that has not. (h R) G (h R)^T - h G h^T is bounded by the sum of
// |elements| of R G R^T - G times |h_i| |h_j|, and |h_i| is at most |h| times the cell edge i.
double largest_stretch_squared(const Matrix& g, const std::array<double, 3>& edge,
                               std::span<const IndexRotation> rotations) {
  double stretch = 1.0;
  for (const IndexRotation& rotation : rotations) {
    double spread = 0.0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double rgr = 0.0;
        for (int k = 0; k < 3; ++k) {
          for (int l = 0; l < 3; ++l) {
            rgr += element(rotation.r, i, k) * g[static_cast<size_t>(k)][static_cast<size_t>(l)] *
                   element(rotation.r, j, l);
          }
        }
        spread += std::fabs(rgr - g[static_cast<size_t>(i)][static_cast<size_t>(j)]) * edge[static_cast<size_t>(i)] *
                  edge[static_cast<size_t>(j)];
      }
    }
    stretch = std::max(stretch, 1.0 + spread);
  }
  return stretch;
}

}  // namespace

double estimated_possible_reflections(double volume, double d, std::int64_t operators_times_centrings) {
  constexpr double kFourThirdsPi = 4.0 * kPiD / 3.0;
  return kFourThirdsPi * volume / (d * d * d) / (2.0 * static_cast<double>(operators_times_centrings));
}

// The count is bounded from below in four steps, each of which can only lose reflections:
// - The sphere. 1/d^2 in single precision is off by at most a few rounding units times the
//   metric's spread sum |G_ij| a_i a_j (3 for a right-angled cell, thousands for a flat one);
//   a radius shrunk by that much holds only indices whose d comes out at least d, and one
//   shrunk to the box holds only indices the walk visits.
// - The lattice points. Each lattice point owns the parallelepiped of reciprocal axes centred
//   on it, and no point of that cell lies farther from it than half the sum of the axes; with
//   a centred lattice the points the lattice allows own m such cells, one of them shifted by at
//   most the longest axis. So the allowed points within radius r fill at least the sphere of
//   radius r less that reach: N >= (4 pi / 3) (r - reach)^3 V / m, the estimate above with a
//   smaller sphere.
// - The sets of equivalents. Points within r / stretch have all their equivalents and Friedel
//   mates within r, at most 2 x operators of them, and the largest is the representative the
//   walk keeps: at least (N - 1) / (2 operators) representatives, the origin left out.
// - The absences. Only an index that a rotation leaves unchanged can be absent, and those lie
//   on the rotation's axis, a line through the origin. The lattice points on a line within r
//   own cells that fill at most the cylinder of radius reach and length 2 (r + reach) around
//   it: at most 2 pi reach^2 (r + reach) V per rotation, each taken as an absent representative.
double fewest_unique_reflections(const UnitCell& cell, std::span<const IndexRotation> rotations, LatticeType lattice,
                                 float d) {
  if (rotations.empty() || !(d > 0.0f)) return 0.0;
  const Matrix g = reciprocal_metric_matrix(cell);
  const double det = determinant(g);
  if (!(det > 0.0) || !std::isfinite(det)) return 0.0;
  if (!rotations_form_group(rotations) || !lattice_kept(rotations, lattice)) return 0.0;

  const std::array<double, 3> edge_squared = inverse_diagonal(g, det);
  std::array<double, 3> edge{}, reciprocal_axis{};
  double metric_spread = 0.0;
  for (size_t i = 0; i < 3; ++i) {
    if (!(edge_squared[i] > 0.0)) return 0.0;
    edge[i] = std::sqrt(edge_squared[i]);
    reciprocal_axis[i] = std::sqrt(g[i][i]);
  }
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) metric_spread += std::fabs(g[i][j]) * edge[i] * edge[j];
  }
  const double rounding = kRoundingUnits * kFloatRounding * (metric_spread + 1.0);
  if (!(rounding < kLargestRelativeRounding)) return 0.0;

  double radius = 1.0 / (static_cast<double>(d) * std::sqrt(1.0 + rounding));
  const std::array<float, 3> given_edges = {cell.a, cell.b, cell.c};
  for (size_t i = 0; i < 3; ++i) {
    radius = std::min(radius, static_cast<double>(given_edges[i]) / (static_cast<double>(d) * edge[i]) *
                                  (1.0 - kDoubleRoundingMargin));
  }
  const double inner_radius =
      radius / std::sqrt(largest_stretch_squared(g, edge, rotations)) * (1.0 - kDoubleRoundingMargin);

  const int multiplicity = centring_multiplicity(lattice);
  const double cell_reach = 0.5 * (reciprocal_axis[0] + reciprocal_axis[1] + reciprocal_axis[2]);
  const double longest_axis = std::max({reciprocal_axis[0], reciprocal_axis[1], reciprocal_axis[2]});
  const double domain_reach = cell_reach + (multiplicity > 1 ? longest_axis : 0.0);
  if (!(inner_radius > domain_reach)) return 0.0;

  const double volume = 1.0 / std::sqrt(det);
  const auto operators = static_cast<std::int64_t>(rotations.size());
  const double representatives =
      estimated_possible_reflections(volume, 1.0 / (inner_radius - domain_reach), operators * multiplicity) -
      1.0 / (2.0 * static_cast<double>(operators));
  const double on_axes = static_cast<double>(operators - 1) * 2.0 * kPiD * cell_reach * cell_reach *
                         (radius + cell_reach) * volume;
  return std::max(0.0, representatives - on_axes);
}

}  // namespace torqa
