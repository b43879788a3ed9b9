// Reflection preparation for the search - multiplicities, phase restrictions, strong set, expanded list.
#include "torqad/search/reflection_preparation.hpp"

#include "common/angle_units.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "common/index_images.hpp"
#include "torqad/search/triplets.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/input/merging.hpp"
#include "torqad/core/solver_columns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torqad {

namespace {

// 2000 turns less one degree keep the phase offsets positive.
constexpr float kPhaseOffsetBase = 719999.0f;

struct Index {
  std::int32_t h, k, l;
  bool operator==(const Index&) const = default;
  Index operator-() const { return {-h, -k, -l}; }
};

// hR under operator op: exact for whole-number rotations, else each real component rounded
// to the nearest.
Index transform(const torqa::IndexImages& ops, std::size_t op, const torqa::MillerIndex& h) {
  const torqa::MillerIndex m = ops.image(op, h, torqa::ImageRounding::Nearest);
  return {m[0], m[1], m[2]};
}

// The cycle counts every try of this call follows and the number of atoms sought.
void fix_search_counts(const ParameterBlock& par, SearchState& st) {
  const float ftan = par.word(kWordTangFtan);
  st.n_cycles = torqa::nint(par.word(kWordFindCycles));
  st.n_early_cycles = torqa::nint(std::fabs(par.word(kWordFindCycles) * ftan));
  if (std::fabs(ftan) < 0.9999f) st.n_early_cycles = std::min(st.n_early_cycles, st.n_cycles - 1);
  if (st.n_cycles <= 1 && torqa::nint(par.word(kWordPatsCount)) != 0) st.n_early_cycles = 0;
  st.n_atoms_wanted = torqa::nint(std::fabs(par.word(kWordFindAtoms)));
}

// The fragment of a fragment search (atoms first..LM at the top of the atom list) sits with
// its centroid at the origin.
void centre_fragment(AtomList& at, std::int32_t first) {
  if (first > kLM || first < 1) return;
  float mean[3] = {0, 0, 0};
  float* columns[3] = {at.x.get(), at.y.get(), at.z.get()};
  const float count = static_cast<float>(kLM - first + 1);
  for (int c = 0; c < 3; ++c) {
    for (std::int32_t i = first; i <= kLM; ++i) mean[c] += columns[c][i];
    mean[c] /= count;
  }
  for (int c = 0; c < 3; ++c)
    for (std::int32_t i = first; i <= kLM; ++i) columns[c][i] -= mean[c];
}

// The unique reflections as their symmetry is worked out: indices and E are read; d turns
// negative for a centric reflection, and the phase restriction, sqrt(multiplicity) and the
// strong flag (array 2) are written.
struct UniqueReflections {
  std::int32_t n;
  MillerColumns hkl;
  const float* e;
  float* d;
  float* restrict_cos;
  float* restrict_sin;
  float* root_epsilon;
  std::int32_t* strong;
};

UniqueReflections unique_reflections(ReflectionArrays& r, std::int32_t n) {
  return {n,
          miller_columns(r),
          r.reals(kArrE),
          r.reals(kArrD),
          r.reals(kArrRestrictCos),
          r.reals(kArrRestrictSin),
          r.reals(kArrSqrtEpsilon),
          r.ints(kArrChain)};
}

// Multiplicity, centric restriction and strong flag (E >= emin sqrt(multiplicity) and
// d >= dlim) of every unique reflection.
void prepare_unique_reflections(const UniqueReflections& r, const torqa::IndexImages& ops,
                                float latt, float emin, float dlim) {
  const std::int32_t *h = r.hkl.h, *k = r.hkl.k, *l = r.hkl.l;
  float* d = r.d;
  const float* e = r.e;
  for (std::int32_t i = 1; i <= r.n; ++i) {
    const Index hi{h[i], k[i], l[i]};
    const torqa::MillerIndex index{h[i], k[i], l[i]};
    int m = 0;
    float c = 0, sn = 0;
    for (std::size_t op = 0; op < ops.size(); ++op) {
      const Index hr = transform(ops, op, index);
      if (hr == hi) {
        ++m;
      } else if (hr == -hi) {
        if (latt > 0) {
          ++m;
        } else if (latt < 0) {
          // Centric: the phase is restricted to pi (h.t) modulo pi.
          const float a = torqa::kPiSevenFigures * ops.phase_shift(op, index);
          const float cs = std::cos(a), sa = std::sin(a);
          c = std::fabs(cs);
          const float sign_from = c < 0.01f ? sa : cs;
          sn = sign_from < 0 ? -sa : sa;
          d[i] = -std::fabs(d[i]);
        }
      }
    }
    const float sqrt_m = std::sqrt(static_cast<float>(m));
    r.restrict_cos[i] = c;
    r.restrict_sin[i] = sn;
    r.root_epsilon[i] = sqrt_m;
    r.strong[i] = (std::fabs(d[i]) >= dlim && e[i] >= emin * sqrt_m) ? 1 : 0;
  }
}

// Appends the symmetry and Friedel images of unique reflection i, each distinct index once;
// their E is damped by sigma when the triplet products are.
void expand_reflection(const ExpandedReflections& r, const torqa::IndexImages& ops,
                       bool damped, std::int32_t i, std::int32_t& end) {
  std::int32_t *h = r.h, *k = r.k, *l = r.l;
  const torqa::MillerIndex index{h[i], k[i], l[i]};
  const float sqrt_m = r.root_epsilon[i];
  float e = r.e[i] / sqrt_m;
  if (damped) {
    const float q = r.sigma[i] / sqrt_m;
    e = e / (1.0f + q * q);
  }
  const float unique_number = static_cast<float>(i) + 0.1f;
  const std::int32_t block = end + 1;
  auto in_block = [&](const Index& x) {
    for (std::int32_t p = block; p <= end; ++p)
      if (h[p] == x.h && k[p] == x.k && l[p] == x.l) return true;
    return false;
  };
  auto append = [&](const Index& x, float factor, float offset) {
    if (end >= r.capacity) torqa::fail("ARRAYS TOO SMALL - INCREASE LD");
    ++end;
    h[end] = x.h;
    k[end] = x.k;
    l[end] = x.l;
    r.e[end] = e;
    r.sigma[end] = factor;
    r.d[end] = offset;
    r.unique_number[end] = unique_number;
  };
  for (std::size_t op = 0; op < ops.size(); ++op) {
    const Index hr = transform(ops, op, index);
    const float shift = 360.0f * ops.phase_shift(op, index);
    // Degrees per radian is the phase factor of a symmetry image; its Friedel mate takes the negative.
    if (!in_block(hr)) append(hr, torqa::kDegreesPerRadianSevenFigures, kPhaseOffsetBase - shift);
    if (!in_block(-hr)) append(-hr, -torqa::kDegreesPerRadianSevenFigures, kPhaseOffsetBase + shift);
  }
}

// Which reflections a call expands. The first call expands the strong reflections; a later
// call with early cycles expands exactly those whose entries the triplet relations of the
// first call point into, so that the stored partner positions stay valid.
struct ExpansionChoice {
  bool first_call;
  bool early;
  const std::vector<std::uint8_t>* kept_expanded;
};

// Marks (1.0 in mark) and expands the chosen reflections behind the unique ones; returns the
// last entry of the list.
std::int32_t expand_chosen_reflections(const ExpandedReflections& r,
                                       const torqa::IndexImages& ops, bool damped,
                                       const ExpansionChoice& choice, const std::int32_t* strong,
                                       float* mark) {
  const std::int32_t n_unique = r.n_unique;
  const bool first_call = choice.first_call;
  const bool early = choice.early;
  const std::vector<std::uint8_t>& kept = *choice.kept_expanded;
  for (std::int32_t i = 1; i <= n_unique; ++i) mark[i] = 0.0f;
  if (!first_call && early) {
    for (std::int32_t i = 1; i <= n_unique && static_cast<size_t>(i) < kept.size(); ++i)
      if (kept[static_cast<size_t>(i)]) mark[i] = 1.0f;
  }

  std::int32_t end = n_unique;
  for (std::int32_t i = 1; i <= n_unique; ++i) {
    if (early && mark[i] > 0.5f) {
      expand_reflection(r, ops, damped, i, end);
    } else if (early && !first_call) {
      continue;
    } else if (strong[i] != 0) {
      mark[i] = 1.0f;
      expand_reflection(r, ops, damped, i, end);
    }
  }
  return end;
}

// Stable sorts of the expanded entries base + 1..n_entries on h, then k, then l, so that l is
// the major key; E, phase offset, phase factor and unique number travel with the indices.
void sort_expanded_entries(ReflectionArrays& r, std::int32_t base, std::int32_t n_entries) {
  const std::int32_t n = n_entries - base;
  if (n <= 0) return;
  std::array<std::int32_t, kSortBins + 1> bins{};
  sort_on_indices(n, {bins.data(),
                      r.ints(kArrH) + base,
                      r.ints(kArrK) + base,
                      r.ints(kArrL) + base,
                      {r.reals(kArrE) + base, r.reals(kArrD) + base, r.reals(kArrSigma) + base,
                       r.reals(kArrUniqueNumber) + base},
                      {r.reals(kArrF) + base, r.reals(kArrRestrictCos) + base,
                       r.reals(kArrRestrictSin) + base},
                      {r.reals(kArrCalcA) + base, r.reals(kArrCalcB) + base,
                       r.reals(kArrAtomFactor) + base, r.reals(kArrSqrtEpsilon) + base}});
}

// The packed key of every expanded entry.
void key_expanded_entries(const ExpandedReflections& r, std::int32_t n_entries) {
  const std::int32_t *h = r.h, *k = r.k, *l = r.l;
  for (std::int32_t e = r.n_unique + 1; e <= n_entries; ++e) r.key[e] = packed_key(h[e], k[e], l[e]);
}

// Equivalent chains: each unique reflection leads through its entries in descending position.
void chain_equivalents(const ExpandedReflections& r, std::int32_t n_entries, std::int32_t* chain) {
  const float* unique_number = r.unique_number;
  for (std::int32_t e = r.n_unique + 1; e <= n_entries; ++e) {
    const std::int32_t u = torqa::int_trunc(unique_number[e]);
    chain[e] = chain[u];
    chain[u] = e;
  }
}

}  // namespace

bool prepare_reflections(ReflectionArrays& r, RunState& run, const ParameterBlock& par, SearchState& st,
                         AtomList& atoms, const torqa::OperatorList& symmetry,
                         const CosineWeightTable& cosine_weights, CpuTimers& timers, const torqa::Clock& clock,
                         const torqa::Printer& out) {
  switch_timer(timers, clock, TimerComponent::data_input);
  const std::int32_t n_unique = run.n_reflections;

  fix_search_counts(par, st);
  if (par.word(kWordPatsCount) < 0) centre_fragment(atoms, run.top_block_start);
  const torqa::IndexImages ops(symmetry.operators);
  prepare_unique_reflections(unique_reflections(r, n_unique), ops, par.word(kWordLatt),
                             par.word(kWordEmin), par.word(kWordDlim));
  run.n_atoms = run.n_input_atoms;
  st.n_entries_in_use = n_unique;
  if (torqa::nint(std::fabs(par.word(kWordPatsCount))) == 0 && torqa::nint(std::fabs(par.word(kWordFindAtoms))) == 0)
    return false;
  if (st.n_atoms_wanted == 0) return true;

  const ExpansionChoice choice{run.try_number == 0, st.n_early_cycles > 0, &st.kept_expanded};
  if (choice.first_call) r.ints(kArrTripletTargets)[1] = 0;
  const ExpandedReflections entries = expanded_reflections(r, n_unique);
  float* mark = r.reals(kArrAtomFactor);
  std::int32_t* chain = r.ints(kArrChain);
  st.n_entries_in_use = expand_chosen_reflections(entries, ops, par.word(kWordNtpr) < 0, choice,
                                                  chain, mark);
  sort_expanded_entries(r, n_unique, st.n_entries_in_use);

  if (!choice.early) {
    for (std::int32_t i = 1; i <= n_unique; ++i) chain[i] = mark[i] >= 0.0001f ? 1 : 0;
    return true;
  }

  const std::int32_t cleared = std::min(std::max(st.n_entries_in_use, 2000), r.ld());
  for (std::int32_t i = 1; i <= cleared; ++i) chain[i] = 0;
  key_expanded_entries(entries, st.n_entries_in_use);

  if (choice.first_call) {
    switch_timer(timers, clock, TimerComponent::triplets);
    build_triplet_relations(entries, mark, triplet_store(r), par.word(kWordNtpr),
                            par.word(kWordUnitRatio), st, out);
  }
  chain_equivalents(entries, st.n_entries_in_use, chain);
  if (choice.first_call) {
    run.tpr_weight_sum = report_triplet_relations(triplet_lists(r), st, cosine_weights,
                                                  par.word(kWordEmin), par.word(kWordDlim),
                                                  out);
  }
  return true;
}

}  // namespace torqad
