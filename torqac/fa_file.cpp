// FA reflection file - FA, sig(FA) and the phase shift alpha of every reflection with a usable signal.
#include "torqac/fa_file.hpp"

#include <algorithm>
#include <cmath>

#include "common/fixed_format.hpp"

namespace torqac {

using torqa::format_fixed;
using torqa::format_int;

std::string fa_record(int h, int k, int l, float fa, float sigma_fa, int alpha) {
  return format_int(h, 4) + format_int(k, 4) + format_int(l, 4) + format_fixed(fa, 8, 2) +
         format_fixed(sigma_fa, 8, 2) + format_int(alpha, 4);
}

std::size_t write_fa_records(const FaAlphaView& set, std::ostream& file) {
  const size_t n = set.size();
  // The largest of the values, the sigmas and -10 times each sets the scale, so that every
  // value fits the 8-character fields and the largest reads 9999.00.
  float largest = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    if (set.record_flag[i] < 0.0f) continue;
    const float damping = std::exp(-2.5f * set.s_squared[i]);
    set.fa[i] *= damping;
    set.sigma_fa[i] *= damping;
    largest = std::max({largest, set.fa[i], set.sigma_fa[i], -10.0f * set.fa[i], -10.0f * set.sigma_fa[i]});
  }
  // With nothing to write the scale is never used.
  const float scale = largest > 0.0f ? 9999.0f / largest : 1.0f;
  std::size_t written = 0;
  for (size_t i = 0; i < n; ++i) {
    if (set.record_flag[i] < 0.0f) continue;
    file << fa_record(set.index_h[i], set.index_k[i], set.index_l[i], set.fa[i] * scale, set.sigma_fa[i] * scale,
                      set.alpha[i])
         << '\n';
    ++written;
  }
  return written;
}

std::string fa_count_line(std::size_t written, const std::string& file_name) {
  return format_int(static_cast<long long>(written), 9) + " Reflections written to file " + file_name +
         " for input to TORQAD/E";
}

}  // namespace torqac
