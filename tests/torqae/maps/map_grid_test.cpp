// Tests of torqae's extrapolation and map grid: added reflections, slab, grid, net, work arrays, equivalents.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "common/index_images.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "common/reflection_count.hpp"
#include "torqae/input/extrapolation.hpp"
#include "support/torqae/header_table.hpp"
#include "torqae/input/header_input.hpp"
#include "torqae/maps/map_grid.hpp"

namespace torqae {
namespace {

CellSymmetryTable table_of(const std::string& symm_lines, const std::string& latt = "-1",
                           const std::string& cell = "1.0 5 5 5 90 90 90") {
  return testing::header_table(cell, latt, symm_lines);
}

void put(ReflectionColumns& c, std::int64_t e, std::int32_t h, std::int32_t k, std::int32_t l) {
  c.h()[static_cast<size_t>(e)] = h;
  c.k()[static_cast<size_t>(e)] = k;
  c.l()[static_cast<size_t>(e)] = l;
}

TEST(TorqaeExtrapolation, LimitOfTheRun) {
  struct Case {
    float e_switch, d_min, e;
  };
  for (const Case& c : {Case{-1.0f, 2.0f, 2.2f}, Case{0.0f, 2.0f, 2.2f}, Case{1.0f, 2.0f, 1.0f}, Case{0.3f, 0.8f, 0.5f},
                        Case{0.3f, 0.4f, 0.4f}, Case{3.0f, 2.0f, 3.0f}}) {
    EXPECT_FLOAT_EQ(extrapolation_limit(c.e_switch, c.d_min), c.e) << c.e_switch << " " << c.d_min;
  }
}

TEST(TorqaeExtrapolation, MissingReflectionsAreAddedAndCounted) {
  const CellSymmetryTable p1 = table_of("");
  ReflectionColumns c;
  c.allocate(5000);
  // Measured: 1 0 0 and 0 0 1 (sorted l, k, h). Unique reflections of the 5 A cube with
  // h^2 + k^2 + l^2 up to 5 (d >= 2.2): 28.
  put(c, 1, 1, 0, 0);
  put(c, 2, 0, 0, 1);
  c[RealColumn::f_native][3] = 77.0f;  // left over from reading: cleared when added
  AddedReflections added = add_missing_reflections(c, 2, p1, 2.0f, extrapolation_limit(-1.0f, 2.0f));
  EXPECT_EQ(added.near, 26);
  EXPECT_EQ(added.beyond, 0);
  EXPECT_EQ(added.n_total, 28);
  EXPECT_EQ(added_reflections_line(added, 2.0f, 2.2f),
            "    26 reflections with d > 2.200 and      0 in range  2.200 > d > 2.200 added");
  // The loop runs over l, then k, then h: 2 0 0 comes first.
  EXPECT_EQ(c.h()[3], 2);
  EXPECT_EQ(c.k()[3], 0);
  EXPECT_EQ(c.l()[3], 0);
  EXPECT_EQ(c[RealColumn::f_native][3], 0.0f);
  EXPECT_EQ(c[RealColumn::phase][3], -999.0f);
  EXPECT_EQ(c[RealColumn::retained_phase][3], -999.0f);
  EXPECT_EQ(c[RealColumn::work_phase][3], -999.0f);
  EXPECT_NEAR(c[RealColumn::s2][3], 4.0f / 25.0f, 1e-6f);
  EXPECT_EQ(c[RealColumn::sqrt_eps][3], 1.0f);
  EXPECT_EQ(c[RealColumn::centric_phase][3], -99.0f);

  // Down to 1.05 A: the 202 unique reflections with 6 <= h^2 + k^2 + l^2 <= 22 come second.
  ReflectionColumns wide;
  wide.allocate(5000);
  put(wide, 1, 1, 0, 0);
  put(wide, 2, 0, 0, 1);
  AddedReflections more = add_missing_reflections(wide, 2, p1, 2.0f, 1.05f);
  EXPECT_EQ(more.near, 26);
  EXPECT_EQ(more.beyond, 202);
  EXPECT_EQ(added_reflections_line(more, 2.0f, 1.05f),
            "    26 reflections with d > 2.200 and    202 in range  2.200 > d > 1.050 added");

  // -e1.0 on a 5.1 A cube with nothing measured: h^2 + k^2 + l^2 up to 5 (d >= 2.28) come
  // first, 6 to 26 (d down to 1.0002) second.
  const CellSymmetryTable cube = table_of("", "-1", "1.0 5.1 5.1 5.1 90 90 90");
  ReflectionColumns none;
  none.allocate(5000);
  const float e = extrapolation_limit(1.0f, 2.0f);
  AddedReflections all = add_missing_reflections(none, 0, cube, 2.0f, e);
  EXPECT_EQ(added_reflections_line(all, 2.0f, e),
            "    28 reflections with d > 2.200 and    265 in range  2.200 > d > 1.000 added");
}

// A strong extrapolation with a large -l adds millions of reflections: the counts are written
// whole, never as asterisks.
TEST(TorqaeExtrapolation, CountsBeyondTheirFieldsAreWrittenWhole) {
  AddedReflections added;
  added.near = 1234567;
  added.beyond = 12345678;
  EXPECT_EQ(added_reflections_line(added, 2.0f, 1.0f),
            "1234567 reflections with d > 2.200 and12345678 in range  2.200 > d > 1.000 added");
  added.near = 999999;
  added.beyond = 9999999;
  EXPECT_EQ(added_reflections_line(added, 2.0f, 1.0f),
            "999999 reflections with d > 2.200 and9999999 in range  2.200 > d > 1.000 added");
}

TEST(TorqaeExtrapolation, SymmetryDecidesWhatIsAdded) {
  const CellSymmetryTable p21 = table_of("SYMM -X, 1/2+Y, -Z\n");
  ReflectionColumns c;
  c.allocate(5000);
  AddedReflections added = add_missing_reflections(c, 0, p21, 2.0f, 2.2f);
  EXPECT_EQ(added.near, 19);  // 0 1 0 is absent
  for (std::int64_t e = 1; e <= added.n_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    const bool centric = c.k()[i] == 0 && (c.h()[i] != 0 || c.l()[i] != 0);
    EXPECT_EQ(c[RealColumn::centric_phase][i], centric ? 0.0f : -99.0f);
    const bool on_axis = c.h()[i] == 0 && c.l()[i] == 0;
    EXPECT_FLOAT_EQ(c[RealColumn::sqrt_eps][i], on_axis ? std::sqrt(2.0f) : 1.0f);
  }
  // No room for the map passes' scratch: the too-many message.
  ReflectionColumns small;
  small.allocate(kMapScratchEntries + 10);
  try {
    add_missing_reflections(small, 0, p21, 2.0f, 2.2f);
    ADD_FAILURE() << "no stop";
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), " ** Too many reflections - use -l flag to increase array space **\n\n");
  }
}

// The bound on the reflections to be filled in, against the count the walk makes. In every
// group, lattice and cell - flat ones, and ones without the group's symmetry - the bound never
// exceeds the count, so storage that just holds the reflections and the map passes' scratch is
// never refused, and one entry less is refused by the walk. In the cells that keep their
// group's symmetry the bound lies close to the count, so that storage well short of it is
// refused at once, before a single reflection is stored.
TEST(TorqaeExtrapolation, StorageThatCannotHoldTheFilledInReflectionsIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::string cell, latt, symm;
    float e;
    double least_fraction;  // of the count that the bound reaches; 0 where nothing is sure
  };
  const std::string p212121 = "SYMM 1/2-X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\nSYMM 1/2+X, 1/2-Y, -Z\n";
  const std::string p61 =
      "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, 1/2+Z\nSYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n";
  const std::string p41 = "SYMM -X, -Y, 1/2+Z\nSYMM -Y, X, 1/4+Z\nSYMM Y, -X, 3/4+Z\n";
  const Case cases[] = {
      {"P1 cube", "1.0 100 100 100 90 90 90", "-1", "", 2.5f, 0.85},
      {"P1 oblique", "1.0 31 37.5 44.2 61 117 103.5", "-1", "", 1.0f, 0.75},
      {"P212121", "1.0 40 51 63 90 90 90", "-1", p212121, 1.1f, 0.75},
      {"C2", "1.0 71.3 40.2 52.9 90 128.4 90", "-7", "SYMM -X, Y, -Z\n", 1.3f, 0.7},
      {"P61", "1.0 63.4 63.4 83.8 90 90 120", "-1", p61, 1.4f, 0.7},
      {"R3", "1.0 62 62 77 90 90 120", "-3", "SYMM -Y, X-Y, Z\nSYMM -X+Y, -X, Z\n", 1.2f, 0.7},
      {"I41", "1.0 57 57 71 90 90 90", "-2", "SYMM 1/2-X, 1/2-Y, 1/2+Z\nSYMM -Y, 1/2+X, 1/4+Z\nSYMM 1/2+Y, -X, 3/4+Z\n",
       1.2f, 0.7},
      {"F222", "1.0 60 70 80 90 90 90", "-4", "SYMM -X, -Y, Z\nSYMM -X, Y, -Z\nSYMM X, -Y, -Z\n", 1.0f, 0.7},
      // A cell close to flat: the reciprocal axes are long and the sphere's surface costs more.
      {"P1 nearly flat", "0.1 300 300 300 30 60 89.99", "-1", "", 2.0f, 0.02},
      {"P1 long axis", "1.0 20 20 900 90 90 90", "-1", "", 2.5f, 0.5},
      // Cells without the symmetry of the group: equivalents of a reflection need not lie in its
      // sphere, so the bound must stay below what the walk finds.
      {"P41 in an orthorhombic cell", "1.0 40 50 60 90 90 90", "-1", p41, 2.0f, 0.0},
      {"P61 in a cell of right angles", "1.0 63.4 63.4 83.8 90 90 90", "-1", p61, 2.0f, 0.0},
      {"P41 in a cell a little off", "1.0 40 40.2 60 90 90 90", "-1", p41, 2.0f, 0.0},
  };
  // Operators that are no group, and a centring the operators do not keep, never reach the walk:
  // the header refuses them.
  EXPECT_THROW(table_of("SYMM 1/2-X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\n", "-1", "1.0 40 51 63 90 90 90"),
               torqa::ProgramError);
  EXPECT_THROW(table_of("SYMM -Y, X-Y, Z\nSYMM -X+Y, -X, Z\n", "-7", "1.0 62 62 77 90 90 120"), torqa::ProgramError);
  const std::string refused = " ** Too many reflections - use -l flag to increase array space **\n\n";
  const auto fill_in = [](const CellSymmetryTable& table, float e, std::int64_t capacity, std::string& error) {
    ReflectionColumns c;
    c.allocate(capacity);
    c.h()[1] = 9999;  // no reflection stored yet
    try {
      const std::int64_t n = add_missing_reflections(c, 0, table, 2.0f, e).n_total;
      EXPECT_NE(c.h()[1], 9999);
      return n;
    } catch (const torqa::ProgramError& failure) {
      error = failure.what();
    }
    return c.h()[1] == 9999 ? std::int64_t{-1} : std::int64_t{-2};  // -1: refused before the walk
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const CellSymmetryTable table = table_of(k.symm, k.latt, k.cell);
    std::string error;
    const std::int64_t count = fill_in(table, k.e, 2'000'000, error);
    ASSERT_GT(count, 1000) << error;
    const torqa::IndexImages images(table.operators);
    const double bound = torqa::fewest_unique_reflections(table.unit_cell, images.rotations(),
                                                          torqa::lattice_type(torqa::nint(table.latt())), k.e);
    EXPECT_LE(bound, static_cast<double>(count));
    EXPECT_GE(bound, k.least_fraction * static_cast<double>(count)) << bound << " of " << count;
    EXPECT_EQ(fill_in(table, k.e, count + kMapScratchEntries, error), count);
    error.clear();
    EXPECT_EQ(fill_in(table, k.e, count + kMapScratchEntries - 1, error), -2);
    EXPECT_EQ(error, refused);
    if (k.least_fraction > 0.0) {
      error.clear();
      const auto short_of_bound = static_cast<std::int64_t>(bound) - 1 + kMapScratchEntries;
      EXPECT_EQ(fill_in(table, k.e, short_of_bound, error), -1);
      EXPECT_EQ(error, refused);
    }
  }
}

TEST(TorqaeMapGrid, SlabOfEachSpaceGroup) {
  struct Case {
    const char* name;
    std::string symm, latt;
    float z_min, z_max;
  };
  const Case cases[] = {
      {"P1", "", "-1", 0.0f, 1.0f},
      {"P21", "SYMM -X, 1/2+Y, -Z\n", "-1", 0.0f, 0.5f},
      {"P212121", "SYMM 1/2-X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\nSYMM 1/2+X, 1/2-Y, -Z\n", "-1", 0.0f, 0.25f},
      {"C2", "SYMM -X, Y, -Z\n", "-7", 0.0f, 0.5f},
      {"R3", "SYMM -Y, X-Y, Z\nSYMM -X+Y, -X, Z\n", "-3", 0.0f, 1.0f / 3.0f},
      {"I41", "SYMM 1/2-X, 1/2-Y, 1/2+Z\nSYMM -Y, 1/2+X, 1/4+Z\nSYMM 1/2+Y, -X, 3/4+Z\n", "-2", 0.0f, 0.25f},
      {"P41", "SYMM -X, -Y, 1/2+Z\nSYMM -Y, X, 1/4+Z\nSYMM Y, -X, 3/4+Z\n", "-1", 0.0f, 0.25f},
      {"P3121", "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM Y, X, -Z\nSYMM X-Y, -Y, 2/3-Z\nSYMM -X, -X+Y, 1/3-Z\n",
       "-1", 0.0f, 1.0f / 6.0f},
  };
  for (const auto& c : cases) {
    ZSlab slab = z_slab(table_of(c.symm, c.latt));
    EXPECT_NEAR(slab.z_min, c.z_min, 1e-5f) << c.name;
    EXPECT_NEAR(slab.z_max, c.z_max, 1e-5f) << c.name;
  }
}

TEST(TorqaeMapGrid, GridFromTheLargestIndices) {
  const CellSymmetryTable p1 = table_of("", "-1", "1.0 40 40 40 90 90 90");
  ReflectionColumns c;
  c.allocate(10);
  put(c, 1, 17, 1, 1);
  put(c, 2, -3, 2, 5);
  FourierGrid g = fourier_grid(c, 2, p1, 3.0f, ZSlab{0.0f, 1.0f});
  EXPECT_EQ(g.nx, 64);  // nearest integer 51, next power of two
  EXPECT_EQ(g.ny, 8);   // 6
  EXPECT_EQ(g.nz, 16);  // 15 + 1: the last layer lies on z = 1
  EXPECT_EQ(g.row_words, 128);
  EXPECT_EQ(g.layer_words, 1024);
  EXPECT_EQ(g.map_words, 16384);
  EXPECT_EQ(fourier_grid_line(g), " Fourier grid =    64 x    8 x   16     0.000 <= z <= 1.000");
  // Equivalents count: in P21 the largest |l'| is still 5, over half the cell.
  const CellSymmetryTable p21 = table_of("SYMM -X, 1/2+Y, -Z\n", "-1", "1.0 40 40 40 90 90 90");
  FourierGrid half = fourier_grid(c, 2, p21, -3.0f, z_slab(p21));
  EXPECT_EQ(half.nz, 9);  // nearest integer to 7.5, plus 1
  // A grid of one layer has no step: at least two.
  put(c, 1, 1, 1, 0);
  EXPECT_EQ(fourier_grid(c, 1, p1, 0.2f, ZSlab{0.0f, 1.0f}).nz, 2);
  EXPECT_EQ(fourier_grid(c, 1, p1, 0.2f, ZSlab{0.0f, 1.0f}).nx, 2);
}

TEST(TorqaeMapGrid, GridMustHoldEveryReflection) {
  const CellSymmetryTable p1 = table_of("", "-1", "1.0 40 40 40 90 90 90");
  ReflectionColumns c;
  c.allocate(10);
  put(c, 1, 5, 1, 1);
  FourierGrid g = fourier_grid(c, 1, p1, 1.0f, ZSlab{0.0f, 1.0f});
  ASSERT_EQ(g.nx, 8);
  put(c, 2, 7, 0, 1);  // an added reflection inside the layer
  EXPECT_TRUE(grid_holds_reflections(c, 2, p1, g));
  put(c, 3, -8, 0, 1);  // |h'| = nx would fall outside the layer
  EXPECT_FALSE(grid_holds_reflections(c, 3, p1, g));
}

TEST(TorqaeMapGrid, SphereNetAndExtraLayers) {
  const CellSymmetryTable cube = table_of("", "-1", "1.0 10 10 10 90 90 90");
  FourierGrid g;
  g.nx = 32;
  g.ny = 32;
  g.nz = 41;
  g.z_min = 0.0f;
  g.z_max = 1.0f;
  SphereNet net = sphere_net(cube.unit_cell, g);
  // The pole: 2.42 A along c is 9.68 layers of 0.25 A.
  EXPECT_EQ(net.x[0], 32);
  EXPECT_EQ(net.y[0], 32);
  EXPECT_EQ(net.z[0], 10);
  EXPECT_EQ(net.z[46], -10);
  EXPECT_EQ(g.extra_layers, 10);
  EXPECT_EQ(extra_layers_line(g), "  20 extra Fourier layers will be generated");
  // The net is centrosymmetric.
  for (int i = 0; i < 46; ++i) {
    EXPECT_EQ(net.x[static_cast<size_t>(i + 46)] - 32, -(net.x[static_cast<size_t>(i)] - 32)) << i;
    EXPECT_EQ(net.y[static_cast<size_t>(i + 46)] - 32, -(net.y[static_cast<size_t>(i)] - 32)) << i;
  }
  // Ring 5 (theta 63.43, phi 0): x = 2.42 sin(theta) = 2.1645 A = 6.93 grid points.
  EXPECT_EQ(net.x[21], 32 + 7);
  EXPECT_EQ(net.z[21], 4);  // 2.42 cos(theta) = 1.082 A = 4.33 layers
  // A coarse z grid still gets one halo layer on each side.
  const CellSymmetryTable long_c = table_of("", "-1", "1.0 10 10 100 90 90 90");
  g.nz = 3;
  sphere_net(long_c.unit_cell, g);
  EXPECT_EQ(g.extra_layers, 1);
  EXPECT_EQ(extra_layers_line(g), "   2 extra Fourier layers will be generated");
}

TEST(TorqaeMapGrid, WorkArraySizes) {
  FourierGrid g;
  g.nx = 64;
  g.ny = 32;
  g.nz = 20;
  g.extra_layers = 3;
  g.layer_words = 2 * 64 * 32;
  g.map_words = g.layer_words * 20;
  // The slab map and the slab with its halo layers, whatever room the reflection columns have.
  MapWorkArrays maps;
  ASSERT_TRUE(allocate_map_work_arrays(g, maps));
  EXPECT_EQ(maps.map_dim, 81920);
  EXPECT_EQ(maps.work_dim, 26 * 64 * 32);
  EXPECT_EQ(maps.map_array.size(), static_cast<size_t>(maps.map_dim + 1));
  EXPECT_EQ(maps.halo_map.size(), static_cast<size_t>(maps.work_dim + 1));
  EXPECT_EQ(maps.equivalent_points.size(), static_cast<size_t>(maps.work_dim + 1));
  // An absurd map resolution factor cannot be allocated, and nothing overflows on the way.
  const CellSymmetryTable p1 = table_of("", "-1", "1.0 40 40 40 90 90 90");
  ReflectionColumns c;
  c.allocate(10);
  put(c, 1, 30, 30, 30);
  FourierGrid huge = fourier_grid(c, 1, p1, 1.0e9f, ZSlab{0.0f, 1.0f});
  sphere_net(p1.unit_cell, huge);
  EXPECT_FALSE(allocate_map_work_arrays(huge, maps));
}

// The grid is checked against what the map arrays can hold before anything is allocated: a
// layer of at most 2^23 points (2^24 words), a slab map of at most 2^31 - 2 words and a slab
// with its halo layers of at most 2^31 - 2 points. The message names the limit and -d.
TEST(TorqaeMapGrid, GridBeyondTheMapArraysIsRefusedByItsNumbers) {
  struct Case {
    std::int32_t nx, ny, nz, extra_layers;
    std::string refusal;
  };
  const std::string lower = " - lower the resolution with -d (or the map resolution -r) **\n\n";
  const Case cases[] = {
      {4096, 4096, 2, 2, " ** Fourier grid layer of 4096 x 4096 points exceeds the limit of 8388608 points" + lower},
      {1 << 24, 1 << 24, 2, 1,
       " ** Fourier grid layer of 16777216 x 16777216 points exceeds the limit of 8388608 points" + lower},
      {2048, 2048, 274, 47, " ** Fourier grid of 2048 x 2048 x 274 points exceeds the limit of 1073741823 points" + lower},
      {2048, 2048, 200, 200,
       " ** Fourier grid of 2048 x 2048 x 600 points with its extra layers exceeds the limit of 2147483646 points" +
           lower},
      {64, 64, 2147483647, 1, " ** Fourier grid of 64 x 64 x 2147483647 points exceeds the limit of 1073741823 points" + lower},
      {4096, 2048, 2, 2, ""},        // a layer of 2^23 points
      {2048, 2048, 255, 1, ""},      // 2^31 - 2^23 words in the slab
      {2048, 2048, 200, 55, ""},     // 310 layers with the halo
      {128, 128, 21, 3, ""},         // the SeMet example
  };
  for (const auto& c : cases) {
    FourierGrid g;
    g.nx = c.nx;
    g.ny = c.ny;
    g.nz = c.nz;
    g.extra_layers = c.extra_layers;
    EXPECT_EQ(grid_size_refusal(g), c.refusal) << c.nx << " " << c.ny << " " << c.nz << " " << c.extra_layers;
  }
}

TEST(TorqaeMapGrid, EquivalentPointsInP21) {
  const CellSymmetryTable p21 = table_of("SYMM -X, 1/2+Y, -Z\n");
  FourierGrid g;
  g.nx = 4;
  g.ny = 4;
  g.nz = 3;  // z = 0, 0.25, 0.5
  g.z_min = 0.0f;
  g.z_max = 0.5f;
  g.extra_layers = 1;
  g.layer_words = 32;
  g.map_words = 96;
  MapWorkArrays maps;
  ASSERT_TRUE(allocate_map_work_arrays(g, maps));
  ASSERT_EQ(maps.work_dim, 80);
  equivalent_points(g, p21, maps);
  auto at = [&](int ix, int iy, int iz) { return maps.equivalent_points[static_cast<size_t>((iz + 1) * 16 + iy * 4 + ix + 1)]; };
  EXPECT_EQ(at(1, 0, -1), 28);  // (0.25, 0, -0.25) is (0.75, 0.5, 0.25) of layer 1
  EXPECT_EQ(at(1, 0, 0), 2);    // its own number is the lowest
  EXPECT_EQ(at(3, 2, 0), 2);    // the equivalent of point 2
  EXPECT_EQ(at(1, 1, 1), 22);   // its image lies at z = 0.75, outside the slab
  for (int iz = -1; iz <= 3; ++iz) {
    for (int iy = 0; iy < 4; ++iy) {
      for (int ix = 0; ix < 4; ++ix) EXPECT_LT(at(ix, iy, iz), 80) << ix << iy << iz;  // every halo point has one
    }
  }
  // In P1 the halo layers have no equivalent in the slab.
  const CellSymmetryTable p1 = table_of("");
  equivalent_points(g, p1, maps);
  EXPECT_EQ(at(0, 0, -1), 80);
  EXPECT_EQ(at(2, 3, 1), 16 + 12 + 2 + 1);
}

}  // namespace
}  // namespace torqae
