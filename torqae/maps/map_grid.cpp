// Map grid set-up - the z slab, the Fourier grid, the 92-point net, the work arrays and the equivalent points.
#include "torqae/maps/map_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/index_images.hpp"

namespace torqae {

namespace {

// Distance of t from the nearest integer.
float delta(float t) {
  // Adding 99.5 keeps u positive for t above -99.5, so u - floor(u) is frac(t + 0.5), and less 0.5
  // it is the signed offset from the nearest integer. For example, t = 0.25 gives 0.25 and t = 0.9
  // gives 0.1.
  float u = t + 99.5f;
  return std::fabs(u - std::floor(u) - 0.5f);
}

float frac_wrapped(float t) {
  // Gives the fraction in [0, 1) for t above -100; for example, t = -0.25 gives 0.75.
  float u = t + 100.0f;
  return u - std::floor(u);
}

std::int32_t power_of_two_at_least(std::int32_t n) {
  // Starts at 2, so n of 0 or 1 still gives 2, and doubling stops at 2^24. For example, n = 45
  // gives 64.
  std::int32_t p = 2;
  while (p < n && p < (1 << 24)) p *= 2;
  return p;
}

}  // namespace

ZSlab z_slab(const CellSymmetryTable& table) {
  const int n_latt = torqa::nint(std::fabs(table.latt()));
  float f = 1.0f;
  // f is the z fraction taken for the lattice number: 1/2 for 2, 4, 5 and 6, 1/3 for 3, and 1
  // otherwise. The period p starts as f.
  if (n_latt == 2 || n_latt == 4 || n_latt == 5 || n_latt == 6) f = 0.5f;
  if (n_latt == 3) f = 1.0f / 3.0f;
  float p = f;
  float best = 99.0f;
  // Operator 0 is skipped, and only operators whose new z does not depend on x or y are examined.
  for (std::size_t s = 1; s < table.operators.size(); ++s) {
    const torqa::SymmetryOperator& op = table.operators[s];
    if (std::fabs(op.r(2, 0)) + std::fabs(op.r(2, 1)) > 0.1f) continue;
    const float t3 = op.translation[2];
    if (op.r(2, 2) > 0.0f) {
      // An operator that keeps z's sign shifts z by t3. The smallest such offset from a whole
      // number, also tried with f added or subtracted, becomes p when it is at least 0.05. For
      // example, t3 = 1/6 with f = 1 gives p = 1/6, while t3 = 0 is ignored.
      const float m = std::min({delta(t3), delta(t3 - f), delta(t3 + f)});
      if (m >= 0.05f && m <= p) p = m;
    } else {
      // An operator that reverses z fixes z = t3 / 2, and best keeps the lowest such half offset;
      // for example, t3 = 0.5 gives 0.25.
      const float g = 0.5f * std::min(delta(t3), delta(t3 - f));
      if (g <= best) best = g;
    }
  }
  // Without a z-reversing operator the slab is one period, 0 to p. With one, it starts at best and
  // spans half a period; for example, best 0 and p 1 give 0 to 0.5.
  if (best >= 98.0f) return {0.0f, p};
  return {best, best + p / 2.0f};
}

FourierGrid fourier_grid(const ReflectionColumns& c, std::int64_t n, const CellSymmetryTable& table, float r,
                         const ZSlab& slab) {
  // Starting at 1 means an empty list still gives a grid.
  std::int32_t h_max = 1, k_max = 1, l_max = 1;
  const torqa::IndexImages images(table.operators);
  auto hc = c.column(IntColumn::h), kc = c.column(IntColumn::k), lc = c.column(IntColumn::l);
  for (std::int64_t e = 1; e <= n; ++e) {
    const size_t i = static_cast<size_t>(e);
    const torqa::MillerIndex h = {hc[i], kc[i], lc[i]};
    // The image under every operator counts, so the grid covers the symmetry-expanded list.
    for (std::size_t s = 0; s < images.size(); ++s) {
      const torqa::MillerIndex image = images.image(s, h, torqa::ImageRounding::Nearest);
      h_max = std::max(h_max, std::abs(image[0]));
      k_max = std::max(k_max, std::abs(image[1]));
      l_max = std::max(l_max, std::abs(image[2]));
    }
  }
  const float rr = std::fabs(r);
  FourierGrid g;
  // Example: h_max 15 and r 3 give nint(45) = 45, so nx = 64.
  g.nx = power_of_two_at_least(torqa::nint(static_cast<float>(h_max) * rr));
  g.ny = power_of_two_at_least(torqa::nint(static_cast<float>(k_max) * rr));
  // Both end layers belong to the slab, so it needs two at least.
  const std::int64_t layers = static_cast<std::int64_t>(torqa::nint(static_cast<float>(l_max) * (slab.z_max - slab.z_min) * rr)) + 1;
  g.nz = static_cast<std::int32_t>(std::clamp<std::int64_t>(layers, 2, std::numeric_limits<std::int32_t>::max()));
  g.z_min = slab.z_min;
  g.z_max = slab.z_max;
  g.row_words = 2 * static_cast<std::int64_t>(g.nx);
  g.layer_words = g.row_words * g.ny;
  // An absurd -r cannot make a map: the count saturates and the allocation refuses it.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  g.map_words = g.layer_words > kLargest / g.nz ? kLargest : g.layer_words * g.nz;
  return g;
}

// Only h' and k' are checked against nx and ny; l' is not bounded by nz here.
bool grid_holds_reflections(const ReflectionColumns& c, std::int64_t m, const CellSymmetryTable& table,
                            const FourierGrid& grid) {
  const torqa::IndexImages images(table.operators);
  auto hc = c.column(IntColumn::h), kc = c.column(IntColumn::k), lc = c.column(IntColumn::l);
  for (std::int64_t e = 1; e <= m; ++e) {
    const size_t i = static_cast<size_t>(e);
    const torqa::MillerIndex h = {hc[i], kc[i], lc[i]};
    for (std::size_t s = 0; s < images.size(); ++s) {
      const torqa::MillerIndex image = images.image(s, h, torqa::ImageRounding::Nearest);
      if (std::abs(image[0]) >= grid.nx || std::abs(image[1]) >= grid.ny) return false;
    }
  }
  return true;
}

std::string grid_size_refusal(const FourierGrid& g) {
  const std::string lower_resolution = " - lower the resolution with -d (or the map resolution -r) **\n\n";
  const std::int64_t layer_points = static_cast<std::int64_t>(g.nx) * g.ny;
  if (2 * layer_points > kMaxLayerWords) {
    return " ** Fourier grid layer of " + std::to_string(g.nx) + " x " + std::to_string(g.ny) +
           " points exceeds the limit of " + std::to_string(kMaxLayerWords / 2) + " points" + lower_resolution;
  }
  // With a layer that small the products below stay far inside 64 bits.
  const std::string grid = " ** Fourier grid of " + std::to_string(g.nx) + " x " + std::to_string(g.ny) + " x ";
  if (2 * layer_points * g.nz > kMaxMapWords) {
    return grid + std::to_string(g.nz) + " points exceeds the limit of " + std::to_string(kMaxMapWords / 2) +
           " points" + lower_resolution;
  }
  // The halo has extra_layers on each side of the slab, the count that sphere_net sets, so this
  // check needs sphere_net to have run first.
  const std::int64_t layers = static_cast<std::int64_t>(g.nz) + 2 * static_cast<std::int64_t>(g.extra_layers);
  if (layer_points * layers > kMaxMapWords) {
    return grid + std::to_string(layers) + " points with its extra layers exceeds the limit of " +
           std::to_string(kMaxMapWords) + " points" + lower_resolution;
  }
  return "";
}

std::string fourier_grid_line(const FourierGrid& g) {
  return " Fourier grid = " + torqa::format_int(g.nx, 5) + " x" + torqa::format_int(g.ny, 5) + " x" +
         torqa::format_int(g.nz, 5) + torqa::format_fixed(g.z_min, 10, 3) + " <= z <=" +
         torqa::format_fixed(g.z_max, 6, 3);
}

SphereNet sphere_net(const torqa::UnitCell& cell, FourierGrid& grid) {
  // Nine rings of five points between the poles; every point has its opposite.
  static constexpr float kRings[9][2] = {{20.83913f, 0.0f},          {37.377369f, 180.0f},
                                         {42.595821f, 0.0f},         {79.187683f, 180.0f},
                                         {63.434952f, 0.0f},         {58.916698f, -23.269541f},
                                         {58.916698f, 23.269541f},   {80.761848f, -12.23077f},
                                         {80.761848f, 12.23077f}};
  // The net has 92 points: the pole at entry 0, nine rings of five in entries 1 to 45, and their
  // opposites in entries 46 to 91.
  float theta[kSphereNetPoints], phi[kSphereNetPoints];
  theta[0] = 0.0f;
  phi[0] = 0.0f;
  for (int j = 1; j <= 9; ++j) {
    for (int k = 0; k < 5; ++k) {
      // j = 1 with k = 0 gives 1-based point 2, so the rings follow the pole.
      const int point = 5 * j - 3 + k;  // 1-based
      theta[point - 1] = kRings[j - 1][0];
      phi[point - 1] = kRings[j - 1][1] + 72.0f * static_cast<float>(k);
    }
  }
  for (int i = 0; i < 46; ++i) {
    // Adding 180 degrees to theta with the same phi negates both sin and cos of theta, so x, y and
    // z all change sign, giving the opposite point.
    theta[i + 46] = theta[i] + 180.0f;
    phi[i + 46] = phi[i];
  }
  const float a = cell.a, b = cell.b, c = cell.c;
  const float cos_alpha = cell.cosines[0], cos_beta = cell.cosines[1], cos_gamma = cell.cosines[2];
  const float sin_alpha = cell.sines[0], sin_beta = cell.sines[1];
  // This is the cosine of the reciprocal angle gamma*. Its sine is clamped at 0 inside the root so
  // that rounding cannot give a NaN.
  const float cos_gs = (cos_alpha * cos_beta - cos_gamma) / (sin_alpha * sin_beta);
  const float sin_gs = std::sqrt(std::max(1.0f - cos_gs * cos_gs, 0.0f));
  const float layers_per_z = static_cast<float>(grid.nz - 1) / (grid.z_max - grid.z_min);
  SphereNet net;
  std::int64_t extra = 1;  // at least one halo layer on each side
  for (int i = 0; i < kSphereNetPoints; ++i) {
    const float t = theta[i] * torqa::kRadiansPerDegree, p = phi[i] * torqa::kRadiansPerDegree;
    const float x = kSphereNetRadius * std::sin(t) * std::cos(p);
    const float y = kSphereNetRadius * std::sin(t) * std::sin(p);
    const float z = kSphereNetRadius * std::cos(t);
    // Converts the Cartesian offset to fractional by back-substitution: fx from x alone, fy from
    // fx and y, and fz from all three.
    const float fx = x / (a * sin_beta * sin_gs);
    const float fy = (a * sin_beta * cos_gs * fx + y) / (b * sin_alpha);
    const float fz = (z - a * cos_beta * fx - b * cos_alpha * fy) / c;
    // Offsets in x and y are shifted by nx and ny so that offsets of less than a cell stay
    // non-negative; z is left as a signed count of layers.
    net.x[static_cast<size_t>(i)] = torqa::nint(fx * static_cast<float>(grid.nx)) + grid.nx;
    net.y[static_cast<size_t>(i)] = torqa::nint(fy * static_cast<float>(grid.ny)) + grid.ny;
    net.z[static_cast<size_t>(i)] = torqa::nint(fz * layers_per_z);
    extra = std::max<std::int64_t>(extra, std::llabs(static_cast<long long>(net.z[static_cast<size_t>(i)])));
  }
  // extra is the largest layer offset in the net, at least 1, and capped at INT32_MAX / 4.
  grid.extra_layers = static_cast<std::int32_t>(std::min<std::int64_t>(extra, std::numeric_limits<std::int32_t>::max() / 4));
  return net;
}

std::string extra_layers_line(const FourierGrid& grid) {
  // Twice extra_layers, because the halo has that many layers both below and above the slab.
  return torqa::format_int(2 * static_cast<long long>(grid.extra_layers), 4) + " extra Fourier layers will be generated";
}

bool allocate_map_work_arrays(const FourierGrid& g, MapWorkArrays& maps) {
  const std::int64_t layer_points = static_cast<std::int64_t>(g.nx) * g.ny;
  // Halo layers run from -extra_layers to nz + extra_layers - 1, and the product saturates instead
  // of overflowing.
  const std::int64_t layers = g.nz + 2 * static_cast<std::int64_t>(g.extra_layers);
  const std::int64_t halo_points =
      layers > std::numeric_limits<std::int64_t>::max() / layer_points ? std::numeric_limits<std::int64_t>::max()
                                                                       : layers * layer_points;
  maps.map_dim = g.map_words;
  // work_dim is the larger of the slab's point count (half its words) and the halo's point count.
  maps.work_dim = std::max(g.map_words / 2, halo_points);
  // equivalent_points stores indices in 32 bits, and also work_dim itself as the no-match value,
  // so either size reaching INT32_MAX is refused.
  if (maps.work_dim >= std::numeric_limits<std::int32_t>::max() || maps.map_dim >= std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  try {
    // All are reserved before any is filled, so that a grid the memory cannot hold is
    // refused before its pages are touched; the z-column work copies with them.
    maps.map_array.reserve(static_cast<size_t>(maps.map_dim + 1));
    maps.halo_map.reserve(static_cast<size_t>(maps.work_dim + 1));
    maps.equivalent_points.reserve(static_cast<size_t>(maps.work_dim + 1));
    maps.z_work.columns.reserve(static_cast<size_t>(z_work_words(g)));
    // Each array is 1-based, so it gets one element more than its dimension.
    maps.map_array.assign(static_cast<size_t>(maps.map_dim + 1), 0.0f);
    maps.halo_map.assign(static_cast<size_t>(maps.work_dim + 1), 0.0f);
    maps.equivalent_points.assign(static_cast<size_t>(maps.work_dim + 1), 0);
    maps.z_work.columns.assign(static_cast<size_t>(z_work_words(g)), 0.0f);
  } catch (const std::bad_alloc&) {
    // The arrays are emptied so that none stays half set up after a refusal.
    maps = MapWorkArrays{};
    return false;
  }
  return true;
}

void equivalent_points(const FourierGrid& g, const CellSymmetryTable& table, MapWorkArrays& maps) {
  // Every operator with every centring translation, except the identity itself.
  struct Transform {
    float r[9];
    float t[3];
  };
  std::vector<Transform> transforms;
  for (std::size_t s = 0; s < table.operators.size(); ++s) {
    const torqa::SymmetryOperator& op = table.operators[s];
    for (int v = 0; v < table.centring_count(); ++v) {
      // The identity with v = 0 is skipped, because a slab point's own index already starts as the
      // best.
      if (s == 0 && v == 0) continue;
      const std::array<float, 3> centring = table.centring(v);
      Transform tr;
      for (int j = 0; j < 9; ++j) tr.r[j] = op.rotation[static_cast<size_t>(j)];
      for (int j = 0; j < 3; ++j) tr.t[j] = op.translation[static_cast<size_t>(j)] + centring[static_cast<size_t>(j)];
      transforms.push_back(tr);
    }
  }
  const std::int32_t nx = g.nx, ny = g.ny, nz = g.nz, extra = g.extra_layers;
  // Layer spacing in fractional z, with the slab's end layers at z_min and z_max.
  const float dz = (g.z_max - g.z_min) / static_cast<float>(nz - 1);
  const std::int64_t layer_points = static_cast<std::int64_t>(nx) * ny;
  const std::int32_t none = static_cast<std::int32_t>(maps.work_dim);
  std::int32_t* out = maps.equivalent_points.data();
  std::int64_t m = 0;
  // Each point of the halo grid, slab layers and extra layers alike, gets the lowest 1-based slab
  // index that any transform maps it onto. Points outside the slab start from work_dim, the
  // no-match value.
  for (std::int32_t iz = -extra; iz < nz + extra; ++iz) {
    const float z = g.z_min + static_cast<float>(iz) * dz;
    for (std::int32_t iy = 0; iy < ny; ++iy) {
      const float y = static_cast<float>(iy) / static_cast<float>(ny);
      for (std::int32_t ix = 0; ix < nx; ++ix) {
        const float x = static_cast<float>(ix) / static_cast<float>(nx);
        std::int32_t best = (iz >= 0 && iz < nz)
                                ? static_cast<std::int32_t>(iz * layer_points + static_cast<std::int64_t>(iy) * nx + ix + 1)
                                : none;
        for (const Transform& tr : transforms) {
          const float xp = tr.r[0] * x + tr.r[1] * y + tr.r[2] * z + tr.t[0];
          const float yp = tr.r[3] * x + tr.r[4] * y + tr.r[5] * z + tr.t[1];
          const float zp = tr.r[6] * x + tr.r[7] * y + tr.r[8] * z + tr.t[2];
          // z is wrapped into [0, 1) from z_min. Images more than 0.01 of a step away from a grid
          // layer, or beyond the slab's last layer, do not count.
          const float layer = frac_wrapped(zp - g.z_min) / dz;
          const float layer_int = std::nearbyint(layer);
          if (std::fabs(layer - layer_int) > 0.01f || layer_int >= static_cast<float>(nz)) continue;
          const float row = frac_wrapped(yp) * static_cast<float>(ny);
          const float row_int = std::nearbyint(row);
          if (std::fabs(row - row_int) > 0.01f) continue;
          const float column = frac_wrapped(xp) * static_cast<float>(nx);
          const float column_int = std::nearbyint(column);
          if (std::fabs(column - column_int) > 0.01f) continue;
          // A point just below the cell edge is the point on the edge.
          const std::int64_t iy2 = static_cast<std::int64_t>(row_int) % ny;
          const std::int64_t ix2 = static_cast<std::int64_t>(column_int) % nx;
          const std::int64_t candidate = static_cast<std::int64_t>(layer_int) * layer_points + iy2 * nx + ix2 + 1;
          // Keeping the minimum makes the result independent of the order of the transforms.
          if (candidate < best) best = static_cast<std::int32_t>(candidate);
        }
        // Entries fill from 1, layer by layer starting at -extra_layers, with rows and then
        // columns inside each layer.
        out[++m] = best;
      }
    }
  }
}

}  // namespace torqae
