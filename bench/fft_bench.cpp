// Layer FFTs of torqad and torqae against FFTW in single precision, on 64x64, 128x128 and 256x256 layers.
#include "torqad/maps/fft.hpp"
#include "support/torqae/plain_fft.hpp"
#include "torqae/maps/fft_complex.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef TORQA_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Fills n*n complex points as interleaved real and imaginary floats, 2*n*n values in all, from
// sin(0.01*(i*i mod 977)) with no random seed, so every run starts from the same layer; for i =
// 40, 1600 mod 977 = 623 and the value is sin(6.23).
std::vector<float> layer_of(int n) {
  std::vector<float> data(2 * static_cast<size_t>(n) * n);
  for (size_t i = 0; i < data.size(); ++i) data[i] = std::sin(0.01f * static_cast<float>(i * i % 977));
  return data;
}

void BM_FftRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> data = layer_of(n);
  torqad::FftTables tables;
  // The tables are made once, outside the timed loop, so only the row transforms are measured.
  torqad::make_fft_tables(tables, n, n, 1);
  for (auto _ : state) {
    // The layer is not refilled between iterations, so each iteration transforms the previous
    // iteration's output.
    torqad::fft_rows(data.data(), n, n, 1, tables);
    benchmark::DoNotOptimize(data.data());
    // ClobberMemory makes the writes to the layer count as observed, so the compiler cannot drop
    // the transform as unused.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FftRows)->Arg(64)->Arg(128)->Arg(256);

void BM_FftComplexPlan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> data = layer_of(n);
  torqae::FftPlan plan;
  // As with the tables above, the plan is made before the loop and is not timed.
  torqae::make_fft_plan(plan, n, n);
  for (auto _ : state) {
    torqae::fft_complex(data.data(), n, n, 1, plan);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FftComplexPlan)->Arg(64)->Arg(128)->Arg(256);

// The plain form without tables, for comparison.
void BM_FftComplexPlain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> data = layer_of(n);
  for (auto _ : state) {
    torqae::testing::plain_fft(data.data(), n, n, 1);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FftComplexPlain)->Arg(64)->Arg(128)->Arg(256);

#ifdef TORQA_HAVE_FFTW
void BM_FftwSinglePrecision(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> data = layer_of(n);
  // n*n complex values are the same number of floats as layer_of gives.
  auto* buffer = reinterpret_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n) * n));
  // The same in-place transform, exponent sign +1 (FFTW_BACKWARD), rows of n points.
  fftwf_plan plan = fftwf_plan_dft_2d(n, n, buffer, buffer, FFTW_BACKWARD, FFTW_MEASURE);
  // The layer is copied in only after planning, because FFTW_MEASURE overwrites the array while it
  // tries transforms.
  for (size_t i = 0; i < data.size(); ++i) reinterpret_cast<float*>(buffer)[i] = data[i];
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  // The plan is destroyed before the buffer it was made on is freed.
  fftwf_destroy_plan(plan);
  fftwf_free(buffer);
}
BENCHMARK(BM_FftwSinglePrecision)->Arg(64)->Arg(128)->Arg(256);
#endif

}  // namespace
