// Fourier service: z slab, grid line, coefficient list, and maps of point atoms.
#include "torqad/maps/fourier.hpp"
#include "torqad/maps/patterson.hpp"

#include "torqad/fatal_message.hpp"
#include "support/torqad/map_fixture.hpp"
#include "support/point_atoms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using testing::MapFixture;
using torqa::testing::Hkl;
using torqa::testing::PointAtom;

using testing::fatal_message_of;

// The grid of a map of the mode as the run keeps it for the solver's cell and reflections.
const MapGrid& run_grid(Solver& s, int mode) {
  return run_map_grid(s.map_grids, s.symmetry, map_fineness(s.par, mode),
                      miller_columns(s.refl), s.run.n_reflections, mode);
}

// The grid of a map of the mode for the solver's cell and reflections.
MapGrid map_grid(const Solver& s, int mode) {
  return choose_map_grid(s.symmetry,
                         mode == kMapPatterson ? s.par.word(kWordPres) : s.par.word(kWordFres),
                         miller_columns(s.refl), s.run.n_reflections, mode);
}

// One reflection per axis so that the grid is known.
void set_axis_reflections(MapFixture& fx, int h, int k, int l) {
  fx.set_reflections({{h, 0, 0}, {0, k, 0}, {0, 0, l}}, {{{0.1, 0.2, 0.3}, 1.0}});
}

TEST(FourierGrid, SlabOfTheSpaceGroup) {
  struct Case {
    const char* name;
    int latt;
    std::vector<std::string> symm;
    int mode;
    float zmin, zmax;
  };
  const Case cases[] = {
      {"P1", -1, {}, kMapE, 0, 1},
      {"P-1", 1, {}, kMapE, 0, 0.5f},
      {"P2(1)", -1, {"-x,-y,1/2+z"}, kMapE, 0, 0.5f},
      {"P6(1)", -1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}, kMapE, 0, 1.0f / 6},
      {"P3(1)", -1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3"}, kMapE, 0, 1.0f / 3},
      {"P2(1)2(1)2(1)", -1, {"1/2-x,-y,1/2+z", "-x,1/2+y,1/2-z", "1/2+x,1/2-y,-z"}, kMapE, 0, 0.25f},
      {"R3", -3, {"-y,x-y,z", "-x+y,-x,z"}, kMapE, 0, 1.0f / 3},
      {"P2(1) along y", -1, {"-x,1/2+y,-z"}, kMapE, 0, 0.5f},
      // An operator that mixes x into z never narrows the slab.
      {"mixed third row", -1, {"y,x,x+z"}, kMapE, 0, 1},
      {"Patterson of P1", -1, {}, kMapPatterson, 0, 0.5f},
      {"Patterson of P6(1)", -1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}, kMapPatterson, 0, 0.5f},
  };
  for (const Case& c : cases) {
    MapFixture fx;
    fx.set_cell(40, 40, 60, 90, 90, c.latt == -3 ? 120 : 90);
    fx.set_space_group(c.latt, c.symm);
    set_axis_reflections(fx, 10, 10, 30);
    const MapGrid g = map_grid(fx.s(), c.mode);
    EXPECT_NEAR(g.zmin, c.zmin, 1e-6) << c.name;
    EXPECT_NEAR(g.zmax, c.zmax, 1e-6) << c.name;
  }
}

TEST(FourierGrid, PointsAlongEachAxis) {
  MapFixture fx;
  fx.set_cell(40, 40, 60, 90, 90, 90);
  fx.set_space_group(1, {});
  // hmax 20 with fineness 2.5: INT(50.5) = 50, so 64 points.
  set_axis_reflections(fx, 20, 12, 16);
  MapGrid g = map_grid(fx.s(), kMapE);
  EXPECT_EQ(g.nx, 64);
  EXPECT_EQ(g.ny, 32);
  EXPECT_EQ(g.nz, 20);
  EXPECT_FLOAT_EQ(g.dz, 0.025f);
  // The Patterson map takes its fineness from the magnitude of word 65.
  fx.s().par.word(kWordPres) = -1.5f;
  g = map_grid(fx.s(), kMapPatterson);
  EXPECT_EQ(g.nx, 32);  // INT(30.5) = 30
}

TEST(FourierGrid, TooCoarseAGridIsFatal) {
  MapFixture fx;
  fx.set_cell(40, 40, 60, 90, 90, 90);
  fx.set_space_group(-1, {});
  set_axis_reflections(fx, 20, 12, 16);
  fx.s().par.word(kWordFres) = 0.3f;  // nx = 8 for h up to 20
  EXPECT_EQ(fatal_message_of([&] { map_grid(fx.s(), kMapE); }),
            "FOURIER GRID TOO COARSE - INCREASE FRES OR PSMF");
}

// The maps of a run share their grid: it is chosen at the first map of its kind and kept
// while the reflections, the fineness and the space group stay; a change of any of them chooses again.
TEST(FourierGrid, ChosenOnceForTheRunAndAgainWhenItsInputsChange) {
  MapFixture fx;
  fx.set_cell(40, 40, 60, 90, 90, 90);
  fx.set_space_group(1, {});
  set_axis_reflections(fx, 20, 12, 16);
  Solver& s = fx.s();
  const MapGrid* first = &run_grid(s, kMapE);
  EXPECT_EQ(first->nx, 64);
  EXPECT_EQ(&run_grid(s, kMapE), first);
  EXPECT_EQ(run_grid(s, kMapE).nx, 64);
  // The Patterson map keeps a grid of its own (half the cell along z).
  EXPECT_FLOAT_EQ(run_grid(s, kMapPatterson).zmax, 0.5f);
  EXPECT_EQ(run_grid(s, kMapE).nz, 20);
  struct Change {
    const char* what;
    std::function<void()> apply, undo;
    std::int32_t nx, ny, nz;
  };
  const Change changes[] = {
      {"FRES", [&] { s.par.word(kWordFres) = 1.5f; }, [&] { s.par.word(kWordFres) = 2.5f; }, 32, 32, 12},
      {"an operator", [&] { s.symmetry.operators[0].rotation[0] = 2; }, [&] { s.symmetry.operators[0].rotation[0] = 1; }, 128, 32, 20},
      {"LATT", [&] { s.symmetry.latt = -1; }, [&] { s.symmetry.latt = 1; }, 64, 32, 40},
      {"the number of reflections", [&] { s.run.n_reflections = 2; }, [&] { s.run.n_reflections = 3; }, 64, 32, 1},
      {"a refilled reflection", [&] { set_axis_reflections(fx, 40, 12, 16); }, [&] { set_axis_reflections(fx, 20, 12, 16); }, 128, 32, 20},
  };
  for (const Change& c : changes) {
    c.apply();
    const MapGrid g = run_grid(s, kMapE);
    EXPECT_EQ(g.nx, c.nx) << c.what;
    EXPECT_EQ(g.ny, c.ny) << c.what;
    EXPECT_EQ(g.nz, c.nz) << c.what;
    c.undo();
    EXPECT_EQ(run_grid(s, kMapE).nx, 64) << c.what;
    EXPECT_EQ(run_grid(s, kMapE).nz, 20) << c.what;
  }
}

TEST(FourierService, GridLinePrintedOnceAtTheFirstMapThatIsNotAPatterson) {
  MapFixture fx;
  fx.set_cell(40, 40, 60, 90, 90, 90);
  fx.set_space_group(1, {});
  set_axis_reflections(fx, 20, 12, 16);
  fx.s().par.word(kWordEquivalentPositions) = 2;
  fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapPatterson);
  EXPECT_EQ(fx.console.str(), "");
  EXPECT_EQ(fx.listing.str(), "");
  fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapE);
  const std::string line = " Fourier grid =    64 x   32 x   23    -0.025 <= z <= 0.525";
  const std::string rule = " " + std::string(77, '-');
  EXPECT_EQ(fx.console.str(), line + "\n");
  EXPECT_EQ(fx.listing.str(), "\n" + rule + "\n\n" + line + "\n\n" + rule + "\n");
  EXPECT_EQ(fx.s().run.grid_line_printed, 1);
  fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapE);
  EXPECT_EQ(fx.console.str(), line + "\n");
}

TEST(FourierService, CoefficientListHoldsOneImageOfEachFriedelPairSortedByL) {
  MapFixture fx;
  fx.set_cell(30, 30, 30, 90, 90, 90);
  fx.set_space_group(-1, {"-x,-y,1/2+z"});
  Solver& s = fx.s();
  // (3, 0, 0) maps onto (-3, 0, 0): one entry. (1, 2, 3) gives (1, 2, 3) and (-1, -2, 3) with
  // the phase shift of 1/2 z. A tiny coefficient is skipped in an E-map.
  ReflectionArrays& r = s.refl;
  const int hkl[3][3] = {{3, 0, 0}, {1, 2, 3}, {2, 2, 1}};
  const float a[3] = {1.0f, 0.5f, 0.005f}, b[3] = {0.0f, 0.25f, 0.008f};
  for (int i = 0; i < 3; ++i) {
    r.ints(kArrH)[i + 1] = hkl[i][0];
    r.ints(kArrK)[i + 1] = hkl[i][1];
    r.ints(kArrL)[i + 1] = hkl[i][2];
    r.reals(kArrCalcA)[i + 1] = a[i];
    r.reals(kArrCalcB)[i + 1] = b[i];
  }
  s.run.n_reflections = 3;
  const std::int32_t in_use = 5;
  fourier_peak_search(s, in_use, kMapE);
  // Entries behind the caller's: (3,0,0), then (1,2,3) and (-1,-2,3), sorted by l.
  EXPECT_EQ(r.ints(kArrL)[in_use + 1], 0);
  EXPECT_EQ(r.ints(kArrH)[in_use + 1], 3);
  EXPECT_EQ(r.ints(kArrH)[in_use + 2], 1);
  EXPECT_EQ(r.ints(kArrK)[in_use + 2], 2);
  EXPECT_EQ(r.ints(kArrH)[in_use + 3], -1);
  EXPECT_EQ(r.ints(kArrK)[in_use + 3], -2);
  EXPECT_EQ(r.ints(kArrL)[in_use + 3], 3);
  // The image under the screw carries exp(-i 2 pi l / 2) = -1 for l = 3.
  EXPECT_FLOAT_EQ(r.reals(kArrCalcA)[in_use + 2], 0.5f);
  EXPECT_NEAR(r.reals(kArrCalcA)[in_use + 3], -0.5f, 1e-6f);
  EXPECT_NEAR(r.reals(kArrCalcB)[in_use + 3], -0.25f, 1e-6f);
}

// The top peaks of an E-map from the structure factors of point atoms are the atoms.
TEST(FourierService, EMapOfTheSeleniumSubstructureReturnsTheSites) {
  MapFixture fx;
  fx.set_cell(63.4f, 63.4f, 83.8f, 90, 90, 120);
  fx.set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"});
  std::vector<PointAtom> atoms;
  std::ifstream pdb(std::string(TORQA_FIXTURE_DIR) + "/sad-semet_truth_sites.pdb");
  ASSERT_TRUE(pdb) << "fixture missing";
  std::string line;
  while (std::getline(pdb, line)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    const std::array<double, 3> cart = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                        std::stod(line.substr(46, 8))};
    atoms.push_back({torqa::testing::fractional(fx.cell, cart), 1.0});
  }
  ASSERT_EQ(atoms.size(), 4u);
  fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 3.5), atoms);
  Solver& s = fx.s();
  s.run.n_peaks_wanted = 6;
  fourier_peak_search(s, s.run.n_reflections, kMapE);
  ASSERT_GE(s.run.n_atoms, 4);
  std::vector<bool> found(4, false);
  for (int p = 1; p <= 4; ++p) {
    const std::array<double, 3> peak = {s.atoms.x[p], s.atoms.y[p], s.atoms.z[p]};
    int best = -1;
    double best_distance = 1e9;
    for (int a = 0; a < 4; ++a) {
      const double d = torqa::testing::closest_image_distance(fx.cell, fx.group, peak, atoms[static_cast<size_t>(a)].x);
      if (d < best_distance) {
        best_distance = d;
        best = a;
      }
    }
    EXPECT_LT(best_distance, 0.3) << "peak " << p;
    EXPECT_FALSE(found[static_cast<size_t>(best)]) << "peak " << p << " repeats a site";
    found[static_cast<size_t>(best)] = true;
    EXPECT_EQ(s.refl.reals(kArrAtomFactor)[p], 1.0f);
    EXPECT_EQ(s.atoms.type[p], 51);
    // Within the slab of P6(1), x and y in [0, 1).
    EXPECT_GE(s.atoms.z[p], -0.02f);
    EXPECT_LE(s.atoms.z[p], 1.0f / 6 + 0.02f);
    EXPECT_GE(s.atoms.x[p], 0.0f);
    EXPECT_LT(s.atoms.x[p], 1.0f);
  }
  // Strongest first; the sites stand far above the rest.
  for (int p = 2; p <= s.run.n_atoms; ++p) EXPECT_LE(s.atoms.w[p], s.atoms.w[p - 1]);
  if (s.run.n_atoms > 4) {
    EXPECT_LT(s.atoms.w[5], 0.5f * s.atoms.w[4]);
  }
  EXPECT_EQ(s.timers.active, 9);

  // With DSUL the map is kept in the layer store; at 3.5 A two atoms 2.06 A apart explain a
  // broad peak better, so two peaks become pairs and the second atoms follow the list.
  const std::int32_t n_before = s.run.n_atoms;
  s.par.word(kWordDsulNss) = 2;
  fourier_peak_search(s, s.run.n_reflections, kMapE);
  EXPECT_EQ(s.run.n_atoms, n_before + 2);
  for (int p = n_before + 1; p <= s.run.n_atoms; ++p) {
    EXPECT_EQ(s.refl.reals(kArrAtomFactor)[p], 1.0f);
    EXPECT_EQ(s.atoms.type[p], 51);
  }
}

TEST(FourierService, PeakOnATwoFoldAxisHasFactorOneHalf) {
  MapFixture fx;
  fx.set_cell(30, 20, 25, 90, 100, 90);
  fx.set_space_group(-7, {"-x,y,-z"});
  const std::vector<PointAtom> atoms = {{{0.0, 0.2, 0.5}, 2.0}, {{0.3, 0.1, 0.2}, 1.0}};
  fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 2.0), atoms);
  Solver& s = fx.s();
  s.run.n_peaks_wanted = 2;
  fourier_peak_search(s, s.run.n_reflections, kMapE);
  ASSERT_EQ(s.run.n_atoms, 2);
  for (int p = 1; p <= 2; ++p) {
    const std::array<double, 3> peak = {s.atoms.x[p], s.atoms.y[p], s.atoms.z[p]};
    const bool on_axis = torqa::testing::closest_image_distance(fx.cell, fx.group, peak, atoms[0].x) < 0.3;
    const bool general = torqa::testing::closest_image_distance(fx.cell, fx.group, peak, atoms[1].x) < 0.3;
    EXPECT_TRUE(on_axis || general) << "peak " << p;
    EXPECT_EQ(s.refl.reals(kArrAtomFactor)[p], on_axis ? 0.5f : 1.0f) << "peak " << p;
    if (on_axis) {
      EXPECT_NEAR(s.atoms.x[p] - std::round(s.atoms.x[p]), 0.0f, 1e-6f);
    }
  }
  // With MIND mdeq, an atom on an axis is closer to its own image than mdeq: refused.
  s.par.word(kWordMindEquivalent) = 0.5f;
  s.run.n_peaks_wanted = 1;
  fourier_peak_search(s, s.run.n_reflections, kMapE);
  ASSERT_EQ(s.run.n_atoms, 1);
  EXPECT_EQ(s.refl.reals(kArrAtomFactor)[1], 1.0f);
}

// The Patterson map of three point atoms: the origin, then the interatomic vectors by the
// product of the weights; one vector of each pair +v, -v, with z in [0, 1/2].
TEST(FourierService, PattersonOfPointAtomsHasTheInteratomicVectors) {
  MapFixture fx;
  fx.set_cell(20, 22, 25, 90, 90, 90);
  fx.set_space_group(-1, {});
  const std::vector<PointAtom> atoms = {{{0.10, 0.20, 0.30}, 3.0}, {{0.45, 0.70, 0.15}, 2.0}, {{0.80, 0.35, 0.60}, 1.5}};
  fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 1.5), atoms);
  Solver& s = fx.s();
  s.run.n_peaks_wanted = 4;
  fourier_peak_search(s, s.run.n_reflections, kMapPatterson);
  ASSERT_EQ(s.run.n_atoms, 4);
  const std::array<double, 3> expected[4] = {
      {0, 0, 0}, {0.35, 0.50, -0.15}, {0.70, 0.15, 0.30}, {0.35, -0.35, 0.45}};  // weights 9+4+2.25, 6, 4.5, 3
  for (int p = 1; p <= 4; ++p) {
    const std::array<double, 3> peak = {s.atoms.x[p], s.atoms.y[p], s.atoms.z[p]};
    EXPECT_GE(s.atoms.z[p], 0.0f);
    EXPECT_LE(s.atoms.z[p], 0.5f);
    // The vector or its inverse.
    std::array<double, 3> inverse = {-expected[p - 1][0], -expected[p - 1][1], -expected[p - 1][2]};
    const double d = std::min(torqa::testing::closest_image_distance(fx.cell, fx.group, peak, expected[p - 1]),
                              torqa::testing::closest_image_distance(fx.cell, fx.group, peak, inverse));
    EXPECT_LT(d, 0.2) << "peak " << p;
  }
  // The grid is kept: origin 32000, dimensions in array 1.
  EXPECT_TRUE(s.patterson.complete());
  EXPECT_EQ(s.patterson.values[0], 32000);
  EXPECT_EQ(s.refl.ints(kArrPhase)[1] != 0, true);
  float u = 0, out = 0;
  EXPECT_NEAR(patterson_minimum_function(s.patterson, 1, 0.34f, &u, &u, &u, &out), 999.0f, 0.1f);
}

TEST(FourierService, MinimumFunctionOfASeedAtomFindsTheOtherAtoms) {
  MapFixture fx;
  fx.set_cell(20, 22, 25, 90, 90, 90);
  fx.set_space_group(-1, {});
  const std::vector<PointAtom> atoms = {{{0.10, 0.20, 0.30}, 1.0}, {{0.45, 0.70, 0.15}, 1.0}, {{0.80, 0.35, 0.60}, 1.0}};
  fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 1.5), atoms);
  Solver& s = fx.s();
  s.run.n_peaks_wanted = 10;
  fourier_peak_search(s, s.run.n_reflections, kMapPatterson);
  // Two seed atoms, the first two atoms, stored with 99.5 added at the top of the atom list.
  s.run.top_block_start = kLM - 1;
  s.run.top_free_index = kLM + 1;
  for (int i = 0; i < 2; ++i) {
    s.atoms.x[kLM - 1 + i] = static_cast<float>(atoms[static_cast<size_t>(i)].x[0]) + 99.5f;
    s.atoms.y[kLM - 1 + i] = static_cast<float>(atoms[static_cast<size_t>(i)].x[1]) + 99.5f;
    s.atoms.z[kLM - 1 + i] = static_cast<float>(atoms[static_cast<size_t>(i)].x[2]) + 99.5f;
  }
  s.par.word(kWordPsfac) = 0.0f;  // the lowest of the two values
  s.par.word(kWordFres) = 1.5f;
  s.run.n_peaks_wanted = 3;
  fourier_peak_search(s, s.run.n_reflections, kMapMinimumFunction);
  ASSERT_GE(s.run.n_atoms, 3);
  // The seeds themselves and the third atom (or its inverse through the seeds' midpoint).
  int at_atoms = 0;
  for (int p = 1; p <= 3; ++p) {
    const std::array<double, 3> peak = {s.atoms.x[p], s.atoms.y[p], s.atoms.z[p]};
    for (const auto& a : atoms)
      if (torqa::testing::closest_image_distance(fx.cell, fx.group, peak, a.x) < 0.5) ++at_atoms;
  }
  EXPECT_GE(at_atoms, 2);
  EXPECT_EQ(s.timers.active, 9);
}

TEST(FourierService, BadInputEndsTheRunWithTheLimit) {
  auto setup = [](MapFixture& fx) {
    fx.set_cell(20, 22, 25, 90, 90, 90);
    fx.set_space_group(-1, {});
    set_axis_reflections(fx, 6, 7, 8);
    fx.s().par.word(kWordEquivalentPositions) = 1;
  };
  {
    // The sort counters do not fit behind the caller's entries.
    MapFixture fx(3000);
    setup(fx);
    EXPECT_EQ(fatal_message_of([&] { fourier_peak_search(fx.s(), 1500, kMapE); }),
              "ARRAYS TOO SMALL - INCREASE LD");
  }
  {
    // The coefficient list does not fit: 400 reflections with six images each behind 400
    // entries in use, in arrays of 2400.
    MapFixture fx(2400);
    fx.set_cell(50, 50, 60, 90, 90, 120);
    fx.set_space_group(-1, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"});
    std::vector<Hkl> hkl;
    for (const Hkl& h : torqa::testing::unique_reflections(fx.cell, fx.group, 3.0))
      if (h.l > 0 && hkl.size() < 400) hkl.push_back(h);
    fx.set_reflections(hkl, {{{0.1, 0.2, 0.3}, 1.0}});
    EXPECT_EQ(fatal_message_of([&] { fourier_peak_search(fx.s(), 400, kMapE); }),
              "ARRAYS TOO SMALL - INCREASE LD");
  }
  {
    // A Patterson layer (64 x 128 points) must pass through array 1.
    MapFixture fx(2100);
    setup(fx);
    set_axis_reflections(fx, 20, 40, 8);
    EXPECT_EQ(fatal_message_of([&] { fourier_peak_search(fx.s(), 3, kMapPatterson); }),
              "NOT ENOUGH MEMORY ALLOCATED - USE -L SWITCH TO INCREASE");
  }
  {
    // All coefficients zero: the Patterson origin cannot scale the map.
    MapFixture fx;
    setup(fx);
    for (int i = 1; i <= fx.s().run.n_reflections; ++i) fx.s().refl.reals(kArrF)[i] = 0;
    EXPECT_EQ(fatal_message_of([&] { fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapPatterson); }),
              "PATTERSON ORIGIN NOT POSITIVE");
  }
  {
    // A minimum function without seed atoms, and one without a Patterson map.
    MapFixture fx;
    setup(fx);
    fx.s().run.top_block_start = kLM;
    EXPECT_EQ(fatal_message_of([&] { fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapMinimumFunction); }),
              "NO PATTERSON MAP STORED FOR THE MINIMUM FUNCTION");
    fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapPatterson);
    fx.s().run.top_block_start = fx.s().run.top_free_index;
    EXPECT_EQ(fatal_message_of([&] { fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapMinimumFunction); }),
              "PSMF SEED SET MUST HOLD 1 TO 1000 ATOMS");
  }
  {
    // Peaks need room below the caller's top block.
    MapFixture fx;
    setup(fx);
    fx.s().run.top_free_index = 1001;
    EXPECT_EQ(fatal_message_of([&] { fourier_peak_search(fx.s(), fx.s().run.n_reflections, kMapE); }),
              "ARRAYS TOO SMALL - INCREASE LM");
  }
}

}  // namespace
}  // namespace torqad
