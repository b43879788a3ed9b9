// torqac benchmarks - reading, unique setting and merging an unmerged SCALEPACK file of one
// million observations, the hot path of every data set; the count of the reflections a cell
// allows in each shell.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "common/clock.hpp"
#include "torqac/instructions.hpp"
#include "torqac/merge.hpp"
#include "torqac/reflection_input.hpp"
#include "torqac/shell_report.hpp"
#include "torqac/shell_statistics.hpp"
#include "torqac/space_group.hpp"

namespace {

constexpr int kObservations = 1000000;

// An unmerged SCALEPACK file in P212121 to 2 A: random observations of the reflections of a
// 50 x 60 x 70 A cell, every index sign allowed, written once per benchmark process.
struct ScalepackFile {
  std::string path;
  ScalepackFile() {
    path = (std::filesystem::temp_directory_path() / ("torqac_bench_" + std::to_string(::getpid()) + ".sca")).string();
    std::ofstream out(path);
    out << "    4 p212121\n";
    for (int i = 0; i < 4; ++i) out << "  1.0 0.0 0.0 0.0 1.0 0.0\n  0.0 0.0 1.0 0.0 0.0 0.0\n";
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> h(-25, 25), k(-30, 30), l(-35, 35);
    std::uniform_real_distribution<float> intensity(-50.0f, 20000.0f);
    char line[80];
    for (int n = 0; n < kObservations;) {
      const int hh = h(random), kk = k(random), ll = l(random);
      const float s2 = static_cast<float>(hh * hh) / 2500.0f + static_cast<float>(kk * kk) / 3600.0f +
                       static_cast<float>(ll * ll) / 4900.0f;
      if (s2 > 0.25f || (hh == 0 && kk == 0 && ll == 0)) continue;
      const float value = intensity(random);
      std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d%4d%6d%1d%2d%3d %8.1f%8.1f\n", hh, kk, ll, hh, kk, ll, n % 360,
                    0, 1, 1, value, 10.0f + 0.05f * value);
      out << line;
      ++n;
    }
  }
  ~ScalepackFile() { std::remove(path.c_str()); }
};

void BM_ReadUniqueAndMergeScalepack(benchmark::State& state) {
  static ScalepackFile file;
  std::ostringstream out;
  const torqa::Clock clock = torqa::system_clock();
  torqac::TorqacRun run(out, clock);
  for (const char* line : {"CELL 50 60 70 90 90 90", "SPAG P212121", "SAD x.sca"}) {
    torqac::read_instruction_line(run, line);
  }
  torqac::set_up_run(run);
  run.slots.text[torqac::kSad] = "    " + file.path;
  for (auto _ : state) {
    run.data.reflection_count = 0;
    run.pass = torqac::kSad;
    run.pass_start = 0;
    out.str("");
    torqac::read_reflection_file(run, torqac::kSad);
    torqac::set_unique_indices(run);
    torqac::sort_section(run.data, 0, run.data.reflection_count);
    torqac::set_shell_limits(run.shells, run.pass_s2_max);
    torqac::merge_pass(run);
    benchmark::DoNotOptimize(run.data.reflection_count);
  }
  state.counters["unique"] = static_cast<double>(run.data.reflection_count);
}
BENCHMARK(BM_ReadUniqueAndMergeScalepack)->Unit(benchmark::kMillisecond);

// The theoretical counts of a data set of 10^6 unique reflections: 150 x 200 x 216 A, P212121,
// to 1.5 A.
void BM_CountTheoreticalReflections(benchmark::State& state) {
  const std::array<float, 6> parameters{150, 200, 216, 90, 90, 90};
  torqac::CellSymmetry symmetry;
  symmetry.cell.a = parameters[0], symmetry.cell.b = parameters[1], symmetry.cell.c = parameters[2];
  symmetry.cell.alpha = symmetry.cell.beta = symmetry.cell.gamma = 90.0f;
  torqa::complete_unit_cell(symmetry.cell);
  std::string symbol = "P212121";
  torqac::space_group_operators(symbol, parameters, symmetry.space_group);
  const torqac::CellForCounting cell{parameters[0], parameters[1], parameters[2], symmetry.cell.reciprocal_metric,
                                     symmetry.space_group.lattice()};
  const float s2max = 1.0f / (1.5f * 1.5f);
  torqac::ShellStatistics shells;
  torqac::set_shell_limits(shells, s2max);
  torqac::ShellSums sums;
  sums.start(shells.limit, shells.d_min);
  for (auto _ : state) {
    torqac::count_theoretical_reflections(sums, cell, symmetry.space_group.operators, s2max);
    benchmark::DoNotOptimize(sums.n_theoretical);
  }
  state.counters["unique"] = static_cast<double>(sums.n_theoretical[10]);
}
BENCHMARK(BM_CountTheoreticalReflections)->Unit(benchmark::kMillisecond);

}  // namespace
