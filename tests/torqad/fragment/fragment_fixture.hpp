// Fragment fixture - a solver with a small cell, point-atom E values and a PDB fragment at the top of the atom list.
#pragma once
#include "support/torqad/map_fixture.hpp"
#include "support/point_atoms.hpp"
#include "torqad/input/parameter_echo.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace torqad::testing {

struct FragmentFixture {
  MapFixture fx;
  Solver& s = fx.s();

  // An orthogonal cell, the space group as SYMM lines give it and the E values of the
  // structure to d = dmin, normalised to a mean E^2 of 1.
  FragmentFixture(float a, float b, float c, int latt, const std::vector<std::string>& symm,
                  const std::vector<torqa::testing::PointAtom>& structure, double dmin = 1.8) {
    fx.set_cell(a, b, c, 90, 90, 90);
    fx.set_space_group(latt, symm);
    fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, dmin), structure);
    ParameterBlock& p = s.par;
    ReflectionArrays& r = s.refl;
    double sum2 = 0;
    for (std::int32_t i = 1; i <= s.run.n_reflections; ++i)
      sum2 += static_cast<double>(r.reals(kArrE)[i]) * r.reals(kArrE)[i];
    const float rms = static_cast<float>(std::sqrt(sum2 / s.run.n_reflections));
    float smallest = 999999;
    for (std::int32_t i = 1; i <= s.run.n_reflections; ++i) {
      r.reals(kArrE)[i] /= rms;
      const float d = 1.0f / std::sqrt(torqa::inverse_d_squared(
                                 fx.cell, static_cast<float>(r.ints(kArrH)[i]),
                                 static_cast<float>(r.ints(kArrK)[i]),
                                 static_cast<float>(r.ints(kArrL)[i])));
      r.reals(kArrD)[i] = d;
      r.reals(kArrSqrtEpsilon)[i] = 1.0f;
      smallest = std::min(smallest, d);
    }
    p.word(kWordMinDistanceMeasured) = smallest;
    p.word(kWordFractionalisation) = 1.0f / a;
    p.word(kWordFractionalisation + 2) = 1.0f / b;
    p.word(kWordFractionalisation + 5) = 1.0f / c;
    // GROP without numbers.
    p.word(kWordPatsNf) = 999;
    p.word(kWordPatsDistance) = 1.8f;
    p.word(kWordGropDg) = 1.2f;
    p.word(kWordPatsCount) = -999;
    fill_sine_table(s.sine);
    s.run.seed3 = 4711;
    s.run.seed1 = 4711;
    s.run.seed2 = 0;
    s.run.try_number = 1;
  }

  // The fragment as PDB atoms: selenium at the given fractional positions, stored in
  // orthogonal A around their centroid as the search leaves them.
  void set_fragment(const std::vector<std::array<float, 3>>& sites, float occupancy = 1.0f) {
    const auto n = static_cast<std::int32_t>(sites.size());
    s.run.top_block_start = kLM - n + 1;
    std::array<float, 3> mean{};
    for (const auto& f : sites)
      for (int c = 0; c < 3; ++c) mean[c] += f[c] / static_cast<float>(n);
    const float edge[3] = {fx.cell.a, fx.cell.b, fx.cell.c};
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t e = s.run.top_block_start + i;
      s.atoms.type[e] = element_type_code(34);
      s.atoms.w[e] = occupancy;
      s.atoms.x[e] = (sites[i][0] - mean[0]) * edge[0];
      s.atoms.y[e] = (sites[i][1] - mean[1]) * edge[1];
      s.atoms.z[e] = (sites[i][2] - mean[2]) * edge[2];
    }
  }

  void set_grop(float nor, float eg, float dg, float ntr) {
    s.par.word(kWordPatsNf) = nor;
    s.par.word(kWordPatsDistance) = eg;
    s.par.word(kWordGropDg) = dg;
    s.par.word(kWordPatsCount) = -ntr;
  }

  std::string console() const { return fx.console.str(); }
  std::string listing() const { return fx.listing.str(); }
};

}  // namespace torqad::testing
