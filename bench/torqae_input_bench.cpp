// Benchmarks of torqae's input: the native reader, unique setting, sort and merge of 10^6 records,
// and the equivalent points of the SeMet example's map grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "common/printer.hpp"
#include "torqae/input/header_input.hpp"
#include "torqae/input/reflection_input.hpp"
#include "torqae/maps/map_grid.hpp"

namespace {

constexpr std::int64_t kRecords = 1000000;

const char* const kP61Header =
    "CELL 0.9792 63.4 63.4 83.8 90 90 120\nLATT -1\nSYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\n"
    "SYMM -X, -Y, 1/2+Z\nSYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\nSFAC SE\n";

torqae::CellSymmetryTable p61_table() {
  torqae::CellSymmetryTable t = torqae::initial_cell_symmetry_table();
  std::string sfac;
  std::istringstream in(kP61Header);
  torqae::HeaderLines lines(in);
  torqae::read_header(lines, torqae::HeaderKind::instruction_file, t, sfac);
  return t;
}

// 10^6 native records of random indices within 2 A of the P61 cell, in the fixed columns of
// a reflection file, written once into the temporary folder (where an awk pass can read it too).
const std::string& native_file() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "torqae_bench_native.hkl").string();
    std::ofstream out(p);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> hk(-27, 27), l(-41, 41);
    std::uniform_real_distribution<float> intensity(-50.0f, 9000.0f);
    char line[64];
    for (std::int64_t i = 0; i < kRecords; ++i) {
      float value = intensity(random);
      std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f\n", hk(random), hk(random), l(random), value,
                    0.03f * std::abs(value) + 2.0f);
      out << line;
    }
    return p;
  }();
  return path;
}

// The made-up native file read with the P6_1 table into columns with room for every record.
struct NativeReading {
  const std::string& path = native_file();
  const torqae::CellSymmetryTable table = p61_table();
  torqae::ReflectionColumns columns;
  torqa::Printer quiet;
  NativeReading() { columns.allocate(kRecords + 10000); }
  // One pass of the reader over the file: the records read into columns and counted in n.
  std::int64_t read(std::int64_t& n) {
    std::ifstream in(path);
    torqae::ReflectionSource src{in, path, quiet, table};
    n = 0;
    return torqae::read_native_file(src, columns, n, false);
  }
};

void BM_NativeReadUniqueSortMerge(benchmark::State& state) {
  NativeReading reading;
  torqae::ReflectionColumns& columns = reading.columns;
  const torqae::CellSymmetryTable& table = reading.table;
  for (auto _ : state) {
    std::int64_t n = 0;
    reading.read(n);
    torqae::set_unique_setting(columns, n, table);
    torqae::sort_by_indices(columns, n);
    auto merged = torqae::merge_reflections(columns, n, table, torqae::InputMode::single_stem, 0.0f);
    benchmark::DoNotOptimize(merged.n_merged);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_NativeReadUniqueSortMerge)->Unit(benchmark::kMillisecond);

// The reader alone, for comparison with a plain awk pass over the same file.
void BM_NativeReadOnly(benchmark::State& state) {
  NativeReading reading;
  for (auto _ : state) {
    std::int64_t n = 0;
    benchmark::DoNotOptimize(reading.read(n));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_NativeReadOnly)->Unit(benchmark::kMillisecond);

// The grid of the SeMet SAD example: 128 x 128 x 21 layers over a sixth of c, 3 halo layers
// on each side, five operators besides the identity.
void BM_EquivalentPointsSemetGrid(benchmark::State& state) {
  const torqae::CellSymmetryTable table = p61_table();
  torqae::FourierGrid grid;
  grid.nx = 128;
  grid.ny = 128;
  grid.nz = 21;
  grid.z_min = 0.0f;
  grid.z_max = torqae::z_slab(table).z_max;
  grid.row_words = 2 * grid.nx;
  grid.layer_words = grid.row_words * grid.ny;
  grid.map_words = grid.layer_words * grid.nz;
  torqae::sphere_net(table.unit_cell, grid);
  torqae::MapWorkArrays maps;
  torqae::allocate_map_work_arrays(grid, maps);
  for (auto _ : state) {
    torqae::equivalent_points(grid, table, maps);
    benchmark::DoNotOptimize(maps.equivalent_points.data());
  }
  state.SetItemsProcessed(state.iterations() * maps.work_dim);
}
BENCHMARK(BM_EquivalentPointsSemetGrid)->Unit(benchmark::kMillisecond);

}  // namespace
