// Benchmarks of the phasing run's own kernels: heavy-atom structure factors and the revised-site search of the final map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "torqae/phasing/starting_phases.hpp"
#include "torqae/sites/site_analysis.hpp"

namespace {

// Point-atom structure factors of 8 sites x 6 operators for about 13,000 reflections, the size
// of the SeMet SAD example.
void BM_HeavyAtomStructureFactors(benchmark::State& state) {
  const int n = 13000;
  std::vector<int> h(n), k(n), l(n);
  std::vector<float> f(n), phi(n), phase(n), fom(n);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> index(-30, 30);
  for (int i = 0; i < n; ++i) {
    h[static_cast<size_t>(i)] = index(random);
    k[static_cast<size_t>(i)] = index(random);
    l[static_cast<size_t>(i)] = index(random);
  }
  torqae::HeavyAtomColumns c;
  c.n_measured = n;
  c.h = h;
  c.k = k;
  c.l = l;
  c.f_heavy = f;
  c.phi_heavy = phi;
  c.phase = phase;
  c.fom = fom;
  std::uniform_real_distribution<float> position(0.0f, 1.0f);
  std::vector<float> x(48), y(48), z(48), w(48, 34.0f);
  for (size_t i = 0; i < 48; ++i) {
    x[i] = position(random);
    y[i] = position(random);
    z[i] = position(random);
  }
  for (auto _ : state) {
    torqae::heavy_atom_structure_factors(c, x, y, z, w, 48);
    benchmark::DoNotOptimize(f.data());
  }
  state.SetItemsProcessed(state.iterations() * n * 48);
}
BENCHMARK(BM_HeavyAtomStructureFactors)->Unit(benchmark::kMillisecond);

// The peak and hole search over a 96 x 96 x 24 slab of noise with a few strong peaks, in a
// cell with a two-fold axis.
void BM_RevisedSiteSearch(benchmark::State& state) {
  const int nx = 96, ny = 96, nz = 24, extra = 1;
  const size_t points = static_cast<size_t>(nx * ny * (nz + 2 * extra));
  std::vector<float> values(points);
  std::vector<std::int32_t> equivalent(points, 0);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (float& v : values) v = noise(random);
  for (int p = 1; p <= nx * ny * nz; ++p) equivalent[static_cast<size_t>(p - 1 + extra * nx * ny)] = p;
  for (int s = 0; s < 20; ++s) values[static_cast<size_t>((s + 2) * nx * ny / 2 + 13 * s + 7)] = 12.0f + s;
  std::vector<torqa::SymmetryOperator> ops(2);
  ops[1].rotation = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  std::vector<std::array<float, 3>> centrings{{0.0f, 0.0f, 0.0f}};
  torqa::UnitCell cell;
  cell.metric = {3600.0f, 3600.0f, 3600.0f, 0.0f, 0.0f, 0.0f};
  const torqa::SiteImages symmetry(cell, ops, centrings, false);
  for (auto _ : state) {
    std::vector<float> map = values;
    torqae::SiteMap site_map;
    site_map.values = map;
    site_map.equivalent_points = equivalent;
    site_map.nx = nx;
    site_map.ny = ny;
    site_map.nz = nz;
    site_map.extra_layers = extra;
    site_map.z_min = 0.0f;
    site_map.z_max = 0.5f;
    benchmark::DoNotOptimize(torqae::find_revised_sites(site_map, symmetry, 4.5f, 1000000));
  }
}
BENCHMARK(BM_RevisedSiteSearch)->Unit(benchmark::kMillisecond);

}  // namespace
