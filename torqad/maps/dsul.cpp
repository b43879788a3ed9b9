// DSUL pair resolution - single E-map peaks explained as two atoms a bond length apart.
#include "common/program_error.hpp"
#include "torqad/maps/dsul.hpp"
#include "common/numeric.hpp"
#include "torqad/maps/peaks.hpp"

#include <algorithm>
#include <cmath>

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

}  // namespace

void resolve_pairs(Solver& s, const PeakSearch& ps, const MapGrid& grid, const float* store) {
  RunState& run = s.run;
  AtomList& at = s.atoms;
  const ParameterBlock& par = s.par;
  float* factor = s.refl.reals(kArrAtomFactor);
  const CellMetric metric = read_metric(s);
  const StoredMap map(grid, store);
  const float f = ps.normalisation;
  const float dss = par.word(kWordDsulDss);
  const float step[3] = {dss / par.word(kWordCellA), dss / par.word(kWordCellA + 1),
                         dss / par.word(kWordCellA + 2)};
  float directions[14][3] = {};
  for (int a = 0; a < 3; ++a) {
    directions[2 * a][a] = -step[a];
    directions[2 * a + 1][a] = step[a];
  }
  for (int i = 0; i < 8; ++i) {
    const float sx = (i & 1) ? -1.0f : 1.0f, sy = (i & 2) ? -1.0f : 1.0f,
                sz = (i & 4) ? -1.0f : 1.0f;
    directions[6 + i][0] = 0.57735f * (sx * step[0]);
    directions[6 + i][1] = 0.57735f * (sy * step[1]);
    directions[6 + i][2] = 0.57735f * (sz * step[2]);
  }
  const float shift_scale[3] = {1.0f / static_cast<float>(grid.nx),
                                1.0f / static_cast<float>(grid.ny), grid.dz};

  std::int32_t k = run.n_atoms;
  std::vector<Pair> candidates;
  for (std::int32_t i = 1; i <= k; ++i) {
    if (factor[i] < 0.9f) continue;  // special positions are never split
    const float height = at.w[i];
    const float centre[3] = {at.x[i], at.y[i], at.z[i]};
    Pair best{};
    float best_sum = 1.2f * height;
    bool found = false;
    for (const auto& d : directions) {
      float pa[3], pb[3];
      for (int a = 0; a < 3; ++a) {
        pa[a] = centre[a] + 0.75f * d[a];
        pb[a] = centre[a] - 0.25f * d[a];
      }
      int iterations = 0, rotations = 0;
      bool set_distance = true;
      for (;;) {
        if (set_distance) {
          const float length = std::sqrt(metric.distance_squared(pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]));
          // Atoms that meet give no direction to the pair: the direction ends.
          if (!(length > 0.0f) || !std::isfinite(length)) break;
          const float g = (dss / 2.0f) / length;
          for (int a = 0; a < 3; ++a) {
            const float oa = pa[a], ob = pb[a];
            pa[a] = oa * (0.5f + g) + ob * (0.5f - g);
            pb[a] = ob * (0.5f + g) + oa * (0.5f - g);
          }
        }
        const MapSample sa = map.sample(pa);
        const MapSample sb = map.sample(pb);
        ++iterations;
        if (iterations > kMaxIterations || rotations > kMaxRotations) {
          const float ha = f * sa.value, hb = f * sb.value;
          if (ha + hb > best_sum && std::min(ha, hb) >= 0.5f * height) {
            best_sum = ha + hb;
            std::copy(pa, pa + 3, best.a);
            std::copy(pb, pb + 3, best.b);
            best.height_a = ha;
            best.height_b = hb;
            found = true;
          }
          break;
        }
        float h[3], t[3];
        float largest = 0;
        for (int a = 0; a < 3; ++a) {
          h[a] = 1.0f / std::max(-(sa.second[a] + sb.second[a]), 0.01f);
          t[a] = h[a] * (sa.gradient[a] + sb.gradient[a]);
          largest = std::max(largest, std::fabs(t[a]));
        }
        if (largest >= 0.2f) {
          // Move the pair as a whole, at most a quarter step per axis.
          for (int a = 0; a < 3; ++a) {
            const float shift = std::clamp(t[a], -0.25f, 0.25f) * shift_scale[a];
            pa[a] += shift;
            pb[a] += shift;
          }
          rotations = 0;
          set_distance = false;
          continue;
        }
        // Each atom up its own gradient, then the distance is set again.
        ++rotations;
        for (int a = 0; a < 3; ++a) {
          pa[a] += h[a] * sa.gradient[a] * shift_scale[a];
          pb[a] += h[a] * sb.gradient[a] * shift_scale[a];
        }
        set_distance = true;
      }
    }
    if (found) {
      best.source = i;
      candidates.push_back(best);
    }
  }

  const std::int32_t wanted_pairs = torqa::nint(par.word(kWordDsulNss));
  size_t start = 0;
  for (std::int32_t taken = 0; taken < wanted_pairs; ++taken) {
    if (start >= candidates.size()) {
      run.n_atoms = k;
      return;
    }
    size_t chosen = start;
    for (size_t c = start + 1; c < candidates.size(); ++c)
      if (candidates[c].height_a + candidates[c].height_b >
          candidates[chosen].height_a + candidates[chosen].height_b)
        chosen = c;
    const Pair pair = candidates[chosen];
    candidates[chosen] = candidates[start];
    ++start;
    const std::int32_t src = pair.source;
    at.x[src] = pair.a[0];
    at.y[src] = pair.a[1];
    at.z[src] = pair.a[2];
    at.w[src] = pair.height_a;
    if (static_cast<std::int64_t>(k) + 1 >= static_cast<std::int64_t>(run.top_free_index) - 1000 ||
        k + 1 > s.refl.ld())
      torqa::fail("ARRAYS TOO SMALL - INCREASE LM");
    ++k;
    at.x[k] = pair.b[0];
    at.y[k] = pair.b[1];
    at.z[k] = pair.b[2];
    at.w[k] = pair.height_b;
    factor[k] = 1.0f;
    at.type[k] = kCarbonCode;
  }

  // Atoms closer than 1 A to an earlier atom (or any image of it) are removed.
  const SymmetryImages sym = read_symmetry(s);
  std::int32_t kept = run.n_fixed_atoms;
  for (std::int32_t j = run.n_fixed_atoms + 1; j <= k; ++j) {
    const float xj[3] = {at.x[j], at.y[j], at.z[j]};
    bool close = false;
    for (const auto& op : sym.operators) {
      for (const auto& ce : sym.centrings) {
        float im[3];
        for (int a = 0; a < 3; ++a) {
          const float rx = op.r[3 * a] * xj[0] + op.r[3 * a + 1] * xj[1] + op.r[3 * a + 2] * xj[2];
          im[a] = ce.sign * (rx + op.t[a]) + ce.c[a];
        }
        for (std::int32_t i = 1; i < j && !close; ++i) {
          const float d2 = metric.distance_squared(reduce_difference(im[0] - at.x[i]),
                                                   reduce_difference(im[1] - at.y[i]),
                                                   reduce_difference(im[2] - at.z[i]));
          if (d2 < 1.0f) close = true;
        }
        if (close) break;
      }
      if (close) break;
    }
    if (close) continue;
    ++kept;
    at.x[kept] = at.x[j];
    at.y[kept] = at.y[j];
    at.z[kept] = at.z[j];
    at.w[kept] = at.w[j];
    factor[kept] = factor[j];
    at.type[kept] = at.type[j];
  }
  run.n_atoms = kept;
}

}  // namespace torqad
