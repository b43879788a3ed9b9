// Site images: the shortest distance between two sites under a group (every operator with every
// centring record), for the SeMet example's P6(1) and for C2/m with its centring and inversion,
// under the floor rule and the 99.5-offset rule; and the nearest image among 200 sites.
#include "common/site_images.hpp"

#include "common/operator_text.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using torqa::SitePosition;

std::vector<torqa::SymmetryOperator> operators_of(std::initializer_list<const char*> texts) {
  std::vector<torqa::SymmetryOperator> ops;
  for (const char* text : texts) ops.push_back(torqa::read_symmetry_operator(text).op);
  return ops;
}

torqa::SiteImages group(int which) {
  torqa::UnitCell cell{.a = 65.1f, .b = 65.1f, .c = 89.3f, .alpha = 90, .beta = 90, .gamma = 120};
  if (which == 0) {
    torqa::complete_unit_cell(cell);
    return torqa::SiteImages(cell, torqa::make_operator_list(-1, operators_of({"X,Y,Z", "X-Y,X,1/6+Z", "-Y,X-Y,1/3+Z",
                                                                                "-X,-Y,1/2+Z", "Y,-X+Y,2/3+Z",
                                                                                "-X+Y,-X,5/6+Z"})));
  }
  cell = {.a = 80.2f, .b = 41.7f, .c = 55.3f, .alpha = 90, .beta = 104.5f, .gamma = 90};
  torqa::complete_unit_cell(cell);
  return torqa::SiteImages(cell, torqa::make_operator_list(7, operators_of({"X,Y,Z", "-X,Y,-Z"})));
}

// Sites spread over the cell by a fixed stride, so that every run measures the same pairs.
std::vector<SitePosition> sites(int n) {
  std::vector<SitePosition> s;
  std::uint32_t v = 12345;
  auto next = [&v]() {
    v = v * 1103515245u + 12345u;
    return static_cast<float>((v >> 8) & 0xffff) / 65536.0f;
  };
  for (int i = 0; i < n; ++i) s.push_back({next(), next(), next()});
  return s;
}

void BM_ShortestDistance(benchmark::State& state) {
  const torqa::SiteImages g = group(static_cast<int>(state.range(0)));
  const torqa::SiteRule rule = state.range(1) == 0 ? torqa::kFloorOfImageMinusSite : torqa::kOffsetImageFirst;
  const std::vector<SitePosition> s = sites(64);
  for (auto _ : state) {
    float total = 0;
    for (const SitePosition& x : s)
      for (const SitePosition& y : s) total += g.shortest_distance_squared(x, y, rule);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.size() * s.size()));
}
BENCHMARK(BM_ShortestDistance)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"group", "offset"});

void BM_NearestImageAmongSites(benchmark::State& state) {
  const torqa::SiteImages g = group(1);
  const std::vector<SitePosition> s = sites(200);
  std::vector<float> xs, ys, zs;
  for (const SitePosition& p : s) {
    xs.push_back(p[0]);
    ys.push_back(p[1]);
    zs.push_back(p[2]);
  }
  for (auto _ : state) {
    float total = 0;
    for (std::size_t i = 1; i < s.size(); i += 7) {
      const torqa::NearestImage n = g.nearest_image(s[i], std::span(xs).first(i), std::span(ys).first(i),
                                                    std::span(zs).first(i), torqa::kOffsetImageFirst);
      total += n.distance_squared;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_NearestImageAmongSites);

}  // namespace
