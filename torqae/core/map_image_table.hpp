// Map image table - each reflection's images under the operators as the map passes read them, formed once per run.
#pragma once
#include <cstdint>
#include <vector>

#include "common/symmetry_operator.hpp"

namespace torqae {

// The image h' = h R of a reflection under one operator, brought to its canonical sign, as a
// density-modification pass uses it: where it falls in a layer of the map, its l', the sign
// its coefficient's phase takes and the operator's phase shift for the reflection.
struct MapImage {
  // Bits of `word` above the layer point.
  static constexpr std::int32_t kNegated = std::int32_t{1} << 30;     // the index was negated
  static constexpr std::int32_t kRepeat = std::int32_t{1} << 29;      // an earlier operator gave it
  static constexpr std::int32_t kBeyondLayer = std::int32_t{1} << 28; // |h'| >= nx or |k'| >= ny
  // A layer holds at most 2^23 points, well below the marks.
  static constexpr std::int32_t kPointMask = kBeyondLayer - 1;

  std::int32_t word = 0;  // the point x' + nx y' of a layer (h' and k' wrapped), with the marks
  std::int32_t l = 0;     // l', never negative
  float shift = 0.0f;     // 2 pi h.t of the operator, with the reflection's own indices

  std::int32_t layer_point() const { return word & kPointMask; }
  int sign() const { return (word & kNegated) != 0 ? -1 : 1; }
  bool repeat() const { return (word & kRepeat) != 0; }
  bool beyond_layer() const { return (word & kBeyondLayer) != 0; }
};

// The images of reflections 1..n_refl under the operators, a row of operator-count images per
// reflection in operator order (reflection i's row from (i - 1) x operators), for one grid's
// nx and ny. The passes of a run read the rows instead of forming them again; the table
// belongs to the run's reflection indices, which stay fixed from the first pass on. When the
// rows would take more memory than the map work arrays were spared by being sized to the grid,
// none are held and each pass forms every row as it goes.
struct MapImageTable {
  std::int64_t n_refl = -1;  // -1: not yet formed
  std::int32_t nx = 0;
  std::int32_t ny = 0;
  std::vector<torqa::SymmetryOperator> operators;  // those the rows were formed for
  bool held = false;
  std::vector<MapImage> images;
};

}  // namespace torqae
