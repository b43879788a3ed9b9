// Map images - forming each reflection's images under the operators once per run, and a pass's reading of them.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "common/symmetry_operator.hpp"
#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/fourier_grid.hpp"
#include "torqae/core/map_image_table.hpp"
#include "torqae/maps/map_coefficients.hpp"

namespace torqae {

// One reflection's images, room for the most operators a table holds.
using MapImageRow = std::array<MapImage, kMaxOperators>;

// The images of the reflection h k l under the operators, in their order, into row: each
// image marked when an earlier operator gave the same index or when it falls outside a layer
// of the grid.
void form_map_image_row(std::span<const torqa::SymmetryOperator> operators, int h, int k, int l,
                        const FourierGrid& grid, std::span<MapImage> row);

// The bytes the map work arrays no longer take now that they hold the grid alone, where they
// once held at least the room of the reflection columns (capacity entries): the most the
// table may take, so that a run never needs more memory than it did.
std::int64_t map_image_budget(const FourierGrid& grid, std::int64_t capacity);

// Makes the table fit the pass: formed again when the reflection count, the grid's layer or
// the operators differ from those it was formed for, its rows held when they take no more than
// budget bytes. Ends the run when there are more operators than a row holds.
void prepare_map_images(MapImageTable& table, const MapPassColumns& columns, std::int64_t n_refl,
                        std::span<const torqa::SymmetryOperator> operators, const FourierGrid& grid,
                        std::int64_t budget);

// Reflection i's row: the table's, or formed into scratch when the table holds none.
inline std::span<const MapImage> map_image_row(const MapImageTable& table, const MapPassColumns& columns, std::int64_t i,
                                               const FourierGrid& grid, MapImageRow& scratch) {
  const std::size_t n_ops = table.operators.size();
  if (table.held) return {table.images.data() + static_cast<std::size_t>(i - 1) * n_ops, n_ops};
  const std::span<MapImage> row(scratch.data(), n_ops);
  form_map_image_row(table.operators, columns.h[static_cast<std::size_t>(i)], columns.k[static_cast<std::size_t>(i)],
                     columns.l[static_cast<std::size_t>(i)], grid, row);
  return row;
}

// Ends the run with the message for the image of reflection i under operator s that falls
// outside the grid.
[[noreturn]] void fail_image_beyond_grid(const MapImageTable& table, const MapPassColumns& columns, std::int64_t i,
                                         std::size_t s, const FourierGrid& grid);

}  // namespace torqae
