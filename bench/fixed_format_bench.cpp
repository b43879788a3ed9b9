// Fixed-field output benchmarks - the exact formatter against the C library's printf fields, on
// values like those of a reflection file (I4 indices, F8.2 intensities).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "common/fixed_format.hpp"
#include "support/library_fixed_format.hpp"

namespace {

// Each iteration formats all 4096 values, and SetItemsProcessed counts them, so the reported rates
// are per value rather than per loop.
constexpr int kValues = 4096;

// Intensities and sigmas as the writers scale them: up to 9999, a few negative.
const std::vector<double>& scaled_intensities() {
  // The static lambda runs on the first call only, so every benchmark gets the same values from
  // seed 4. The float distribution keeps float precision in the doubles, and about 999/10998,
  // roughly 9%, of the values are negative.
  static const std::vector<double> values = [] {
    std::mt19937 random(4);
    std::uniform_real_distribution<float> v(-999.0f, 9999.0f);
    std::vector<double> out(kValues);
    for (double& x : out) x = v(random);
    return out;
  }();
  return values;
}

const std::vector<int>& indices() {
  static const std::vector<int> values = [] {
    std::mt19937 random(5);
    // Every index from -60 to 60 fits the four-character field, since "-60" takes three.
    std::uniform_int_distribution<int> v(-60, 60);
    std::vector<int> out(kValues);
    for (int& x : out) x = v(random);
    return out;
  }();
  return values;
}

void BM_PutFixed_F8_2(benchmark::State& state) {
  const auto& values = scaled_intensities();
  // The field is exactly the width of 8.
  char field[8];
  for (auto _ : state) {
    for (double v : values) {
      torqa::put_fixed(field, v, 8, 2);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PutFixed_F8_2);

void BM_FormatFixedString_F8_2(benchmark::State& state) {
  const auto& values = scaled_intensities();
  for (auto _ : state) {
    // The result is passed to DoNotOptimize, so the call is kept even though nothing reads its
    // value.
    for (double v : values) benchmark::DoNotOptimize(torqa::format_fixed(v, 8, 2));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FormatFixedString_F8_2);

void BM_Snprintf_F8_2(benchmark::State& state) {
  const auto& values = scaled_intensities();
  // snprintf also writes a terminating null after the 8 characters, so its buffer must be larger
  // than the field.
  char field[16];
  for (auto _ : state) {
    for (double v : values) {
      std::snprintf(field, sizeof field, "%8.2f", v);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Snprintf_F8_2);

// The former formatting: a thirty-digit longer print to find exact halves, then the field.
void BM_LibraryFixedWithHalfCheck_F8_2(benchmark::State& state) {
  const auto& values = scaled_intensities();
  for (auto _ : state) {
    for (double v : values) benchmark::DoNotOptimize(torqa::testing::library_fixed(v, 8, 2));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_LibraryFixedWithHalfCheck_F8_2);

void BM_PutInt_I4(benchmark::State& state) {
  const auto& values = indices();
  char field[4];
  for (auto _ : state) {
    for (int v : values) {
      torqa::put_int(field, v, 4);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PutInt_I4);

void BM_Snprintf_I4(benchmark::State& state) {
  const auto& values = indices();
  char field[8];
  for (auto _ : state) {
    for (int v : values) {
      std::snprintf(field, sizeof field, "%4d", v);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Snprintf_I4);

// A whole native reflection record: 3I4, 2F8.2 and the line end.
void BM_PutRecord_3I4_2F8_2(benchmark::State& state) {
  const auto& h = indices();
  const auto& v = scaled_intensities();
  // Three I4 and two F8.2 fields take 3*4 + 2*8 = 28 characters. The line end at index 28 is set
  // once, because the formatting calls fill only positions 0 to 27.
  char record[29];
  record[28] = '\n';
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      // Each call's result is used as the start of the next field.
      char* p = torqa::put_int(record, h[i], 4);
      // The k and l indices are read from other positions of the same list, namely the mirrored
      // position and the position seven on with wrap-around; for i = 4095 the l position is 4102 %
      // 4096 = 6.
      p = torqa::put_int(p, h[kValues - 1 - i], 4);
      p = torqa::put_int(p, h[(i + 7) % kValues], 4);
      p = torqa::put_fixed(p, v[i], 8, 2);
      // The second F8.2 value is 5% of the intensity, standing for its sigma.
      torqa::put_fixed(p, 0.05 * v[i], 8, 2);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PutRecord_3I4_2F8_2);

void BM_SnprintfRecord_3I4_2F8_2(benchmark::State& state) {
  const auto& h = indices();
  const auto& v = scaled_intensities();
  // 64 bytes hold the 28 characters, the newline and snprintf's terminating null.
  char record[64];
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      std::snprintf(record, sizeof record, "%4d%4d%4d%8.2f%8.2f\n", h[i], h[kValues - 1 - i], h[(i + 7) % kValues],
                    v[i], 0.05 * v[i]);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_SnprintfRecord_3I4_2F8_2);

}  // namespace
