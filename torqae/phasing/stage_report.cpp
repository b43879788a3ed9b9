// Stage reports of the phasing run - the mean-weight line, the mapCC table by resolution and the phase errors against reference phases.
#include "torqae/phasing/stage_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/index_images.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

using torqa::format_fixed;
using torqa::format_int;

std::string pseudo_free_cc_line(float percent) {
  constexpr int kWidth = 6;
  constexpr int kDecimals = 2;
  std::string value = format_fixed(percent, kWidth, kDecimals);
  if (value.find('*') != std::string::npos && std::isfinite(percent)) {
    // Wide enough for any finite single-precision value with two decimals.
    constexpr int kWholeWidth = 48;
    value = format_fixed(percent, kWholeWidth, kDecimals);
    value.erase(0, value.find_first_not_of(' '));
  }
  return " Pseudo-free CC =" + value + " %";
}

void report_stage(const torqa::Printer& out, int n, int cycle, std::span<const float> weight,
                  float connectivity, float contrast, std::string_view caption) {
  // The mean over the reflections that have a weight; the no-weight mark is not a weight.
  float sum = 0.0f;
  int weighted = 0;
  for (int i = 0; i < n; ++i) {
    const float w = weight[static_cast<size_t>(i)];
    if (!is_present(w)) continue;
    sum += w;
    ++weighted;
  }
  float mean = weighted > 0 ? sum / static_cast<float>(weighted) : 0.0f;
  std::string line = " <wt> =" + format_fixed(mean, 6, 3);
  if (cycle == 0) {
    out.both(line + " " + std::string(caption));
    return;
  }
  // The cycle number keeps exactly one blank before its digits, however many there are.
  std::string number = format_int(cycle, 8);
  size_t blank = number.rfind(' ');
  std::string text = std::string(caption) + " cycle" + (blank == std::string::npos ? number : number.substr(blank));
  if (contrast > -1.0f) {
    line += ", Contrast =" + format_fixed(contrast, 6, 3) + ", Connect. =" + format_fixed(connectivity, 6, 3);
  }
  out.both(line + " " + text);
}

namespace {

constexpr int kResolutionBins = 1000;
constexpr int kShells = 10;

// The number of operators after the identity that turn h, k, l into itself or its Friedel
// opposite, plus one: the map's amplitudes obey Friedel's law, so an operator that inverts h
// counts as one that leaves it unchanged.
float epsilon_prime(const torqa::IndexImages& images, const torqa::MillerIndex& h) {
  const torqa::ReflectionClass c = torqa::classify_reflection(
      h, images.size(), [&](std::size_t o) { return images.image(o, h, torqa::ImageRounding::Nearest); },
      [&](std::size_t o) { return images.phase_shift(o, h); }, /*centrosymmetric=*/true,
      torqa::PhaseShiftTest::TenthOfATurn);
  return static_cast<float>(c.epsilon);
}

}  // namespace

void mapcc_table(const torqa::Printer& out, int n, std::span<const torqa::SymmetryOperator> operators,
                 std::span<const int> h, std::span<const int> k, std::span<const int> l,
                 std::span<const float> f, std::span<const float> weight, std::span<const float> s2) {
  // Five accumulators per bin: count, sum of w, sum of w^2 F^2/eps', sum of F^2/eps' and the
  // count of reflections that have a weight, over which the mean weight is taken.
  constexpr size_t kSums = 5;
  std::array<std::array<float, kSums>, kResolutionBins + 1> bins{};
  float total = 0.0f;
  const torqa::IndexImages images(operators);
  for (int i = 0; i < n; ++i) {
    size_t r = static_cast<size_t>(i);
    float eps = epsilon_prime(images, {h[r], k[r], l[r]});
    // Bins are 0.01 A wide in d; everything at 9.99 A or beyond shares the last one.
    int b = kResolutionBins;
    if (s2[r] > 0.0f) b = std::min(torqa::int_trunc(100.0f / std::sqrt(s2[r])) + 1, kResolutionBins);
    b = std::max(b, 1);
    // A reflection without a weight adds nothing to the map: it counts in the shells and in
    // the amplitude sum only.
    const bool weighted = is_present(weight[r]);
    float w = weighted ? weight[r] : 0.0f;
    float f2 = f[r] * f[r] / eps;
    bins[static_cast<size_t>(b)][0] += 1.0f;
    if (weighted) {
      bins[static_cast<size_t>(b)][1] += w;
      bins[static_cast<size_t>(b)][2] += w * w * f2;
      bins[static_cast<size_t>(b)][4] += 1.0f;
    }
    bins[static_cast<size_t>(b)][3] += f2;
    total += 1.0f;
  }

  std::array<float, kShells> limit{}, mean_weight{}, mapcc{}, count{};
  int bin = kResolutionBins;
  float running = 0.0f;
  for (int shell = 1; shell <= kShells; ++shell) {
    std::array<float, kSums> sum{};
    int last = bin;
    float target = static_cast<float>(shell) * total / 10.0f - 0.5f;
    // Every shell takes at least one bin while bins remain.
    while (bin >= 1) {
      for (size_t q = 0; q < kSums; ++q) sum[q] += bins[static_cast<size_t>(bin)][q];
      running += bins[static_cast<size_t>(bin)][0];
      last = bin;
      --bin;
      if (running >= target) break;
    }
    size_t s = static_cast<size_t>(shell - 1);
    limit[s] = 0.01f * static_cast<float>(last);
    mean_weight[s] = sum[1] / std::max(sum[4], 0.1f);
    mapcc[s] = std::sqrt(sum[2] / std::max(sum[3], 0.0001f));
    count[s] = sum[0];
  }

  std::string d = " d    inf", wt = " <wt>  ", cc = " <mapCC>", nn = " N     ";
  for (size_t s = 0; s < kShells; ++s) {
    d += " -" + format_fixed(limit[s], 5, 2);
    wt += format_fixed(mean_weight[s], 7, 3);
    cc += format_fixed(mapcc[s], s == 0 ? 6 : 7, 3);
    nn += format_int(torqa::nint(count[s]), 7);
  }
  out.both("");
  out.both(" Mean weight and estimated mapCC as a function of resolution");
  out.both(d);
  out.both(wt);
  out.both(cc);
  out.both(nn);
  out.both("");
}

void phase_statistics(const torqa::Printer& out, int n, std::span<const float> reference,
                      std::span<const float> current, std::span<const float> weight,
                      std::span<const float> restriction) {
  // count, error, weight, weighted error, cosine: for all reflections and the centric ones.
  std::array<float, 5> all{}, centric{};
  for (int i = 0; i < n; ++i) {
    size_t r = static_cast<size_t>(i);
    // Only phases enter: a reflection whose phase under test or weight is a mark is left out,
    // and so is one without a reference phase (those may be negative angles).
    if (!is_present(current[r]) || !is_present(weight[r]) || !has_phase(reference[r])) continue;
    float e = std::fabs(std::fmod(reference[r] - current[r] + 900.0f, 360.0f) - 180.0f);
    float c = std::cos(e * torqa::kRadiansPerDegree);
    std::array<float, 5> add{1.0f, e, weight[r], weight[r] * e, c};
    for (size_t q = 0; q < 5; ++q) all[q] += add[q];
    if (is_present(restriction[r])) {
      for (size_t q = 0; q < 5; ++q) centric[q] += add[q];
    }
  }
  // With no common reflection every average prints as zero.
  float all_count = all[0] > 0.0f ? all[0] : 1.0f;
  float all_cos = all[4] / all_count, all_fom = all[2] / all_count, all_mpe = all[1] / all_count;
  float all_wmpe = all[2] != 0.0f ? all[3] / all[2] : 0.0f;
  float c_count = std::max(centric[0], 0.01f);
  float c_cos = centric[4] / c_count, c_fom = centric[2] / c_count, c_mpe = centric[1] / c_count;
  float c_wmpe = (centric[0] > 0.1f && centric[2] != 0.0f) ? centric[3] / centric[2] : 0.0f;
  out.both(" <cos>" + format_fixed(all_cos, 6, 3) + " /" + format_fixed(c_cos, 6, 3) + "  <fom>" +
           format_fixed(all_fom, 6, 3) + " /" + format_fixed(c_fom, 6, 3) + "  MPE" +
           format_fixed(all_mpe, 6, 1) + " /" + format_fixed(c_mpe, 5, 1) + "  wMPE" +
           format_fixed(all_wmpe, 5, 1) + " /" + format_fixed(c_wmpe, 5, 1));
}

}  // namespace torqae
