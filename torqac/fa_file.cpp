// FA reflection file - FA, sig(FA) and the phase shift alpha of every reflection with a usable signal.
#include "torqac/fa_file.hpp"

#include <algorithm>
#include <cmath>

#include "common/fixed_format.hpp"

namespace torqac {

using torqa::format_int;

namespace {
constexpr int kRecordColumns = 32;

// One FA record: h, k, l (I4 each), FA and sig(FA) (F8.2 each), alpha (I4).
void put_fa_record(char* out, int h, int k, int l, float fa, float sigma_fa, int alpha) {
  out = torqa::put_int(out, h, 4);
  out = torqa::put_int(out, k, 4);
  out = torqa::put_int(out, l, 4);
  out = torqa::put_fixed(out, fa, 8, 2);
  out = torqa::put_fixed(out, sigma_fa, 8, 2);
  torqa::put_int(out, alpha, 4);
}
}  // namespace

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
  char record[kRecordColumns + 1];
  record[kRecordColumns] = '\n';
  for (size_t i = 0; i < n; ++i) {
    if (set.record_flag[i] < 0.0f) continue;
    put_fa_record(record, set.index_h[i], set.index_k[i], set.index_l[i], set.fa[i] * scale, set.sigma_fa[i] * scale,
                  set.alpha[i]);
    file.write(record, kRecordColumns + 1);
    ++written;
  }
  return written;
}

std::string fa_count_line(std::size_t written, const std::string& file_name) {
  return format_int(static_cast<long long>(written), 9) + " Reflections written to file " + file_name +
         " for input to TORQAD/E";
}

}  // namespace torqac
