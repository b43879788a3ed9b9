// Fourier service - modes, z slab, grid, coefficient list and the layer loop.
#include "torqad/maps/fourier.hpp"

#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/index_images.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "common/reflection_symmetry.hpp"
#include "torqad/maps/fft.hpp"
#include "torqad/maps/patterson.hpp"
#include "torqad/maps/peaks.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/maps/dsul.hpp"

#include <algorithm>
#include <span>
#include <array>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace torqad {
namespace {

constexpr std::int32_t kMaxSeedSet = 1000;

using torqa::int_trunc;
using torqa::nint;

// Distance from x to the nearest integer.
float distance_to_integer(float x) { return std::fabs(x - static_cast<float>(nint(x))); }

// The z range of the map: the smallest slab that the operators mapping z onto +z or -z allow.
void choose_slab(float latt, std::span<const torqa::SymmetryOperator> operators, int mode, MapGrid& grid) {
  const int lat = int_trunc(std::fabs(latt));
  float p = 1.0f;
  if (lat == 3) p = 1.0f / 3.0f;
  if (lat == 2 || lat == 4 || lat == 5 || lat == 6) p = 0.5f;
  float r = p;
  float zlow = 99.0f;
  for (size_t o = 1; o < operators.size(); ++o) {
    const torqa::SymmetryOperator& op = operators[o];
    if (std::fabs(op.rotation[6]) + std::fabs(op.rotation[7]) > 0.1f) continue;
    const float t = op.translation[2];
    if (latt > 0 || op.rotation[8] > 0) {
      const float m = std::min({distance_to_integer(t), distance_to_integer(t - p),
                                distance_to_integer(t + p)});
      if (m >= 0.05f) r = std::min(r, m);
    } else {
      zlow = std::min(zlow, std::min(distance_to_integer(t), distance_to_integer(t - p)) / 2.0f);
    }
  }
  if (latt > 0 || mode == kMapPatterson) zlow = 0.0f;
  if (zlow >= 98.0f) {
    grid.zmin = 0.0f;
    grid.zmax = r;
  } else {
    grid.zmin = zlow;
    grid.zmax = zlow + r / 2.0f;
  }
  if (mode == kMapPatterson) {
    grid.zmin = 0.0f;
    grid.zmax = 0.5f;
  }
}

// Points along an axis: the smallest power of two, at least 2, not below INT(imax s + 0.5).
std::int32_t grid_points(std::int32_t imax, float fineness) {
  const std::int32_t wanted = int_trunc(static_cast<float>(imax) * fineness + 0.5f);
  std::int32_t n = 2;
  while (n < wanted && n < (1 << 24)) n *= 2;
  return n;
}

void choose_grid(float fineness_word, const torqa::OperatorList& symmetry, const MillerColumns& hkl,
                 std::int32_t n_reflections, int mode, MapGrid& grid) {
  const float fineness = mode == kMapPatterson ? std::fabs(fineness_word) : fineness_word;
  std::int32_t hmax = 1, kmax = 1, lmax = 1;
  const std::int32_t* h = hkl.h;
  const std::int32_t* k = hkl.k;
  const std::int32_t* l = hkl.l;
  const torqa::IndexImages images(symmetry.operators);
  for (std::int32_t i = 1; i <= n_reflections; ++i) {
    const torqa::MillerIndex index{h[i], k[i], l[i]};
    for (std::size_t op = 0; op < images.size(); ++op) {
      // The extent is sized from the single-precision image of every rotation, whole or not.
      const auto [th, tk, tl] =
          torqa::round_image(images.real_image(op, index), torqa::ImageRounding::TruncateFinelyScaled);
      hmax = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(hmax, std::llabs(th)), INT32_MAX));
      kmax = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(kmax, std::llabs(tk)), INT32_MAX));
      lmax = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(lmax, std::llabs(tl)), INT32_MAX));
    }
  }
  grid.nx = grid_points(hmax, fineness);
  grid.ny = grid_points(kmax, fineness);
  grid.nz = int_trunc(static_cast<float>(lmax) * fineness * (grid.zmax - grid.zmin) + 0.5f);
  // A grid must hold every index of the data once: finer than the largest h and k, and at
  // least one interval along z.
  if (grid.nx <= hmax || grid.ny <= kmax || grid.nz < 1)
    torqa::fail("FOURIER GRID TOO COARSE - INCREASE FRES OR PSMF");
  grid.dx = 1.0f / static_cast<float>(grid.nx);
  grid.dy = 1.0f / static_cast<float>(grid.ny);
  grid.dz = (grid.zmax - grid.zmin) / static_cast<float>(grid.nz);
}

void print_grid_line(torqa::Printer& out, const MapGrid& grid) {
  const std::string line = " Fourier grid = " + torqa::format_int(grid.nx, 5) + " x" +
                           torqa::format_int(grid.ny, 5) + " x" +
                           torqa::format_int(grid.nz + 3, 5) +
                           torqa::format_fixed(grid.zmin - grid.dz, 10, 3) + " <= z <=" +
                           torqa::format_fixed(grid.zmax + grid.dz, 6, 3);
  const std::string rule = " " + std::string(77, '-');
  out.to_console(line);
  out.to_listing("");
  out.to_listing(rule);
  out.to_listing("");
  out.to_listing(line);
  out.to_listing("");
  out.to_listing(rule);
}

// The reflections of a map and the list of its coefficients behind the caller's entries:
// indices and A, B are read for the reflections and written for the list.
struct CoefficientListColumns {
  std::int32_t ld;
  std::int32_t* h;
  std::int32_t* k;
  std::int32_t* l;
  float* a;
  float* b;
  const float* f;
  const float* e;
};
CoefficientListColumns coefficient_list_columns(ReflectionArrays& r) {
  return {r.ld(), r.ints(kArrH), r.ints(kArrK), r.ints(kArrL), r.reals(kArrCalcA),
          r.reals(kArrCalcB), r.reals(kArrF), r.reals(kArrE)};
}

// The coefficient of reflection i in the map of the mode: F^2 or the super-sharp
// sqrt(E^3 F) for the Patterson map, else A and B as they stand; false when a map from A and B
// has (almost) nothing to add.
bool reflection_coefficient(const CoefficientListColumns& c, std::int32_t i, int mode, bool squared, float& a,
                            float& b) {
  if (mode == kMapPatterson) {
    // Super-sharp coefficients take a negative F (possible with intensity data) as 0.
    a = squared ? c.f[i] * c.f[i] : std::sqrt(c.e[i] * c.e[i] * c.e[i] * std::max(c.f[i], 0.0f));
    b = 0;
    return true;
  }
  a = c.a[i];
  b = c.b[i];
  return !(a * a + b * b < 0.0001f);
}

// Appends the distinct symmetry images of reflection i with its coefficient after entry
// `last`, each as the member of its Friedel pair whose first nonzero index from l backwards is
// positive, with the phase shift of the operator's translation (conjugated for the mate).
// Returns the new last entry.
std::int32_t append_reflection_images(const CoefficientListColumns& c, const torqa::IndexImages& images,
                                      std::int32_t i, int mode, float a, float b, std::int32_t last) {
  std::int32_t* h = c.h;
  std::int32_t* k = c.k;
  std::int32_t* l = c.l;
  const torqa::MillerIndex index{h[i], k[i], l[i]};
  const std::int32_t first = last + 1;
  for (std::size_t op = 0; op < images.size(); ++op) {
    // Rotations that are not whole numbers give images taken INT(1.001 x).
    const torqa::MillerIndex image = images.image(op, index, torqa::ImageRounding::TruncateScaled);
    const float phi = torqa::kTwoPiF * images.phase_shift(op, index);
    for (const std::int32_t t : image)
      if (t < -999 || t > 999) torqa::fail("REFLECTION INDEX OUTSIDE RANGE -999 TO +999");
    const torqa::SignedIndex kept = torqa::canonical_index(image);
    const bool conjugated = kept.sign < 0;
    const std::int32_t th = kept.index[0], tk = kept.index[1], tl = kept.index[2];
    bool seen = false;
    for (std::int32_t j = first; j <= last; ++j) {
      if (h[j] == th && k[j] == tk && l[j] == tl) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    if (last >= c.ld) torqa::fail("ARRAYS TOO SMALL - INCREASE LD");
    ++last;
    h[last] = th;
    k[last] = tk;
    l[last] = tl;
    if (mode == kMapPatterson) {
      c.a[last] = a;
      c.b[last] = 0.0f;
    } else {
      const float cs = std::cos(phi), sn = std::sin(phi);
      c.a[last] = a * cs + b * sn;
      const float bb = b * cs - a * sn;
      c.b[last] = conjugated ? -bb : bb;
    }
  }
  return last;
}

// The symmetry images of the reflections in use, one of each Friedel pair, behind the
// caller's entries; returns the number of list entries. squared: Patterson coefficients F^2
// rather than super-sharp ones.
std::int32_t build_coefficient_list(const CoefficientListColumns& c, const torqa::OperatorList& symmetry,
                                    std::int32_t n_reflections, std::int32_t n_in_use, int mode,
                                    bool squared) {
  std::int32_t last = n_in_use;
  const torqa::IndexImages images(symmetry.operators);
  for (std::int32_t i = 1; i <= n_reflections; ++i) {
    float a = 0, b = 0;
    if (!reflection_coefficient(c, i, mode, squared, a, b)) continue;
    last = append_reflection_images(c, images, i, mode, a, b, last);
  }
  return last - n_in_use;
}

// The coefficient list sorted stably on l, so that the synthesis evaluates the l-dependent
// phase factor once per distinct l; the scratch lies behind the caller's entries.
void sort_coefficient_list(ReflectionArrays& ra, std::int32_t n_in_use, std::int32_t n) {
  auto ints = [&](IntArray a) { return ra.ints(a) + n_in_use; };
  auto reals = [&](RealArray a) { return ra.reals(a) + n_in_use; };
  sort_reflections(n, ints(kArrChain), ints(kArrL), ints(kArrH), ints(kArrK), reals(kArrCalcA),
                   reals(kArrCalcB), reals(kArrD), reals(kArrE), reals(kArrRestrictCos),
                   reals(kArrRestrictSin), reals(kArrF), reals(kArrSigma),
                   reals(kArrUniqueNumber), reals(kArrAtomFactor), reals(kArrSqrtEpsilon));
}

// The sorted coefficient list packed for the layer loop: each term's layer address and
// coefficient in one stream, and the runs of equal l.
struct LayerTerms {
  struct Term {
    std::int32_t address;
    float a, b;
  };
  struct Run {
    std::int32_t l;
    std::int32_t end;  // one past the last term of the run
  };
  std::vector<Term> terms;
  std::vector<Run> runs;
};

LayerTerms pack_layer_terms(const ReflectionArrays& r, std::int32_t n_in_use, std::int32_t n_list) {
  LayerTerms t;
  t.terms.reserve(static_cast<size_t>(n_list));
  const std::int32_t* address = r.ints(kArrChain) + n_in_use + 1;
  const std::int32_t* l = r.ints(kArrL) + n_in_use + 1;
  const float* a = r.reals(kArrCalcA) + n_in_use + 1;
  const float* b = r.reals(kArrCalcB) + n_in_use + 1;
  for (std::int32_t i = 0; i < n_list; ++i) {
    if (t.runs.empty() || t.runs.back().l != l[i]) t.runs.push_back({l[i], i});
    t.terms.push_back({address[i], a[i], b[i]});
    t.runs.back().end = i + 1;
  }
  return t;
}

// Layer j (modes 1, 2, 4): the sum along z of the sorted coefficient list at the layer's z,
// placed at each coefficient's (h, k) point, then the two-dimensional transform. Terms of one
// l share the phase factor, evaluated once per layer; l = 0 needs none.
void synthesise_layer(const MapGrid& grid, const LayerTerms& list, std::int32_t j, float* layer,
                      const FftTables& tables) {
  const size_t size = static_cast<size_t>(2) * grid.nx * grid.ny;
  std::memset(layer, 0, size * sizeof(float));
  const float z = grid.zmin + static_cast<float>(j - 2) * grid.dz;
  const float zeta = torqa::kTwoPiF * z;
  const LayerTerms::Term* term = list.terms.data();
  std::int32_t i = 0;
  for (const LayerTerms::Run& run : list.runs) {
    float c = 1.0f, sn = 0.0f;
    if (run.l != 0) {
      const float arg = static_cast<float>(run.l) * zeta;
      c = std::cos(arg);
      sn = std::sin(arg);
    }
    for (; i < run.end; ++i) {
      float* p = layer + term[i].address;
      const float a = term[i].a, b = term[i].b;
      p[0] += a * c + b * sn;
      p[1] += a * sn - b * c;
    }
  }
  fft_rows(layer, grid.nx, grid.ny, 1, tables);
}

// Layer j (mode 3): at every point the minimum function of the vectors from the point to the
// seed atoms.
void minimum_function_layer(const PattersonGrid& patterson, const MapGrid& grid, std::int32_t j,
                            float* layer, MinimumFunctionMap& map) {
  const float zx = grid.zmin + static_cast<float>(j - 2) * grid.dz;
  minimum_function_layer(patterson, map, zx, layer);
}

// Mode 1, layers z = 0 to 1/2: each value as 32000 sign(P) sqrt(|P| / P(0)) through array 1
// into the Patterson grid.
void store_patterson_layer(PattersonGrid& patterson, std::int32_t* array1, const MapGrid& grid,
                           const float* layer, float& scale, std::int32_t j) {
  if (j == 2) {
    const float origin = layer[0];
    if (!(origin > 0.0f)) torqa::fail("PATTERSON ORIGIN NOT POSITIVE");
    scale = 32000.0f / std::sqrt(origin);
  }
  std::int32_t* out = array1;
  const std::int64_t n = static_cast<std::int64_t>(grid.nx) * grid.ny;
  for (std::int64_t i = 0; i < n; ++i) {
    const float rho = layer[2 * i];
    const float root = std::sqrt(std::fabs(rho)) * scale;
    out[i + 1] = nint(rho < 0.0f ? -root : root);
  }
  float unused = 0;
  patterson_store(patterson, 0, kPattersonAppendLayer, unused, 0.0f, nullptr, nullptr,
                  nullptr, nullptr, out + 1);
}

template <typename T>
std::unique_ptr<T[]> allocate_or_fail(std::int64_t count, const char* message) {
  if (count <= 0 || static_cast<std::uint64_t>(count) > SIZE_MAX / sizeof(T)) torqa::fail(message);
  std::unique_ptr<T[]> p(new (std::nothrow) T[static_cast<size_t>(count)]);
  if (!p) torqa::fail(message);
  return p;
}

// Before the first layer: mode 1 allocates the Patterson grid (its dimensions through array
// 1), the other modes print the grid line once in the run.
void prepare_map_output(PattersonGrid& patterson, ReflectionArrays& r, std::int32_t& grid_line_printed,
                        torqa::Printer& out, const MapGrid& grid, int mode) {
  const std::int64_t layer_points = static_cast<std::int64_t>(grid.nx) * grid.ny;
  if (mode == kMapPatterson) {
    if (layer_points > r.ld()) torqa::fail("NOT ENOUGH MEMORY ALLOCATED - USE -L SWITCH TO INCREASE");
    std::int32_t* a1 = r.ints(kArrPhase);
    a1[1] = grid.nx;
    a1[2] = grid.ny;
    a1[3] = grid.nz + 1;
    float z_multiplier = 1.0f / grid.dz;
    patterson_store(patterson, 0, kPattersonAllocate, z_multiplier, 0.0f, nullptr, nullptr,
                    nullptr, nullptr, a1 + 1);
  } else if (grid_line_printed <= 0) {
    grid_line_printed = 1;
    print_grid_line(out, grid);
  }
}

// Mode 3: the seed set at the top of the atom list (from top_block_start up to the free
// index) against the stored Patterson map.
MinimumFunctionMap prepare_seed_map(const PattersonGrid& patterson, const AtomList& atoms,
                                    std::int32_t top_block_start, std::int32_t top_free_index, float psfac,
                                    const MapGrid& grid) {
  const std::int32_t n_seeds = top_free_index - top_block_start;
  if (n_seeds < 1 || n_seeds > kMaxSeedSet || top_block_start - n_seeds < 1)
    torqa::fail("PSMF SEED SET MUST HOLD 1 TO 1000 ATOMS");
  if (!patterson.complete()) torqa::fail("NO PATTERSON MAP STORED FOR THE MINIMUM FUNCTION");
  const std::int32_t start = top_block_start;
  return prepare_minimum_function_map(patterson, n_seeds, psfac, &atoms.x[start], &atoms.y[start],
                                      &atoms.z[start], grid.nx, grid.ny, grid.dx, grid.dy);
}

// Modes 1, 2 and 4: the coefficient list behind the caller's entries, sorted on l, each term
// with its address in a layer, packed for the layer loop.
LayerTerms map_coefficients(ReflectionArrays& r, const torqa::OperatorList& symmetry, const MapGrid& grid,
                            std::int32_t n_reflections, std::int32_t n_in_use, int mode, bool squared) {
  const std::int32_t n_list =
      build_coefficient_list(coefficient_list_columns(r), symmetry, n_reflections, n_in_use, mode, squared);
  sort_coefficient_list(r, n_in_use, n_list);
  std::int32_t* address = r.ints(kArrChain);
  const std::int32_t* h = r.ints(kArrH);
  const std::int32_t* k = r.ints(kArrK);
  for (std::int32_t i = n_in_use + 1; i <= n_in_use + n_list; ++i) {
    const std::int32_t hh = h[i] < 0 ? h[i] + grid.nx : h[i];
    const std::int32_t kk = k[i] < 0 ? k[i] + grid.ny : k[i];
    if (hh < 0 || hh >= grid.nx || kk < 0 || kk >= grid.ny)
      torqa::fail("FOURIER GRID TOO COARSE - INCREASE FRES OR PSMF");
    address[i] = 2 * (hh + grid.nx * kk);
  }
  return pack_layer_terms(r, n_in_use, n_list);
}

// Where the layers of a map come from: the packed coefficient list and the transform tables
// (modes 1, 2, 4), or the seed set's minimum function (mode 3).
struct MapSource {
  int mode;
  const MapGrid& grid;
  const LayerTerms& terms;
  const FftTables& tables;
  MinimumFunctionMap& psmf;
};

// Computes the layers one by one and searches each for peaks once its neighbours above and
// below are at hand: the layers pass through a ring of three (3 x 2 nx ny reals), each new
// layer the top neighbour of the layer searched. With a pair store (nx ny reals for each of
// nz + 7 layers) two margin layers beyond each end are computed and kept for the pair
// resolution; mode 1 keeps layers z = 0 to 1/2 in the Patterson grid (through array 1).
void search_map_layers(CpuTimers& timers, const torqa::Clock& clock, PattersonGrid& patterson,
                       std::int32_t* array1, const MapSource& source, float* ring, float* pair_store,
                       PeakSearch& ps, const PeakColumns& peaks) {
  const MapGrid& grid = source.grid;
  const int mode = source.mode;
  const std::int64_t layer_points = static_cast<std::int64_t>(grid.nx) * grid.ny;
  const size_t layer_reals = static_cast<size_t>(2 * layer_points);
  const bool pairs = pair_store != nullptr;
  float* newest = ring;
  float* middle = ring + layer_reals;
  float* oldest = ring + 2 * layer_reals;
  int in_ring = 0;
  float patterson_scale = 0;
  const std::int32_t first_layer = pairs ? -1 : 1;
  const std::int32_t last_layer = pairs ? grid.nz + 5 : grid.nz + 3;
  for (std::int32_t j = first_layer; j <= last_layer; ++j) {
    if (mode == kMapMinimumFunction) {
      switch_timer(timers, clock, TimerComponent::psmf);
      renew_minimum_function_capacity(ps);
      minimum_function_layer(patterson, grid, j, newest, source.psmf);
    } else {
      synthesise_layer(grid, source.terms, j, newest, source.tables);
    }
    if (pairs) {
      float* to = pair_store + static_cast<size_t>(j + 1) * static_cast<size_t>(layer_points);
      for (std::int64_t i = 0; i < layer_points; ++i) to[i] = newest[2 * i];
    }
    if (j < 1 || j > grid.nz + 3) continue;  // margin layers of the pair resolution
    ++in_ring;
    if (in_ring >= 3) {
      switch_timer(timers, clock, TimerComponent::peak_searches);
      search_layer(ps, peaks, grid, oldest, middle, newest, j - 1);
    }
    switch_timer(timers, clock, TimerComponent::ffts);
    if (mode == kMapPatterson && j >= 2 && j <= grid.nz + 2)
      store_patterson_layer(patterson, array1, grid, newest, patterson_scale, j);
    float* free_slot = oldest;
    oldest = middle;
    middle = newest;
    newest = free_slot;
  }
}

}  // namespace

MapGrid choose_map_grid(const torqa::OperatorList& symmetry, float fineness, const MillerColumns& hkl,
                        std::int32_t n_reflections, int mode) {
  MapGrid grid;
  choose_slab(static_cast<float>(symmetry.latt), symmetry.operators, mode, grid);
  choose_grid(fineness, symmetry, hkl, n_reflections, mode, grid);
  return grid;
}

namespace {

// What a grid of the mode is chosen from: LATT, the fineness and the operators.
std::vector<float> grid_words(const torqa::OperatorList& symmetry, float fineness) {
  std::vector<float> words = {static_cast<float>(symmetry.latt), fineness};
  for (const torqa::SymmetryOperator& op : symmetry.operators) {
    words.insert(words.end(), op.rotation.begin(), op.rotation.end());
    words.insert(words.end(), op.translation.begin(), op.translation.end());
  }
  return words;
}

// Whether words were formed by grid_words from this space group and fineness, bit for bit;
// asked before every map, so nothing is formed for the question.
bool same_words(const std::vector<float>& words, const torqa::OperatorList& symmetry, float fineness) {
  constexpr std::size_t kOperatorFloats = 12;
  if (words.size() != 2 + kOperatorFloats * symmetry.operators.size()) return false;
  const float head[2] = {static_cast<float>(symmetry.latt), fineness};
  if (std::memcmp(words.data(), head, sizeof head) != 0) return false;
  const float* w = words.data() + 2;
  for (const torqa::SymmetryOperator& op : symmetry.operators) {
    if (std::memcmp(w, op.rotation.data(), sizeof op.rotation) != 0 ||
        std::memcmp(w + op.rotation.size(), op.translation.data(), sizeof op.translation) != 0)
      return false;
    w += kOperatorFloats;
  }
  return true;
}

}  // namespace

float map_fineness(const ParameterBlock& par, int mode) {
  return mode == kMapPatterson ? par.word(kWordPres) : par.word(kWordFres);
}

const MapGrid& run_map_grid(MapGridChoices& grids, const torqa::OperatorList& symmetry, float fineness,
                            const MillerColumns& hkl, std::int32_t n_reflections, int mode) {
  ChosenMapGrid& chosen = mode == kMapPatterson ? grids.patterson : grids.other;
  if (chosen.chosen && chosen.n_reflections == n_reflections && chosen.h == hkl.h && chosen.k == hkl.k &&
      chosen.l == hkl.l && same_words(chosen.words, symmetry, fineness))
    return chosen.grid;
  chosen = ChosenMapGrid{};
  chosen.grid = choose_map_grid(symmetry, fineness, hkl, n_reflections, mode);
  chosen.n_reflections = n_reflections;
  chosen.h = hkl.h;
  chosen.k = hkl.k;
  chosen.l = hkl.l;
  chosen.words = grid_words(symmetry, fineness);
  chosen.chosen = true;
  return chosen.grid;
}

void fourier_peak_search(Solver& s, std::int32_t n_entries_in_use, int mode) {
  switch_timer(s.timers, s.clock, TimerComponent::ffts);
  const std::int32_t ld = s.refl.ld();
  // The sort counters of the coefficient list and of the peaks lie behind the caller's entries.
  if (static_cast<std::int64_t>(n_entries_in_use) + kSortBins > ld)
    torqa::fail("ARRAYS TOO SMALL - INCREASE LD");
  const MapGrid grid =
      run_map_grid(s.map_grids, s.symmetry, map_fineness(s.par, mode), miller_columns(s.refl), s.run.n_reflections, mode);
  const std::int64_t layer_points = static_cast<std::int64_t>(grid.nx) * grid.ny;
  // Layer addresses are 32-bit offsets of real parts.
  if (2 * layer_points > INT32_MAX) torqa::fail("NOT ENOUGH MEMORY TO STORE FOURIER");
  prepare_map_output(s.patterson, s.refl, s.run.grid_line_printed, s.out, grid, mode);

  MinimumFunctionMap psmf;
  if (mode == kMapMinimumFunction)
    psmf = prepare_seed_map(s.patterson, s.atoms, s.run.top_block_start, s.run.top_free_index,
                            s.par.word(kWordPsfac), grid);

  const size_t layer_reals = static_cast<size_t>(2 * layer_points);
  auto ring = allocate_or_fail<float>(3 * static_cast<std::int64_t>(layer_reals),
                                      "NOT ENOUGH MEMORY TO STORE FOURIER");
  const bool pairs = mode == kMapE && nint(s.par.word(kWordDsulNss)) != 0;
  std::unique_ptr<float[]> store;
  if (pairs)
    store = allocate_or_fail<float>(layer_points * (static_cast<std::int64_t>(grid.nz) + 7),
                                    "NOT ENOUGH MEMORY TO STORE FOURIER");

  const PeakColumns peaks = peak_columns(s.atoms, s.refl, n_entries_in_use);
  PeakSearch ps;
  start_peak_search(ps, peak_store_limits(s.run, s.par, ld, grid.zmax - grid.zmin), n_entries_in_use, mode);
  s.run.n_atoms = ps.n_atoms;

  FftTables tables;
  LayerTerms terms;
  if (mode != kMapMinimumFunction) {
    terms = map_coefficients(s.refl, s.symmetry, grid, s.run.n_reflections, n_entries_in_use, mode,
                             s.par.word(kWordPres) > 0);
    make_fft_tables(tables, grid.nx, grid.ny, 1);
  }

  search_map_layers(s.timers, s.clock, s.patterson, s.refl.ints(kArrPhase), {mode, grid, terms, tables, psmf},
                    ring.get(), store.get(), ps, peaks);

  switch_timer(s.timers, s.clock, TimerComponent::peak_searches);
  normalise_and_sort_peaks(ps, peaks, s.refl.ints(kArrChain));
  accept_peaks(ps, peaks, s.cell, s.site_images, peak_acceptance(s.par), sfac_entries(s.par, s.run));
  if (pairs) resolve_pairs(ps, peaks, s.cell, s.site_images, dsul_rule(s.par), grid, store.get());
  s.run.n_atoms = ps.n_atoms;
}

}  // namespace torqad
