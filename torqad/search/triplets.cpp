// Triplet phase relations - scores, selection of targets, relations and their report.
#include "torqad/search/triplets.hpp"

#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/search/reflection_preparation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace torqad {

namespace {

// Highest weight code: the weight 4.999 and its expected cosine, the last table entry.
constexpr std::int32_t kHighestWeightCode = 6440;
constexpr float kWeightCodeBase = 1441.5f;
// Scores below this mark a reflection without relations; its entries are dropped.
constexpr float kLowestScore = 0.001f;

// The sorted expanded list as the pair search reads it: packed keys (ascending with the
// position) and the unique reflection of each entry, both indexed like the reflection arrays.
struct ExpandedList {
  const std::int32_t* key;
  std::vector<std::int32_t> unique;
  std::int32_t first, last;
};

ExpandedList expanded_list(const Solver& s) {
  ExpandedList list;
  list.key = s.refl.ints(kArrPhase);
  list.first = s.run.n_reflections + 1;
  list.last = s.search.n_entries_in_use;
  list.unique.assign(static_cast<size_t>(list.last) + 1, 0);
  const float* number = s.refl.reals(kArrUniqueNumber);
  for (std::int32_t e = list.first; e <= list.last; ++e) list.unique[static_cast<size_t>(e)] = torqa::int_trunc(number[e]);
  return list;
}

// Two pointers over the ascending keys, from j up and m down, find every pair of entries
// whose keys add up to `target`; a pair counts when its two entries and the target belong
// to three different unique reflections.
template <typename OnPair>
void for_each_pair(const ExpandedList& list, std::int64_t target, std::int32_t target_number, std::int32_t j,
                   OnPair&& on_pair) {
  std::int32_t m = list.last;
  const std::int32_t* key = list.key;
  const std::int32_t* unique = list.unique.data();
  while (j <= m) {
    const std::int64_t sum = static_cast<std::int64_t>(key[j]) + key[m];
    if (sum == target) {
      const std::int32_t uj = unique[j], um = unique[m];
      if (uj != um && uj != target_number && um != target_number) on_pair(j, m);
      ++j;
      --m;
      continue;
    }
    // Branch-free steps: the walk alternates unpredictably between the two ends.
    j += sum < target;
    m -= sum > target;
  }
}

std::int64_t target_key(const ReflectionArrays& r, std::int32_t i) {
  return packed_key(r.ints(kArrH)[i], r.ints(kArrK)[i], r.ints(kArrL)[i]);
}

// Factor that damps a product by the reflection's sigma when NTPR is negative.
float sigma_damping(const Solver& s, std::int32_t i) {
  const float q = s.refl.reals(kArrSigma)[i] / s.refl.reals(kArrSqrtEpsilon)[i];
  return 1.0f + q * q;
}

}  // namespace

int triplet_cutoff_bin(const std::array<std::int64_t, kTripletStrengthBins + 1>& histogram, std::int64_t budget) {
  std::int64_t remaining = budget;
  for (int bin = kTripletStrengthBins; bin >= 1; --bin) {
    remaining -= histogram[static_cast<size_t>(bin)];
    if (remaining < 0) return bin;
  }
  return 0;
}

void build_triplet_relations(Solver& s) {
  ReflectionArrays& r = s.refl;
  SearchState& st = s.search;
  const std::int32_t n_unique = s.run.n_reflections;
  const std::int64_t ld = r.ld();
  const bool damped = s.par.word(kWordNtpr) < 0;
  const float* e = r.reals(kArrE);
  const float* sqrt_m = r.reals(kArrSqrtEpsilon);
  float* score = r.reals(kArrAtomFactor);

  // Scores: every strong reflection by the products of its pairs. The unique reflections
  // ascend in key like the expanded list, so the lower start only moves up.
  std::array<std::int64_t, kTripletStrengthBins + 1> histogram{};
  float largest = 0.0f;
  {
    const ExpandedList list = expanded_list(s);
    std::int32_t lower = n_unique;
    for (std::int32_t i = 1; i <= n_unique; ++i) {
      if (!(score[i] >= 0.0001f)) continue;
      const std::int64_t target = target_key(r, i);
      while (lower < list.last &&
             static_cast<std::int64_t>(list.key[lower + 1]) + list.key[list.last] < target)
        ++lower;
      const float damping = damped ? sigma_damping(s, i) : 1.0f;
      float sum = 0.0f;
      for_each_pair(list, target, i, lower + 1, [&](std::int32_t j, std::int32_t m) {
        const float p = e[j] * e[m];
        ++histogram[static_cast<size_t>(std::min(kTripletStrengthBins, torqa::int_trunc(100.0f * p) + 1))];
        const float pd = damped ? p / damping : p;
        sum += pd * e[i] / sqrt_m[i];
      });
      score[i] = std::sqrt(sum);
      largest = std::max(largest, score[i]);
    }
  }

  // Reflections without relations lose their entries; the later calls of the run expand
  // exactly the reflections kept here.
  st.kept_expanded.assign(static_cast<size_t>(n_unique) + 1, 0);
  for (std::int32_t i = 1; i <= n_unique; ++i) st.kept_expanded[static_cast<size_t>(i)] = score[i] >= kLowestScore ? 1 : 0;
  {
    std::int32_t *h = r.ints(kArrH), *k = r.ints(kArrK), *l = r.ints(kArrL), *key = r.ints(kArrPhase);
    float *ee = r.reals(kArrE), *factor = r.reals(kArrSigma), *offset = r.reals(kArrD), *number = r.reals(kArrUniqueNumber);
    std::int32_t to = n_unique;
    for (std::int32_t from = n_unique + 1; from <= st.n_entries_in_use; ++from) {
      if (!st.kept_expanded[static_cast<size_t>(torqa::int_trunc(number[from]))]) continue;
      ++to;
      h[to] = h[from];
      k[to] = k[from];
      l[to] = l[from];
      key[to] = key[from];
      ee[to] = ee[from];
      factor[to] = factor[from];
      offset[to] = offset[from];
      number[to] = number[from];
    }
    st.n_entries_in_use = to;
  }

  // Targets in bands of falling score, each band in reflection order.
  std::int32_t* targets = r.ints(kArrTripletTargets);
  std::int32_t count = 0;
  float threshold = largest - 0.002f * largest;
  for (;;) {
    for (std::int32_t i = 1; i <= n_unique; ++i) {
      if (score[i] >= threshold && score[i] > 0) {
        targets[++count] = i;
        score[i] = 0;
      }
    }
    if (!(threshold > 0.003f * largest)) break;
    threshold -= 0.002f * largest;
  }
  targets[count + 1] = 0;
  st.n_triplet_targets = count;

  // Budget of NTPR relations per target on average, at most what the arrays hold.
  std::int64_t budget = static_cast<std::int64_t>(torqa::int_trunc(std::fabs(s.par.word(kWordNtpr)))) * count;
  if (budget >= ld) {
    const char* line = " Number of phase relations per reflection limited by available memory";
    s.out.to_console(line);
    s.out.to_listing(line);
    budget = ld;
  }
  const int cutoff = triplet_cutoff_bin(histogram, budget);

  // The relations of the bins above the cut-off, target by target.
  const ExpandedList list = expanded_list(s);
  std::int32_t* ends = r.ints(kArrTripletEnds);
  std::int32_t* code = r.ints(kArrTripletCode);
  std::int32_t* partner_a = r.ints(kArrTripletA);
  std::int32_t* partner_b = r.ints(kArrTripletB);
  const float unit_ratio = s.par.word(kWordUnitRatio);
  std::int64_t n = 0;
  for (std::int32_t q = 1; q <= count; ++q) {
    const std::int32_t t = targets[q];
    const float damping = damped ? sigma_damping(s, t) : 1.0f;
    for_each_pair(list, target_key(r, t), t, list.first, [&](std::int32_t j, std::int32_t m) {
      const float p = e[j] * e[m];
      if (torqa::int_trunc(100.0f * p) < cutoff) return;
      // The arrays hold LD relations; a further one replaces the last.
      if (n < ld) ++n;
      const float pd = damped ? p / damping : p;
      code[n] = std::min(kHighestWeightCode, torqa::int_trunc(1000.0f * pd * unit_ratio * e[t] / sqrt_m[t] + kWeightCodeBase));
      partner_a[n] = j;
      partner_b[n] = m;
    });
    ends[q] = static_cast<std::int32_t>(n);
  }
  st.n_triplet_relations = static_cast<std::int32_t>(n);
}

void report_triplet_relations(Solver& s) {
  const std::int32_t* code = s.refl.ints(kArrTripletCode);
  const float* expected_cosine = s.cosine_weights.values.get();
  float weight_sum = 0.0f, cosine_sum = 0.0f;
  for (std::int32_t n = 1; n <= s.search.n_triplet_relations; ++n) {
    const float w = static_cast<float>(code[n] - 1441) * 0.001f;
    weight_sum += w;
    cosine_sum += w * expected_cosine[code[n]];
  }
  s.run.tpr_weight_sum = weight_sum;
  const std::int32_t count = s.search.n_triplet_targets;
  const ParameterBlock& par = s.par;
  if (count == 0) {
    torqa::fail("NO PHASE RELATIONS FOR E >" + torqa::format_fixed(par.word(kWordEmin), 9, 3) + " AND d >" +
                torqa::format_fixed(par.word(kWordDlim), 9, 3) + " - CHECK ESEL");
  }
  // Relations that all weigh nothing (NTPR below 1) have no mean cosine; 0 is shown.
  const float mean_cosine = weight_sum != 0 ? cosine_sum / weight_sum : 0.0f;
  const std::string line = torqa::format_int(count, 7) + " E >" + torqa::format_fixed(par.word(kWordEmin), 6, 3) +
                           ",  average of" +
                           torqa::format_fixed(static_cast<float>(s.search.n_triplet_relations) / static_cast<float>(count), 7, 1) +
                           " TPR for each phase,  <wt.av.cos> =" + torqa::format_fixed(mean_cosine, 6, 3);
  s.out.to_console(line);
  s.out.to_listing(line);
}

}  // namespace torqad
