// A synthetic SAD experiment for whole torqae runs - native intensities, FA data, the substructure and reference phases written as the program's input files.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"
#include "support/point_atoms.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <tuple>

namespace torqae_test {

struct SyntheticReflection {
  int h, k, l;        // in the setting torqae keeps: the equivalent largest in (l, k, h)
  double f_total;     // |F| of the whole structure
  double phi_total;   // its phase, degrees
  double f_heavy;     // |F| of the anomalous scatterers
  double phi_heavy;
};

// A small P212121 crystal: a compact block of light atoms with a few Se sites, to 2.5 A.
struct SyntheticCrystal {
  torqa::UnitCell cell;
  std::vector<torqa::SymmetryOperator> operators;
  std::vector<torqa::testing::PointAtom> se;
  std::vector<torqa::testing::PointAtom> all;
  std::vector<SyntheticReflection> reflections;  // sorted by l, then k, then h
};



using torqa::testing::Hkl;
using torqa::testing::PointAtom;

inline SyntheticCrystal make_synthetic_crystal() {
  SyntheticCrystal c;
  c.cell.wavelength = 0.9792f;
  c.cell.a = 30.0f;
  c.cell.b = 34.0f;
  c.cell.c = 38.0f;
  torqa::complete_unit_cell(c.cell);
  for (const char* op : {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}) {
    c.operators.push_back(torqa::testing::parse_operator(op));
  }
  c.se = {{{0.112, 0.231, 0.087}, 34.0}, {{0.318, 0.402, 0.215}, 34.0}};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> box(0.0, 0.45);
  c.all = c.se;
  for (int i = 0; i < 120; ++i) c.all.push_back({{box(random), box(random) + 0.05, box(random)}, 6.0});

  std::vector<Hkl> unique = torqa::testing::unique_reflections(c.cell, c.operators, 2.5);
  for (const Hkl& r : unique) {
    // The equivalent largest in (l, k, h), its Friedel mate included.
    std::tuple<int, int, int> best{-100000, 0, 0};
    for (const auto& g : c.operators) {
      int e[3];
      for (int j = 0; j < 3; ++j) {
        e[j] = static_cast<int>(std::lround(r.h * g.r(0, j) + r.k * g.r(1, j) + r.l * g.r(2, j)));
      }
      for (int s : {1, -1}) best = std::max(best, std::make_tuple(s * e[2], s * e[1], s * e[0]));
    }
    Hkl u{std::get<2>(best), std::get<1>(best), std::get<0>(best)};
    auto total = torqa::testing::structure_factor(u, c.all, c.operators);
    auto heavy = torqa::testing::structure_factor(u, c.se, c.operators);
    c.reflections.push_back({u.h, u.k, u.l, std::hypot(total.a, total.b), std::atan2(total.b, total.a) * 180 / M_PI,
                             std::hypot(heavy.a, heavy.b), std::atan2(heavy.b, heavy.a) * 180 / M_PI});
  }
  std::sort(c.reflections.begin(), c.reflections.end(), [](const SyntheticReflection& a, const SyntheticReflection& b) {
    return std::make_tuple(a.l, a.k, a.h) < std::make_tuple(b.l, b.k, b.h);
  });
  return c;
}

namespace detail {

inline std::string record(const char* format, int h, int k, int l, double a, double b) {
  char line[64];
  std::snprintf(line, sizeof line, format, h, k, l, a, b);
  return line;
}

}  // namespace detail

// Writes, into the folder: xx.hkl (native intensities), yy.hkl (FA with SAD phase shifts of
// 90 or 270), yy.res (cell, symmetry, SFAC SE, UNIT and the Se sites) and xx.fcf (the true
// phases for -x).
inline void write_synthetic_sad_files(const SyntheticCrystal& c, const std::string& folder) {
  double i_max = 0, fa_max = 0;
  for (const auto& r : c.reflections) {
    i_max = std::max(i_max, r.f_total * r.f_total);
    fa_max = std::max(fa_max, r.f_heavy);
  }
  std::ofstream native(folder + "/xx.hkl"), fa(folder + "/yy.hkl"), fcf(folder + "/xx.fcf");
  fcf << "data_synthetic\nloop_\n _refln_index_h\n _refln_index_k\n _refln_index_l\n _refln_F_squared_meas\n"
         " _refln_F_squared_sigma\n _refln_F_calc\n _refln_phase_calc\n";
  for (const auto& r : c.reflections) {
    double i = r.f_total * r.f_total * 99999.0 / i_max;
    native << detail::record("%4d%4d%4d%8.2f%8.2f\n", r.h, r.k, r.l, i, 0.02 * i + 0.5);
    double f = r.f_heavy * 9999.0 / fa_max;
    if (f >= 0.01) {
      // The anomalous signal fixes the phase up to the mirror about phi_heavy + 90.
      double shift = std::sin((r.phi_total - r.phi_heavy) * M_PI / 180) > 0 ? 90 : 270;
      char alpha[16];
      std::snprintf(alpha, sizeof alpha, "%4d", static_cast<int>(shift));
      fa << detail::record("%4d%4d%4d%8.2f%8.2f", r.h, r.k, r.l, f, 0.02 * f + 0.1) << alpha << "\n";
    }
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d %.2f %.2f %.3f %.2f\n", r.h, r.k, r.l, i, 1.0, r.f_total,
                  std::fmod(r.phi_total + 720.0, 360.0));
    fcf << line;
  }
  std::ofstream res(folder + "/yy.res");
  res << "TITL synthetic\nCELL 0.9792 30.0 34.0 38.0 90 90 90\nLATT -1\n"
         "SYMM 0.5-X, -Y, 0.5+Z\nSYMM -X, 0.5+Y, 0.5-Z\nSYMM 0.5+X, 0.5-Y, -Z\nSFAC SE\nUNIT 8\n";
  for (size_t s = 0; s < c.se.size(); ++s) {
    char line[128];
    std::snprintf(line, sizeof line, "SE%zu   1 %9.5f %9.5f %9.5f  1.0  0.2\n", s + 1, c.se[s].x[0], c.se[s].x[1],
                  c.se[s].x[2]);
    res << line;
  }
  res << "HKLF 3\nEND\n";
}

}  // namespace torqae_test
