// Point atoms - structure factors of point scatterers under a space group, for tests and benchmarks.
#include "support/point_atoms.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>

namespace torqa::testing {
namespace {

// Used for the phase in structure_factor: each term adds weight times cos and sin of this constant
// times h·(R x + t).
constexpr double kTwoPi = 6.283185307179586;

// One row of an operator: "-y", "x-y", "z+1/3", "1/2+x".
void parse_row(const std::string& row, SymmetryOperator& op, int r) {
  // Walks one row: a run of signs, then either an axis letter or a number; terms add up, so "x+x"
  // gives a coefficient of 2 and "--x" a coefficient of +1.
  size_t i = 0;
  while (i < row.size()) {
    double sign = 1;
    while (i < row.size() && (row[i] == '+' || row[i] == '-')) {
      if (row[i] == '-') sign = -sign;
      ++i;
    }
    if (i >= row.size()) break;
    // Letters are folded to lower case, so "X" and "x" fill the same rotation element. For row r,
    // axis c goes to element 3*r + (c - 'x').
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(row[i])));
    if (c == 'x' || c == 'y' || c == 'z') {
      op.rotation[static_cast<size_t>(3 * r + (c - 'x'))] += static_cast<float>(sign);
      ++i;
      continue;
    }
    // A number is digits, dots and at most one slash; "1/3" is read as numerator over denominator
    // and added to this row's translation, e.g. "z+1/3" in row 0 sets rotation[2] to 1 and adds
    // 0.333 to translation[0].
    size_t end = i;
    while (end < row.size() && (std::isdigit(static_cast<unsigned char>(row[end])) || row[end] == '.' || row[end] == '/'))
      ++end;
    std::string number = row.substr(i, end - i);
    double value = 0;
    auto slash = number.find('/');
    if (slash == std::string::npos) {
      value = std::stod(number);
    } else {
      value = std::stod(number.substr(0, slash)) / std::stod(number.substr(slash + 1));
    }
    op.translation[static_cast<size_t>(r)] += static_cast<float>(sign * value);
    i = end;
  }
}

}  // namespace

SymmetryOperator parse_operator(const std::string& text) {
  // Blanks are removed first, so "-y, x-y, z+1/3" and "-y,x-y,z+1/3" read alike.
  std::string t;
  for (char c : text)
    if (c != ' ') t += c;
  SymmetryOperator op;
  op.rotation.fill(0);
  size_t start = 0;
  for (int r = 0; r < 3; ++r) {
    size_t comma = t.find(',', start);
    // The first two rows must end at a comma; the third row takes whatever is left, so two commas
    // are required and any further commas fall into the third row.
    if (r < 2 && comma == std::string::npos) throw std::invalid_argument("operator needs 3 rows: " + text);
    parse_row(t.substr(start, r < 2 ? comma - start : std::string::npos), op, r);
    start = comma + 1;
  }
  return op;
}

std::vector<std::array<double, 3>> centring_translations(int latt) {
  // The sign of LATT is dropped here; codes outside 2..7 give the origin alone. For example, LATT
  // 4 gives four translations.
  switch (std::abs(latt)) {
    case 2: return {{0, 0, 0}, {0.5, 0.5, 0.5}};
    case 3: return {{0, 0, 0}, {2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}};
    case 4: return {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    case 5: return {{0, 0, 0}, {0, 0.5, 0.5}};
    case 6: return {{0, 0, 0}, {0.5, 0, 0.5}};
    case 7: return {{0, 0, 0}, {0.5, 0.5, 0}};
    default: return {{0, 0, 0}};
  }
}

std::vector<SymmetryOperator> expand_space_group(const std::vector<SymmetryOperator>& operators,
                                                 int latt) {
  std::vector<SymmetryOperator> group;
  for (double sign : {1.0, -1.0}) {
    // A LATT of zero or below keeps only the given operators. A positive one adds a second set,
    // with rotation and translation negated before the centring is added. With four operators,
    // LATT -2 gives 8 operators and LATT 2 gives 16.
    if (sign < 0 && latt <= 0) break;
    for (const auto& c : centring_translations(latt)) {
      for (const auto& op : operators) {
        SymmetryOperator g;
        for (size_t i = 0; i < 9; ++i) g.rotation[i] = static_cast<float>(sign * op.rotation[i]);
        for (size_t i = 0; i < 3; ++i) g.translation[i] = static_cast<float>(sign * op.translation[i] + c[i]);
        group.push_back(g);
      }
    }
  }
  return group;
}

StructureFactor structure_factor(const Hkl& h, const std::vector<PointAtom>& atoms,
                                 const std::vector<SymmetryOperator>& group) {
  StructureFactor f;
  for (const auto& atom : atoms) {
    for (const auto& g : group) {
      double phase = 0;
      // The phase is h·(R x + t). For example, h = (1,0,0) under the identity with x = (0.25,…)
      // gives phase 0.25, adding 0 to a and the full weight to b.
      for (int i = 0; i < 3; ++i) {
        double xi = g.translation[static_cast<size_t>(i)];
        for (int j = 0; j < 3; ++j) xi += g.r(i, j) * atom.x[static_cast<size_t>(j)];
        phase += (i == 0 ? h.h : i == 1 ? h.k : h.l) * xi;
      }
      f.a += atom.weight * std::cos(kTwoPi * phase);
      f.b += atom.weight * std::sin(kTwoPi * phase);
    }
  }
  return f;
}

std::vector<Hkl> unique_reflections(const UnitCell& cell, const std::vector<SymmetryOperator>& group,
                                    double dmin) {
  const double limit = 1.0 / (dmin * dmin);
  // These bound the search box: a = 10 with dmin = 2 gives indices -6..6 along h. Reflections
  // outside the dmin sphere are dropped by the 1/d² test below.
  const int hmax = static_cast<int>(cell.a / dmin) + 1;
  const int kmax = static_cast<int>(cell.b / dmin) + 1;
  const int lmax = static_cast<int>(cell.c / dmin) + 1;
  std::set<std::tuple<int, int, int>> seen;
  std::vector<Hkl> out;
  // A general atom position for the absence test.
  const std::vector<PointAtom> probe = {{{0.1234, 0.2718, 0.3141}, 1.0}, {{0.4321, 0.0577, 0.2236}, 0.7}};
  // l starts at 0 because each kept reflection also marks its Friedel mate. In this loop order,
  // the first member of a set to be met is the one kept.
  for (int l = 0; l <= lmax; ++l) {
    for (int k = -kmax; k <= kmax; ++k) {
      for (int h = -hmax; h <= hmax; ++h) {
        if (h == 0 && k == 0 && l == 0) continue;
        if (inverse_d_squared(cell, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)) > limit) continue;
        // Equivalents are marked before the absence test, so a forbidden reflection still hides
        // its whole set.
        if (seen.count({h, k, l})) continue;
        for (const auto& g : group) {
          // h R is an equivalent of h; -h R its Friedel mate.
          int e[3];
          for (int j = 0; j < 3; ++j)
            e[j] = static_cast<int>(std::lround(h * g.r(0, j) + k * g.r(1, j) + l * g.r(2, j)));
          seen.insert({e[0], e[1], e[2]});
          seen.insert({-e[0], -e[1], -e[2]});
        }
        StructureFactor f = structure_factor({h, k, l}, probe, group);
        // A reflection whose |F|² for the two probe atoms falls below 1e-6 counts as forbidden by
        // the group.
        if (f.a * f.a + f.b * f.b < 1e-6) continue;
        out.push_back({h, k, l});
      }
    }
  }
  return out;
}

std::array<double, 3> fractional(const UnitCell& cell, const std::array<double, 3>& cartesian) {
  std::array<double, 3> x{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) x[static_cast<size_t>(i)] += cell.fractionalisation[static_cast<size_t>(3 * i + j)] * cartesian[static_cast<size_t>(j)];
  return x;
}

double closest_image_distance(const UnitCell& cell, const std::vector<SymmetryOperator>& group,
                              const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double best = 1e30;
  for (const auto& g : group) {
    double d[3];
    for (int i = 0; i < 3; ++i) {
      double xi = g.translation[static_cast<size_t>(i)];
      for (int j = 0; j < 3; ++j) xi += g.r(i, j) * b[static_cast<size_t>(j)];
      d[i] = xi - a[static_cast<size_t>(i)];
      // Each component is brought to [-0.5, 0.5) so the lattice translation nearest zero is used:
      // 0.7 becomes 0.7 - floor(1.2) = -0.3.
      d[i] -= std::floor(d[i] + 0.5);
    }
    const double q = distance_squared_double(cell, d[0], d[1], d[2]);
    // q is clamped at zero so that a slightly negative rounding result gives a distance of 0
    // instead of NaN.
    best = std::min(best, std::sqrt(std::max(q, 0.0)));
  }
  return best;
}

}  // namespace torqa::testing
