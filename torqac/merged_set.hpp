// Merged reflections of one data set - a view of the per-reflection fields the scaling, signal and statistics steps use.
#pragma once
#include <cstddef>
#include <span>

namespace torqac {

// The fields of the merged records of one data set (or of the combined MAD records), one
// element per unique reflection, in the stored order (ascending l, then k, then h). The view
// does not own its storage; it points into the program's reflection arrays. Several fields
// take new roles as the signal steps go on (see signal.hpp).
struct MergedSetView {
  std::span<int> set_flag;
  std::span<int> index_h, index_k, index_l;
  // The integer column of many roles; each stage reads it through the accessor of its role.
  std::span<int> order_or_alpha;
  std::span<float> intensity;
  std::span<float> f_plus, f_minus;
  std::span<float> half_plus_a, half_minus_a, half_plus_b, half_minus_b;
  std::span<float> sigma;
  std::span<float> sigma_mean;
  std::span<float> epsilon_root;
  std::span<float> norm_factor;
  std::span<float> s_squared;

  std::size_t size() const { return intensity.size(); }

  // Roles of the integer column: the reading order while merging; in the combined MAD
  // records +1 where the anomalous signal is defined, -1 where not; alpha in the final set.
  std::span<int> reading_order() const { return order_or_alpha; }
  std::span<int> anomalous_defined() const { return order_or_alpha; }
  std::span<int> alpha() const { return order_or_alpha; }

  // The records [first, first + count) of this view.
  MergedSetView slice(std::size_t first, std::size_t count) const {
    return {set_flag.subspan(first, count),     index_h.subspan(first, count),
            index_k.subspan(first, count),      index_l.subspan(first, count),
            order_or_alpha.subspan(first, count),   intensity.subspan(first, count),
            f_plus.subspan(first, count),       f_minus.subspan(first, count),
            half_plus_a.subspan(first, count),  half_minus_a.subspan(first, count),
            half_plus_b.subspan(first, count),  half_minus_b.subspan(first, count),
            sigma.subspan(first, count),        sigma_mean.subspan(first, count),
            epsilon_root.subspan(first, count), norm_factor.subspan(first, count),
            s_squared.subspan(first, count)};
  }
};

// Order of two index triples as the merged records are stored: l, then k, then h, ascending.
// Negative when (h1, k1, l1) comes first, 0 when equal.
inline int compare_indices(int h1, int k1, int l1, int h2, int k2, int l2) {
  if (l1 != l2) return l1 < l2 ? -1 : 1;
  if (k1 != k2) return k1 < k2 ? -1 : 1;
  if (h1 != h2) return h1 < h2 ? -1 : 1;
  return 0;
}

// Calls pair(i_reference, i_current) for every reflection present in both sets, walking the
// two stored orders together.
template <typename PairFunction>
void for_each_common_reflection(const MergedSetView& reference, const MergedSetView& current,
                                PairFunction&& pair) {
  std::size_t i = 0, j = 0;
  const std::size_t n_ref = reference.size(), n_cur = current.size();
  while (i < n_ref && j < n_cur) {
    int c = compare_indices(reference.index_h[i], reference.index_k[i], reference.index_l[i],
                            current.index_h[j], current.index_k[j], current.index_l[j]);
    if (c < 0) {
      ++i;
    } else if (c > 0) {
      ++j;
    } else {
      pair(i, j);
      ++i;
      ++j;
    }
  }
}

}  // namespace torqac
