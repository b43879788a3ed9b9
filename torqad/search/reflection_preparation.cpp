// Reflection preparation for the search - multiplicities, phase restrictions, strong set, expanded list.
#include "torqad/search/reflection_preparation.hpp"

#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/maps/cell_images.hpp"
#include "torqad/search/triplets.hpp"
#include "torqad/run/cpu_timers.hpp"
#include "torqad/input/merging.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace torqad {

namespace {

// Degrees per radian: the phase factor of a symmetry image (its Friedel mate takes the negative).
constexpr float kDegreesPerRadian = 57.29578f;
// 2000 turns less one degree keep the phase offsets positive.
constexpr float kPhaseOffsetBase = 719999.0f;

// The index part of the operators: the rotation applied to an index row vector, rounded, and
// the translation for h.t.
struct IndexOperator {
  float r[9];
  float t[3];
};

std::vector<IndexOperator> index_operators(const Solver& s) {
  std::vector<IndexOperator> ops(static_cast<size_t>(operator_count(s.run)));
  for (size_t k = 0; k < ops.size(); ++k) {
    const float* w = operator_words(s.par, static_cast<int>(k) + 1);
    std::copy(w, w + 9, ops[k].r);
    std::copy(w + 9, w + 12, ops[k].t);
  }
  return ops;
}

struct Index {
  std::int32_t h, k, l;
  bool operator==(const Index&) const = default;
  Index operator-() const { return {-h, -k, -l}; }
};

// hR: the row vector h times the rotation, each component rounded.
Index transform(const IndexOperator& op, float h, float k, float l) {
  return {torqa::nint(h * op.r[0] + k * op.r[3] + l * op.r[6]), torqa::nint(h * op.r[1] + k * op.r[4] + l * op.r[7]),
          torqa::nint(h * op.r[2] + k * op.r[5] + l * op.r[8])};
}

float h_dot_t(const IndexOperator& op, float h, float k, float l) { return h * op.t[0] + k * op.t[1] + l * op.t[2]; }

// The fragment of a fragment search sits with its centroid at the origin.
void centre_fragment(Solver& s) {
  AtomList& at = s.atoms;
  const std::int32_t first = s.run.top_block_start;
  if (!(s.par.word(kWordPatsCount) < 0) || first > kLM || first < 1) return;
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

// Multiplicity, centric restriction and strong flag of every unique reflection.
void prepare_unique_reflections(Solver& s, const std::vector<IndexOperator>& ops) {
  ReflectionArrays& r = s.refl;
  const float latt = s.par.word(kWordLatt);
  const float emin = s.par.word(kWordEmin);
  const float dlim = s.par.word(kWordDlim);
  const std::int32_t *h = r.ints(kArrH), *k = r.ints(kArrK), *l = r.ints(kArrL);
  float* d = r.reals(kArrD);
  const float* e = r.reals(kArrE);
  for (std::int32_t i = 1; i <= s.run.n_reflections; ++i) {
    const Index hi{h[i], k[i], l[i]};
    const float fh = static_cast<float>(h[i]), fk = static_cast<float>(k[i]), fl = static_cast<float>(l[i]);
    int m = 0;
    float c = 0, sn = 0;
    for (const IndexOperator& op : ops) {
      const Index hr = transform(op, fh, fk, fl);
      if (hr == hi) {
        ++m;
      } else if (hr == -hi) {
        if (latt > 0) {
          ++m;
        } else if (latt < 0) {
          // Centric: the phase is restricted to pi (h.t) modulo pi.
          const float a = 3.141593f * h_dot_t(op, fh, fk, fl);
          const float cs = std::cos(a), sa = std::sin(a);
          c = std::fabs(cs);
          const float sign_from = c < 0.01f ? sa : cs;
          sn = sign_from < 0 ? -sa : sa;
          d[i] = -std::fabs(d[i]);
        }
      }
    }
    const float sqrt_m = std::sqrt(static_cast<float>(m));
    r.reals(kArrRestrictCos)[i] = c;
    r.reals(kArrRestrictSin)[i] = sn;
    r.reals(kArrSqrtEpsilon)[i] = sqrt_m;
    r.ints(kArrChain)[i] = (std::fabs(d[i]) >= dlim && e[i] >= emin * sqrt_m) ? 1 : 0;
  }
}

// Appends the symmetry and Friedel images of unique reflection i, each distinct index once.
void expand_reflection(Solver& s, const std::vector<IndexOperator>& ops, std::int32_t i, std::int32_t& end) {
  ReflectionArrays& r = s.refl;
  std::int32_t *h = r.ints(kArrH), *k = r.ints(kArrK), *l = r.ints(kArrL);
  const float fh = static_cast<float>(h[i]), fk = static_cast<float>(k[i]), fl = static_cast<float>(l[i]);
  const float sqrt_m = r.reals(kArrSqrtEpsilon)[i];
  float e = r.reals(kArrE)[i] / sqrt_m;
  if (s.par.word(kWordNtpr) < 0) {
    const float q = r.reals(kArrSigma)[i] / sqrt_m;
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
    if (end >= r.ld()) torqa::fail("ARRAYS TOO SMALL - INCREASE LD");
    ++end;
    h[end] = x.h;
    k[end] = x.k;
    l[end] = x.l;
    r.reals(kArrE)[end] = e;
    r.reals(kArrSigma)[end] = factor;
    r.reals(kArrD)[end] = offset;
    r.reals(kArrUniqueNumber)[end] = unique_number;
  };
  for (const IndexOperator& op : ops) {
    const Index hr = transform(op, fh, fk, fl);
    const float shift = 360.0f * h_dot_t(op, fh, fk, fl);
    if (!in_block(hr)) append(hr, kDegreesPerRadian, kPhaseOffsetBase - shift);
    if (!in_block(-hr)) append(-hr, -kDegreesPerRadian, kPhaseOffsetBase + shift);
  }
}

// Stable sorts of the expanded entries on h, then k, then l, so that l is the major key; E,
// phase offset, phase factor and unique number travel with the indices.
void sort_expanded_entries(Solver& s) {
  ReflectionArrays& r = s.refl;
  const std::int32_t base = s.run.n_reflections;
  const std::int32_t n = s.search.n_entries_in_use - base;
  if (n <= 0) return;
  std::array<std::int32_t, kSortBins + 1> bins{};
  std::int32_t* index[3] = {r.ints(kArrH) + base, r.ints(kArrK) + base, r.ints(kArrL) + base};
  for (int call = 0; call < 3; ++call) {
    sort_reflections(n, bins.data(), index[call], index[(call + 1) % 3], index[(call + 2) % 3],
                     r.reals(kArrE) + base, r.reals(kArrD) + base, r.reals(kArrSigma) + base,
                     r.reals(kArrCalcB) + base, r.reals(kArrF) + base, r.reals(kArrRestrictCos) + base,
                     r.reals(kArrRestrictSin) + base, r.reals(kArrCalcA) + base,
                     r.reals(kArrUniqueNumber) + base, r.reals(kArrSqrtEpsilon) + base,
                     r.reals(kArrAtomFactor) + base);
  }
}

}  // namespace

bool prepare_reflections(Solver& s) {
  switch_timer(s, TimerComponent::data_input);
  RunState& run = s.run;
  ParameterBlock& par = s.par;
  ReflectionArrays& r = s.refl;
  SearchState& st = s.search;
  const std::int32_t n_unique = run.n_reflections;

  const float ftan = par.word(kWordTangFtan);
  st.n_cycles = torqa::nint(par.word(kWordFindCycles));
  st.n_early_cycles = torqa::nint(std::fabs(par.word(kWordFindCycles) * ftan));
  if (std::fabs(ftan) < 0.9999f) st.n_early_cycles = std::min(st.n_early_cycles, st.n_cycles - 1);
  if (st.n_cycles <= 1 && torqa::nint(par.word(kWordPatsCount)) != 0) st.n_early_cycles = 0;
  st.n_atoms_wanted = torqa::nint(std::fabs(par.word(kWordFindAtoms)));

  centre_fragment(s);
  const std::vector<IndexOperator> ops = index_operators(s);
  prepare_unique_reflections(s, ops);
  run.n_atoms = run.n_input_atoms;
  st.n_entries_in_use = n_unique;
  if (torqa::nint(std::fabs(par.word(kWordPatsCount))) == 0 && torqa::nint(std::fabs(par.word(kWordFindAtoms))) == 0)
    return false;
  if (st.n_atoms_wanted == 0) return true;

  // Marks of the reflections to expand. The first call expands the strong reflections; a
  // later call with early cycles expands exactly those whose entries the triplet relations
  // of the first call point into, so that the stored partner positions stay valid.
  const bool first_call = run.try_number == 0;
  const bool early = st.n_early_cycles > 0;
  float* mark = r.reals(kArrAtomFactor);
  std::int32_t* chain = r.ints(kArrChain);
  for (std::int32_t i = 1; i <= n_unique; ++i) mark[i] = 0.0f;
  if (first_call) {
    r.ints(kArrTripletTargets)[1] = 0;
  } else if (early) {
    for (std::int32_t i = 1; i <= n_unique && static_cast<size_t>(i) < st.kept_expanded.size(); ++i)
      if (st.kept_expanded[static_cast<size_t>(i)]) mark[i] = 1.0f;
  }

  std::int32_t end = n_unique;
  for (std::int32_t i = 1; i <= n_unique; ++i) {
    if (early && mark[i] > 0.5f) {
      expand_reflection(s, ops, i, end);
    } else if (early && !first_call) {
      continue;
    } else if (chain[i] != 0) {
      mark[i] = 1.0f;
      expand_reflection(s, ops, i, end);
    }
  }
  st.n_entries_in_use = end;
  sort_expanded_entries(s);

  if (!early) {
    for (std::int32_t i = 1; i <= n_unique; ++i) chain[i] = mark[i] >= 0.0001f ? 1 : 0;
    return true;
  }

  const std::int32_t cleared = std::min(std::max(st.n_entries_in_use, 2000), r.ld());
  for (std::int32_t i = 1; i <= cleared; ++i) chain[i] = 0;
  std::int32_t* key = r.ints(kArrPhase);
  const std::int32_t *h = r.ints(kArrH), *k = r.ints(kArrK), *l = r.ints(kArrL);
  for (std::int32_t e = n_unique + 1; e <= st.n_entries_in_use; ++e) key[e] = packed_key(h[e], k[e], l[e]);

  if (first_call) {
    switch_timer(s, TimerComponent::triplets);
    build_triplet_relations(s);
  }
  // Equivalent chains: each unique reflection leads through its entries in descending position.
  const float* unique_number = r.reals(kArrUniqueNumber);
  for (std::int32_t e = n_unique + 1; e <= st.n_entries_in_use; ++e) {
    const std::int32_t u = torqa::int_trunc(unique_number[e]);
    chain[e] = chain[u];
    chain[u] = e;
  }
  if (first_call) report_triplet_relations(s);
  return true;
}

}  // namespace torqad
