// DSUL pair resolution - single E-map peaks explained as two atoms a bond length apart.
#include "common/program_error.hpp"
#include "torqad/maps/dsul.hpp"
#include "common/numeric.hpp"
#include "torqad/maps/peaks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace torqad {
namespace {

constexpr std::int32_t kCarbonCode = 51;
constexpr std::int32_t kExtraLayers = 2;
constexpr int kMaxIterations = 50;
constexpr int kMaxRotations = 10;

// Value, gradient (map units per grid step) and second differences of the stored map at a
// fractional point, by parabolic interpolation about the nearest grid point.
struct MapSample {
  float value;
  float gradient[3];
  float second[3];
};

class StoredMap {
 public:
  StoredMap(const MapGrid& grid, const float* store) : g_(grid), store_(store) {}

  MapSample sample(const float p[3]) const {
    const float coordinate[3] = {p[0] * static_cast<float>(g_.nx), p[1] * static_cast<float>(g_.ny),
                                 (p[2] - g_.zmin) / g_.dz};
    std::int32_t nearest[3];
    float offset[3];
    for (int a = 0; a < 3; ++a) {
      nearest[a] = torqa::nint(coordinate[a]);
      offset[a] = coordinate[a] - static_cast<float>(nearest[a]);
    }
    const std::int32_t x0 = wrap(nearest[0], g_.nx), y0 = wrap(nearest[1], g_.ny);
    const std::int32_t z0 = clamp_z(nearest[2]);
    const float g = at(x0, y0, z0);
    const float plus[3] = {at(wrap(nearest[0] + 1, g_.nx), y0, z0),
                           at(x0, wrap(nearest[1] + 1, g_.ny), z0), at(x0, y0, clamp_z(nearest[2] + 1))};
    const float minus[3] = {at(wrap(nearest[0] - 1, g_.nx), y0, z0),
                            at(x0, wrap(nearest[1] - 1, g_.ny), z0), at(x0, y0, clamp_z(nearest[2] - 1))};
    MapSample s;
    float correction = 0;
    for (int a = 0; a < 3; ++a) {
      const float d = plus[a] - minus[a];
      const float c = plus[a] + minus[a] - 2.0f * g;
      correction += offset[a] * (d + offset[a] * c);
      s.gradient[a] = d / 2.0f + offset[a] * c;
      s.second[a] = c;
    }
    s.value = g + correction / 6.0f;
    return s;
  }

 private:
  static std::int32_t wrap(std::int64_t i, std::int32_t n) {
    std::int64_t r = i % n;
    return static_cast<std::int32_t>(r < 0 ? r + n : r);
  }
  std::int32_t clamp_z(std::int64_t i) const {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(i, -kExtraLayers - 1, g_.nz + kExtraLayers + 1));
  }
  // Grid z index i is stored as layer i + 3.
  float at(std::int32_t x, std::int32_t y, std::int32_t z) const {
    const std::int64_t layer = static_cast<std::int64_t>(g_.nx) * g_.ny;
    return store_[layer * (z + kExtraLayers + 1) + x + static_cast<std::int64_t>(g_.nx) * y];
  }

  MapGrid g_;
  const float* store_;
};

struct Pair {
  float a[3];
  float height_a;
  float b[3];
  float height_b;
  std::int32_t source;
};

// The fourteen directions tried for the bond of a pair, dss long in fractions of the cell
// edges: along each axis both ways, then along the eight body diagonals.
using PairDirections = std::array<std::array<float, 3>, 14>;

PairDirections pair_directions(const float step[3]) {
  PairDirections directions{};
  for (int a = 0; a < 3; ++a) {
    directions[static_cast<size_t>(2 * a)][static_cast<size_t>(a)] = -step[a];
    directions[static_cast<size_t>(2 * a + 1)][static_cast<size_t>(a)] = step[a];
  }
  for (int i = 0; i < 8; ++i) {
    const float sx = (i & 1) ? -1.0f : 1.0f, sy = (i & 2) ? -1.0f : 1.0f,
                sz = (i & 4) ? -1.0f : 1.0f;
    auto& d = directions[static_cast<size_t>(6 + i)];
    d[0] = 0.57735f * (sx * step[0]);
    d[1] = 0.57735f * (sy * step[1]);
    d[2] = 0.57735f * (sz * step[2]);
  }
  return directions;
}

// What the refinement of a pair works with: the map, the cell's metric, the bond length, the
// grid step per axis in fractions and the factor that turns map values into peak heights.
struct PairRefinement {
  const StoredMap& map;
  const torqa::SiteImages& images;
  float dss;
  float shift_scale[3];
  float normalisation;
};

// Puts the two atoms dss apart about their midpoint. False when they meet, so that the pair
// has no direction left.
bool set_pair_distance(const torqa::SiteImages& images, float dss, float pa[3], float pb[3]) {
  const float length = std::sqrt(images.distance_squared({pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]}));
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  const float g = (dss / 2.0f) / length;
  for (int a = 0; a < 3; ++a) {
    const float oa = pa[a], ob = pb[a];
    pa[a] = oa * (0.5f + g) + ob * (0.5f - g);
    pb[a] = ob * (0.5f + g) + oa * (0.5f - g);
  }
  return true;
}

// One Newton step of the pair on the map. While the summed gradient is large the pair moves as
// a whole, at most a quarter grid step per axis (true); otherwise each atom climbs its own
// gradient (false), which turns the pair and changes its length.
bool step_pair(const float shift_scale[3], const MapSample& sa, const MapSample& sb, float pa[3], float pb[3]) {
  float h[3], t[3];
  float largest = 0;
  for (int a = 0; a < 3; ++a) {
    h[a] = 1.0f / std::max(-(sa.second[a] + sb.second[a]), 0.01f);
    t[a] = h[a] * (sa.gradient[a] + sb.gradient[a]);
    largest = std::max(largest, std::fabs(t[a]));
  }
  if (largest >= 0.2f) {
    for (int a = 0; a < 3; ++a) {
      const float shift = std::clamp(t[a], -0.25f, 0.25f) * shift_scale[a];
      pa[a] += shift;
      pb[a] += shift;
    }
    return true;
  }
  for (int a = 0; a < 3; ++a) {
    pa[a] += h[a] * sa.gradient[a] * shift_scale[a];
    pb[a] += h[a] * sb.gradient[a] * shift_scale[a];
  }
  return false;
}

// The pair started from a peak along one direction (three quarters of the bond on one side,
// a quarter on the other), refined until the iterations or the turns run out; nothing when
// its atoms meet.
std::optional<Pair> refine_pair(const PairRefinement& r, const float centre[3], const std::array<float, 3>& d) {
  Pair p{};
  for (int a = 0; a < 3; ++a) {
    p.a[a] = centre[a] + 0.75f * d[static_cast<size_t>(a)];
    p.b[a] = centre[a] - 0.25f * d[static_cast<size_t>(a)];
  }
  int iterations = 0, rotations = 0;
  bool set_distance = true;
  for (;;) {
    if (set_distance && !set_pair_distance(r.images, r.dss, p.a, p.b)) return std::nullopt;
    const MapSample sa = r.map.sample(p.a);
    const MapSample sb = r.map.sample(p.b);
    ++iterations;
    if (iterations > kMaxIterations || rotations > kMaxRotations) {
      p.height_a = r.normalisation * sa.value;
      p.height_b = r.normalisation * sb.value;
      return p;
    }
    if (step_pair(r.shift_scale, sa, sb, p.a, p.b)) {
      rotations = 0;
      set_distance = false;
    } else {
      ++rotations;
      set_distance = true;
    }
  }
}

// The best pair for a peak of the given height over all directions: the largest summed height,
// above 1.2 times the peak's, with each atom at least half as high as the peak.
std::optional<Pair> best_pair_at(const PairRefinement& r, const PairDirections& directions, const float centre[3],
                                 float height) {
  std::optional<Pair> best;
  float best_sum = 1.2f * height;
  for (const auto& d : directions) {
    const std::optional<Pair> pair = refine_pair(r, centre, d);
    if (!pair) continue;
    const float ha = pair->height_a, hb = pair->height_b;
    if (ha + hb > best_sum && std::min(ha, hb) >= 0.5f * height) {
      best_sum = ha + hb;
      best = pair;
    }
  }
  return best;
}

// The pair with the largest summed height among candidates[start..], swapped to start.
Pair take_strongest(std::vector<Pair>& candidates, size_t start) {
  size_t chosen = start;
  for (size_t c = start + 1; c < candidates.size(); ++c)
    if (candidates[c].height_a + candidates[c].height_b > candidates[chosen].height_a + candidates[chosen].height_b)
      chosen = c;
  const Pair pair = candidates[chosen];
  candidates[chosen] = candidates[start];
  return pair;
}

// The first atom of the pair replaces its peak; the second is a new carbon after atom k.
void split_peak(const Pair& pair, const PeakColumns& at, std::int32_t& k, std::int64_t top_free_index,
                std::int64_t capacity) {
  const std::int32_t src = pair.source;
  at.x[src] = pair.a[0];
  at.y[src] = pair.a[1];
  at.z[src] = pair.a[2];
  at.w[src] = pair.height_a;
  if (static_cast<std::int64_t>(k) + 1 >= top_free_index - 1000 || k + 1 > capacity)
    torqa::fail("ARRAYS TOO SMALL - INCREASE LM");
  ++k;
  at.x[k] = pair.b[0];
  at.y[k] = pair.b[1];
  at.z[k] = pair.b[2];
  at.w[k] = pair.height_b;
  at.factor[k] = 1.0f;
  at.type[k] = kCarbonCode;
}

// Whether some image of atom j lies closer than 1 A to one of the atoms before it.
bool close_to_earlier_atom(const PeakColumns& at, std::int32_t j, const torqa::SiteImages& images) {
  const torqa::SitePosition xj{at.x[j], at.y[j], at.z[j]};
  for (std::int32_t i = 1; i < j; ++i) {
    if (images.shortest_distance_squared(xj, {at.x[i], at.y[i], at.z[i]}, torqa::kFloorOfImageMinusSite) < 1.0f)
      return true;
  }
  return false;
}

// Atoms after the fixed ones that lie closer than 1 A to an earlier atom (or any image of it)
// are removed; returns the count of atoms left.
std::int32_t remove_close_atoms(const PeakColumns& at, std::int32_t n_fixed, std::int32_t n_atoms,
                                const torqa::SiteImages& images) {
  std::int32_t kept = n_fixed;
  for (std::int32_t j = n_fixed + 1; j <= n_atoms; ++j) {
    if (close_to_earlier_atom(at, j, images)) continue;
    ++kept;
    at.x[kept] = at.x[j];
    at.y[kept] = at.y[j];
    at.z[kept] = at.z[j];
    at.w[kept] = at.w[j];
    at.factor[kept] = at.factor[j];
    at.type[kept] = at.type[j];
  }
  return kept;
}

}  // namespace

void resolve_pairs(PeakSearch& ps, const PeakColumns& at, const torqa::UnitCell& cell,
                   const torqa::SiteImages& images, const DsulRule& rule, const MapGrid& grid, const float* store) {
  const StoredMap map(grid, store);
  const float dss = rule.distance;
  const float step[3] = {dss / cell.a, dss / cell.b, dss / cell.c};
  const PairDirections directions = pair_directions(step);
  const PairRefinement refinement{map, images, dss,
                                  {1.0f / static_cast<float>(grid.nx), 1.0f / static_cast<float>(grid.ny), grid.dz},
                                  ps.normalisation};

  std::int32_t k = ps.n_atoms;
  std::vector<Pair> candidates;
  for (std::int32_t i = 1; i <= k; ++i) {
    if (at.factor[i] < 0.9f) continue;  // special positions are never split
    const float centre[3] = {at.x[i], at.y[i], at.z[i]};
    if (std::optional<Pair> best = best_pair_at(refinement, directions, centre, at.w[i])) {
      best->source = i;
      candidates.push_back(*best);
    }
  }

  for (std::int32_t taken = 0; taken < rule.pairs; ++taken) {
    // Fewer pairs than asked for: the atoms stay as they are, without the distance check.
    if (static_cast<size_t>(taken) >= candidates.size()) {
      ps.n_atoms = k;
      return;
    }
    split_peak(take_strongest(candidates, static_cast<size_t>(taken)), at, k, ps.limits.top_free_index,
               ps.limits.ld);
  }
  ps.n_atoms = remove_close_atoms(at, ps.limits.n_fixed, k, images);
}

}  // namespace torqad
