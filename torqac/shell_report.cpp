// Statistics by resolution shell - the per-data-set rows, the derivative rows and the MAD correlation table.
#include "torqac/shell_report.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/fixed_format.hpp"
#include "common/index_images.hpp"
#include "common/numeric.hpp"
#include "common/operator_list.hpp"
#include "common/unit_cell.hpp"

namespace torqac {

using torqa::format_fixed;
using torqa::format_int;
using torqa::nint;

// Assigning a default-constructed ShellSums clears every sum and count left by an earlier data
// set; only the ten limits and the closing highest resolution are carried into the new state.
void ShellSums::start(const std::array<float, 10>& limits, float highest_resolution) {
  ShellSums cleared;
  cleared.limit = limits;
  cleared.d_min = highest_resolution;
  *this = cleared;
}

// Takes the second largest of the per-set s^2 maxima, or the only value when a single set is
// given, and 0 for none. For example, {0.09, 0.25, 0.16} sorts to 0.25, 0.16, 0.09 and gives 0.16.
float combined_s2max(std::span<const float> s2max_per_set) {
  if (s2max_per_set.empty()) return 0.0f;
  std::vector<float> sorted(s2max_per_set.begin(), s2max_per_set.end());
  std::sort(sorted.begin(), sorted.end(), std::greater<float>());
  return sorted.size() >= 2 ? sorted[1] : sorted[0];
}

// Returns a zero-based shell index (0..10), unlike ShellStatistics::shell_of, which counts from 1.
// d is found from s^2, and the first limit that d exceeds gives the shell. With L1 = 8 and L2 = 5,
// d = 6 gives index 1.
int shell_of(const ShellSums& stats, float s_squared) {
  const float d = std::sqrt(1.0f / s_squared);
  for (int s = 0; s < 10; ++s) {
    if (d > stats.limit[static_cast<size_t>(s)]) return s;
  }
  return 10;
}

// Each reflection counts once in its shell. I/sig is summed only where sigma_mean is positive. A
// reflection joins the anomalous sums only when epsilon_root is not negative and sigma is
// positive. f_plus of every reflection in the view is set to 0 on the way.
void accumulate_data_set_sums(ShellSums& stats, const MergedSetView& set) {
  for (std::size_t i = 0; i < set.size(); ++i) {
    const size_t s = static_cast<size_t>(shell_of(stats, set.s_squared[i]));
    stats.n_data[s] += 1.0f;
    if (set.sigma_mean[i] > 0.0f) stats.sum_i_over_sigma[s] += set.intensity[i] / set.sigma_mean[i];
    if (set.epsilon_root[i] >= 0.0f && set.sigma[i] > 0.0f) {
      stats.n_anomalous[s] += 1.0f;
      stats.sum_anomalous_ratio[s] += std::fabs(set.f_minus[i] / set.sigma[i]);
    }
    set.f_plus[i] = 0.0f;
  }
}

namespace {

// Indices below which the single-precision images under whole-number rotations are exact, so
// that the integer images are the same.
constexpr int kLargestExactIndex = 1 << 20;

// The range of h where s^2 of (h, k, l) may lie below s2_limit: the roots of the quadratic
// in h for a bound one per cent above the limit, widened by two, within -hmax..hmax. Every h
// outside it has an s^2 far above the limit however it is rounded.
std::pair<int, int> h_range(const std::array<float, 6>& m, int k, int l, float s2_limit, int hmax) {
  // m[0] is the h^2 coefficient. When it is not positive the quadratic gives no bound, so the full
  // -hmax..hmax range is searched.
  const double a = m[0];
  if (!(a > 0.0)) return {-hmax, hmax};
  const double fk = k, fl = l;
  const double b = fk * m[5] + fl * m[4];
  // The constant term holds the 1.01 margin on the limit, so roots found for this bound lie
  // outside those for the limit itself.
  const double c = fk * fk * m[1] + fl * fl * m[2] + fk * fl * m[3] - 1.01 * static_cast<double>(s2_limit);
  const double discriminant = b * b - 4.0 * a * c;
  // With no real root, no h reaches the bound. The empty range {1, 0} makes the caller's h loop
  // run zero times.
  if (!(discriminant >= 0.0)) return {1, 0};
  const double root = std::sqrt(discriminant);
  // Both roots are rounded outward and widened by two, then clamped to -hmax..hmax.
  const double low = std::floor((-b - root) / (2.0 * a)) - 2.0;
  const double high = std::ceil((-b + root) / (2.0 * a)) + 2.0;
  return {static_cast<int>(std::max(low, -static_cast<double>(hmax))),
          static_cast<int>(std::min(high, static_cast<double>(hmax)))};
}

// The image of (h, k, l) in the unique setting is larger than (h, k, l) in the order of l,
// k and h: the triple is not the one counted for its reflection.
inline bool larger_image(int h2, int k2, int l2, int h, int k, int l) {
  // The image is first moved to the same half of reciprocal space as the counted triples (l > 0,
  // or l = 0 and k > 0, or l = k = 0 and h > 0), using its Friedel mate when needed.
  if (l2 < 0 || (l2 == 0 && k2 < 0) || (l2 == 0 && k2 == 0 && h2 < 0)) {
    h2 = -h2;
    k2 = -k2;
    l2 = -l2;
  }
  return compare_indices(h2, k2, l2, h, k, l) > 0;
}

}  // namespace

void count_theoretical_reflections(ShellSums& stats, const CellForCounting& cell,
                                   std::span<const torqa::SymmetryOperator> operators,
                                   float s2max_actual) {
  stats.n_theoretical = {};
  // Without a positive highest resolution and a positive actual s^2 maximum, every theoretical
  // count stays 0.
  if (!(stats.d_min > 0.0f) || !(s2max_actual > 0.0f)) return;
  // The index bound is the cell edge over d_min plus a half, rounded by nint. For a = 51 and d_min
  // = 2, 25.5 + 0.5 gives 26.
  const int hmax = nint(cell.a / stats.d_min + 0.5f);
  const int kmax = nint(cell.b / stats.d_min + 0.5f);
  const int lmax = nint(cell.c / stats.d_min + 0.5f);
  const float d_actual = 1.0f / std::sqrt(s2max_actual);
  // Shells 1-10 count every allowed reflection down to L10, also where the data stop short of
  // it; only shell 11 ends at the data's actual highest resolution. Triples beyond both cannot
  // count in any shell; a margin keeps the exact tests below the ones that decide.
  const float s2_skip = counted_s_squared(stats, s2max_actual) * 1.001f;
  const auto& m = cell.reciprocal_metric;
  const torqa::IndexImages images(operators);
  // The exact integer rotation path is used only when every operator maps whole indices to whole
  // indices and no index bound reaches 2^20.
  const bool whole = images.whole() && std::max({hmax, kmax, lmax}) < kLargestExactIndex;
  const std::span<const torqa::IndexRotation> after_identity =
      images.size() > 1 ? images.rotations().subspan(1) : std::span<const torqa::IndexRotation>{};
  // l >= 0, k >= 0 for l = 0, and h >= 1 for k = l = 0: each Friedel pair is visited once and the
  // origin never.
  for (int l = 0; l <= lmax; ++l) {
    for (int k = l == 0 ? 0 : -kmax; k <= kmax; ++k) {
      auto [h_first, h_last] = h_range(m, k, l, s2_skip, hmax);
      if (l == 0 && k == 0) h_first = std::max(h_first, 1);
      for (int h = h_first; h <= h_last; ++h) {
        const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
        const float s2 = torqa::inverse_d_squared(m, fh, fk, fl);
        if (!(s2 > 0.0f) || s2 > s2_skip) continue;
        if (torqa::centring_forbids(cell.lattice, h, k, l)) continue;
        bool dropped = false;
        if (whole) {
          // A triple counts only when no image under the other operators is larger in the l, k, h
          // order, so each reflection is counted once, as the largest member of its set of
          // equivalents.
          for (const torqa::IndexRotation& rotation : after_identity) {
            const torqa::MillerIndex image = torqa::index_image(rotation, {h, k, l});
            if (larger_image(image[0], image[1], image[2], h, k, l)) {
              dropped = true;
              break;
            }
          }
        } else {
          // The single-precision image, rounded to the nearest.
          for (std::size_t j = 1; j < images.size() && !dropped; ++j) {
            const torqa::MillerIndex image = torqa::round_image(
                torqa::real_index_image(operators[j], torqa::RealIndex{fh, fk, fl}), torqa::ImageRounding::Nearest);
            dropped = larger_image(image[0], image[1], image[2], h, k, l);
          }
        }
        if (dropped) continue;
        const float d = std::sqrt(1.0f / s2);
        // Shells 1-10 here take d >= L_s, inclusive, while shell_of uses d > L_s. Shell 11 needs d
        // >= d_actual; a triple past L10 and past d_actual is not counted.
        int shell = -1;
        for (int s = 0; s < 10; ++s) {
          if (d >= stats.limit[static_cast<size_t>(s)]) {
            shell = s;
            break;
          }
        }
        if (shell < 0 && d >= d_actual) shell = 10;
        if (shell >= 0) stats.n_theoretical[static_cast<size_t>(shell)] += 1.0f;
      }
    }
  }
}

// This is the larger of the actual s^2 maximum and 1/L10^2. With L10 = 2.5 the floor is 0.16, so
// an s2max of 0.2 gives 0.2 and one of 0.1 gives 0.16.
float counted_s_squared(const ShellSums& stats, float s2max_actual) {
  const float l10 = stats.limit[9];
  return std::max(s2max_actual, 1.0f / (l10 * l10));
}

// Gives the Pearson correlation in percent from weighted sums. It returns false when the weight is
// not positive, when the two variance terms do not multiply to a positive value, or when the
// result is not finite. On the first two failures cc is left unchanged.
bool correlation_percent(float w, float sx, float sy, float sxx, float syy, float sxy, float& cc) {
  if (!(w > 0.0f)) return false;
  const float product = (w * sxx - sx * sx) * (w * syy - sy * sy);
  if (!(product > 0.0f)) return false;
  cc = 100.0f * (w * sxy - sx * sy) / std::sqrt(product);
  return std::isfinite(cc);
}

namespace {

constexpr int kFieldWidth = 6;

// A row: the label in columns 1-10 and one 6-character field per shell; empty fields are
// blank and trailing blanks are not printed.
struct Row {
  std::string label;
  std::array<std::string, kShellCount> fields{};
  // Counts the fields set; callers print some rows only when more than three shells have a value.
  int values = 0;

  void set(int shell, std::string text) {
    fields[static_cast<size_t>(shell)] = std::move(text);
    ++values;
  }
  std::string text() const {
    std::string line = torqa::pad_right(label, 10);
    for (const auto& f : fields) line += f.empty() ? std::string(kFieldWidth, ' ') : f;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
};

}  // namespace

// Begins with "Inf", then adds " -" with each limit (width 4, one decimal) and closes with d_min
// (width 5, two decimals).
std::string shell_header(const ShellSums& stats) {
  std::string line = " Resl.   Inf";
  for (float limit : stats.limit) line += " -" + format_fixed(limit, 4, 1);
  line += " -" + format_fixed(stats.d_min, 5, 2);
  return line;
}

void print_data_set_statistics(std::ostream& out, const ShellSums& stats, const ShellValues& chi_observed,
                               const ShellValues& chi_expected, StatisticsRows rows) {
  if (rows.header_and_data) {
    out << '\n' << shell_header(stats) << '\n';
    Row n_row{" N(data)"}, chi{" Chi-sq"}, i_sig{" <I/sig>"}, complete{" %Complete"};
    for (int s = 0; s < kShellCount; ++s) {
      const size_t i = static_cast<size_t>(s);
      n_row.set(s, format_int(static_cast<long long>(stats.n_data[i]), kFieldWidth));
      // Chi-sq is given only where the expected sum is at least 1e-6, and its row is printed only
      // when more than three shells have a value.
      if (chi_expected[i] >= 0.000001f) {
        chi.set(s, format_fixed(chi_observed[i] / chi_expected[i], kFieldWidth, 2));
      }
      // The floor of 1 on the divisor makes an empty shell show 0.0 instead of dividing by zero;
      // %Complete treats a shell with no theoretical reflection the same way.
      i_sig.set(s, format_fixed(stats.sum_i_over_sigma[i] / std::max(stats.n_data[i], 1.0f), kFieldWidth, 1));
      complete.set(s, format_fixed(100.0f * stats.n_data[i] / std::max(stats.n_theoretical[i], 1.0f),
                                   kFieldWidth, 1));
    }
    out << n_row.text() << '\n';
    if (chi.values > 3) out << chi.text() << '\n';
    out << i_sig.text() << '\n' << complete.text() << '\n';
  }
  if (!rows.anomalous) return;
  Row ratio{" <d\"/sig>"}, cc_row{" CC(anom)"};
  for (int s = 0; s < kShellCount; ++s) {
    const size_t i = static_cast<size_t>(s);
    if (stats.n_anomalous[i] >= 1.0f) {
      ratio.set(s, format_fixed(stats.sum_anomalous_ratio[i] / stats.n_anomalous[i], kFieldWidth, 2));
    }
    float cc = 0;
    if (correlation_percent(stats.cc_w[i], stats.cc_x[i], stats.cc_y[i], stats.cc_xx[i], stats.cc_yy[i],
                            stats.cc_xy[i], cc)) {
      cc_row.set(s, format_fixed(cc, kFieldWidth, 1));
    }
  }
  if (ratio.values > 3) out << ratio.text() << '\n';
  if (cc_row.values > 3) out << cc_row.text() << '\n';
}

void print_derivative_statistics(std::ostream& out, const ShellSums& stats) {
  Row ratio{" <d'/sig>"}, r_iso{" R(isom)"};
  for (int s = 0; s < kShellCount; ++s) {
    const size_t i = static_cast<size_t>(s);
    // Shells without a derivative pair are left blank in both rows. Both rows are printed even
    // when every field is blank.
    if (stats.iso_count[i] < 1.0f) continue;
    ratio.set(s, format_fixed(stats.iso_ratio[i] / stats.iso_count[i], kFieldWidth, 2));
    if (stats.iso_reference[i] != 0.0f) {
      r_iso.set(s, format_fixed(stats.iso_difference[i] / stats.iso_reference[i], kFieldWidth, 3));
    }
  }
  out << ratio.text() << '\n' << r_iso.text() << '\n';
}

int mad_pair_index(int set_a, int set_b) {
  // The six pairs of the four data sets are numbered row by row over the upper triangle. Pairs
  // with a >= b give -1. For example, kLrem + 1 and kLrem + 3 give kIndex[1][3] = 4.
  static constexpr int kIndex[4][4] = {{-1, 0, 1, 2}, {-1, -1, 3, 4}, {-1, -1, -1, 5}, {-1, -1, -1, -1}};
  if (set_a < kLrem || set_a > kInfl || set_b < kLrem || set_b > kInfl) return -1;
  return kIndex[set_a - kLrem][set_b - kLrem];
}

void print_mad_correlations(std::ostream& out, const ShellSums& stats, unsigned given_sets, bool ripas) {
  static constexpr const char* kKeys[4] = {"LREM", "HREM", "PEAK", "INFL"};
  out << "\n Correlation coefficients (%) between signed anomalous differences\n" << shell_header(stats) << '\n';
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      // Bit a of given_sets stands for key a. A pair is printed only when both of its data sets
      // were given; in a RIPAS run the label is NAT/RIPA.
      if (!(given_sets & (1u << a)) || !(given_sets & (1u << b))) continue;
      Row row{ripas ? std::string(" NAT/RIPA ") : std::string(" ") + kKeys[a] + "/" + kKeys[b]};
      const auto& sums = stats.mad_pairs[static_cast<size_t>(mad_pair_index(a + kLrem, b + kLrem))];
      for (int s = 0; s < kShellCount; ++s) {
        const PairSums& p = sums[static_cast<size_t>(s)];
        float cc = 0;
        // A correlation needs at least two pairs of observations in the shell.
        if (p.n >= 1.5f && correlation_percent(p.n, p.y1, p.y2, p.y1y1, p.y2y2, p.y1y2, cc)) {
          row.set(s, format_fixed(cc, kFieldWidth, 1));
        }
      }
      out << row.text() << '\n';
    }
  }
}

void print_zero_signal_note(std::ostream& out) {
  out << "\n For zero signal <d'/sig> and <d\"/sig> should be about 0.80\n";
}

}  // namespace torqac
