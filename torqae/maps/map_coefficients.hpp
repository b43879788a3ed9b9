// Map coefficients - symmetry expansion of the phased reflections into the slab synthesis list.
#pragma once
#include <cstdint>
#include <span>

#include "common/angle_units.hpp"
#include "common/index_images.hpp"
#include "common/numeric.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/symmetry_operator.hpp"
#include "torqae/core/fourier_grid.hpp"
#include "torqae/core/map_image_table.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

// The columns a density-modification pass works on, each of capacity + 1 elements (element 0
// unused): entries 1..n_refl hold the reflections, every entry after them is scratch of the
// pass. The caller chooses which real columns serve as amplitude, weight, phase and results.
struct MapPassColumns {
  std::int64_t capacity = 0;
  std::span<std::int32_t> h, k, l, flags;
  std::span<float> amplitude, weight, phase, a_out, b_out;
};

MapPassColumns map_pass_columns(ReflectionColumns& columns, RealColumn amplitude, RealColumn weight,
                                RealColumn phase, RealColumn a_out, RealColumn b_out);

// Indices beyond +-1999 in l' are outside what the ordering holds.
inline constexpr int kMaxIndexL = 1999;
inline constexpr int kOrderingCounters = 2 * kMaxIndexL + 1;
// A reflection enters the map only when F w reaches this.
inline constexpr float kMinimumMapCoefficient = 1.0e-8f;

// An index brought to its canonical sign: the first non-zero of l, k, h is positive; sign is
// -1 when the index was negated (the coefficient's phase changes sign with it).
struct CanonicalIndex {
  int h, k, l;
  int sign;
};

// h R of the operator, rounded half away from zero and brought to the canonical sign (the
// single-precision image, so that a header's non-whole coefficients such as 1/2X give the
// images the phasing has always used; whole rotations give the exact image over the whole
// index range of the phasing).
// Inline: the expansion and the back-transformation call it for every operator of every
// reflection.
inline CanonicalIndex transformed_index(const torqa::SymmetryOperator& op, int h, int k, int l) {
  const torqa::SignedIndex t = torqa::canonical_index(
      torqa::round_image(torqa::real_index_image(op, torqa::MillerIndex{h, k, l}), torqa::ImageRounding::Nearest));
  return {t.index[0], t.index[1], t.index[2], t.sign};
}

// 2 pi h.t of the operator, with the reflection's own indices.
inline float translation_phase(const torqa::SymmetryOperator& op, int h, int k, int l) {
  const std::array<float, 3>& t = op.translation;
  return torqa::kTwoPiSevenFigures *
         (t[0] * static_cast<float>(h) + t[1] * static_cast<float>(k) + t[2] * static_cast<float>(l));
}

// Ends the run with the column-capacity message.
[[noreturn]] void fail_map_capacity();
// Ends the run: an index that falls outside a map layer.
[[noreturn]] void fail_index_beyond_grid(int h, int k, int l, const FourierGrid& grid);

// The map coefficient list: every reflection i with flags(i) >= 0 and F w >= 1.0e-8 expanded
// over the operators of the image table, identity first (each distinct canonical index once,
// from the first operator that reaches it), stored in entries n_refl + 1 .. M: the layer
// offset 2 (h' + nx k') in k, l' in l, A_e = F w cos(phi') and B_e = sign F w sin(phi') in
// amplitude and weight, ordered by l' (stable). Returns M. Stops with the capacity message
// when capacity < n_refl + 4029 or the list would pass the capacity, and with a fatal message
// when an index leaves the grid. The table must have been prepared for the reflections and
// the grid (prepare_map_images).
std::int64_t expand_map_coefficients(const MapPassColumns& columns, std::int64_t n_refl, const MapImageTable& images,
                                     const FourierGrid& grid);

}  // namespace torqae
