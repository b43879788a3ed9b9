// Peak search - candidates of a map layer by layer, their normalisation and sort, special
// positions and acceptance, and the element radii that keep peaks away from fixed atoms.
#include "torqad/maps/peaks.hpp"

#include "common/element_table.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/maps/fourier.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace torqad {
namespace {

using torqa::int_trunc;
using torqa::nint;

constexpr std::int32_t kCarbonCode = 51;
constexpr std::int32_t kMaxBins = 100000;
// Room kept free between the store and the end of the arrays or the caller's top block.
constexpr std::int32_t kStoreMargin = 1000;
// The store of an E-map or a peak-list map keeps this many candidates for each peak wanted
// and for a few peaks more, or, where one site shows more often than that in the searched
// slab, as many as it shows.
constexpr std::int64_t kCandidatesPerPeak = 7;
constexpr std::int64_t kSparePeaks = 5;

// Radii in A by atomic number, H to PU.
constexpr std::array<float, torqa::kElementCount + 1> kElementRadii = {
    0.00f,                                                                      //
    0.62f, 1.80f, 1.82f, 1.41f, 1.12f, 1.07f, 1.00f, 0.96f, 0.94f, 1.80f,      // H..NE
    2.16f, 1.90f, 1.55f, 1.47f, 1.40f, 1.33f, 1.32f, 1.80f, 2.57f, 2.27f,      // NA..CA
    1.91f, 1.75f, 1.61f, 1.54f, 1.67f, 1.54f, 1.55f, 1.55f, 1.58f, 1.63f,      // SC..ZN
    1.56f, 1.52f, 1.51f, 1.47f, 1.44f, 1.80f, 2.78f, 2.45f, 2.08f, 1.89f,      // GA..ZR
    1.73f, 1.66f, 1.65f, 1.63f, 1.65f, 1.68f, 1.74f, 1.79f, 1.74f, 1.70f,      // NB..SN
    1.71f, 1.67f, 1.63f, 1.80f, 2.95f, 2.47f, 2.17f, 2.13f, 2.12f, 2.11f,      // SB..ND
    2.11f, 2.10f, 2.30f, 2.09f, 2.06f, 2.05f, 2.04f, 2.03f, 2.02f, 2.24f,      // PM..YB
    2.02f, 1.86f, 1.71f, 1.67f, 1.67f, 1.64f, 1.66f, 1.67f, 1.74f, 1.80f,      // LU..HG
    1.94f, 1.90f, 1.90f, 1.90f, 1.90f, 2.10f, 3.10f, 2.50f, 2.20f, 2.15f,      // TL..TH
    2.10f, 2.10f, 2.10f, 2.10f};                                               // PA..PU

void fatal_store_room(bool arrays_bind) {
  torqa::fail(arrays_bind ? "ARRAYS TOO SMALL - INCREASE LD" : "ARRAYS TOO SMALL - INCREASE LM");
}

// One candidate as the store and the sort move it: height, position and curvature.
struct PeakRecord {
  float w, x, y, z, c;
};
inline PeakRecord record_at(const PeakColumns& at, std::int32_t i) {
  return {at.w[i], at.x[i], at.y[i], at.z[i], at.curvature[i]};
}
inline void put_record(const PeakColumns& at, std::int32_t i, const PeakRecord& r) {
  at.w[i] = r.w;
  at.x[i] = r.x;
  at.y[i] = r.y;
  at.z[i] = r.z;
  at.curvature[i] = r.c;
}

// A full store raises the threshold by 1 % of the top height, and keeps the candidates above
// it in their order, until it has room; returns the last entry kept.
std::int32_t raise_threshold_until_room(PeakSearch& ps, const PeakColumns& at, std::int32_t fixed, std::int32_t k) {
  while (k >= ps.capacity) {
    ps.threshold += ps.increment;
    std::int32_t kept = fixed;
    for (std::int32_t i = fixed + 1; i <= k; ++i) {
      if (at.w[i] > ps.threshold) {
        ++kept;
        put_record(at, kept, record_at(at, i));
      }
    }
    k = kept;
  }
  return k;
}

}  // namespace

float element_radius(std::int32_t type_code) {
  if ((type_code + 9) % 10 != 0) return 1.0f;
  const std::int32_t z = (type_code + 9) / 10;
  if (z < 1 || z > torqa::kElementCount) return 1.0f;
  return kElementRadii[static_cast<size_t>(z)];
}

// ---------------------------------------------------------------------------------------------
// The candidate store.

void start_peak_search(PeakSearch& ps, const PeakStoreLimits& limits, std::int32_t n_entries_in_use,
                       int mode) {
  ps = PeakSearch{};
  ps.mode = mode;
  ps.n_entries_in_use = n_entries_in_use;
  ps.limits = limits;
  ps.n_atoms = limits.n_fixed;
  if (mode == kMapMinimumFunction) {
    renew_minimum_function_capacity(ps);
    return;
  }
  const std::int64_t wanted = limits.n_wanted;
  // A site shows once for each of its images in the searched part of the cell: the slab, whole
  // in x and y, holds equivalent positions x depth of them (one in most groups, 24 in F432,
  // whose slab is a quarter of the cell). A store of seven candidates a peak would fill with
  // the copies of the strongest few sites and lose the others.
  const std::int64_t copies_in_slab = nint(limits.equivalent_positions * limits.slab_depth);
  std::int64_t capacity = mode == kMapPatterson
                              ? (wanted + kSparePeaks) * static_cast<std::int64_t>(nint(limits.equivalent_positions))
                              : (wanted + kSparePeaks) * std::max(kCandidatesPerPeak, copies_in_slab);
  const std::int64_t by_arrays = static_cast<std::int64_t>(limits.ld) - n_entries_in_use - kStoreMargin;
  const std::int64_t by_atoms = static_cast<std::int64_t>(limits.top_free_index) - kStoreMargin;
  capacity = std::min({capacity, by_arrays, by_atoms});
  // The overflow rule needs room for at least one candidate beyond the fixed atoms.
  if (capacity <= static_cast<std::int64_t>(limits.n_fixed) + 1)
    fatal_store_room(by_arrays <= by_atoms || by_arrays == capacity);
  ps.capacity = capacity;
}

void renew_minimum_function_capacity(PeakSearch& ps) {
  const std::int64_t by_atoms = static_cast<std::int64_t>(ps.limits.top_block_start) - kStoreMargin;
  // The curvature of every candidate goes into array 21 behind the caller's entries.
  const std::int64_t by_arrays = static_cast<std::int64_t>(ps.limits.ld) - ps.n_entries_in_use - 1;
  ps.capacity = std::min(by_atoms, by_arrays);
  if (ps.capacity <= static_cast<std::int64_t>(ps.limits.n_fixed) + 1)
    fatal_store_room(by_arrays < by_atoms);
}

namespace {

// Whether v lies above all 26 neighbours of its point, tested one by one: the two along z,
// the four along x and y, then the 20 off the axes. Rows and columns hold the offsets of the
// row (or column) before, of the point's own and after.
inline bool above_every_neighbour(float v, const float* below, const float* middle, const float* above,
                                  const std::array<size_t, 3>& row, const std::array<size_t, 3>& column) {
  const size_t rm = row[0], r0 = row[1], rp = row[2];
  const size_t cm = column[0], c0 = column[1], cp = column[2];
  if (!(v > below[r0 + c0] && v > above[r0 + c0])) return false;
  if (!(v > middle[r0 + cm] && v > middle[r0 + cp] && v > middle[rm + c0] && v > middle[rp + c0])) return false;
  if (!(v > middle[rm + cm] && v > middle[rm + cp] && v > middle[rp + cm] && v > middle[rp + cp])) return false;
  for (const float* layer : {below, above}) {
    if (!(v > layer[rm + cm] && v > layer[rm + c0] && v > layer[rm + cp] && v > layer[r0 + cm] &&
          v > layer[r0 + cp] && v > layer[rp + cm] && v > layer[rp + c0] && v > layer[rp + cp]))
      return false;
  }
  return true;
}

// The largest of three values, as a chain of pairwise maxima (vectorises to max instructions).
inline float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }

// Sets the sign bit of the result when the bits are those of an infinity or a NaN (every
// exponent bit set).
inline std::uint32_t not_finite_bit(float v) {
  return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) + 0x00800000u;
}

// One row of the three layers (complex, real parts read): the larger of the values below and
// above at each point, and the middle layer's values, each into a row padded by one point at
// either end (filled by the caller); the middle values also into values. Returns the bits of
// not_finite_bit of every value read, or-ed. Vectorised even in a build at -O2, where the
// compiler would leave it scalar (as the other loops of the bound).
[[gnu::optimize("tree-vectorize")]] std::uint32_t gather_row(const float* __restrict below,
                                                             const float* __restrict middle,
                                                             const float* __restrict above, size_t nx,
                                                             float* __restrict pair_row, float* __restrict own_row,
                                                             float* __restrict values) {
  std::uint32_t flags = 0;
  for (size_t i = 0; i < nx; ++i) {
    const float bv = below[2 * i], mv = middle[2 * i], av = above[2 * i];
    flags |= not_finite_bit(bv) | not_finite_bit(mv) | not_finite_bit(av);
    pair_row[i + 1] = std::max(bv, av);
    own_row[i + 1] = mv;
    values[i] = mv;
  }
  return flags;
}

// Window maxima of one padded row pair: of three points along x in the outer layers and in
// the middle layer, and of the two side points in the middle layer. Each row comes as three
// views one point apart (left, centre, right), so that every load is a plain stream.
[[gnu::optimize("tree-vectorize")]] void row_windows(const float* __restrict pair_left,
                                                     const float* __restrict pair_centre,
                                                     const float* __restrict pair_right,
                                                     const float* __restrict own_left,
                                                     const float* __restrict own_centre,
                                                     const float* __restrict own_right, size_t nx,
                                                     float* __restrict across, float* __restrict own,
                                                     float* __restrict sides) {
  for (size_t i = 0; i < nx; ++i) {
    across[i] = max3(pair_left[i], pair_centre[i], pair_right[i]);
    own[i] = max3(own_left[i], own_centre[i], own_right[i]);
    sides[i] = std::max(own_left[i], own_right[i]);
  }
}

// The bound of one row from the window maxima of the rows before, at and after it; sides
// holds the row's side maxima and receives the bound.
[[gnu::optimize("tree-vectorize")]] void row_bound(const float* __restrict across_before,
                                                   const float* __restrict across_row,
                                                   const float* __restrict across_after,
                                                   const float* __restrict own_before,
                                                   const float* __restrict own_after, size_t nx,
                                                   float* __restrict sides) {
  for (size_t i = 0; i < nx; ++i) {
    const float z = max3(across_before[i], across_row[i], across_after[i]);
    const float xy = max3(own_before[i], own_after[i], sides[i]);
    sides[i] = std::max(z, xy);
  }
}

// The layer's largest neighbour values, for one layer searched between two others: per point
// the largest of the 18 values around it in the layers below and above (the points at its
// own x and y included) and of the 8 around it in its own layer. Without NaN a point is a
// strict maximum exactly when it lies above this bound. Also the real parts of the middle
// layer, contiguous. Returns false when a value of the three layers is not finite (the bound
// is then not used: NaN compares false with everything, which a maximum cannot reproduce).
bool neighbour_bounds(std::int32_t nx, std::int32_t ny, const float* below, const float* middle,
                      const float* above, NeighbourBounds& nb) {
  const size_t unx = static_cast<size_t>(nx), n = unx * static_cast<size_t>(ny);
  nb.across.resize(n);
  nb.own.resize(n);
  nb.sides.resize(n);
  nb.values.resize(n);
  nb.pair_row.resize(unx + 2);
  nb.own_row.resize(unx + 2);
  float* pair_row = nb.pair_row.data();
  float* own_row = nb.own_row.data();
  std::uint32_t flags = 0;
  for (size_t r = 0; r < n; r += unx) {
    flags |= gather_row(below + 2 * r, middle + 2 * r, above + 2 * r, unx, pair_row, own_row,
                        nb.values.data() + r);
    // x is periodic: the padding holds the opposite edge.
    pair_row[0] = pair_row[unx];
    pair_row[unx + 1] = pair_row[1];
    own_row[0] = own_row[unx];
    own_row[unx + 1] = own_row[1];
    row_windows(pair_row, pair_row + 1, pair_row + 2, own_row, own_row + 1, own_row + 2, unx,
                nb.across.data() + r, nb.own.data() + r, nb.sides.data() + r);
  }
  // y is periodic too: the first row's neighbour before it is the last row.
  for (size_t r = 0; r < n; r += unx) {
    const size_t before = r == 0 ? n - unx : r - unx;
    const size_t after = r + unx == n ? 0 : r + unx;
    row_bound(nb.across.data() + before, nb.across.data() + r, nb.across.data() + after,
              nb.own.data() + before, nb.own.data() + after, unx, nb.sides.data() + r);
  }
  return (flags & 0x80000000u) == 0;
}

// Marks the strict maxima of one row of the middle layer: a point of value v >= 0 above all
// its 26 neighbours; returns whether the row has any.
[[gnu::optimize("tree-vectorize")]] bool mark_row_maxima(const float* __restrict values,
                                                         const float* __restrict bound, std::int32_t nx,
                                                         std::uint8_t* __restrict marks) {
  std::uint8_t any = 0;
  for (std::int32_t i = 0; i < nx; ++i) {
    const float v = values[i];
    const std::uint8_t m = static_cast<std::uint8_t>(!(v < 0.0f) & (v > bound[i]));
    marks[i] = m;
    any |= m;
  }
  return any != 0;
}

}  // namespace

void search_layer(PeakSearch& ps, const PeakColumns& at, const MapGrid& grid, const float* below,
                  const float* middle, const float* above, std::int32_t j) {
  const std::int32_t nx = grid.nx, ny = grid.ny;
  const bool minimum_function = ps.mode == kMapMinimumFunction;
  float* curvature = at.curvature;
  const std::int32_t fixed = ps.limits.n_fixed;
  std::int32_t k = ps.n_atoms;
  float sum = ps.sum_squares;
  const float fnx = static_cast<float>(nx), fny = static_cast<float>(ny);
  const float zbase = static_cast<float>(j - 2);
  NeighbourBounds& nb = ps.bounds;
  // With a value that is not finite in the three layers every point is tested against its
  // neighbours one by one.
  const bool bounded = neighbour_bounds(nx, ny, below, middle, above, nb);
  nb.marks.resize(static_cast<size_t>(nx));
  std::uint8_t* marks = nb.marks.data();
  for (std::int32_t iy = 0; iy < ny; ++iy) {
    const size_t row = static_cast<size_t>(nx) * static_cast<size_t>(iy);
    const float* values = nb.values.data() + row;
    // The statistics of every point, in the order of the points.
    if (minimum_function) {
      for (std::int32_t ix = 0; ix < nx; ++ix) {
        const float v = values[ix];
        sum += v <= 0.0f ? 0.0f : v * v;
      }
    } else {
      for (std::int32_t ix = 0; ix < nx; ++ix) sum += values[ix] * values[ix];
    }
    const size_t rm = static_cast<size_t>(2) * nx * (iy == 0 ? ny - 1 : iy - 1);
    const size_t r0 = static_cast<size_t>(2) * row;
    const size_t rp = static_cast<size_t>(2) * nx * (iy == ny - 1 ? 0 : iy + 1);
    if (bounded) {
      if (!mark_row_maxima(values, nb.sides.data() + row, nx, marks)) continue;
    } else {
      for (std::int32_t ix = 0; ix < nx; ++ix) {
        const size_t cm = static_cast<size_t>(2) * (ix == 0 ? nx - 1 : ix - 1);
        const size_t c0 = static_cast<size_t>(2) * ix;
        const size_t cp = static_cast<size_t>(2) * (ix == nx - 1 ? 0 : ix + 1);
        const float v = values[ix];
        marks[ix] = !(v < 0.0f) && above_every_neighbour(v, below, middle, above, {rm, r0, rp}, {cm, c0, cp});
      }
    }
    for (std::int32_t ix = 0; ix < nx; ++ix) {
      if (!marks[ix]) continue;
      const size_t cm = static_cast<size_t>(2) * (ix == 0 ? nx - 1 : ix - 1);
      const size_t c0 = static_cast<size_t>(2) * ix;
      const size_t cp = static_cast<size_t>(2) * (ix == nx - 1 ? 0 : ix + 1);
      const float v = middle[r0 + c0];
      const float zm = below[r0 + c0], zp = above[r0 + c0];
      const float xm = middle[r0 + cm], xp = middle[r0 + cp];
      const float ym = middle[rm + c0], yp = middle[rp + c0];
      // Parabolic interpolation through the maximum and its axis neighbours.
      const float cx = xm + xp - 2.0f * v;
      const float cy = ym + yp - 2.0f * v;
      const float cz = zm + zp - 2.0f * v;
      const float sx = (xm - xp) / cx;
      const float sy = (ym - yp) / cy;
      const float sz = (zm - zp) / cz;
      const float h = v - 0.125f * ((xm - xp) * sx + (ym - yp) * sy + (zm - zp) * sz);
      if (!(h > ps.threshold)) continue;
      ++k;
      at.w[k] = h;
      at.x[k] = (static_cast<float>(ix) + sx / 2.0f) / fnx;
      at.y[k] = (static_cast<float>(iy) + sy / 2.0f) / fny;
      at.z[k] = grid.zmin + (zbase + sz / 2.0f) * grid.dz;
      curvature[k] = std::fabs(cx + cy + cz);
      ps.top_height = std::max(ps.top_height, h);
      ps.increment = 0.01f * ps.top_height;
      if (k >= ps.capacity) k = raise_threshold_until_room(ps, at, fixed, k);
    }
  }
  ps.n_atoms = k;
  // The point count as single-precision sums of 1 form it: exact up to 2^24, where adding 1
  // no longer changes it.
  const double points = static_cast<double>(ps.points) + static_cast<double>(nx) * static_cast<double>(ny);
  ps.points = static_cast<float>(std::min(points, 16777216.0));
  ps.sum_squares = sum;
}

namespace {

// Heights times f; the candidates below `keep` leave the list, the others close up in their
// order. Returns the last entry kept.
std::int32_t keep_normalised_peaks(const PeakColumns& at, std::int32_t fixed, std::int32_t last, float f,
                                   float keep) {
  std::int32_t k = fixed;
  for (std::int32_t i = fixed + 1; i <= last; ++i) {
    const float h = at.w[i] * f;
    if (h >= keep) {
      ++k;
      PeakRecord r = record_at(at, i);
      r.w = h;
      put_record(at, k, r);
    }
  }
  return k;
}

// Counting sort of entries fixed + 1..last, strongest first, on nbins + 1 bins of height
// (`scale` bins per unit) counted in bins[b0..b0 + nbins]. The records are placed in place by
// cycles; a placed record is marked by its negated height.
void sort_strongest_first(const PeakColumns& at, std::int32_t fixed, std::int32_t last, std::int32_t* bins,
                          std::int32_t b0, std::int32_t nbins, float scale) {
  const std::int32_t bl = b0 + nbins;
  for (std::int32_t b = b0; b <= bl; ++b) bins[b] = 0;
  auto bin_of = [&](float h) {
    const std::int32_t b = bl - int_trunc(h * scale);
    return std::clamp(b, b0, bl);
  };
  for (std::int32_t i = fixed + 1; i <= last; ++i) ++bins[bin_of(at.w[i])];
  std::int32_t running = fixed;
  for (std::int32_t b = b0; b <= bl; ++b) {
    const std::int32_t c = bins[b];
    bins[b] = running;
    running += c;
  }
  for (std::int32_t p = fixed + 1; p <= last; ++p) {
    if (at.w[p] < 0.0f) continue;
    PeakRecord moving = record_at(at, p);
    for (;;) {
      const std::int32_t q = ++bins[bin_of(moving.w)];
      if (q == p) {
        moving.w = -moving.w;
        put_record(at, p, moving);
        break;
      }
      const PeakRecord displaced = record_at(at, q);
      moving.w = -moving.w;
      put_record(at, q, moving);
      moving = displaced;
    }
  }
}

}  // namespace

void normalise_and_sort_peaks(PeakSearch& ps, const PeakColumns& at, std::int32_t* sort_counters) {
  const std::int32_t fixed = ps.limits.n_fixed;
  const float f = std::sqrt(ps.points / std::max(ps.sum_squares, 0.0001f));
  ps.normalisation = f;
  const float keep = ps.mode == kMapPatterson ? 0.0f : (ps.mode == kMapMinimumFunction ? 1.0f : 2.0f);
  const std::int32_t k = keep_normalised_peaks(at, fixed, ps.n_atoms, f, keep);
  ps.n_atoms = k;
  if (k == fixed) return;

  // The counters lie in array 2 behind the caller's entries.
  const std::int32_t n_in_use = ps.n_entries_in_use;
  const std::int32_t nbins = std::min(ps.limits.ld - n_in_use - 1, kMaxBins);
  const float scale = static_cast<float>(nbins) / (std::max(ps.top_height, 0.000001f) * f);
  sort_strongest_first(at, fixed, k, sort_counters, n_in_use + 1, nbins, scale);
}

// ---------------------------------------------------------------------------------------------
// Special positions and acceptance.

namespace {

struct ListedImage {
  float x, y, z;
  float exclusion;  // squared distance in A^2 within which a candidate is refused
  float bond;       // squared distance counting a neighbour; negative: none
};

struct AcceptanceRules {
  float nearest = 0;          // D^2
  bool self_test = false;
  float self = 0;             // Q^2
  bool neighbour_test = false;
  std::int32_t neighbours = 0;
  float translation = 1;      // T
};

AcceptanceRules rules_of(const PeakAcceptance& words, int mode) {
  AcceptanceRules r;
  switch (mode) {
    case kMapPatterson:
      r.nearest = 0.25f;
      r.translation = 0.0f;
      break;
    case kMapPeakList: {
      r.nearest = 1.0f;
      const float dsp = words.self_distance;
      if (dsp > 0) {
        r.self_test = true;
        r.self = dsp * dsp;
      }
      r.neighbour_test = true;
      r.neighbours = int_trunc(std::fabs(words.neighbours));
      break;
    }
    default: {
      const float mdis = words.mind_distance;
      r.nearest = mdis * mdis;
      const float mdeq = words.mind_equivalent;
      if (mdeq > 0) {
        r.self_test = true;
        r.self = mdeq * mdeq;
      }
      break;
    }
  }
  return r;
}

using torqa::reduce_by_floor;

// Appends the distinct images of one atom or peak to the list (within 0.1 A^2 of an image of
// the same atom already listed counts as the same). A Patterson vector's images take the
// rotations alone.
void add_images(std::vector<ListedImage>& list, std::int64_t limit, const torqa::SiteImages& images,
                const torqa::SitePosition& x, bool translations, bool fold_z, float exclusion, float bond) {
  const size_t own = list.size();
  for (int k = 0; k < images.operator_count(); ++k) {
    const torqa::SitePosition r = translations ? images.rotated(k, x) : images.rotated_without_translation(k, x);
    for (int c = 0; c < images.record_count(); ++c) {
      torqa::SitePosition im = images.centred(r, c);
      if (fold_z && reduce_by_floor(im[2]) < 0.0f) {
        im[0] = -im[0];
        im[1] = -im[1];
        im[2] = -im[2];
      }
      bool duplicate = false;
      for (size_t i = own; i < list.size(); ++i) {
        const float d2 = images.distance_squared({reduce_by_floor(im[0] - list[i].x), reduce_by_floor(im[1] - list[i].y),
                                                  reduce_by_floor(im[2] - list[i].z)});
        if (d2 < 0.1f) {
          duplicate = true;
          break;
        }
      }
      if (duplicate) continue;
      if (static_cast<std::int64_t>(list.size()) >= limit)
        torqa::fail("REFLECTION ARRAY SPACE TOO SMALL - USE -L SWITCH TO INCREASE IT");
      list.push_back({im[0], im[1], im[2], exclusion, bond});
    }
  }
}

// Mode 4: element types of the new peaks, heaviest first, each within the UNIT count of its
// element less what the fixed atoms of that element already take.
void assign_element_types(const PeakColumns& at, const SfacEntries& sfac, float positions,
                          std::int32_t n_fixed, std::int32_t first, std::int32_t last) {
  const std::int32_t n_sfac = sfac.count;
  if (n_sfac < 1 || first > last) return;
  std::vector<char> used(static_cast<size_t>(n_sfac) + 1, 0);
  const float* factor = at.factor;
  std::int32_t cursor = first;
  while (cursor <= last) {
    std::int32_t chosen = 1;
    for (std::int32_t i = 2; i <= n_sfac; ++i) {
      const float code = sfac.code(i);
      if (used[static_cast<size_t>(i)] || code < 1.5f) continue;
      if (code >= sfac.code(chosen)) chosen = i;
    }
    const float code = sfac.code(chosen);
    const std::int32_t type = nint(std::fabs(code));
    const bool unlimited = chosen == 1;
    float allowance = 0;
    if (!unlimited) {
      allowance = sfac.unit_count(chosen) + 0.0001f;
      for (std::int32_t i = 1; i <= n_fixed; ++i)
        if (at.type[i] == type) allowance -= factor[i] * positions;
      used[static_cast<size_t>(chosen)] = 1;
    }
    while (cursor <= last) {
      if (!unlimited) {
        const float rest = allowance - factor[cursor] * positions;
        if (rest < 0.0f) break;
        allowance = rest;
      }
      at.type[cursor] = type;
      ++cursor;
    }
  }
}

// The images of the fixed atoms, each refusing candidates within its element radius (and, in
// mode 4, counting neighbours within a bond of a carbon).
void list_fixed_atom_images(std::vector<ListedImage>& listed, std::int64_t limit, const torqa::SiteImages& images,
                            const PeakColumns& at, std::int32_t n_fixed, bool peak_list) {
  for (std::int32_t i = 1; i <= n_fixed; ++i) {
    const float r = element_radius(at.type[i]);
    add_images(listed, limit, images, {at.x[i], at.y[i], at.z[i]}, true, false, r * r,
               peak_list ? (r + 0.96f) * (r + 0.96f) : -1.0f);
  }
}

// Whether the candidate keeps its distance from every listed image (the nearest distance of
// the rules and each image's exclusion) and, in mode 4, has no more bonded neighbours than
// allowed. Only images within the box about x along x and y are measured.
bool clear_of_listed_images(const std::vector<ListedImage>& listed, const torqa::SitePosition& x,
                            const torqa::SiteImages& images, const AcceptanceRules& rules, float box_x, float box_y) {
  int neighbours = 0;
  for (const ListedImage& im : listed) {
    const float dy = reduce_by_floor(im.y - x[1]);
    if (std::fabs(dy) > box_y) continue;
    const float dx = reduce_by_floor(im.x - x[0]);
    if (std::fabs(dx) > box_x) continue;
    const float dz = reduce_by_floor(im.z - x[2]);
    const float d2 = images.distance_squared({dx, dy, dz});
    if (d2 < rules.nearest || d2 < im.exclusion) return false;
    if (d2 < im.bond) ++neighbours;
  }
  return !(rules.neighbour_test && neighbours > rules.neighbours);
}

}  // namespace

void accept_peaks(PeakSearch& ps, const PeakColumns& at, const torqa::UnitCell& cell,
                  const torqa::SiteImages& images, const PeakAcceptance& acceptance, const SfacEntries& sfac) {
  const int mode = ps.mode;
  const AcceptanceRules rules = rules_of(acceptance, mode);
  const std::int32_t fixed = ps.limits.n_fixed;
  const std::int64_t limit = static_cast<std::int64_t>(ps.limits.ld) - ps.n_entries_in_use;
  const bool map_patterson = mode == kMapPatterson;
  const bool peak_list = mode == kMapPeakList;

  std::vector<ListedImage> listed;
  listed.reserve(static_cast<size_t>(std::min<std::int64_t>(limit, 4096)));
  list_fixed_atom_images(listed, limit, images, at, fixed, peak_list);

  const float box = 1.5f * std::sqrt(std::max(4.12f, rules.nearest));
  const float box_x = box / cell.a;
  const float box_y = box / cell.b;
  // Three times the candidate moves to the mean of itself and its images within 0.1 A^2; an
  // image nearer than the self distance refuses it. A Patterson map's vectors take the
  // rotations alone and, without an inversion centre, also the images through the origin.
  torqa::SpecialPositionRule special;
  special.closest = rules.self_test ? rules.self : 0.0f;
  special.translations = rules.translation != 0.0f;
  special.origin_images = map_patterson && !images.inversion();
  const std::int32_t wanted = ps.limits.n_wanted;
  std::int32_t k = fixed;
  for (std::int32_t p = fixed + 1; p <= ps.n_atoms; ++p) {
    const float height = std::fabs(at.w[p]);
    const float curv = at.curvature[p];
    const torqa::SpecialPosition settled = images.special_position({at.x[p], at.y[p], at.z[p]}, special);
    if (settled.refused) continue;
    torqa::SitePosition x = settled.x;
    const int m = settled.multiplicity;
    if (map_patterson) {
      // Keep one vector of each pair +v, -v: the one with z in [0, 1/2].
      x[2] = reduce_by_floor(x[2]);
      if (x[2] < 0.0f) {
        x[0] = -x[0];
        x[1] = -x[1];
        x[2] = -x[2];
      }
    }
    if (!clear_of_listed_images(listed, x, images, rules, box_x, box_y)) continue;
    ++k;
    at.factor[k] = 1.0f / static_cast<float>(m);
    at.w[k] = height;
    at.x[k] = x[0] - std::floor(x[0]);
    at.y[k] = x[1] - std::floor(x[1]);
    at.z[k] = x[2];
    at.curvature[k] = curv;
    at.type[k] = kCarbonCode;
    add_images(listed, limit, images, {at.x[k], at.y[k], at.z[k]}, special.translations, map_patterson, 1.0f,
               peak_list ? 4.12f : -1.0f);
    if (k >= wanted) break;
  }
  ps.n_atoms = k;
  if (peak_list) assign_element_types(at, sfac, ps.limits.equivalent_positions, fixed, fixed + 1, k);
}

}  // namespace torqad
