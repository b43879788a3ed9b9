// Unique setting, sorting and merging - the raw reflections of one pass become one merged
// entry per unique reflection, with the anomalous pair and the half-data-set means.
#include "torqac/merge.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "common/fixed_format.hpp"
#include "common/operator_list.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/program_error.hpp"

namespace torqac {

void set_unique_indices(TorqacRun& run) {
  DataSetArrays& data = run.data;
  const CellSymmetry& sym = run.symmetry;
  const std::vector<torqa::IndexRotation> rotations = torqa::index_rotations(sym.space_group.operators);
  const torqa::LatticeType lattice = sym.space_group.lattice();
  float s2_max = 0.0f;
  for (std::int64_t i = run.pass_start + 1; i <= data.reflection_count; ++i) {
    const int h = data.index_h[i], k = data.index_k[i], l = data.index_l[i];
    if (torqa::centring_forbids(lattice, h, k, l)) {
      data.set_flag[i] = kFlagAbsent;
      continue;
    }
    // The sign tells a reflection from its Friedel mate, so I+ and I- merge apart.
    const torqa::SignedIndex unique = torqa::unique_index(rotations, {h, k, l});
    const auto [uh, uk, ul] = unique.index;
    data.index_h[i] = uh;
    data.index_k[i] = uk;
    data.index_l[i] = ul;
    const torqa::ReflectionClass c = torqa::reflection_class(rotations, unique.index, sym.space_group.centrosymmetric(),
                                                             torqa::PhaseShiftTest::NearestTwelfth);
    if (c.absent) {
      data.set_flag[i] = kFlagAbsent;
      continue;
    }
    data.set_flag[i] = c.centric ? 0 : unique.sign;
    const float s2 = sym.s_squared(uh, uk, ul);
    data.s_squared[i] = s2;
    data.epsilon_root[i] = std::sqrt(static_cast<float>(c.epsilon));
    s2_max = std::max(s2_max, s2);
  }
  run.pass_s2_max = s2_max;
}

void sort_index_list(std::int64_t count, const int* permutation_in, int* permutation_out, const int* keys,
                     std::vector<std::int64_t>& counts) {
  if (count <= 0) return;
  int low = 1000000, high = -1000000;
  for (std::int64_t p = 1; p <= count; ++p) {
    low = std::min(low, keys[p]);
    high = std::max(high, keys[p]);
  }
  const size_t range = static_cast<size_t>(static_cast<std::int64_t>(high) - low + 1);
  try {
    counts.assign(range, 0);
  } catch (const std::bad_alloc&) {
    torqa::fail(kStorageMessage);
  }
  for (std::int64_t p = 1; p <= count; ++p) ++counts[static_cast<size_t>(keys[permutation_in[p]] - low)];
  std::int64_t running = 0;
  for (auto& c : counts) {
    const std::int64_t n = c;
    c = running;
    running += n;
  }
  for (std::int64_t p = 1; p <= count; ++p) {
    const int position = permutation_in[p];
    std::int64_t& c = counts[static_cast<size_t>(keys[position] - low)];
    permutation_out[++c] = position;
  }
}

namespace {

// True when the section's indices already rise in the order of l, k and h (equal ones
// allowed): the stable sort then keeps the reading order.
bool in_index_order(const DataSetArrays& data, std::int64_t first, std::int64_t count) {
  for (std::int64_t i = first + 2; i <= first + count; ++i) {
    if (torqa::index_order_greater({data.index_h[i - 1], data.index_k[i - 1], data.index_l[i - 1]},
                                   {data.index_h[i], data.index_k[i], data.index_l[i]})) {
      return false;
    }
  }
  return true;
}

}  // namespace

void sort_section(DataSetArrays& data, std::int64_t first, std::int64_t count) {
  int* work = &data.sort_work[first];
  if (in_index_order(data, first, count)) {
    for (std::int64_t p = 1; p <= count; ++p) work[p] = static_cast<int>(p);
    return;
  }
  int* index = &data.reading_order()[first];
  for (std::int64_t p = 1; p <= count; ++p) index[p] = static_cast<int>(p);
  std::vector<std::int64_t> counts;
  sort_index_list(count, index, work, &data.index_h[first], counts);
  sort_index_list(count, work, index, &data.index_k[first], counts);
  sort_index_list(count, index, work, &data.index_l[first], counts);
}

namespace {

// The observations of one unique reflection, I+ and I- apart, with their sums.
struct Observations {
  std::vector<float> plus, minus;
  float s_plus = 0.0f, w_plus = 0.0f, s_minus = 0.0f, w_minus = 0.0f;

  int n_plus() const { return static_cast<int>(plus.size()); }
  int n_minus() const { return static_cast<int>(minus.size()); }
};

// The sorted position after the last raw reflection with the indices of the one at g: the
// observations of one unique reflection follow each other in the sorted order.
std::int64_t group_end(const DataSetArrays& data, std::int64_t first, const int* order, std::int64_t g,
                       std::int64_t count) {
  const std::int64_t lead = first + order[g];
  const int h = data.index_h[lead], k = data.index_k[lead], l = data.index_l[lead];
  std::int64_t end = g + 1;
  while (end <= count) {
    const std::int64_t i = first + order[end];
    if (data.index_h[i] != h || data.index_k[i] != k || data.index_l[i] != l) break;
    ++end;
  }
  return end;
}

void collect_observations(const DataSetArrays& data, std::int64_t first, const int* order, std::int64_t begin,
                          std::int64_t end, Observations& obs) {
  obs.plus.clear();
  obs.minus.clear();
  obs.s_plus = obs.w_plus = obs.s_minus = obs.w_minus = 0.0f;
  for (std::int64_t m = begin; m < end; ++m) {
    const std::int64_t i = first + order[m];
    const float value = data.intensity[i];
    const float w = 1.0f / (data.sigma[i] * data.sigma[i]);
    if (data.set_flag[i] == -1) {
      obs.minus.push_back(value);
      obs.s_minus += value;
      obs.w_minus += w;
    } else {
      obs.plus.push_back(value);
      obs.s_plus += value;
      obs.w_plus += w;
    }
  }
}

// Means of two halves of a list, taken as the observations 1, 4, 5, 8, ... and 2, 3, 6, 7, ...
void half_means(const std::vector<float>& list, float& a, float& b) {
  float sum_a = 0.0f, sum_b = 0.0f;
  int n_a = 0, n_b = 0;
  for (size_t q = 1; q <= list.size(); ++q) {
    if (q % 4 == 0 || q % 4 == 1) {
      sum_a += list[q - 1];
      ++n_a;
    } else {
      sum_b += list[q - 1];
      ++n_b;
    }
  }
  a = sum_a / static_cast<float>(n_a);
  b = sum_b / static_cast<float>(n_b);
}

// The half-data-set means of I+ and I-, when both have two observations or more.
void store_half_means(DataSetArrays& data, std::int64_t out, const Observations& obs) {
  if (obs.n_plus() >= 2 && obs.n_minus() >= 2) {
    half_means(obs.plus, data.half_plus_a[out], data.half_plus_b[out]);
    half_means(obs.minus, data.half_minus_a[out], data.half_minus_b[out]);
  } else {
    data.half_plus_a[out] = kNoHalfMean;
    data.half_minus_a[out] = kNoHalfMean;
    data.half_plus_b[out] = kNoHalfMean;
    data.half_minus_b[out] = kNoHalfMean;
  }
}

// The spread of repeated observations raises the variances where it exceeds the sigmas, and
// goes into the Chi-sq sums of the reflection's shell.
void raise_variances_by_spread(const Observations& obs, float mean_plus, float mean_minus, float v_total,
                               float s_squared, ShellStatistics& shells, float& var_plus, float& var_minus) {
  const int n_plus = obs.n_plus(), n_minus = obs.n_minus();
  int n_values = 0, n_lists = 0;
  float q_sum = 0.0f;
  if (n_plus >= 2) {
    n_values += n_plus;
    ++n_lists;
    for (float x : obs.plus) q_sum += (x - mean_plus) * (x - mean_plus);
  }
  if (n_minus >= 2) {
    n_values += n_minus;
    ++n_lists;
    for (float x : obs.minus) q_sum += (x - mean_minus) * (x - mean_minus);
  }
  if (n_values > n_lists) {
    const float v = q_sum / (static_cast<float>(n_values - n_lists) * static_cast<float>(n_values));
    if (n_plus > 0) var_plus = std::max(var_plus, v);
    if (n_minus > 0) var_minus = std::max(var_minus, v);
    const float d = 1.0f / std::sqrt(s_squared);
    const size_t j = static_cast<size_t>(shells.shell_of(d) - 1);
    shells.chi_numerator[j] += v;
    shells.chi_denominator[j] += v_total;
  }
}

// F+ and F- with the sigma of their difference, kept only when both are measured with
// comparable variances and the difference is well above its sigma; otherwise no pair, and
// the root of epsilon stored negative.
void store_anomalous_pair(DataSetArrays& data, std::int64_t out, bool may_pair, const Observations& obs,
                          float mean_plus, float mean_minus, float var_plus, float var_minus, float epsilon_root) {
  bool pair = may_pair && obs.n_plus() > 0 && obs.n_minus() > 0 && !(var_plus > 6.25f * var_minus) &&
              !(var_minus > 6.25f * var_plus);
  if (pair) {
    const float f_plus = std::sqrt(std::max(mean_plus, 0.0f));
    const float f_minus = std::sqrt(std::max(mean_minus, 0.0f));
    const float sig_plus = std::sqrt(f_plus * f_plus + std::sqrt(var_plus)) - f_plus;
    const float sig_minus = std::sqrt(f_minus * f_minus + std::sqrt(var_minus)) - f_minus;
    const float sig_d = std::sqrt(sig_plus * sig_plus + sig_minus * sig_minus);
    pair = 4.0f * sig_d < std::min(f_plus, f_minus);
    if (pair) {
      data.f_plus[out] = f_plus;
      data.f_minus[out] = f_minus;
      data.sigma[out] = sig_d;
      data.epsilon_root[out] = epsilon_root;
    }
  }
  if (!pair) {
    data.f_plus[out] = 0.0f;
    data.f_minus[out] = 0.0f;
    data.sigma[out] = kNoAnomalousSigma;
    data.epsilon_root[out] = -epsilon_root;
  }
}

// One merged entry at `out` from the observations of a unique reflection whose first
// sorted observation is at `lead`.
void merge_reflection(DataSetArrays& data, std::int64_t lead, std::int64_t out, const Observations& obs, int pass,
                      ShellStatistics& shells) {
  const bool centric = data.set_flag[lead] == 0;
  data.index_h[out] = data.index_h[lead];
  data.index_k[out] = data.index_k[lead];
  data.index_l[out] = data.index_l[lead];
  data.s_squared[out] = data.s_squared[lead];
  const float epsilon_root = std::fabs(data.epsilon_root[lead]);
  data.norm_factor[out] = centric ? epsilon_root * 1.4142135f : epsilon_root;

  const int n_plus = obs.n_plus(), n_minus = obs.n_minus();
  const float v_total = 1.0f / (obs.w_plus + obs.w_minus);
  const float mean_plus = obs.s_plus / static_cast<float>(std::max(n_plus, 1));
  const float mean_minus = obs.s_minus / static_cast<float>(std::max(n_minus, 1));
  float var_plus = n_plus > 0 ? 1.0f / obs.w_plus : 0.0f;
  float var_minus = n_minus > 0 ? 1.0f / obs.w_minus : 0.0f;

  store_half_means(data, out, obs);
  raise_variances_by_spread(obs, mean_plus, mean_minus, v_total, data.s_squared[lead], shells, var_plus, var_minus);

  const float c_plus = n_plus >= 1 ? 1.0f : 0.0f, c_minus = n_minus >= 1 ? 1.0f : 0.0f;
  data.intensity[out] = (mean_plus + mean_minus) / (c_plus + c_minus);
  data.sigma_mean[out] = std::sqrt(v_total);
  store_anomalous_pair(data, out, !centric && forms_anomalous_pairs(pass), obs, mean_plus, mean_minus, var_plus, var_minus,
                       epsilon_root);
}

// A merged entry at `to` becomes an entry of the pass's data set.
void mark_merged(DataSetArrays& data, std::int64_t to, int pass) {
  data.set_flag[to] = pass;
  data.reading_order()[to] = static_cast<int>(to);
}

// A merged entry that waited behind the raw reflections moves to its place `to`.
void move_merged_entry(DataSetArrays& data, std::int64_t from, std::int64_t to, int pass) {
  mark_merged(data, to, pass);
  data.index_h[to] = data.index_h[from];
  data.index_k[to] = data.index_k[from];
  data.index_l[to] = data.index_l[from];
  data.s_squared[to] = data.s_squared[from];
  data.intensity[to] = data.intensity[from];
  data.sigma_mean[to] = data.sigma_mean[from];
  data.f_plus[to] = data.f_plus[from];
  data.f_minus[to] = data.f_minus[from];
  data.sigma[to] = data.sigma[from];
  data.half_plus_a[to] = data.half_plus_a[from];
  data.half_minus_a[to] = data.half_minus_a[from];
  data.half_plus_b[to] = data.half_plus_b[from];
  data.half_minus_b[to] = data.half_minus_b[from];
  data.epsilon_root[to] = data.epsilon_root[from];
  data.norm_factor[to] = data.norm_factor[from];
}

// Which raw reflections (by reading position) have been merged, and the first that has not:
// every position below it may take a merged entry.
class MergedRawReflections {
 public:
  explicit MergedRawReflections(std::int64_t count) : merged_(static_cast<size_t>(count) + 2, 0) {}

  void mark(int reading_position) {
    merged_[static_cast<size_t>(reading_position)] = 1;
    while (merged_[static_cast<size_t>(first_unmerged_)] != 0) ++first_unmerged_;
  }
  bool free(std::int64_t reading_position) const { return reading_position < first_unmerged_; }

 private:
  std::vector<unsigned char> merged_;  // one past the last position stays 0
  std::int64_t first_unmerged_ = 1;
};

}  // namespace

void merge_pass(TorqacRun& run) {
  DataSetArrays& data = run.data;
  const std::int64_t first = run.pass_start;
  const std::int64_t count = data.reflection_count - first;
  const std::int64_t raw_end = data.reflection_count;
  const int* order = &data.sort_work[first];

  // Merged entry j belongs at position first + j. It is written there at once when the raw
  // reflection read at that position has been merged already (data read in the order of
  // their indices, as merged files are, merge almost wholly in place); otherwise it waits
  // behind the raw reflections and moves to its place at the end.
  MergedRawReflections raw(count);
  std::vector<std::int64_t> waiting;
  std::int64_t merged = 0, behind = raw_end;

  Observations obs;
  obs.plus.reserve(64);
  obs.minus.reserve(64);
  std::int64_t g = 1;
  while (g <= count) {
    const std::int64_t lead = first + order[g];
    const std::int64_t end = group_end(data, first, order, g, count);
    const std::int64_t group_begin = g;
    g = end;
    for (std::int64_t m = group_begin; m < end; ++m) raw.mark(order[m]);
    if (data.set_flag[lead] == kFlagAbsent) continue;

    // The storage holds the raw reflections and the merged entries side by side.
    if (raw_end + merged + 1 >= data.capacity + 1) torqa::fail(kStorageMessage);
    const std::int64_t j = ++merged;
    collect_observations(data, first, order, group_begin, end, obs);
    const bool in_place = raw.free(j);
    const std::int64_t out = in_place ? first + j : ++behind;
    if (!in_place) waiting.push_back(j);
    merge_reflection(data, lead, out, obs, run.pass, run.shells);
    if (in_place) mark_merged(data, out, run.pass);
  }

  for (size_t w = 0; w < waiting.size(); ++w) {
    move_merged_entry(data, raw_end + 1 + static_cast<std::int64_t>(w), first + waiting[w], run.pass);
  }
  data.reflection_count = first + merged;
}

void report_unique_reflections(TorqacRun& run) {
  const std::int64_t merged = run.data.reflection_count - run.pass_start;
  const bool has_resolution = run.pass_s2_max > 0.0f;
  const float d_min = has_resolution ? 1.0f / std::sqrt(run.pass_s2_max) : 0.0f;
  // A pass without any reflection has no resolution; it leaves the limit as it is.
  if (run.pass != kNat && has_resolution) {
    if (run.pass == kPeak) run.settings.shel_resolution = 999.0f;
    run.settings.shel_resolution = std::min(run.settings.shel_resolution, d_min);
  }
  if (run.experiment.rereads_native(run.pass)) return;
  // A data set whose records are all systematically absent has no highest resolution to show.
  if (merged == 0) {
    run.print(torqa::format_int(merged, 9) + " Unique reflections");
    return;
  }
  const std::string resolution = has_resolution ? torqa::format_fixed(d_min, 7, 3) : std::string(7, '*');
  run.print(torqa::format_int(merged, 9) + " Unique reflections, highest resolution" + resolution + " Angstroms");
}

}  // namespace torqac
