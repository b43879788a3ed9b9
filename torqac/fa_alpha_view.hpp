// FA and alpha - the final set seen as the records of the FA file, built once per run.
#pragma once
#include <cstddef>
#include <span>

#include "torqac/merged_set.hpp"

namespace torqac {

// The columns of the final merged set in their last roles: the FA and alpha step fills them
// and the FA file reads them. A view only; the storage is the set's.
struct FaAlphaView {
  std::span<const int> index_h, index_k, index_l;
  std::span<const float> s_squared;
  std::span<float> fa;           // FA
  std::span<float> sigma_fa;     // sig(FA)
  std::span<int> alpha;          // phase shift, whole degrees 0..359
  std::span<float> record_flag;  // +1: an FA record is written, -1: none

  std::size_t size() const { return fa.size(); }
};

inline FaAlphaView fa_alpha_view(const MergedSetView& set) {
  return {set.index_h, set.index_k, set.index_l, set.s_squared, set.f_plus, set.sigma, set.alpha(), set.epsilon_root};
}

}  // namespace torqac
