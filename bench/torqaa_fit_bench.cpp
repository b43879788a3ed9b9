// Benchmarks of torqaa's absorption fit: the normal equations at the highest orders
// (84 parameters) and the whole fit on 100,000 reflections.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "torqaa/absorption_model.hpp"

namespace {

constexpr int kReflections = 100000;
constexpr std::int32_t kOddOrder = 7, kEvenOrder = 8;

// Reflections spread over the sphere with a smooth intensity ratio.
torqaa::RawReflections make_reflections(int n) {
  torqaa::RawReflections raw;
  for (int i = 0; i < n; ++i) {
    const double a = 2.399963 * i, z = 1.0 - (2.0 * i + 1.0) / n, rho = std::sqrt(1.0 - z * z);
    const torqaa::BeamDirection u{static_cast<float>(rho * std::cos(a)), static_cast<float>(rho * std::sin(a)),
                                  static_cast<float>(z)};
    const double t = 0.2 + 1.0 * ((i * 7919) % n) / n, b = 0.61 * i;
    double px = -u.y, py = u.x;
    const double pn = std::sqrt(px * px + py * py) + 1e-12;
    px /= pn, py /= pn;
    const double qx = -u.z * py, qy = u.z * px, qz = u.x * py - u.y * px;
    const torqaa::BeamDirection v{static_cast<float>(-std::cos(t) * u.x + std::sin(t) * (std::cos(b) * px + std::sin(b) * qx)),
                                  static_cast<float>(-std::cos(t) * u.y + std::sin(t) * (std::cos(b) * py + std::sin(b) * qy)),
                                  static_cast<float>(-std::cos(t) * u.z + std::sin(t) * std::sin(b) * qz)};
    const float intensity = 500.0f + (i % 97);
    raw.intensity.push_back(intensity);
    raw.fc_squared.push_back(intensity * std::exp(0.2f * u.x - 0.1f * v.z + 0.05f * u.y * v.y));
    raw.incident.push_back(u);
    raw.diffracted.push_back(v);
  }
  return raw;
}

// The accumulation alone: 100,000 design rows of 84 values into the packed triangle.
void BM_NormalEquations(benchmark::State& state) {
  const torqaa::RawReflections raw = make_reflections(kReflections);
  const int n = torqaa::harmonic_term_count(kOddOrder, kEvenOrder) + torqaa::kExtraTerms;
  std::vector<double> rows(static_cast<size_t>(kReflections) * n), targets(kReflections);
  for (int r = 0; r < kReflections; ++r) {
    torqaa::design_row(kOddOrder, kEvenOrder, raw.incident[r], raw.diffracted[r], rows.data() + static_cast<size_t>(r) * n);
    targets[static_cast<size_t>(r)] = std::log(raw.fc_squared[r] / raw.intensity[r]);
  }
  for (auto _ : state) {
    torqaa::NormalEquations equations(n);
    // Blocks of 64 rows, as the fit hands them over.
    for (int start = 0; start < kReflections; start += 64) {
      const int count = std::min(64, kReflections - start);
      torqaa::accumulate_normal_equations(equations, rows.data() + static_cast<size_t>(start) * n,
                                          targets.data() + start, count);
    }
    benchmark::DoNotOptimize(equations.matrix.data());
  }
  const double multiply_adds = static_cast<double>(kReflections) * (n * (n + 1) / 2 + n);
  state.counters["multiply_adds_per_ns"] =
      benchmark::Counter(multiply_adds * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NormalEquations)->Unit(benchmark::kMillisecond);

// The whole fit: terms of both beams, normal equations, solution and final agreement.
void BM_FitAbsorptionModel(benchmark::State& state) {
  const torqaa::RawReflections raw = make_reflections(kReflections);
  for (auto _ : state) {
    std::ostringstream out;
    torqaa::TransmissionFit fit = torqaa::fit_absorption_model(raw, kOddOrder, kEvenOrder, "bench.raw", out);
    benchmark::DoNotOptimize(fit.p.data());
  }
}
BENCHMARK(BM_FitAbsorptionModel)->Unit(benchmark::kMillisecond);

// The terms of one beam at the highest orders.
void BM_HarmonicTerms(benchmark::State& state) {
  double terms[torqaa::kMaxHarmonicTerms];
  float x = 0.48f, y = -0.6f, z = 0.64f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(torqaa::harmonic_terms(kOddOrder, kEvenOrder, x, y, z, terms));
    benchmark::DoNotOptimize(terms);
  }
}
BENCHMARK(BM_HarmonicTerms);

}  // namespace
