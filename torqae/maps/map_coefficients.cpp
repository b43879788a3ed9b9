// Map coefficients - symmetry expansion of the phased reflections into the slab synthesis list.
#include "torqae/maps/map_coefficients.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/angle_units.hpp"
#include "common/numeric.hpp"
#include "torqae/core/run_messages.hpp"

namespace torqae {

MapPassColumns map_pass_columns(ReflectionColumns& columns, RealColumn amplitude, RealColumn weight,
                                RealColumn phase, RealColumn a_out, RealColumn b_out) {
  MapPassColumns view;
  view.capacity = columns.capacity;
  view.h = columns.h();
  view.k = columns.k();
  view.l = columns.l();
  view.flags = columns.flags();
  view.amplitude = columns[amplitude];
  view.weight = columns[weight];
  view.phase = columns[phase];
  view.a_out = columns[a_out];
  view.b_out = columns[b_out];
  return view;
}

void fail_map_capacity() {
  stop_run(" ** Arrays too small for reflection lists: use -l flag to allocate more memory **\n\n");
}

void fail_index_beyond_grid(int h, int k, int l, const FourierGrid& grid) {
  stop_run(" ** Reflection " + std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) +
           " lies beyond the Fourier grid: |h| must stay below nx = " + std::to_string(grid.nx) +
           ", |k| below ny = " + std::to_string(grid.ny) + " and l at most " + std::to_string(kMaxIndexL) +
           " **\n\n");
}

std::int64_t expand_map_coefficients(const MapPassColumns& c, std::int64_t n_refl,
                                     std::span<const torqa::SymmetryOperator> operators, const FourierGrid& grid) {
  if (c.capacity < n_refl + kMapScratchEntries) fail_map_capacity();
  std::int64_t m = n_refl;
  for (std::int64_t i = 1; i <= n_refl; ++i) {
    if (c.flags[i] < 0) continue;
    const float p = c.amplitude[i] * c.weight[i];
    // A reflection without a phase (its mark is no angle) adds nothing to the map.
    if (!(p >= kMinimumMapCoefficient) || !is_present(c.phase[i])) continue;
    const float phi = c.phase[i] * torqa::kRadiansPerDegree;
    const std::int64_t first = m;
    const int h = c.h[i], k = c.k[i], l = c.l[i];
    for (const torqa::SymmetryOperator& op : operators) {
      const CanonicalIndex t = transformed_index(op, h, k, l);
      if (std::abs(t.h) >= grid.nx || std::abs(t.k) >= grid.ny || t.l > kMaxIndexL) fail_index_beyond_grid(t.h, t.k, t.l, grid);
      const float phi_s = phi - translation_phase(op, h, k, l);
      bool seen = false;
      for (std::int64_t e = first + 1; e <= m && !seen; ++e)
        seen = c.h[e] == t.h && c.k[e] == t.k && c.l[e] == t.l;
      if (seen) continue;
      if (m == c.capacity) fail_map_capacity();
      ++m;
      c.h[m] = t.h;
      c.k[m] = t.k;
      c.l[m] = t.l;
      c.amplitude[m] = p * std::cos(phi_s);
      c.weight[m] = static_cast<float>(t.sign) * p * std::sin(phi_s);
    }
  }
  // Layer offsets, and the copies the ordering reads from: l' in the flags tail, the offset in
  // the phase tail, A_e and B_e at the start of the result columns.
  const std::int64_t count = m - n_refl;
  for (std::int64_t e = n_refl + 1; e <= m; ++e) {
    int h = c.h[e], k = c.k[e];
    if (h < 0) h += grid.nx;
    if (k < 0) k += grid.ny;
    const std::int32_t offset = 2 * (h + grid.nx * k);
    c.flags[e] = c.l[e];
    c.phase[e] = static_cast<float>(offset);
    c.a_out[e - n_refl] = c.amplitude[e];
    c.b_out[e - n_refl] = c.weight[e];
  }
  // Stable counting sort by l': counter of l at h entry n_refl + 2000 + l.
  std::int32_t* counters = c.h.data() + n_refl + 1 + kMaxIndexL;
  for (int l = -kMaxIndexL; l <= kMaxIndexL; ++l) counters[l] = 0;
  for (std::int64_t e = 1; e <= count; ++e) ++counters[c.flags[n_refl + e]];
  std::int32_t start = 0;
  for (int l = -kMaxIndexL; l <= kMaxIndexL; ++l) {
    const std::int32_t n = counters[l];
    counters[l] = start;
    start += n;
  }
  for (std::int64_t e = 1; e <= count; ++e) {
    const int l = c.flags[n_refl + e];
    const std::int64_t to = n_refl + 1 + counters[l]++;
    c.k[to] = static_cast<std::int32_t>(c.phase[n_refl + e]);
    c.l[to] = l;
    c.amplitude[to] = c.a_out[e];
    c.weight[to] = c.b_out[e];
  }
  return m;
}

}  // namespace torqae
