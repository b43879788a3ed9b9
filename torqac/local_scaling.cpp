// Scaling between data sets and local scaling - neighbour offsets, the index grid, Friedel pairs and the reference.
#include "torqac/local_scaling.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/fixed_format.hpp"
#include "common/large_pages.hpp"
#include "common/numeric.hpp"
#include "common/operator_list.hpp"
#include "common/program_error.hpp"
#include "common/unit_cell.hpp"

namespace torqac {

using torqa::nint;

namespace {

// Integer rotations of the operators; a list without operators acts as the identity alone.
std::vector<torqa::IndexRotation> rotations_or_identity(std::span<const torqa::SymmetryOperator> operators) {
  std::vector<torqa::IndexRotation> rotations = torqa::index_rotations(operators);
  if (rotations.empty()) rotations.emplace_back();
  return rotations;
}

// Offsets of the neighbourhood as steps of the grid's entries and of its order, with the
// smallest order step.
struct GridSteps {
  std::vector<std::int64_t> entry, order;
  std::int64_t lowest_order = 0;
  std::size_t size() const { return entry.size(); }
};

GridSteps grid_steps(const IndexGrid& grid, const NeighbourOffsets& offsets) {
  GridSteps steps;
  steps.entry.resize(offsets.size());
  steps.order.resize(offsets.size());
  for (size_t o = 0; o < offsets.size(); ++o) {
    steps.entry[o] = grid.index(offsets.dh[o], offsets.dk[o], offsets.dl[o]) - grid.origin;
    steps.order[o] = grid.order(offsets.dh[o], offsets.dk[o], offsets.dl[o]);
  }
  if (!steps.order.empty()) steps.lowest_order = *std::min_element(steps.order.begin(), steps.order.end());
  return steps;
}

// True for a triple in the upper half of reciprocal space.
inline bool upper_half(int h, int k, int l) { return l > 0 || (l == 0 && (k > 0 || (k == 0 && h > 0))); }

// Sets the pair entries of every symmetry image of (h, k, l): q where the image lies in the
// upper half, mate_value where it lies in the lower half, in both members of the pair.
void fill_images(IndexGrid& grid, const std::vector<torqa::IndexRotation>& rotations, int h, int k, int l, float q,
                 float mate_value) {
  for (const auto& m : rotations) {
    int h2, k2, l2;
    m.rotate(h, k, l, h2, k2, l2);
    if (h2 == 0 && k2 == 0 && l2 == 0) continue;
    const float value = upper_half(h2, k2, l2) ? q : mate_value;
    if (grid.contains(h2, k2, l2)) grid.entries[grid.index(h2, k2, l2)] = value;
    if (grid.contains(-h2, -k2, -l2)) grid.entries[grid.index(-h2, -k2, -l2)] = value;
  }
}


// How a neighbour whose index lies in the other half of the grid reads its entry: as the
// inverse (F+/F- ratios of Friedel pairs) or as it stands (ratios between data sets).
enum class FriedelMates { kInverse, kSame };

// The value "start + 1 + 1 + ..." that adding 1.0 once per used neighbour gives in single
// precision, for every count of neighbours.
class NeighbourCounts {
 public:
  NeighbourCounts(size_t offsets, float start) : used_(offsets + 1) {
    float used = start;
    for (float& u : used_) {
      u = used;
      used += 1.0f;
    }
  }
  float used(int count) const { return used_[static_cast<size_t>(count)]; }

 private:
  std::vector<float> used_;
};

// The neighbour sums of a chunk of reflections: for each, start plus the positive grid values
// of its neighbours in the order of the offsets, and how many there were. Reflections whose
// neighbours all lie in the upper half of the grid (every one in the unique setting) are
// taken eight at a time, so that their eight sums - each still added in the order of the
// offsets - advance together instead of one after another.
struct NeighbourBlock {
  static constexpr size_t kChunk = 256;
  static constexpr size_t kLanes = 8;
  std::array<float, kChunk> sum{};
  std::array<int, kChunk> count{};

  // Sums for the reflections first..end-1 of the set that are `wanted`.
  template <class Wanted>
  void gather(const IndexGrid& grid, const GridSteps& steps, const MergedSetView& set, size_t first, size_t end,
              float start, FriedelMates mates, Wanted wanted) {
    const float* entries = grid.entries.get();
    std::array<size_t, kLanes> lane_of{};
    std::array<std::int64_t, kLanes> lane_g0{};
    size_t lanes = 0;
    for (size_t i = first; i < end; ++i) {
      if (!wanted(i)) continue;
      const int h = set.index_h[i], k = set.index_k[i], l = set.index_l[i];
      const std::int64_t g0 = grid.index(h, k, l);
      const std::int64_t order0 = grid.order(h, k, l);
      if (order0 + steps.lowest_order > 0) {
        lane_of[lanes] = i - first;
        lane_g0[lanes] = g0;
        if (++lanes == kLanes) {
          upper_half_sums(entries, steps.entry, lane_of, lane_g0, lanes, start);
          lanes = 0;
        }
      } else {
        one_reflection(entries, steps, g0, order0, i - first, start, mates);
      }
    }
    upper_half_sums(entries, steps.entry, lane_of, lane_g0, lanes, start);
  }

 private:
  void upper_half_sums(const float* entries, const std::vector<std::int64_t>& steps,
                       const std::array<size_t, kLanes>& lane_of, const std::array<std::int64_t, kLanes>& lane_g0,
                       size_t lanes, float start) {
    if (lanes == 0) return;
    // Four lanes to a vector: the sums of eight reflections in two vectors, each lane still
    // adding its own neighbours in the order of the offsets.
    using Float4 = float __attribute__((vector_size(16)));
    using Int4 = std::int32_t __attribute__((vector_size(16)));
    std::array<const float*, kLanes> base;
    for (size_t r = 0; r < kLanes; ++r) base[r] = entries + lane_g0[r < lanes ? r : 0];
    Float4 s0 = {start, start, start, start}, s1 = s0;
    Int4 c0 = {0, 0, 0, 0}, c1 = c0;
    for (const std::int64_t step : steps) {
      const Float4 v0 = {base[0][step], base[1][step], base[2][step], base[3][step]};
      const Float4 v1 = {base[4][step], base[5][step], base[6][step], base[7][step]};
      const Int4 used0 = v0 > 0.0f, used1 = v1 > 0.0f;  // all bits set where used
      // An unused neighbour adds +0, which leaves a positive sum exactly as it is.
      s0 += reinterpret_cast<Float4>(reinterpret_cast<Int4>(v0) & used0);
      s1 += reinterpret_cast<Float4>(reinterpret_cast<Int4>(v1) & used1);
      c0 -= used0;
      c1 -= used1;
    }
    for (size_t r = 0; r < lanes; ++r) {
      sum[lane_of[r]] = r < 4 ? s0[r] : s1[r - 4];
      count[lane_of[r]] = r < 4 ? c0[r] : c1[r - 4];
    }
  }

  void one_reflection(const float* entries, const GridSteps& steps, std::int64_t g0, std::int64_t order0,
                      size_t slot, float start, FriedelMates mates) {
    float s = start;
    int c = 0;
    for (size_t o = 0; o < steps.size(); ++o) {
      const std::int64_t order = order0 + steps.order[o];
      float value = entries[g0 + steps.entry[o]];
      if (order < 0) {
        // An empty entry stays unused whichever way its mate reads it.
        if (mates == FriedelMates::kInverse && value > 0.0f) value = 1.0f / value;
      } else if (order == 0) {
        continue;
      }
      if (value > 0.0f) {
        s += value;
        ++c;
      }
    }
    sum[slot] = s;
    count[slot] = c;
  }
};


// F+ and F- of a pair put on a common scale by the factor f of its neighbourhood; the half-set
// means become the differences that CC(anom) correlates, and go into its sums.
void apply_friedel_scale(MergedSetView& set, size_t i, float f, ShellSums& stats) {
  set.f_plus[i] /= f;
  set.f_minus[i] *= f;
  if (!(set.half_plus_a[i] >= -8.0e9f)) return;
  const float a_plus = set.half_plus_a[i] / f, b_plus = set.half_plus_b[i] / f;
  const float a_minus = set.half_minus_a[i] * f, b_minus = set.half_minus_b[i] * f;
  const float x1 = b_plus - b_minus, y1 = a_plus - a_minus;  // the two independent halves
  const float x2 = a_plus - b_minus, y2 = b_plus - a_minus;  // the crossed halves
  set.half_minus_b[i] = x1;
  set.half_minus_a[i] = y1;
  set.half_plus_a[i] = x2;
  set.half_plus_b[i] = y2;

  const float strong = 0.05f * std::max(set.intensity[i], 0.0f);
  const float variance = strong * strong + set.sigma_mean[i] * set.sigma_mean[i];
  if (!(variance > 0.0f)) return;
  const float w = 1.0f / variance;
  const size_t s = static_cast<size_t>(shell_of(stats, set.s_squared[i]));
  stats.cc_w[s] += 2.0f * w;
  stats.cc_x[s] += (x1 + x2) * w;
  stats.cc_y[s] += (y1 + y2) * w;
  stats.cc_xx[s] += (x1 * x1 + x2 * x2) * w;
  stats.cc_yy[s] += (y1 * y1 + y2 * y2) * w;
  stats.cc_xy[s] += (x1 * y1 + x2 * y2) * w;
}

}  // namespace

NeighbourOffsets setup_neighbour_offsets(const ScalingGeometry& geometry) {
  NeighbourOffsets offsets;
  const float ratio = 200.0f * static_cast<float>(torqa::centring_multiplicity(geometry.lattice)) / geometry.abc_d;
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) return offsets;
  const float r = std::cbrt(ratio);
  const float r2 = r * r;
  const torqa::UnitCell& cell = geometry.cell;
  const int hmax = nint(cell.a * r), kmax = nint(cell.b * r), lmax = nint(cell.c * r);
  for (int l = 0; l <= lmax; ++l) {
    for (int k = -kmax; k <= kmax; ++k) {
      for (int h = -hmax; h <= hmax; ++h) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        if (torqa::centring_forbids(geometry.lattice, h, k, l)) continue;
        const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
        const float s2 = torqa::inverse_d_squared(cell, fh, fk, fl);
        if (s2 > r2) continue;
        offsets.dh.push_back(h);
        offsets.dk.push_back(k);
        offsets.dl.push_back(l);
        offsets.max_dh = std::max(offsets.max_dh, std::abs(h));
        offsets.max_dk = std::max(offsets.max_dk, std::abs(k));
        offsets.max_dl = std::max(offsets.max_dl, std::abs(l));
      }
    }
  }
  return offsets;
}

IndexGrid::Entries::~Entries() {
  if (data_ != nullptr) ::munmap(data_, bytes_);
}

bool IndexGrid::Entries::allocate(std::int64_t count) {
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
  // Anonymous memory comes cleared, so every entry starts empty without being touched.
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  torqa::prefer_large_pages(memory, bytes);
  data_ = static_cast<float*>(memory);
  bytes_ = bytes;
  return true;
}

IndexGrid make_index_grid(const MergedSetView& set, const NeighbourOffsets& offsets) {
  // The box of the set's indices, then widened by the offsets on each side they reach.
  std::array<std::int64_t, 3> low{0, 0, 0}, high{0, 0, 0};
  if (set.size() > 0) {
    low = high = {set.index_h[0], set.index_k[0], set.index_l[0]};
    for (size_t i = 1; i < set.size(); ++i) {
      const std::array<std::int64_t, 3> hkl{set.index_h[i], set.index_k[i], set.index_l[i]};
      for (size_t a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], hkl[a]);
        high[a] = std::max(high[a], hkl[a]);
      }
    }
  }
  const std::vector<int>* const steps[3] = {&offsets.dh, &offsets.dk, &offsets.dl};
  for (size_t a = 0; a < 3; ++a) {
    const auto& d = *steps[a];
    if (d.empty()) continue;
    const auto [least, most] = std::minmax_element(d.begin(), d.end());
    low[a] += std::min(*least, 0);
    high[a] += std::max(*most, 0);
  }
  std::array<std::int64_t, 3> extent{};
  for (size_t a = 0; a < 3; ++a) extent[a] = high[a] - low[a] + 1;
  // A grid beyond 2^31 entries (8 GB) is more than local scaling can reasonably claim.
  constexpr std::int64_t kLargestGrid = std::int64_t{1} << 31;
  constexpr std::int64_t kLargestIndex = std::int64_t{1} << 20;
  for (size_t a = 0; a < 3; ++a) {
    if (std::max(-low[a], high[a]) > kLargestIndex || extent[a] > kLargestGrid) torqa::fail(kLocalScalingMemoryMessage);
  }
  const std::int64_t entries = extent[0] * extent[1];
  if (entries > kLargestGrid || entries * extent[2] > kLargestGrid) torqa::fail(kLocalScalingMemoryMessage);

  IndexGrid grid;
  for (size_t a = 0; a < 3; ++a) {
    grid.low[a] = static_cast<int>(low[a]);
    grid.high[a] = static_cast<int>(high[a]);
  }
  grid.stride_k = extent[0];
  grid.stride_l = extent[0] * extent[1];
  grid.origin = -(low[0] + grid.stride_k * low[1] + grid.stride_l * low[2]);
  const std::int64_t reach_h = std::max(-low[0], high[0]), reach_k = std::max(-low[1], high[1]);
  grid.order_k = 2 * reach_h + 1;
  grid.order_l = (2 * reach_k + 1) * grid.order_k;
  if (!grid.entries.allocate(entries * extent[2])) torqa::fail(kLocalScalingMemoryMessage);
  return grid;
}

std::int64_t scale_friedel_pairs(MergedSetView set, const ScalingGeometry& geometry,
                                 const NeighbourOffsets& offsets, ShellSums& stats) {
  const size_t n = set.size();
  // A set without any kept pair (a SIR derivative, all-centric data) has nothing to scale.
  bool any_pair = false;
  for (size_t i = 0; i < n && !any_pair; ++i) any_pair = set.sigma[i] >= 0.0f;
  if (!any_pair) return 0;
  IndexGrid grid = make_index_grid(set, offsets);
  const auto rotations = rotations_or_identity(geometry.operators);
  // Ratios of pairs that agree within 25 % describe the local scale; a Friedel mate holds
  // the inverse ratio.
  for (size_t i = 0; i < n; ++i) {
    if (!(set.sigma[i] >= 0.0f)) continue;
    const float fp = set.f_plus[i], fm = set.f_minus[i];
    if (0.8f * fm <= fp && 0.8f * fp <= fm && fm > 0.0f) {
      const float q = std::sqrt(std::sqrt(fp / fm));
      fill_images(grid, rotations, set.index_h[i], set.index_k[i], set.index_l[i], q, 1.0f / q);
    }
  }
  const auto steps = grid_steps(grid, offsets);
  const NeighbourCounts counts(steps.size(), 0.1f);
  std::int64_t total = 0;
  NeighbourBlock block;
  for (size_t chunk = 0; chunk < n; chunk += NeighbourBlock::kChunk) {
    const size_t chunk_end = std::min(n, chunk + NeighbourBlock::kChunk);
    block.gather(grid, steps, set, chunk, chunk_end, 0.1f, FriedelMates::kInverse,
                 [&set](size_t i) { return set.sigma[i] >= 0.0f; });
    for (size_t i = chunk; i < chunk_end; ++i) {
      if (!(set.sigma[i] >= 0.0f)) continue;
      const float used = counts.used(block.count[i - chunk]);
      float f = 1.0f;
      if (used > 9.5f) {
        const float mean = block.sum[i - chunk] / used;
        f = mean * mean;
      }
      total += nint(used);
      apply_friedel_scale(set, i, f, stats);
    }
  }
  return total;
}

std::string friedel_pairs_line(std::int64_t neighbours_used, std::size_t reflection_count) {
  const float average =
      reflection_count > 0 ? static_cast<float>(neighbours_used) / static_cast<float>(reflection_count) : 0.0f;
  return torqa::format_fixed(average, 9, 1) + " Friedel pairs used on average for local scaling";
}

namespace {

bool strong_pair(const MergedSetView& reference, size_t i, const MergedSetView& current, size_t j) {
  return reference.intensity[i] >= 3.0f * reference.sigma_mean[i] && reference.intensity[i] > 0.0f &&
         current.intensity[j] >= 3.0f * current.sigma_mean[j] && current.intensity[j] > 0.0f;
}

// Least-squares line through ln(I_cur / I_ref) against 1/d^2; the current set is divided by it.
void scale_globally(const MergedSetView& reference, MergedSetView& current) {
  float n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  for_each_common_reflection(reference, current, [&](size_t i, size_t j) {
    if (!strong_pair(reference, i, current, j)) return;
    const float y = std::log(current.intensity[j] / reference.intensity[i]);
    const float x = current.s_squared[j];
    n += 1.0f;
    sx += x;
    sxx += x * x;
    sy += y;
    sxy += x * y;
  });
  const float det = n * sxx - sx * sx;
  // Fewer than two strong common reflections at different resolutions leave the line
  // undefined; the local scaling then does all the work.
  if (n < 2.0f || !(det > 0.0f)) return;
  const float a = (sxx * sy - sx * sxy) / det;
  const float b = (n * sxy - sx * sy) / det;
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  for (size_t j = 0; j < current.size(); ++j) {
    const float scale = std::exp(a + b * current.s_squared[j]);
    if (!(scale > 0.0f) || !std::isfinite(scale)) continue;
    current.intensity[j] /= scale;
    current.sigma_mean[j] /= scale;
  }
}

}  // namespace

void scale_to_reference(const MergedSetView& reference, MergedSetView current, const ScalingGeometry& geometry,
                        const NeighbourOffsets& offsets) {
  scale_globally(reference, current);

  IndexGrid grid = make_index_grid(current, offsets);
  const auto rotations = rotations_or_identity(geometry.operators);
  for_each_common_reflection(reference, current, [&](size_t i, size_t j) {
    if (!strong_pair(reference, i, current, j)) return;
    const float q = std::sqrt(reference.intensity[i] / current.intensity[j]);
    fill_images(grid, rotations, current.index_h[j], current.index_k[j], current.index_l[j], q, q);
  });
  const auto steps = grid_steps(grid, offsets);
  const NeighbourCounts counts(steps.size(), 0.01f);
  NeighbourBlock block;
  for (size_t chunk = 0; chunk < current.size(); chunk += NeighbourBlock::kChunk) {
    const size_t chunk_end = std::min(current.size(), chunk + NeighbourBlock::kChunk);
    block.gather(grid, steps, current, chunk, chunk_end, 0.01f, FriedelMates::kSame, [](size_t) { return true; });
    for (size_t j = chunk; j < chunk_end; ++j) {
      const float mean = block.sum[j - chunk] / counts.used(block.count[j - chunk]);
      const float f = mean * mean;
      current.intensity[j] *= f;
      current.sigma_mean[j] *= f;
    }
  }
}

}  // namespace torqac
