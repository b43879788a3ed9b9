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

ExpandedList expanded_list(const ExpandedReflections& r, std::int32_t n_entries) {
  ExpandedList list;
  list.key = r.key;
  list.first = r.n_unique + 1;
  list.last = n_entries;
  list.unique.assign(static_cast<size_t>(list.last) + 1, 0);
  const float* number = r.unique_number;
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

std::int64_t target_key(const ExpandedReflections& r, std::int32_t i) {
  return packed_key(r.h[i], r.k[i], r.l[i]);
}

// Factor that damps a product by the reflection's sigma when NTPR is negative.
float sigma_damping(const ExpandedReflections& r, std::int32_t i) {
  const float q = r.sigma[i] / r.root_epsilon[i];
  return 1.0f + q * q;
}

using StrengthHistogram = std::array<std::int64_t, kTripletStrengthBins + 1>;

// Scores every strong reflection (score >= 0.0001 on entry) by the products of its pairs and
// counts the pair strengths; returns the largest score. The unique reflections ascend in key
// like the expanded list, so the lower start only moves up.
float score_reflections(const ExpandedReflections& r, std::int32_t n_entries, bool damped,
                        float* score, StrengthHistogram& histogram) {
  const std::int32_t n_unique = r.n_unique;
  const float* e = r.e;
  const float* sqrt_m = r.root_epsilon;
  float largest = 0.0f;
  const ExpandedList list = expanded_list(r, n_entries);
  std::int32_t lower = n_unique;
  for (std::int32_t i = 1; i <= n_unique; ++i) {
    if (!(score[i] >= 0.0001f)) continue;
    const std::int64_t target = target_key(r, i);
    while (lower < list.last &&
           static_cast<std::int64_t>(list.key[lower + 1]) + list.key[list.last] < target)
      ++lower;
    const float damping = damped ? sigma_damping(r, i) : 1.0f;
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
  return largest;
}

// Reflections without relations lose their entries; the later calls of the run expand
// exactly the reflections kept here.
void drop_entries_without_relations(const ExpandedReflections& r, const float* score,
                                    SearchState& st) {
  const std::int32_t n_unique = r.n_unique;
  st.kept_expanded.assign(static_cast<size_t>(n_unique) + 1, 0);
  for (std::int32_t i = 1; i <= n_unique; ++i) st.kept_expanded[static_cast<size_t>(i)] = score[i] >= kLowestScore ? 1 : 0;
  std::int32_t *h = r.h, *k = r.k, *l = r.l, *key = r.key;
  float *ee = r.e, *factor = r.sigma, *offset = r.d, *number = r.unique_number;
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

// Targets in bands of falling score, each band in reflection order; a zero ends the list.
// Returns their number.
std::int32_t select_targets(float* score, std::int32_t n_unique, float largest,
                            std::int32_t* targets) {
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
  return count;
}

// The relations of the bins from the cut-off up, target by target; returns their number.
std::int64_t store_relations(const ExpandedReflections& r, std::int32_t n_entries,
                             const TripletStore& store, std::int32_t count, int cutoff,
                             bool damped, float unit_ratio) {
  const std::int64_t ld = store.capacity;
  const float* e = r.e;
  const float* sqrt_m = r.root_epsilon;
  const std::int32_t* targets = store.targets;
  const ExpandedList list = expanded_list(r, n_entries);
  std::int32_t* ends = store.ends;
  std::int32_t* code = store.code;
  std::int32_t* partner_a = store.a;
  std::int32_t* partner_b = store.b;
  std::int64_t n = 0;
  for (std::int32_t q = 1; q <= count; ++q) {
    const std::int32_t t = targets[q];
    const float damping = damped ? sigma_damping(r, t) : 1.0f;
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
  return n;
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

void build_triplet_relations(const ExpandedReflections& r, float* score,
                             const TripletStore& store, float ntpr, float unit_ratio,
                             SearchState& st, const torqa::Printer& out) {
  const std::int32_t n_unique = r.n_unique;
  const std::int64_t ld = store.capacity;
  const bool damped = ntpr < 0;

  StrengthHistogram histogram{};
  const float largest = score_reflections(r, st.n_entries_in_use, damped, score, histogram);
  drop_entries_without_relations(r, score, st);
  const std::int32_t count = select_targets(score, n_unique, largest, store.targets);
  st.n_triplet_targets = count;

  // Budget of NTPR relations per target on average, at most what the arrays hold.
  std::int64_t budget = static_cast<std::int64_t>(torqa::int_trunc(std::fabs(ntpr))) * count;
  if (budget >= ld) {
    const char* line = " Number of phase relations per reflection limited by available memory";
    out.to_console(line);
    out.to_listing(line);
    budget = ld;
  }
  const int cutoff = triplet_cutoff_bin(histogram, budget);
  st.n_triplet_relations = static_cast<std::int32_t>(
      store_relations(r, st.n_entries_in_use, store, count, cutoff, damped, unit_ratio));
}

float report_triplet_relations(const TripletLists& relations, const SearchState& st,
                               const CosineWeightTable& cosine_weights, float emin, float dlim,
                               const torqa::Printer& out) {
  const std::int32_t* code = relations.code;
  const float* expected_cosine = cosine_weights.values.get();
  float weight_sum = 0.0f, cosine_sum = 0.0f;
  for (std::int32_t n = 1; n <= st.n_triplet_relations; ++n) {
    const float w = static_cast<float>(code[n] - kFirstWeightCode) * 0.001f;
    weight_sum += w;
    cosine_sum += w * expected_cosine[code[n]];
  }
  const std::int32_t count = st.n_triplet_targets;
  if (count == 0) {
    torqa::fail("NO PHASE RELATIONS FOR E >" + torqa::format_fixed(emin, 9, 3) + " AND d >" +
                torqa::format_fixed(dlim, 9, 3) + " - CHECK ESEL");
  }
  // Relations that all weigh nothing (NTPR below 1) have no mean cosine; 0 is shown.
  const float mean_cosine = weight_sum != 0 ? cosine_sum / weight_sum : 0.0f;
  const std::string line = torqa::format_int(count, 7) + " E >" + torqa::format_fixed(emin, 6, 3) +
                           ",  average of" +
                           torqa::format_fixed(static_cast<float>(st.n_triplet_relations) / static_cast<float>(count), 7, 1) +
                           " TPR for each phase,  <wt.av.cos> =" + torqa::format_fixed(mean_cosine, 6, 3);
  out.to_console(line);
  out.to_listing(line);
  return weight_sum;
}

}  // namespace torqad
