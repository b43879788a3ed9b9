// Map images - forming each reflection's images under the operators once per run, and a pass's reading of them.
#include "torqae/maps/map_images.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "torqae/core/run_messages.hpp"

namespace torqae {

namespace {

// Operators match only when both lists have the same length and each rotation and translation
// agrees in the same order, so a reordered list still counts as different and the table is formed
// again.
bool same_operators(std::span<const torqa::SymmetryOperator> a, std::span<const torqa::SymmetryOperator> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t s = 0; s < a.size(); ++s) {
    if (a[s].rotation != b[s].rotation || a[s].translation != b[s].translation) return false;
  }
  return true;
}

}  // namespace

void form_map_image_row(std::span<const torqa::SymmetryOperator> operators, int h, int k, int l,
                        const FourierGrid& grid, std::span<MapImage> row) {
  std::array<CanonicalIndex, kMaxOperators> seen;
  for (std::size_t s = 0; s < operators.size(); ++s) {
    const CanonicalIndex t = transformed_index(operators[s], h, k, l);
    seen[s] = t;
    // Each image word carries a sign flag plus either the beyond-layer flag or the point's place
    // in the layer. Negative indices wrap, so with nx = ny = 8, h' = -3, k' = 2 gives x = 5, y = 2
    // and a place of 5 + 8*2 = 21.
    std::int32_t word = t.sign < 0 ? MapImage::kNegated : 0;
    if (std::abs(t.h) >= grid.nx || std::abs(t.k) >= grid.ny) {
      word |= MapImage::kBeyondLayer;
    } else {
      const int x = t.h < 0 ? t.h + grid.nx : t.h;
      const int y = t.k < 0 ? t.k + grid.ny : t.k;
      word |= x + grid.nx * y;
    }
    // A repeat is judged on h', k' and l' alone, so an image whose sign differs from an earlier
    // one's is still marked.
    for (std::size_t e = 0; e < s; ++e) {
      if (seen[e].h == t.h && seen[e].k == t.k && seen[e].l == t.l) {
        word |= MapImage::kRepeat;
        break;
      }
    }
    row[s] = {word, t.l, translation_phase(operators[s], h, k, l)};
  }
}

// Each entry of capacity beyond what the slab map or the halo needs is counted, clamped at zero.
// With capacity 1000, map_words 600 and 800 halo points, this gives 4*(400 + 200) + 4*200 = 3200
// bytes.
std::int64_t map_image_budget(const FourierGrid& grid, std::int64_t capacity) {
  const std::int64_t halo_points = static_cast<std::int64_t>(grid.nx) * grid.ny *
                                   (grid.nz + 2 * static_cast<std::int64_t>(grid.extra_layers));
  const std::int64_t slab_words = std::max<std::int64_t>(capacity - grid.map_words, 0);
  const std::int64_t halo_entries = std::max<std::int64_t>(capacity - halo_points, 0);
  // The slab map's reals, the halo map's reals and the equivalent points' integers.
  return static_cast<std::int64_t>(sizeof(float)) * (slab_words + halo_entries) +
         static_cast<std::int64_t>(sizeof(std::int32_t)) * halo_entries;
}

void prepare_map_images(MapImageTable& table, const MapPassColumns& c, std::int64_t n_refl,
                        std::span<const torqa::SymmetryOperator> operators, const FourierGrid& grid,
                        std::int64_t budget) {
  if (operators.size() > static_cast<std::size_t>(kMaxOperators)) {
    stop_run(" ** More than " + std::to_string(kMaxOperators) + " symmetry operators for the map pass **\n\n");
  }
  // nz is not compared because the images record only layer places and l', which do not depend on
  // it.
  if (table.n_refl == n_refl && table.nx == grid.nx && table.ny == grid.ny && same_operators(table.operators, operators))
    return;
  table.n_refl = n_refl;
  table.nx = grid.nx;
  table.ny = grid.ny;
  table.operators.assign(operators.begin(), operators.end());
  const std::size_t n_ops = operators.size();
  const std::int64_t images = n_refl * static_cast<std::int64_t>(n_ops);
  // When the rows do not fit the budget, the memory is released. map_image_row then forms each row
  // again into scratch whenever a pass reads it.
  table.held = images <= budget / static_cast<std::int64_t>(sizeof(MapImage));
  table.images.clear();
  if (!table.held) {
    table.images.shrink_to_fit();
    return;
  }
  table.images.resize(static_cast<std::size_t>(images));
  // Reflections are numbered from 1, so reflection r's row starts at (r - 1) * n_ops.
  for (std::int64_t i = 1; i <= n_refl; ++i) {
    const std::size_t r = static_cast<std::size_t>(i);
    form_map_image_row(operators, c.h[r], c.k[r], c.l[r], grid,
                       std::span<MapImage>(table.images).subspan((r - 1) * n_ops, n_ops));
  }
}

void fail_image_beyond_grid(const MapImageTable& table, const MapPassColumns& c, std::int64_t i, std::size_t s,
                            const FourierGrid& grid) {
  const std::size_t r = static_cast<std::size_t>(i);
  // The image word keeps only the layer place, so the transformed index is formed again for the
  // message.
  const CanonicalIndex t = transformed_index(table.operators[s], c.h[r], c.k[r], c.l[r]);
  fail_index_beyond_grid(t.h, t.k, t.l, grid);
}

}  // namespace torqae
