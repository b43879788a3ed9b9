// Scaling between data sets and local scaling - neighbour offsets, the index grid, Friedel pairs and the reference.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/lattice_centring.hpp"
#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"
#include "torqac/merged_set.hpp"
#include "torqac/shell_report.hpp"

namespace torqac {

// The message when the local-scaling storage cannot be had.
inline constexpr const char* kLocalScalingMemoryMessage = " ** Not enough available memory for local scaling **";

// What local scaling needs of the cell and the space group.
struct ScalingGeometry {
  torqa::UnitCell cell;  // the edges and the reciprocal metric of the neighbourhood
  float abc_d = 0;       // a b c D, D = 1 + 2 cos a cos b cos g - cos^2 a - ...
  torqa::LatticeType lattice = torqa::LatticeType::P;
  std::span<const torqa::SymmetryOperator> operators;  // identity first
};

// Index offsets of the reciprocal-space neighbourhood: one half of a sphere, built once.
struct NeighbourOffsets {
  std::vector<int> dh, dk, dl;
  int max_dh = 0, max_dk = 0, max_dl = 0;
  std::size_t size() const { return dh.size(); }
};

NeighbourOffsets setup_neighbour_offsets(const ScalingGeometry& geometry);

// One value per index triple of the box that the set's reflections and their neighbours
// occupy: the bounding box of the set's indices widened by the neighbour offsets. A
// reflection and its Friedel mate form one pair whose value is set by every symmetry image
// falling on either of them; the pair's value is kept in the entry of each of the two that
// lies in the box, and is read as it stands where the triple lies in the upper half of
// reciprocal space (l > 0, or l = 0 and k > 0, or l = k = 0 and h > 0) and through the
// Friedel rule of the look-up in the lower half. Every value set is above 0; an entry never
// set reads as 0 (empty). Images outside the box are never looked up and are not stored.
// The memory comes cleared from the system and is touched only where values are set or read.
struct IndexGrid {
  // Cleared memory of the system, in large pages where it offers them: the neighbours of a
  // reflection lie many layers apart, and small pages would miss the address cache at nearly
  // every look-up.
  class Entries {
   public:
    Entries() = default;
    Entries(Entries&& other) noexcept : data_(other.data_), bytes_(other.bytes_) { other.data_ = nullptr; }
    Entries& operator=(Entries&&) = delete;
    ~Entries();
    // False when the memory cannot be had.
    bool allocate(std::int64_t count);
    float* get() const { return data_; }
    float& operator[](std::int64_t i) const { return data_[i]; }

   private:
    float* data_ = nullptr;
    std::size_t bytes_ = 0;
  };
  std::array<int, 3> low{}, high{};  // corners of the box in h, k and l
  std::int64_t stride_k = 0, stride_l = 0, origin = 0;
  // Strides of a linear order of the triples whose sign tells the upper half (> 0) from the
  // lower half (< 0) for every triple of the box.
  std::int64_t order_k = 0, order_l = 0;
  Entries entries;

  bool contains(int h, int k, int l) const {
    return h >= low[0] && h <= high[0] && k >= low[1] && k <= high[1] && l >= low[2] && l <= high[2];
  }
  // The entry of a triple of the box.
  std::int64_t index(int h, int k, int l) const { return origin + h + stride_k * k + stride_l * l; }
  // Positive in the upper half, negative in the lower half, 0 at the origin (triples of the box).
  std::int64_t order(int h, int k, int l) const { return h + order_k * k + order_l * l; }
};

// The grid of the box of the set's reflections and their neighbours.
// Throws ProgramError with the local-scaling memory message when it cannot be had.
IndexGrid make_index_grid(const MergedSetView& set, const NeighbourOffsets& offsets);

// Local scaling of F+ against F- within one data set, right after its merge. Adds the
// CC(anom) half-set sums to stats and turns the half-set means into differences. Returns the
// total number of neighbours used (for the "Friedel pairs used on average" line).
std::int64_t scale_friedel_pairs(MergedSetView set, const ScalingGeometry& geometry,
                                 const NeighbourOffsets& offsets, ShellSums& stats);

// "%9.1f Friedel pairs used on average for local scaling".
std::string friedel_pairs_line(std::int64_t neighbours_used, std::size_t reflection_count);

// Puts the current set on the scale of the reference: a resolution-dependent scale from the
// logarithm of the intensity ratio, then local scaling against the reference.
void scale_to_reference(const MergedSetView& reference, MergedSetView current, const ScalingGeometry& geometry,
                        const NeighbourOffsets& offsets);

}  // namespace torqac
