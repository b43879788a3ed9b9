// Benchmark of torqad's data input: 1,000,000 reflection records through input, merging,
// normalisation and set-up, read from a generated reflection file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "torqad/input/reflections.hpp"

namespace {

// Sets both how many records the file holds and the reflection capacity each solver allocates.
constexpr int kRecords = 1000000;
// Kept after the run so that other tools can be timed on the same file.
const char* kFileName = "torqad_reflections_bench.hkl";

// A P212121 data set with redundancy: indices drawn from a sphere of 0.9 A in a 50 x 60 x 70
// cell, amplitudes falling with resolution.
void write_reflection_file() {
  std::ofstream out(kFileName, std::ios::binary);
  std::uint32_t state = 12345;
  // Linear congruential draw giving an integer in [-range, range], e.g. range 55 gives one of 111
  // values from -55 to 55.
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(2 * range + 1)) - range;
  };
  char line[64];
  for (int i = 0; i < kRecords; ++i) {
    int h, k, l;
    double s2;
    do {
      h = next(55);
      k = next(66);
      l = next(77);
      // s2 is 1/d² for the orthogonal 50 x 60 x 70 cell; the loop rejects the origin and anything
      // past 1/0.81, i.e. finer than 0.9 A, which the ranges 55, 66 and 77 just enclose.
      s2 = (h / 50.0) * (h / 50.0) + (k / 60.0) * (k / 60.0) + (l / 70.0) * (l / 70.0);
    } while (s2 == 0 || s2 > 1 / 0.81);
    // The random factor (next(500)+500)/1000 lies in [0, 1], so f is scaled by 0.5 to 1.5 around
    // 1000·exp(-2·s2).
    const double f = 1000.0 * std::exp(-2.0 * s2) * (0.5 + (next(500) + 500) / 1000.0);
    // Fixed-width fields of 3 x 4 and 2 x 8 characters; sigma is 5% of f plus 1.
    std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, f, 0.05 * f + 1.0);
    out << line;
  }
}

void set_up_p212121(torqad::Solver& s) {
  torqad::ParameterBlock& p = s.par;
  auto w = [&p](int n) -> float& { return p.word(n); };
  // Words 14 to 16 hold 1/a², 1/b², 1/c², the same values as the diagonal of reciprocal_metric.
  w(14) = 1.0f / 2500;
  w(15) = 1.0f / 3600;
  w(16) = 1.0f / 4900;
  w(20) = 210000;
  s.cell.reciprocal_metric = {1.0f / 2500, 1.0f / 3600, 1.0f / 4900, 0, 0, 0};
  w(21) = 10; w(22) = 99; w(31) = 999.99f; w(32) = 0; w(61) = 999999; w(62) = -1; w(63) = 1;
  w(64) = -0.1f; w(43) = 2.5f; w(45) = -1; w(88) = 3; w(89) = 1; w(90) = 1; w(94) = 1; w(98) = 1;
  s.twin.word(1) = -99;
  const float ops[3][12] = {{-1, 0, 0, 0, -1, 0, 0, 0, 1, 0.5f, 0, 0.5f},
                            {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0.5f, 0.5f},
                            {1, 0, 0, 0, -1, 0, 0, 0, -1, 0.5f, 0.5f, 0}};
  w(121) = 1; w(125) = 1; w(129) = 1;
  s.run.last_symmetry_word = torqad::kWordFirstOperator;
  for (const auto& op : ops) {
    // The pointer advances before each write, so the first operator lands one block past
    // kWordFirstOperator; each block takes 9 rotation then 3 translation values.
    s.run.last_symmetry_word += torqad::kWordsPerOperator;
    for (int i = 0; i < 12; ++i) w(s.run.last_symmetry_word + i) = op[i];
    s.symmetry.operators.push_back({{op[0], op[1], op[2], op[3], op[4], op[5], op[6], op[7], op[8]}, {op[9], op[10], op[11]}});
  }
  s.symmetry.latt = -1;
  s.run.hklf_code = 3;
  s.run.stem_length = 5;
  s.run.file_stem = "bench";
}

void BM_DataInputOfAMillionReflections(benchmark::State& state) {
  write_reflection_file();
  std::int64_t unique = 0;
  for (auto _ : state) {
    // A fresh solver per iteration, since reading changes its state; only read_reflections is
    // timed.
    state.PauseTiming();
    auto s = std::make_unique<torqad::Solver>();
    s->refl.allocate(kRecords);
    set_up_p212121(*s);
    std::ifstream in(kFileName, std::ios::binary);
    s->reflections = &in;
    s->reflection_source_name = kFileName;
    state.ResumeTiming();
    torqad::read_reflections(*s);
    unique = s->run.n_reflections;
    benchmark::DoNotOptimize(s->refl.reals(torqad::kArrE)[1]);
  }
  state.counters["unique"] = static_cast<double>(unique);
}
BENCHMARK(BM_DataInputOfAMillionReflections)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
