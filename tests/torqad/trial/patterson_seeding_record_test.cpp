// Patterson-seeded starts, bit for bit: search vectors, seed sets, PSMF peaks and minimum-function
// values of fixed seeded tries in several lattices, against a record of earlier results.
#include "torqad/trial/patterson_start.hpp"

#include "common/numeric.hpp"
#include "support/torqad/map_fixture.hpp"
#include "support/torqad/patterson_start_run.hpp"
#include "support/point_atoms.hpp"
#include "torqad/maps/fourier.hpp"
#include "torqad/maps/patterson.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/trial/patterson_vectors.hpp"
#include "torqad/trial/trial_cycle.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using testing::MapFixture;
using torqa::testing::PointAtom;

// The bit pattern of a float: any change in an order of operations shows.
std::string bits(float v) {
  std::uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  char text[12];
  std::snprintf(text, sizeof text, "%08x", u);
  return text;
}

struct LatticeCase {
  const char* name;
  float cell[6];
  int latt;
  std::vector<std::string> symm;
  float find;      // atoms sought
  float pats;      // search vectors (>= 0) or the length of random directions (< 0)
  float mind;
  std::vector<PointAtom> atoms;
};

const std::vector<PointAtom> kFourAtoms = {{{0.10, 0.20, 0.30}, 1.0},
                                           {{0.45, 0.70, 0.15}, 1.0},
                                           {{0.80, 0.35, 0.60}, 1.0},
                                           {{0.62, 0.08, 0.91}, 1.0}};

const std::vector<LatticeCase> kCases = {
    // The identity alone: the extra origin atom joins the seed set.
    {"P1", {20, 22, 25, 90, 90, 90}, -1, {}, 3, 10, 1.0f, kFourAtoms},
    // The inverted seed atoms as the only images.
    {"P-1", {20, 22, 25, 80, 95, 100}, 1, {}, 3, 10, 1.0f, kFourAtoms},
    // A centring translation in the distance test.
    {"C2", {24, 18, 21, 90, 104, 90}, -7, {"-x,y,-z"}, 3, 10, 1.5f, kFourAtoms},
    // Centring and inversion: half of the centring records.
    {"I2/m", {20, 22, 25, 90, 97, 90}, 2, {"-x,y,-z"}, 2, 10, 1.5f, kFourAtoms},
    // Random directions of 4 A.
    {"P212121 directions", {20, 22, 25, 90, 90, 90}, -1,
     {"1/2-x,-y,1/2+z", "-x,1/2+y,1/2-z", "1/2+x,1/2-y,-z"}, 3, -4.0f, 1.0f, kFourAtoms},
    // One atom sought: the origin atom alone.
    {"P2 one atom", {20, 22, 25, 90, 100, 90}, -1, {"-x,y,-z"}, 1, 10, 1.0f, kFourAtoms},
    // A trigonal cell with screw axes, as the large SeMet cells have.
    {"P3121", {21, 21, 27, 90, 90, 120}, -1,
     {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "y,x,-z", "x-y,-y,-z+2/3", "-x,-x+y,-z+1/3"}, 3, 10, 1.5f,
     kFourAtoms},
};

void record_case(const LatticeCase& c, std::ostringstream& out) {
  MapFixture fx;
  Solver& s = fx.s();
  fx.set_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
  fx.set_space_group(c.latt, c.symm);
  fx.set_reflections(torqa::testing::unique_reflections(fx.cell, fx.group, 1.6), c.atoms);
  ParameterBlock& p = s.par;
  p.word(kWordFres) = 1.5f;
  p.word(kWordPres) = 1.5f;
  // Orthogonal A to fractional, near enough to the cell for directions of a few A.
  const float frac[6] = {1.0f / c.cell[0], 0.004f, 1.0f / c.cell[1], -0.003f, 0.002f, 1.0f / c.cell[2]};
  for (int i = 0; i < 6; ++i) p.word(kWordFractionalisation + i) = frac[i];
  p.word(kWordFindAtoms) = c.find;
  p.word(kWordPatsDistance) = c.pats;
  p.word(kWordPatsCount) = 150;
  p.word(kWordPatsNf) = 5;
  p.word(kWordMindDistance) = c.mind;
  s.run.seed1 = 4711 % 139968;
  s.run.seed2 = 815;
  s.run.seed3 = 4711;
  s.run.try_number = 1;
  s.run.grid_line_printed = 1;
  TrialCycle t;
  t.entries_in_use = s.run.n_reflections;
  testing::select_search_vectors_of(s, t.entries_in_use);
  out << "case " << c.name << "\n" << fx.listing.str();
  fx.listing.str("");
  for (std::int32_t i = s.run.top_free_index; i <= kLM; ++i)
    out << "vector " << bits(s.atoms.x[i]) << " " << bits(s.atoms.y[i]) << " " << bits(s.atoms.z[i]) << "\n";

  const std::int32_t wanted = torqa::nint(c.find);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    fx.console.str("");
    const bool seeded = testing::seed_from_patterson_of(s, s.run.n_reflections, wanted);
    out << "try " << attempt << (seeded ? " seeded" : " abandoned") << " seeds " << s.run.seed1 << " "
        << s.run.seed2 << " " << s.run.seed3 << "\n"
        << fx.console.str();
    for (std::int32_t e = s.run.top_block_start; e < s.run.top_free_index; ++e)
      out << "seed " << bits(s.atoms.x[e]) << " " << bits(s.atoms.y[e]) << " " << bits(s.atoms.z[e]) << " "
          << bits(s.atoms.w[e]) << "\n";
    for (std::int32_t i = 1; i <= s.run.n_atoms; ++i)
      out << "peak " << bits(s.atoms.x[i]) << " " << bits(s.atoms.y[i]) << " " << bits(s.atoms.z[i]) << " "
          << bits(s.atoms.w[i]) << "\n";
    s.run.try_number += 1;
  }

  // The minimum function of drawn vector sets of many sizes and fractions: the order of its
  // sums shows in the last bit.
  std::vector<float> u(64), v(64), w(64), scratch(64);
  RunState draws;
  draws.seed1 = 17;
  draws.seed2 = 23;
  draws.seed3 = 29;
  for (std::int32_t n : {1, 2, 5, 12, 21, 40, 64}) {
    for (float fraction : {0.0f, 0.1f, 0.34f, 0.6f, 1.5f}) {
      for (std::int32_t i = 0; i < n; ++i) {
        u[static_cast<size_t>(i)] = 3.0f * draw_generator1(draws) - 1.5f;
        v[static_cast<size_t>(i)] = 3.0f * draw_generator2(draws) - 1.5f;
        w[static_cast<size_t>(i)] = 3.0f * draw_generator3(draws) - 1.5f;
      }
      out << "psmf " << n << " " << fraction << " "
          << bits(patterson_minimum_function(s.patterson, n, fraction, u.data(), v.data(), w.data(),
                                             scratch.data()))
          << "\n";
    }
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream t;
  t << in.rdbuf();
  return t.str();
}

TEST(PattersonSeedingRecord, SameBitsAsRecorded) {
  std::ostringstream out;
  for (const LatticeCase& c : kCases) record_case(c, out);
  const std::string path = std::string(TORQA_FIXTURE_DIR) + "/patterson_seeding_record.txt";
  // TORQA_WRITE_RECORD=<file> writes what this build gives, to record a deliberate change.
  if (const char* to = std::getenv("TORQA_WRITE_RECORD")) std::ofstream(to) << out.str();
  const std::string expected = read_file(path);
  ASSERT_FALSE(expected.empty()) << path;
  std::istringstream got_lines(out.str()), expected_lines(expected);
  std::string got_line, expected_line;
  int line = 0;
  while (std::getline(expected_lines, expected_line)) {
    ++line;
    ASSERT_TRUE(std::getline(got_lines, got_line)) << "ends before line " << line;
    ASSERT_EQ(got_line, expected_line) << "line " << line;
  }
  EXPECT_FALSE(std::getline(got_lines, got_line)) << "more than the " << line << " recorded lines";
}

}  // namespace
}  // namespace torqad
