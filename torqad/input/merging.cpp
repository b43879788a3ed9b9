// Sorting and merging - the stable counting sort on one index and the merging of equivalents.
#include "torqad/input/merging.hpp"

#include "common/program_error.hpp"

#include <cmath>

namespace torqad {

namespace {
constexpr std::int32_t kLowestKey = -999;
constexpr std::int32_t kHighestKey = 999;
// Bin b counts the key b - kBinOffset.
constexpr std::int32_t kBinOffset = 1000;
}  // namespace

void sort_reflections(std::int32_t n, std::int32_t* bin_counts, std::int32_t* key,
                      std::int32_t* int_companion_1, std::int32_t* int_companion_2,
                      WordArray word_companion_1, WordArray word_companion_2,
                      WordArray word_companion_3, WordArray word_scratch_2, float* key_scratch,
                      float* int_scratch_1, float* int_scratch_2, WordArray word_scratch_1,
                      WordArray word_companion_4, WordArray word_scratch_4,
                      WordArray word_scratch_3) {
  for (int b = 1; b <= kSortBins; ++b) bin_counts[b] = 0;
  if (n <= 0) return;

  // Counting pass: every entry is tested before anything is moved, and parked in the scratch.
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t k = key[i];
    if (k < kLowestKey || k > kHighestKey) torqa::fail("REFLECTION INDEX OUTSIDE RANGE -999 TO +999");
    ++bin_counts[k + kBinOffset];
    key_scratch[i] = static_cast<float>(k);
    int_scratch_1[i] = static_cast<float>(int_companion_1[i]);
    int_scratch_2[i] = static_cast<float>(int_companion_2[i]);
    word_scratch_1.set(i, word_companion_1.get(i));
    word_scratch_2.set(i, word_companion_2.get(i));
    word_scratch_3.set(i, word_companion_3.get(i));
    word_scratch_4.set(i, word_companion_4.get(i));
  }

  // Start offsets: each bin becomes the number of entries with a smaller key.
  std::int32_t below = 0;
  for (int b = 1; b <= kSortBins; ++b) {
    std::int32_t count = bin_counts[b];
    bin_counts[b] = below;
    below += count;
  }

  // Placing pass in input order keeps equal keys in their former order.
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t k = static_cast<std::int32_t>(key_scratch[i]);
    std::int32_t p = ++bin_counts[k + kBinOffset];
    key[p] = k;
    int_companion_1[p] = static_cast<std::int32_t>(int_scratch_1[i]);
    int_companion_2[p] = static_cast<std::int32_t>(int_scratch_2[i]);
    word_companion_1.set(p, word_scratch_1.get(i));
    word_companion_2.set(p, word_scratch_2.get(i));
    word_companion_3.set(p, word_scratch_3.get(i));
    word_companion_4.set(p, word_scratch_4.get(i));
  }
}

void sort_on_indices(std::int32_t n, const IndexSortColumns& c) {
  std::int32_t* index[3] = {c.h, c.k, c.l};
  for (int call = 0; call < 3; ++call) {
    sort_reflections(n, c.bin_counts, index[call], index[(call + 1) % 3], index[(call + 2) % 3],
                     c.companions[0], c.companions[1], c.companions[2], c.word_scratch[1],
                     c.index_scratch[0], c.index_scratch[1], c.index_scratch[2],
                     c.word_scratch[0], c.companions[3], c.word_scratch[3], c.word_scratch[2]);
  }
}

MergeStatistics merge_sorted_reflections(const MeasuredReflections& r, std::int32_t n,
                                         std::int32_t& n_unique) {
  std::int32_t* h = r.h;
  std::int32_t* k = r.k;
  std::int32_t* l = r.l;
  float* f = r.f;
  float* sigma = r.sigma;
  float* d = r.d;

  float s1 = 0, s2 = 0.0001f, s3 = 0, s4 = 0.0001f;
  std::int32_t m = 0;
  std::int32_t i = 1;
  while (i <= n) {
    std::int32_t end = i + 1;
    while (end <= n && h[end] == h[i] && k[end] == k[i] && l[end] == l[i]) ++end;
    const std::int32_t g = end - i;

    float w_sum = 0, wf_sum = 0, wff_sum = 0;
    for (std::int32_t j = i; j < end; ++j) {
      float w = 1.0f / (sigma[j] * sigma[j]);
      w_sum += w;
      wf_sum += w * f[j];
      wff_sum += w * f[j] * f[j];
    }
    const float f_mean = wf_sum / w_sum;

    ++m;
    h[m] = h[i];
    k[m] = k[i];
    l[m] = l[i];
    d[m] = d[i];
    f[m] = f_mean;
    if (g >= 2) {
      // chi is the weighted scatter of the members about their mean; where it exceeds what
      // the sigmas lead one to expect, the sigma of the mean grows with it.
      const float chi = wff_sum - wf_sum * f_mean;
      const float gm1 = static_cast<float>(g - 1);
      s1 += static_cast<float>(g) * chi;
      s2 += gm1 * wff_sum;
      if (gm1 <= chi) w_sum = gm1 * w_sum / chi;
    }
    const float sigma_mean = 1.0f / std::sqrt(w_sum);
    sigma[m] = sigma_mean;
    s3 += 2.0f * f_mean * sigma_mean;
    s4 += f_mean * f_mean;
    i = end;
  }
  n_unique = m;

  MergeStatistics stats;
  // Members that agree exactly can leave the scatter sum a rounding error below zero.
  stats.r_int = s1 > 0 ? std::sqrt(s1 / s2) : 0.0f;
  stats.r_sigma = s3 / s4;
  return stats;
}

MergeStatistics merge_equivalents(ReflectionArrays& r, std::int32_t& n_reflections) {
  // The counting bins of the sort live in array 2.
  if (r.ld() < kSortBins) torqa::fail("ARRAYS TOO SMALL - INCREASE LD");
  // F, sigma, d and array 19 travel with the indices.
  sort_on_indices(n_reflections,
                  {r.ints(kArrChain),
                   r.ints(kArrH),
                   r.ints(kArrK),
                   r.ints(kArrL),
                   {r.reals(kArrF), r.reals(kArrSigma), r.reals(kArrD), r.reals(kArrUniqueNumber)},
                   {r.reals(kArrRestrictCos), r.reals(kArrRestrictSin), r.reals(kArrCalcA)},
                   {r.reals(kArrCalcB), r.reals(kArrE), r.reals(kArrSqrtEpsilon),
                    r.reals(kArrAtomFactor)}});
  const MeasuredReflections measured{r.ints(kArrH), r.ints(kArrK),     r.ints(kArrL),
                                     r.reals(kArrF), r.reals(kArrSigma), r.reals(kArrD)};
  return merge_sorted_reflections(measured, n_reflections, n_reflections);
}

}  // namespace torqad
