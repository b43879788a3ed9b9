// Structure factors of a trial - the three forms of the cycles, integer phases, figures of merit.
#include "torqad/trial/structure_factors.hpp"
#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace torqad {

namespace {

// Grows a scratch vector; it never shrinks, so the cycles of later tries allocate nothing.
template <typename T>
void ensure_size(std::vector<T>& v, std::int64_t n) {
  // Resizing keeps the existing elements and value-initialises any new ones, so sums left over
  // from earlier tries survive; each caller clears the sums it reads.
  if (static_cast<std::int64_t>(v.size()) < n) v.resize(static_cast<size_t>(n));
}

// Gathers the reflections for which predicate(j) holds into the selected list with their
// indices and cleared sums; returns their number.
template <typename Pred>
std::int32_t select_reflections(TrialWorkspace& ws, std::int32_t nr, Pred predicate) {
  // Reflections are numbered from 1 in the caller's columns, but the workspace h, k and l hold
  // reflection j at j - 1. The selected list is packed from position 0, so position q refers to
  // reflection selected[q]. Every workspace vector must already hold nr entries
  // (prepare_trial_reflections).
  std::int32_t n = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (!predicate(j)) continue;
    ws.selected[static_cast<size_t>(n)] = j;
    ws.sh[static_cast<size_t>(n)] = ws.h[static_cast<size_t>(j - 1)];
    ws.sk[static_cast<size_t>(n)] = ws.k[static_cast<size_t>(j - 1)];
    ws.sl[static_cast<size_t>(n)] = ws.l[static_cast<size_t>(j - 1)];
    ++n;
  }
  // Only the first n sums are cleared; entries behind them keep stale values, which is harmless
  // because store_selected reads only positions below n.
  std::fill_n(ws.sum_a.begin(), n, 0.0f);
  std::fill_n(ws.sum_b.begin(), n, 0.0f);
  return n;
}

// Writes the sums of the selected reflections to A and B and zero to all others.
void store_selected(const TrialWorkspace& ws, std::int32_t n_selected,
                    const CalculatedFactors& fc) {
  float* a = fc.a;
  float* b = fc.b;
  // Reflections left out by the predicate read as zero amplitude, not as the value of an earlier
  // cycle.
  std::fill(a + 1, a + fc.n + 1, 0.0f);
  std::fill(b + 1, b + fc.n + 1, 0.0f);
  for (std::int32_t q = 0; q < n_selected; ++q) {
    const std::int32_t j = ws.selected[static_cast<size_t>(q)];
    a[j] = ws.sum_a[static_cast<size_t>(q)];
    b[j] = ws.sum_b[static_cast<size_t>(q)];
  }
}

// Sums g cos and g sin over the image list for the selected reflections.
void sum_images(TrialWorkspace& ws, bool sine_parts, std::int32_t n_images,
                std::int32_t n_selected) {
  // A null B makes accumulate_block skip the sine sums. sum_b then stays at the zeros
  // select_reflections wrote, so store_selected stores B = 0.
  accumulate_structure_factors(ws.image_x.data(), ws.image_y.data(), ws.image_z.data(),
                               ws.image_g.data(), n_images, ws.sh.data(), ws.sk.data(),
                               ws.sl.data(), n_selected, ws.sum_a.data(),
                               sine_parts ? ws.sum_b.data() : nullptr);
}

// cos and sin of 2 pi t, inlined into the structure-factor loop.
[[gnu::always_inline]] inline void sincos_turns_inline(float t, float& c, float& s) {
  // Reduce to the nearest quarter turn, so the remaining angle lies within +-pi/4, where
  // short polynomials reach single precision. Adding and removing 1.5 * 2^23 rounds to the
  // nearest integer without a library call, so the loops that use this vectorise.
  constexpr float kRound = 12582912.0f;
  // Example: t = 0.3 gives 4t = 1.2, so q = 1 and r = 0.3 - 0.25 = 0.05. Then x = 2 pi 0.05, and
  // cos(2 pi t) = -sin x, sin(2 pi t) = cos x, as in quadrant 1 below. The magic-number rounding
  // holds only while |4t| stays well below 2^22.
  float q = (4.0f * t + kRound) - kRound;
  float r = t - 0.25f * q;  // exact, |r| <= 1/8
  // Since |r| <= 1/8 turn, |x| <= pi/4.
  float x = torqa::kTwoPiF * r;
  float x2 = x * x;
  // Odd Taylor series of sin through x^9 (coefficients 1/3!, 1/5!, 1/7!, 1/9!); the cosine below
  // runs through x^10 with 1/2! to 1/10!.
  float sp = x + x * x2 * (-1.6666667e-1f + x2 * (8.3333333e-3f + x2 * (-1.9841270e-4f +
                                                                          x2 * 2.7557319e-6f)));
  float cp = 1.0f + x2 * (-0.5f + x2 * (4.1666668e-2f + x2 * (-1.3888889e-3f +
                                                               x2 * 2.4801587e-5f)));
  // Rotate (cos x, sin x) by the quadrant - 0 (c, s), 1 (-s, c), 2 (-c, -s), 3 (s, -c) - with
  // bit masks instead of branches.
  const std::uint32_t quadrant = static_cast<std::uint32_t>(static_cast<std::int32_t>(q));
  // swap is all ones in odd quadrants and zero in even ones, selecting the exchange of the two
  // values below.
  const std::uint32_t swap = 0u - (quadrant & 1u);
  const std::uint32_t cbits = std::bit_cast<std::uint32_t>(cp);
  const std::uint32_t sbits = std::bit_cast<std::uint32_t>(sp);
  const std::uint32_t c0 = (sbits & swap) | (cbits & ~swap);
  const std::uint32_t s0 = (cbits & swap) | (sbits & ~swap);
  // Bit 1 of the quadrant shifted by 30 lands on the sign bit. The cosine flips sign in quadrants
  // 1 and 2, where (quadrant + 1) & 2 is set; the sine flips in quadrants 2 and 3.
  c = std::bit_cast<float>(c0 ^ (((quadrant + 1u) & 2u) << 30));
  s = std::bit_cast<float>(s0 ^ ((quadrant & 2u) << 30));
}

}  // namespace

// Out-of-line entry for callers that do not get the inlined version.
void sincos_turns(float t, float& c, float& s) { sincos_turns_inline(t, c, s); }

namespace {

// Reflections summed over all images at a time: their indices and sums stay in the first-level
// cache while the images pass over them.
constexpr std::int32_t kReflectionBlock = 512;

// The sums of reflections first..last - 1 over the images in order; the images form the outer
// loop so that each reflection's sum runs over them in order, while the inner loop over
// contiguous reflections vectorises.
[[gnu::always_inline]] inline void accumulate_block(const float* x, const float* y, const float* z, const float* g,
                                                    std::int32_t n_images, const float* h, const float* k,
                                                    const float* l, std::int32_t first, std::int32_t last,
                                                    float* __restrict a, float* __restrict b) {
  // Each a[q] adds the images in the order p = 0, 1, ..., whatever the block size or vector width.
  // Only the reflection loop is split across lanes, so results do not depend on which variant
  // runs.
  for (std::int32_t p = 0; p < n_images; ++p) {
    const float xp = x[p], yp = y[p], zp = z[p], gp = g[p];
    // The test on b is made once per image, so neither inner loop branches.
    if (b != nullptr) {
      for (std::int32_t q = first; q < last; ++q) {
        // t is in turns: the Miller indices times the fractional coordinates of the image.
        float t = h[q] * xp + k[q] * yp + l[q] * zp;
        float c, sn;
        sincos_turns_inline(t, c, sn);
        a[q] += gp * c;
        b[q] += gp * sn;
      }
    } else {
      for (std::int32_t q = first; q < last; ++q) {
        float t = h[q] * xp + k[q] * yp + l[q] * zp;
        float c, sn;
        sincos_turns_inline(t, c, sn);
        a[q] += gp * c;
      }
    }
  }
}

[[gnu::always_inline]] inline void accumulate_blocks(const float* x, const float* y, const float* z, const float* g,
                                                     std::int32_t n_images, const float* h, const float* k,
                                                     const float* l, std::int32_t n, float* __restrict a,
                                                     float* __restrict b) {
  // The last block is shorter when n is not a multiple of 512; n = 0 runs no block.
  for (std::int32_t first = 0; first < n; first += kReflectionBlock) {
    accumulate_block(x, y, z, g, n_images, h, k, l, first, std::min(n, first + kReflectionBlock), a, b);
  }
}

// Four reflections at a time (SSE), vectorised even in a build at -O2, where the compiler
// would leave the loop scalar.
[[gnu::optimize("tree-vectorize")]] void accumulate_narrow(const float* x, const float* y, const float* z,
                                                           const float* g, std::int32_t n_images, const float* h,
                                                           const float* k, const float* l, std::int32_t n,
                                                           float* __restrict a, float* __restrict b) {
  // Same body as accumulate_wide, compiled under different attributes, so both variants perform
  // the same operations.
  accumulate_blocks(x, y, z, g, n_images, h, k, l, n, a, b);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Set only for x86-64 builds with a GNU-compatible compiler; elsewhere accumulate_narrow is the
// only variant.
#define TORQAD_WIDE_STRUCTURE_FACTORS 1
// Eight reflections at a time, for processors with AVX2: the same operations on every
// reflection in the same order (no fused multiply-add), so the sums do not depend on the
// machine.
[[gnu::optimize("tree-vectorize"), gnu::target("avx2")]] void accumulate_wide(
    const float* x, const float* y, const float* z, const float* g, std::int32_t n_images, const float* h,
    const float* k, const float* l, std::int32_t n, float* __restrict a, float* __restrict b) {
  accumulate_blocks(x, y, z, g, n_images, h, k, l, n, a, b);
}
#endif

}  // namespace

bool wide_structure_factors() {
#if defined(TORQAD_WIDE_STRUCTURE_FACTORS)
  // The function-local static queries the processor once, on the first call, and C++ guarantees
  // its initialisation is thread-safe.
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
#else
  return false;
#endif
}

void accumulate_structure_factors(const float* x, const float* y, const float* z, const float* g,
                                  std::int32_t n_images, const float* h, const float* k, const float* l,
                                  std::int32_t n, float* a, float* b, bool wide) {
#if defined(TORQAD_WIDE_STRUCTURE_FACTORS)
  // On builds without the wide variant the flag is accepted but ignored.
  if (wide) {
    accumulate_wide(x, y, z, g, n_images, h, k, l, n, a, b);
    return;
  }
#endif
  (void)wide;
  accumulate_narrow(x, y, z, g, n_images, h, k, l, n, a, b);
}

void accumulate_structure_factors(const float* x, const float* y, const float* z, const float* g,
                                  std::int32_t n_images, const float* h, const float* k, const float* l,
                                  std::int32_t n, float* a, float* b) {
  // Uses the cached processor check, so callers need not pass it.
  accumulate_structure_factors(x, y, z, g, n_images, h, k, l, n, a, b, wide_structure_factors());
}

void prepare_trial_reflections(TrialWorkspace& ws, const MillerColumns& hkl,
                               std::int32_t n_reflections) {
  const std::int32_t nr = n_reflections;
  // The per-reflection scratch vectors are sized for every reflection; the image vectors are sized
  // by the structure-factor forms that fill them.
  for (auto* v : {&ws.h, &ws.k, &ws.l, &ws.sh, &ws.sk, &ws.sl, &ws.sum_a, &ws.sum_b, &ws.atom_a,
                  &ws.atom_b})
    ensure_size(*v, nr);
  ensure_size(ws.selected, nr);
  const std::int32_t* h = hkl.h;
  const std::int32_t* k = hkl.k;
  const std::int32_t* l = hkl.l;
  // The indices are converted to float once per try, so the inner loops multiply floats only.
  for (std::int32_t j = 1; j <= nr; ++j) {
    ws.h[static_cast<size_t>(j - 1)] = static_cast<float>(h[j]);
    ws.k[static_cast<size_t>(j - 1)] = static_cast<float>(k[j]);
    ws.l[static_cast<size_t>(j - 1)] = static_cast<float>(l[j]);
  }
}

void structure_factors_expanded(const TrialStructure& st, const CalculatedFactors& fc,
                                TrialWorkspace& ws) {
  const AtomSites& at = st.atoms;
  const std::int32_t n = at.n;
  const torqa::SiteImages& images = *st.images;
  const std::int32_t nop = images.operator_count();
  const std::int64_t n_images = static_cast<std::int64_t>(n) * nop;
  for (auto* v : {&ws.image_x, &ws.image_y, &ws.image_z, &ws.image_g}) ensure_size(*v, n_images);
  const float* factor = at.factor;
  // The atoms first, then all images of atom 1, those of atom 2, and so on.
  for (std::int32_t i = 1; i <= n; ++i) {
    // Layout example with n = 2, nop = 4: slots 0 and 1 hold the atoms, 2 to 4 hold atom 1 under
    // operators 1 to 3, and 5 to 7 hold atom 2. Operator 0 is skipped in the second loop because
    // the atom itself already stands for it.
    ws.image_x[static_cast<size_t>(i - 1)] = at.x[i];
    ws.image_y[static_cast<size_t>(i - 1)] = at.y[i];
    ws.image_z[static_cast<size_t>(i - 1)] = at.z[i];
    // Each image carries the atom's weight times its factor as its scattering weight.
    ws.image_g[static_cast<size_t>(i - 1)] = at.w[i] * factor[i];
  }
  size_t slot = static_cast<size_t>(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t op = 1; op < nop; ++op, ++slot) {
      const torqa::SitePosition image = images.rotated(op, {at.x[i], at.y[i], at.z[i]});
      ws.image_x[slot] = image[0];
      ws.image_y[slot] = image[1];
      ws.image_z[slot] = image[2];
      ws.image_g[slot] = at.w[i] * factor[i];
    }
  }
  // Only reflections with a nonzero chain entry are summed; store_selected writes zero for the
  // rest.
  const std::int32_t* chain = fc.chain;
  std::int32_t n_selected =
      select_reflections(ws, fc.n, [&](std::int32_t j) { return chain[j] != 0; });
  sum_images(ws, st.sine_parts, static_cast<std::int32_t>(n_images), n_selected);
  store_selected(ws, n_selected, fc);
}

// Each atom's images are summed with unit weight, so atom_a and atom_b hold that atom's geometric
// part; its weight times factor is applied afterwards.
void structure_factors_per_atom(const TrialStructure& st, bool refine_weights,
                                const CalculatedFactors& fc, TrialWorkspace& ws) {
  const AtomSites& at = st.atoms;
  const std::int32_t n = at.n;
  const std::int32_t nr = fc.n;
  const torqa::SiteImages& images = *st.images;
  const std::int32_t nop = images.operator_count();
  const bool refine = refine_weights;
  const bool sines = st.sine_parts;
  for (auto* v : {&ws.image_x, &ws.image_y, &ws.image_z, &ws.image_g}) ensure_size(*v, nop);
  // Unit weights for the nop images, set once and shared by every atom.
  std::fill_n(ws.image_g.begin(), nop, 1.0f);
  const std::int32_t* chain = fc.chain;
  std::int32_t n_selected =
      select_reflections(ws, nr, [&](std::int32_t j) { return refine || chain[j] != 0; });
  const float* factor = at.factor;
  for (std::int32_t i = 1; i <= n; ++i) {
    // Operator 0 is rotated along with the others and then overwritten by the exact coordinates.
    for (std::int32_t op = 0; op < nop; ++op) {
      const torqa::SitePosition image = images.rotated(op, {at.x[i], at.y[i], at.z[i]});
      ws.image_x[static_cast<size_t>(op)] = image[0];
      ws.image_y[static_cast<size_t>(op)] = image[1];
      ws.image_z[static_cast<size_t>(op)] = image[2];
    }
    // The identity image is the atom itself, exactly.
    ws.image_x[0] = at.x[i];
    ws.image_y[0] = at.y[i];
    ws.image_z[0] = at.z[i];
    // Cleared for each atom, since the accumulator only adds.
    std::fill_n(ws.atom_a.begin(), n_selected, 0.0f);
    std::fill_n(ws.atom_b.begin(), n_selected, 0.0f);
    accumulate_structure_factors(ws.image_x.data(), ws.image_y.data(), ws.image_z.data(),
                                 ws.image_g.data(), nop, ws.sh.data(), ws.sk.data(), ws.sl.data(),
                                 n_selected, ws.atom_a.data(), sines ? ws.atom_b.data() : nullptr);
    const float g = at.w[i] * factor[i];
    for (std::int32_t q = 0; q < n_selected; ++q) {
      // With sines off, atom_b stays zero, so sum_b is unchanged.
      ws.sum_a[static_cast<size_t>(q)] += g * ws.atom_a[static_cast<size_t>(q)];
      ws.sum_b[static_cast<size_t>(q)] += g * ws.atom_b[static_cast<size_t>(q)];
    }
    if (refine) {
      // Every reflection is selected here, so position q is reflection q + 1.
      const size_t base = static_cast<size_t>(i - 1) * static_cast<size_t>(nr);
      for (std::int32_t q = 0; q < n_selected; ++q) {
        ws.work_cos[base + static_cast<size_t>(q)] = factor[i] * ws.atom_a[static_cast<size_t>(q)];
        ws.work_sin[base + static_cast<size_t>(q)] = factor[i] * ws.atom_b[static_cast<size_t>(q)];
      }
    }
  }
  store_selected(ws, n_selected, fc);
}

void structure_factors_fom(const TrialStructure& st, const TrialCycle& t,
                           std::int32_t dsul_sites, const CalculatedFactors& fc,
                           TrialWorkspace& ws) {
  const AtomSites& at = st.atoms;
  const std::int32_t n = at.n;
  // With atoms_wanted nonzero, only the first dsul_sites + atoms_wanted atoms enter. Example: n =
  // 30, dsul_sites = 2, atoms_wanted = 20 gives m = 22. The max keeps m from going negative.
  std::int32_t m = n;
  if (t.atoms_wanted != 0) {
    m = std::min(n, dsul_sites + t.atoms_wanted);
  }
  m = std::max(m, 0);
  const torqa::SiteImages& images = *st.images;
  const std::int32_t nop = images.operator_count();
  const std::int64_t n_images = static_cast<std::int64_t>(m) * nop;
  for (auto* v : {&ws.image_x, &ws.image_y, &ws.image_z, &ws.image_g}) ensure_size(*v, n_images);
  const float* factor = at.factor;
  size_t slot = 0;
  for (std::int32_t i = 1; i <= m; ++i) {
    // Unlike the expanded form, operator 0 comes from rotated here rather than from the stored
    // coordinates.
    for (std::int32_t op = 0; op < nop; ++op, ++slot) {
      const torqa::SitePosition image = images.rotated(op, {at.x[i], at.y[i], at.z[i]});
      ws.image_x[slot] = image[0];
      ws.image_y[slot] = image[1];
      ws.image_z[slot] = image[2];
      ws.image_g[slot] = at.w[i] * factor[i];
    }
  }
  // On the last cycle all reflections are computed, not only those with a chain entry.
  const bool last = t.cycle >= t.cycle_count;
  const std::int32_t* chain = fc.chain;
  std::int32_t n_selected =
      select_reflections(ws, fc.n, [&](std::int32_t j) { return last || chain[j] != 0; });
  sum_images(ws, st.sine_parts, static_cast<std::int32_t>(n_images), n_selected);
  store_selected(ws, n_selected, fc);
}

void set_integer_phases(const TrialReflections& r, std::int32_t j, float phi) {
  std::int32_t* phase = r.phase;
  const std::int32_t* chain = r.chain;
  const float* factor = r.sigma;
  const float* offset = r.d;
  // Radians to whole degrees, rounded to nearest. Adding 720.5 keeps the value positive over the
  // atan2 range. Example: phi = -pi/2 gives -90 + 720.5 = 630.5, truncated to 630, and 630 % 360 =
  // 270.
  phase[j] = torqa::int_trunc(torqa::kDegreesPerRadianSevenFigures * phi + 720.5f) % 360;
  // Expanded entries lie behind the unique reflections; a strong reflection without any
  // holds 1 there.
  const std::int32_t nr = r.n;
  std::int32_t c = std::abs(chain[j]);
  // Walks the chain from the absolute value of the reflection's entry and stops at the first link
  // that is not an expanded entry. Each expanded phase is the sigma column times phi plus the d
  // column, truncated, mod 360, plus 1.
  while (c > nr) {
    float v = factor[c] * phi;
    v += offset[c];
    phase[c] = torqa::int_trunc(v) % 360 + 1;
    c = chain[c];
  }
}

FiguresOfMerit figures_of_merit(const TrialReflections& r, const TripletLists& triplets,
                                const CosineWeightTable& cosine_weights, float tpr_weight_sum,
                                const TrialCycle& t) {
  FiguresOfMerit f;
  const std::int32_t nr = r.n;
  const std::int32_t* chain = r.chain;
  const float* a = r.a;
  const float* b = r.b;
  const float* e = r.e;
  const float* root_eps = r.root_epsilon;
  float so = 0, sc = 0;
  // so sums the observed E over root epsilon and sc the calculated amplitudes likewise; k scales
  // the calculated amplitudes to the observed sum. Integer phases are refreshed here only when
  // there are early cycles.
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] == 0) continue;
    so += e[j] / root_eps[j];
    sc += std::sqrt(a[j] * a[j] + b[j] * b[j]) / root_eps[j];
    if (t.early_cycle_count != 0) set_integer_phases(r, j, std::atan2(b[j], a[j]));
  }
  // With no calculated amplitude at all the scale is 0 and R is 1.
  const float k = sc > 0 ? so / sc : 0.0f;
  float sum = 0;
  for (std::int32_t j = 1; j <= nr; ++j) {
    if (chain[j] == 0) continue;
    sum += std::fabs(e[j] / root_eps[j] - k * std::sqrt(a[j] * a[j] + b[j] * b[j]) / root_eps[j]);
  }
  // R is the sum of |E - k|Fc|| over root epsilon, divided by so; with so = 0 it is 0.
  f.r = so > 0 ? sum / so : 0.0f;
  // Without early cycles the integer phases are not refreshed, so the triplet figures are skipped
  // and left as FiguresOfMerit initialises them.
  if (t.early_cycle_count == 0) return f;

  const std::int32_t* strong = triplets.targets;
  const std::int32_t* ends = triplets.ends;
  const std::int32_t* code = triplets.code;
  const std::int32_t* pa = triplets.a;
  const std::int32_t* pb = triplets.b;
  const std::int32_t* phase = r.phase;
  const float* table = cosine_weights.values.get();
  float m_sum = 0, c_total = 0, ce = 0, cc = 0, ee = 0;
  std::int32_t first = 1;
  // targets is zero-terminated from entry 1. The triplets of target p run from just after ends[p -
  // 1] to ends[p], so first carries on from the previous target.
  for (std::int32_t p = 1; strong[p] != 0; ++p) {
    const std::int32_t target = strong[p];
    float cr = 0, er = 0;
    for (std::int32_t q = first; q <= ends[p]; ++q) {
      // The weight is the code's offset from kFirstWeightCode, in thousandths; the table at the
      // code itself gives the expected cosine.
      const float v = 0.001f * static_cast<float>(code[q] - kFirstWeightCode);
      const float expected = table[code[q]];
      // The + 360 keeps the index non-negative, since phases lie from 0 to 360.
      const float c = table[phase[pa[q]] + phase[pb[q]] + 360 - phase[target]];
      // The minimum function adds the weighted squared deviation of each triplet's cosine from its
      // expected value. cr and er are the weighted cosine and expected sums of one target.
      m_sum += v * ((c - expected) * (c - expected));
      cr += v * c;
      er += v * expected;
    }
    first = ends[p] + 1;
    c_total += cr;
    ce += cr * er;
    cc += cr * cr;
    ee += er * er;
  }
  const float wsum = tpr_weight_sum;
  // A zero weight sum leaves min_fun and mean_cos at their initial values.
  if (wsum > 0) {
    f.min_fun = m_sum / wsum;
    f.mean_cos = c_total / wsum;
  }
  const float denominator = cc * ee;
  // Ra is the square root of one minus the squared correlation of the per-target cr and er sums,
  // taken through the origin. fabs absorbs rounding that takes the ratio just past 1.
  if (denominator > 0) f.ra = std::sqrt(std::fabs(1.0f - ce * ce / denominator));
  return f;
}

void print_fom_lines(const torqa::Printer& out, std::int32_t try_number, const TrialCycle& t,
                     const PeakHeights& peaks, const FiguresOfMerit& fom) {
  // The head is 5 + 7 + 1 + 6 = 19 characters before "/t", so head[19] and head[20] are the "/t"
  // that marks early cycles.
  std::string head = "#Try#" + torqa::format_int(try_number, 7) + ":" +
                     torqa::format_int(t.cycle, 6) + "/t##Peaks";
  if (t.cycle > t.early_cycle_count) head[19] = head[20] = ' ';
  std::string line;
  // Spaces are dropped, and each # becomes a single space. Example: try 3, early cycle 2 gives "
  // Try 3:2/t  Peaks", and a later cycle gives " Try 3:2  Peaks".
  for (char c : head) {
    if (c == ' ') continue;
    line += (c == '#') ? ' ' : c;
  }
  const float* height = peaks.height;
  const std::int32_t first = peaks.first;
  // The first peak is scaled to 99.5, so it prints as 99 after truncation. The 1.0e-6 floor avoids
  // a division by zero.
  const float scale = 99.5f / std::max(std::fabs(height[first]), 1.0e-6f);
  for (std::int32_t i = first; i <= peaks.last; ++i) {
    // Heights are appended until the line passes 75 characters; each adds one space and the
    // height's digits without padding.
    if (line.size() > 75) break;
    std::string field = torqa::format_int(torqa::int_trunc(height[i] * scale), 4);
    line += ' ';
    for (char c : field)
      if (c != ' ') line += c;
  }
  out.to_console(line);
  out.to_listing(line);
  std::string r = " R =" + torqa::format_fixed(fom.r, 6, 3) + ", Min.fun. =" +
                  torqa::format_fixed(fom.min_fun, 6, 3) + ", <cos> =" +
                  torqa::format_fixed(fom.mean_cos, 6, 3) + ", Ra =" +
                  torqa::format_fixed(fom.ra, 6, 3);
  out.to_console(r);
  out.to_listing(r);
}

}  // namespace torqad
