// Benchmark of torqac on a large SAD data set - a whole run, whose hot spot is the local scaling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqac/local_scaling.hpp"
#include "torqac/torqac_run.hpp"

namespace {

// A merged SCALEPACK file of about 10^6 unique reflections (2 x 10^6 intensities) in P212121,
// cell 150 x 200 x 216 A, to 1.5 A. Written once per process.
const std::filesystem::path& large_sad_file() {
  // The lambda runs only on the first call, since a function-local static is initialised once;
  // every later call returns the same path, so the large file is written at most once per process.
  static const std::filesystem::path path = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / "torqac_bench_sad.sca";
    // A file left by an earlier process is reused as it stands; its contents are not checked
    // against the loops below.
    if (std::filesystem::exists(p)) return p;
    std::FILE* f = std::fopen(p.c_str(), "w");
    // Three header lines come before the records, the third holding the cell and the space group.
    std::fprintf(f, "    1\n -987\n   150.000   200.000   216.000    90.000    90.000    90.000 p212121\n");
    // s2max is 1/d^2 at d = 1.5 A, that is 1/2.25 = 0.444; s2 below is 1/d^2 of an orthorhombic
    // cell.
    const double a = 150, b = 200, c = 216, s2max = 1.0 / (1.5 * 1.5);
    // The bounds are the largest indices inside 1.5 A, in the octant of non-negative indices:
    // 216/1.5 = 144, 200/1.5 = 133.3 and 150/1.5 = 100.
    for (int l = 0; l <= 144; ++l) {
      for (int k = 0; k <= 133; ++k) {
        for (int h = 0; h <= 100; ++h) {
          if (h + k + l == 0) continue;
          const double s2 = h * h / (a * a) + k * k / (b * b) + l * l / (c * c);
          // For example, (100, 0, 0) gives s2 = 10000/22500 = 0.444, which equals s2max and is
          // kept, because only values above it are skipped.
          if (s2 > s2max) continue;
          // (1.2 + sin) lies between 0.2 and 2.2, so every intensity is at least 50 and falls off
          // as exp(-8 s2).
          const double i = 3000.0 * (1.2 + std::sin(0.7 * h + 1.3 * k + 0.4 * l)) * std::exp(-8.0 * s2) + 50.0;
          const double sig = 0.03 * i + 5.0;
          // Records with a zero index are written with a single intensity and sigma; all others
          // get two intensity and sigma pairs.
          if (h == 0 || k == 0 || l == 0) {
            std::fprintf(f, "%4d%4d%4d%8.1f%8.1f\n", h, k, l, i, sig);
          } else {
            // d is at most 3% of i and is added to one intensity and taken from the other, so
            // their mean stays i: i = 1000 with cos = 1 gives 1030 and 970.
            const double d = 0.03 * i * std::cos(0.9 * h - 0.5 * k + 1.1 * l);
            std::fprintf(f, "%4d%4d%4d%8.1f%8.1f%8.1f%8.1f\n", h, k, l, i + d, sig, i - d, sig);
          }
        }
      }
    }
    // The file is closed before the path is returned, so any reader sees every record.
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_WholeSadRun(benchmark::State& state) {
  const auto data = large_sad_file();
  const auto folder = std::filesystem::temp_directory_path() / "torqac_bench_run";
  std::filesystem::create_directories(folder);
  // The working folder of the whole process changes here and stays changed, so the run's output
  // files land in this folder.
  std::filesystem::current_path(folder);
  const std::string instructions =
      "CELL 150 200 216 90 90 90\nSPAG P212121\nMAXM 4\nSAD " + data.string() + "\n";
  const torqa::Clock clock = torqa::system_clock();
  for (auto _ : state) {
    std::istringstream in(instructions);
    std::ostringstream out;
    // A non-zero status skips the benchmark, with the run's output text as the error message.
    const int status = torqac::torqac_main({"bench"}, in, out, clock);
    if (status != 0) state.SkipWithError(out.str().c_str());
    benchmark::DoNotOptimize(out.str().size());
  }
}
// The count of three is fixed because each iteration is a whole run.
BENCHMARK(BM_WholeSadRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// The neighbour look-up alone: local scaling of Friedel pairs of a dense block of reflections.
void BM_FriedelLocalScaling(benchmark::State& state) {
  // A single identity operator, so no symmetry-related neighbours are generated.
  const std::vector<torqa::SymmetryOperator> p1{torqa::identity_operator()};
  torqac::ScalingGeometry g;
  g.cell.a = 100, g.cell.b = 100, g.cell.c = 100;
  // The diagonal terms are 1/100^2 for the 100 A cubic cell, and the off-diagonal terms are zero.
  g.cell.reciprocal_metric = {1e-4f, 1e-4f, 1e-4f, 0, 0, 0};
  g.abc_d = 1e6f;
  g.lattice = torqa::LatticeType::P;
  g.operators = p1;
  // The neighbour offsets are computed once, outside the loop, so only the scaling itself is
  // timed.
  const auto offsets = torqac::setup_neighbour_offsets(g);
  const int half = 30, depth = 60;
  // The dense block holds 61 x 61 x 60 = 223,260 reflections.
  const size_t n = static_cast<size_t>((2 * half + 1) * (2 * half + 1) * depth);
  std::vector<int> flag(n, 2), hh(n), kk(n), ll(n), position(n);
  std::vector<float> intensity(n, 1000.0f), fp(n), fm(n), hpa(n, -9e9f), hma(n, -9e9f), hpb(n, -9e9f),
      hmb(n, -9e9f), sigma(n, 1.0f), sigma_mean(n, 10.0f), eps(n, 1.0f), norm(n, 1.0f), s2(n, 0.01f);
  size_t i = 0;
  // l starts at 1, so the block never holds (0, 0, 0).
  for (int l = 1; l <= depth; ++l) {
    for (int k = -half; k <= half; ++k) {
      for (int h = -half; h <= half; ++h, ++i) {
        hh[i] = h, kk[i] = k, ll[i] = l;
      }
    }
  }
  for (auto _ : state) {
    // fp and fm are refilled each round, so every round starts from the same values: fp runs from
    // 30.0 to 30.6 with j % 7, while fm stays 30.
    for (size_t j = 0; j < n; ++j) {
      fp[j] = 30.0f + static_cast<float>(j % 7) * 0.1f;
      fm[j] = 30.0f;
    }
    torqac::MergedSetView view{flag, hh, kk, ll, position, intensity, fp, fm, hpa, hma, hpb, hmb,
                               sigma, sigma_mean, eps, norm, s2};
    torqac::ShellSums sums;
    benchmark::DoNotOptimize(torqac::scale_friedel_pairs(view, g, offsets, sums));
  }
  // Items are reflections, counted as iterations x n.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  // The counter reports how many neighbour offsets each reflection is looked up with.
  state.counters["neighbours"] = static_cast<double>(offsets.size());
}
BENCHMARK(BM_FriedelLocalScaling)->Unit(benchmark::kMillisecond);

}  // namespace
