// Map coefficients - symmetry expansion of the phased reflections into the slab synthesis list.
#include "torqae/maps/map_coefficients.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/angle_units.hpp"
#include "common/numeric.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/maps/map_images.hpp"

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

std::int64_t expand_map_coefficients(const MapPassColumns& c, std::int64_t n_refl, const MapImageTable& images,
                                     const FourierGrid& grid) {
  if (c.capacity < n_refl + kMapScratchEntries) fail_map_capacity();
  // The entries are gathered in reflection order for the ordering by l': l' in the flags
  // tail, the offset in the phase tail, A_e and B_e at the start of the result columns.
  std::int64_t m = n_refl;
  MapImageRow scratch;
  for (std::int64_t i = 1; i <= n_refl; ++i) {
    if (c.flags[i] < 0) continue;
    const float p = c.amplitude[i] * c.weight[i];
    // A reflection without a phase (its mark is no angle) adds nothing to the map.
    if (!(p >= kMinimumMapCoefficient) || !is_present(c.phase[i])) continue;
    const float phi = c.phase[i] * torqa::kRadiansPerDegree;
    const std::span<const MapImage> row = map_image_row(images, c, i, grid, scratch);
    for (std::size_t s = 0; s < row.size(); ++s) {
      const MapImage& image = row[s];
      if (image.beyond_layer() || image.l > kMaxIndexL) fail_image_beyond_grid(images, c, i, s, grid);
      if (image.repeat()) continue;
      if (m == c.capacity) fail_map_capacity();
      ++m;
      const float phi_s = phi - image.shift;
      c.flags[m] = image.l;
      c.phase[m] = static_cast<float>(2 * image.layer_point());
      c.a_out[m - n_refl] = p * std::cos(phi_s);
      c.b_out[m - n_refl] = static_cast<float>(image.sign()) * p * std::sin(phi_s);
    }
  }
  const std::int64_t count = m - n_refl;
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
