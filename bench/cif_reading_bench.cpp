// Benchmarks of reading large structure-factor CIF files: torqae's input stage on 200,000 and
// more reflections in P2_12_12_1, and torqaa's reflection list of 99,990 reflections in P2_1/c,
// both in the layout refinement programs write (list code 6).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "common/program_error.hpp"
#include "torqaa/reflection_input.hpp"
#include "torqae/core/torqae_run.hpp"
#include "torqae/run/input_stages.hpp"

namespace {

// One structure-factor CIF file as a refinement program lists it: comment lines, the data block,
// the list code, the symmetry loop with quoted operators, the cell, then the seven columns of
// the reflection loop, one reflection per line.
struct CifLayout {
  const char* block;
  const char* operators[4];
  double cell[6];
  double d_min;     // reflections down to this spacing, A
  int max_count;    // and no more than this many
};

// The cell's reciprocal metric, enough for the orthogonal cells used here and the monoclinic one.
double inverse_d_squared(const CifLayout& layout, int h, int k, int l) {
  const double a = layout.cell[0], b = layout.cell[1], c = layout.cell[2];
  const double beta = layout.cell[4] * std::numbers::pi / 180.0, s = std::sin(beta);
  return (h * h / (a * a) + l * l / (c * c) - 2.0 * h * l * std::cos(beta) / (a * c)) / (s * s) + k * k / (b * b);
}

// Writes the file once into the temporary folder and returns its path; count is set to the
// reflections written. Reflections run h, k, l ascending over h >= 0, k >= 0 and l >= 0 (any l
// where the cell is monoclinic and h > 0): a merged list, one of each symmetry-equivalent set
// and its Friedel opposite; the values come from a fixed seed.
// The file is written under a name of this process and then renamed, so that benchmarks run
// side by side (old and new builds) never read one half written.
std::string write_cif(const CifLayout& layout, const std::string& file_name, int& count) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / file_name;
  std::filesystem::path part = path;
  part += "." + std::to_string(::getpid());
  std::ofstream out(part);
  out << "#\n# h,k,l, Fo-squared, sigma(Fo-squared), Fc and phi(calc)\n#\n";
  out << "data_" << layout.block << "\n_torqa_refln_list_code          6\n\nloop_\n _space_group_symop_operation_xyz\n";
  for (const char* op : layout.operators) out << " '" << op << "'\n";
  char line[96];
  static const char* const kCellNames[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                                            "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  out << "\n";
  for (int j = 0; j < 6; ++j) {
    std::snprintf(line, sizeof line, "%-18s %.4f\n", kCellNames[j], layout.cell[j]);
    out << line;
  }
  out << "\nloop_\n _refln_index_h\n _refln_index_k\n _refln_index_l\n _refln_F_squared_meas\n"
         " _refln_F_squared_sigma\n _refln_F_calc\n _refln_phase_calc\n";
  const bool monoclinic = std::fabs(layout.cell[4] - 90.0) > 0.01;
  const double limit = 1.0 / (layout.d_min * layout.d_min);
  const int h_max = static_cast<int>(layout.cell[0] / layout.d_min) + 1;
  const int k_max = static_cast<int>(layout.cell[1] / layout.d_min) + 1;
  const int l_max = static_cast<int>(layout.cell[2] / layout.d_min) + 1;
  std::mt19937 random(47);
  std::uniform_real_distribution<double> fc(5.0, 120.0), noise(0.8, 1.2), phase(0.0, 360.0);
  count = 0;
  for (int h = 0; h <= h_max; ++h) {
    for (int k = 0; k <= k_max; ++k) {
      for (int l = monoclinic && h > 0 ? -l_max : 0; l <= l_max; ++l) {
        if ((h == 0 && k == 0 && l == 0) || inverse_d_squared(layout, h, k, l) > limit) continue;
        if (count == layout.max_count) continue;
        const double f = fc(random), fo_squared = f * f * noise(random);
        std::snprintf(line, sizeof line, "%4d %4d %4d %10.2f %8.2f %8.2f %6.1f\n", h, k, l, fo_squared,
                      0.04 * fo_squared + 1.5, f, phase(random));
        out << line;
        ++count;
      }
    }
  }
  out.close();
  std::filesystem::rename(part, path);
  return path.string();
}

// torqae: P2_12_12_1, a large protein cell to 1.58 A.
constexpr CifLayout kTorqaeLayout = {
    "xx", {"x, y, z", "-x+1/2, -y, z+1/2", "-x, y+1/2, -z+1/2", "x+1/2, -y+1/2, -z"},
    {92.5, 110.3, 148.7, 90.0, 90.0, 90.0}, 1.58, 1000000};

// A benchmark's file, written once, and the count of its reflections.
struct BenchFile {
  std::string path;
  int count = 0;
};

BenchFile bench_file(const CifLayout& layout, const char* name) {
  BenchFile f;
  f.path = write_cif(layout, name, f.count);
  return f;
}

const BenchFile& torqae_file() {
  static const BenchFile file = bench_file(kTorqaeLayout, "torqae_bench_large.fcf");
  return file;
}

// torqae's whole input stage in its CIF mode, as torqae xx.fcf -l0 runs it: header pass,
// symmetry loop, cell, reflection loop, unique setting, sort and merge. The run's tables are
// made afresh outside the timing, as a run starts with them empty.
void BM_TorqaeReadInputsCif(benchmark::State& state) {
  const BenchFile& file = torqae_file();
  std::int64_t merged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<torqae::TorqaeRun>();
    run->mode = torqae::InputMode::cif;
    run->files.first_argument = file.path;
    run->files.stem = file.path.substr(0, file.path.size() - 4);
    run->files.output_stem = run->files.stem;
    run->files.listing = run->files.stem + ".lst";
    if (!run->columns.allocate(torqae::column_capacity(0))) {
      state.SkipWithError("no memory for the columns");
      break;
    }
    state.ResumeTiming();
    try {
      torqae::read_inputs(*run);
    } catch (const torqa::ProgramError& error) {
      state.SkipWithError(error.what());
      break;
    }
    merged = run->n_measured;
    benchmark::DoNotOptimize(merged);
  }
  state.counters["reflections"] = file.count;
  state.counters["merged"] = static_cast<double>(merged);
  state.SetItemsProcessed(state.iterations() * file.count);
}
BENCHMARK(BM_TorqaeReadInputsCif)->Unit(benchmark::kMillisecond);

// torqaa: P2_1/c, a small-molecule cell to 0.5 A, cut at 99,990 reflections.
constexpr CifLayout kTorqaaLayout = {
    "synthetic", {"x, y, z", "-x, y+1/2, -z+1/2", "-x, -y, -z", "x, -y-1/2, z-1/2"},
    {24.31, 17.86, 29.42, 90.0, 104.35, 90.0}, 0.5, 99990};

const BenchFile& torqaa_file() {
  static const BenchFile file = bench_file(kTorqaaLayout, "torqaa_bench_large.fcf");
  return file;
}

// torqaa's reading of the CIF file: operators, reflection keys, sort and merge, at the default
// I/sigma threshold of 5 (every reflection of the file passes it).
void BM_TorqaaReadFcfReflections(benchmark::State& state) {
  const BenchFile& file = torqaa_file();
  torqaa::FcfOperators operators;
  torqaa::FcfReflections reflections;
  for (auto _ : state) {
    std::ifstream in(file.path);
    try {
      torqaa::read_fcf_reflections(in, file.path, 5.0f, operators, reflections);
    } catch (const torqa::ProgramError& error) {
      state.SkipWithError(error.what());
      break;
    }
    benchmark::DoNotOptimize(reflections.keys.data());
  }
  state.counters["reflections"] = file.count;
  state.counters["merged"] = reflections.count() - 1;
  state.SetItemsProcessed(state.iterations() * file.count);
}
BENCHMARK(BM_TorqaaReadFcfReflections)->Unit(benchmark::kMillisecond);

}  // namespace
