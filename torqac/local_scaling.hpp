// Scaling between data sets and local scaling - neighbour offsets, the index grid, Friedel pairs and the reference.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/lattice_centring.hpp"
#include "common/symmetry_operator.hpp"
#include "torqac/merged_set.hpp"
#include "torqac/shell_report.hpp"

namespace torqac {

// The message when the local-scaling storage cannot be had.
inline constexpr const char* kLocalScalingMemoryMessage = " ** Not enough available memory for local scaling **";

// What local scaling needs of the cell and the space group.
struct ScalingGeometry {
  float a = 0, b = 0, c = 0;
  std::array<float, 6> reciprocal_metric{};  // a*^2, b*^2, c*^2, 2b*c*cos, 2a*c*cos, 2a*b*cos
  float abc_d = 0;                           // a b c D, D = 1 + 2 cos a cos b cos g - cos^2 a - ...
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

// One value per index triple of the box -hh..hh, -hk..hk, -hl..hl; a triple and its Friedel
// mate share the entry |g|. Every value set is above 0; an entry never set reads as 0 (empty).
// The memory comes cleared from the system and is touched only where values are set or read,
// so the parts of the box that no reflection reaches cost almost nothing.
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
  int half_h = 0, half_k = 0, half_l = 0;
  std::int64_t stride_k = 0, stride_l = 0;
  Entries entries;  // entries[|g|], entry 0 (the origin) is never set

  std::int64_t index(int h, int k, int l) const { return h + stride_k * k + stride_l * l; }
};

// A grid large enough for every symmetry image of the set's reflections plus the offsets.
// Throws ProgramError with the local-scaling memory message when it cannot be had.
IndexGrid make_index_grid(const MergedSetView& set, const ScalingGeometry& geometry,
                          const NeighbourOffsets& offsets);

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
