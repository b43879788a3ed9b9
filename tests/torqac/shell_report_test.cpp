// Rows of the shell statistics, the derivative rows, the MAD table and the count of allowed reflections.
#include "torqac/shell_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "merged_set_fixture.hpp"
#include "common/numeric.hpp"
#include "common/reflection_count.hpp"
#include "torqac/instructions.hpp"
#include "torqac/shell_statistics.hpp"
#include "torqac/space_group.hpp"

namespace torqac {
namespace {

using testing::OwnedSet;
using testing::Record;

constexpr std::array<float, 10> kLimits2A{8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f};

TEST(ShellLimits, DataToTwoAndToFiveAngstroms) {
  struct LimitCase {
    float s2_max;
    const char* header;
  };
  const LimitCase cases[] = {
      {0.25f, " Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.5 - 3.0 - 2.8 - 2.6 - 2.4 - 2.2 - 2.00"},
      // Below about 4 A the limits are those of data to 3.98 A.
      {0.04f, " Resl.   Inf - 8.0 - 6.0 - 5.6 - 5.4 - 5.2 - 5.0 - 4.8 - 4.6 - 4.4 - 4.2 - 3.98"},
  };
  for (const auto& c : cases) {
    ShellStatistics shells;
    set_shell_limits(shells, c.s2_max);
    ShellSums stats;
    stats.start(shells.limit, shells.d_min);
    EXPECT_EQ(shell_header(stats), c.header);
  }
}

TEST(ShellReport, ShellOfAReflection) {
  ShellSums stats;
  stats.start(kLimits2A, 2.0f);
  EXPECT_EQ(shell_of(stats, 1.0f / 100.0f), 0);   // 10 A
  EXPECT_EQ(shell_of(stats, 1.0f / 64.0f), 1);    // exactly 8 A: not above L1
  EXPECT_EQ(shell_of(stats, 1.0f / 5.29f), 9);    // 2.3 A
  EXPECT_EQ(shell_of(stats, 1.0f / 4.41f), 10);   // 2.1 A
  EXPECT_EQ(shell_of(stats, 1.0f / 4.0f), 10);    // 2.0 A
  EXPECT_EQ(shell_header(stats),
            " Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.5 - 3.0 - 2.8 - 2.6 - 2.4 - 2.2 - 2.00");
  EXPECT_FLOAT_EQ(combined_s2max(std::vector<float>{0.2f, 0.25f, 0.21f}), 0.21f);
  EXPECT_FLOAT_EQ(combined_s2max(std::vector<float>{0.2f}), 0.2f);
}

TEST(ShellReport, RowsOfAConstructedDataSet) {
  // Reflections in shells 1, 2, 3 and 5 (shell 4 and 6-11 empty), two per shell.
  ShellSums stats;
  stats.start(kLimits2A, 2.0f);
  OwnedSet set;
  const float d_of_shell[] = {10.0f, 7.0f, 5.5f, 0, 3.7f};
  for (int s : {0, 1, 2, 4}) {
    for (int j = 0; j < 2; ++j) {
      Record r;
      r.s_squared = 1.0f / (d_of_shell[s] * d_of_shell[s]);
      r.intensity = 100.0f * static_cast<float>(j + 1);
      r.sigma_mean = 10.0f;
      r.f_plus = 5.0f;
      r.f_minus = j == 0 ? 0.8f : -1.2f;  // the normalised anomalous difference
      r.sigma = 0.5f;
      r.epsilon_root = 1.0f;
      set.add(r);
    }
  }
  accumulate_data_set_sums(stats, set.view());
  for (float f : set.f_plus) EXPECT_EQ(f, 0.0f);
  for (size_t s = 0; s < kShellCount; ++s) stats.n_theoretical[s] = 4.0f;
  stats.n_theoretical[10] = 0.0f;
  for (int s : {0, 1, 2, 4}) {  // perfectly correlated halves
    stats.cc_w[static_cast<size_t>(s)] = 4, stats.cc_x[static_cast<size_t>(s)] = 2, stats.cc_y[static_cast<size_t>(s)] = 2;
    stats.cc_xx[static_cast<size_t>(s)] = 2, stats.cc_yy[static_cast<size_t>(s)] = 2, stats.cc_xy[static_cast<size_t>(s)] = 1.5;
  }
  ShellValues chi_observed{}, chi_expected{};
  chi_observed = {2, 3, 1, 0, 5, 0, 0, 0, 0, 0, 0};
  chi_expected = {1, 2, 1, 0, 4, 0, 0, 0, 0, 0, 0};
  std::ostringstream out;
  print_data_set_statistics(out, stats, chi_observed, chi_expected, StatisticsRows{});
  // <I/sig> = (10 + 20) / 2 = 15.0; %Complete 2/4; <d"/sig> = (1.6 + 2.4) / 2;
  // CC = 100 (4*1.5 - 4) / (8 - 4) = 50.
  const std::string expected =
      "\n"
      " Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.5 - 3.0 - 2.8 - 2.6 - 2.4 - 2.2 - 2.00\n"
      " N(data)       2     2     2     0     2     0     0     0     0     0     0\n"
      " Chi-sq     2.00  1.50  1.00        1.25\n"
      " <I/sig>    15.0  15.0  15.0   0.0  15.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
      " %Complete  50.0  50.0  50.0   0.0  50.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
      " <d\"/sig>   2.00  2.00  2.00        2.00\n"
      " CC(anom)   50.0  50.0  50.0        50.0\n";
  EXPECT_EQ(out.str(), expected);

  // The second reading of a native file shows the anomalous rows only; a SIR derivative
  // shows none of them.
  std::ostringstream second, sir;
  print_data_set_statistics(second, stats, chi_observed, chi_expected, StatisticsRows{true, false});
  EXPECT_EQ(second.str(), " <d\"/sig>   2.00  2.00  2.00        2.00\n CC(anom)   50.0  50.0  50.0        50.0\n");
  print_data_set_statistics(sir, stats, chi_observed, chi_expected, StatisticsRows{false, true});
  EXPECT_EQ(sir.str().find("CC(anom)"), std::string::npos);
  EXPECT_EQ(sir.str().find("<d\"/sig>"), std::string::npos);
}

TEST(ShellReport, RowsWithValuesInOnlyThreeShellsAreLeftOut) {
  ShellSums stats;
  stats.start(kLimits2A, 2.0f);
  for (size_t s : {0u, 3u, 7u}) {
    stats.n_anomalous[s] = 1, stats.sum_anomalous_ratio[s] = 0.8f;
    stats.cc_w[s] = 4, stats.cc_x[s] = 2, stats.cc_y[s] = 2, stats.cc_xx[s] = 2, stats.cc_yy[s] = 2, stats.cc_xy[s] = 2;
  }
  ShellValues chi_observed{1, 1, 1}, chi_expected{1, 1, 1};
  std::ostringstream out;
  print_data_set_statistics(out, stats, chi_observed, chi_expected, StatisticsRows{});
  EXPECT_EQ(out.str().find("Chi-sq"), std::string::npos);
  EXPECT_EQ(out.str().find("<d\""), std::string::npos);
  EXPECT_EQ(out.str().find("CC(anom)"), std::string::npos);
}

TEST(ShellReport, DerivativeRowsAndMadTable) {
  ShellSums stats;
  stats.start(kLimits2A, 2.0f);
  stats.iso_count[0] = 2, stats.iso_ratio[0] = 1.7f, stats.iso_difference[0] = 30, stats.iso_reference[0] = 200;
  stats.iso_count[2] = 1, stats.iso_ratio[2] = 0.4f, stats.iso_difference[2] = 5, stats.iso_reference[2] = 400;
  std::ostringstream iso;
  print_derivative_statistics(iso, stats);
  EXPECT_EQ(iso.str(),
            " <d'/sig>   0.85        0.40\n"
            " R(isom)   0.150       0.013\n");

  // Pairs: HREM/PEAK perfectly correlated in shell 1, anticorrelated in shell 2, a single
  // pair in shell 3 (blank).
  auto& hp = stats.mad_pairs[static_cast<size_t>(mad_pair_index(kHrem, kPeak))];
  hp[0] = PairSums{2, 0, 0, 2, 2, 2};
  hp[1] = PairSums{2, 0, 0, 2, 2, -2};
  hp[2] = PairSums{1, 1, 1, 1, 1, 1};
  std::ostringstream mad;
  const unsigned given = (1u << (kHrem - kLrem)) | (1u << (kPeak - kLrem)) | (1u << (kInfl - kLrem));
  print_mad_correlations(mad, stats, given, false);
  EXPECT_EQ(mad.str(),
            "\n Correlation coefficients (%) between signed anomalous differences\n"
            " Resl.   Inf - 8.0 - 6.0 - 5.0 - 4.0 - 3.5 - 3.0 - 2.8 - 2.6 - 2.4 - 2.2 - 2.00\n"
            " HREM/PEAK 100.0-100.0\n"
            " HREM/INFL\n"
            " PEAK/INFL\n");
  std::ostringstream ripas;
  print_mad_correlations(ripas, stats, (1u << 1) | (1u << 3), true);
  EXPECT_NE(ripas.str().find("\n NAT/RIPA\n"), std::string::npos);
  std::ostringstream note;
  print_zero_signal_note(note);
  EXPECT_EQ(note.str(), "\n For zero signal <d'/sig> and <d\"/sig> should be about 0.80\n");
}

TEST(ShellReport, TheoreticalCountsOfACubicCell) {
  // A primitive cubic cell of 10.3 A: 1/d^2 = n / 10.3^2 with n = h^2 + k^2 + l^2; each shell
  // holds half the triples of its n (one of each Friedel pair).
  const float a = 10.3f;
  CellForCounting cell{a, a, a, {1.0f / (a * a), 1.0f / (a * a), 1.0f / (a * a), 0, 0, 0}, torqa::LatticeType::P};
  ShellSums stats;
  stats.start({8.0f, 6.0f, 5.6f, 5.4f, 5.2f, 5.0f, 4.8f, 4.6f, 4.4f, 4.2f}, 3.98f);
  const std::vector<torqa::SymmetryOperator> p1{torqa::identity_operator()};
  count_theoretical_reflections(stats, cell, p1, 8.5f / (a * a));
  EXPECT_EQ(stats.n_theoretical, (ShellValues{3, 6, 4, 0, 0, 3, 0, 12, 0, 12, 6}));
  // I centring allows h+k+l even only, also with the identity alone.
  cell.lattice = torqa::LatticeType::I;
  count_theoretical_reflections(stats, cell, p1, 8.5f / (a * a));
  EXPECT_EQ(stats.n_theoretical, (ShellValues{0, 6, 0, 0, 0, 3, 0, 0, 0, 12, 6}));
  // A two-fold axis along b: (h k 0) and (-h k 0) are one reflection.
  cell.lattice = torqa::LatticeType::P;
  torqa::SymmetryOperator two_fold;
  two_fold.rotation = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  const std::vector<torqa::SymmetryOperator> p2{torqa::identity_operator(), two_fold};
  count_theoretical_reflections(stats, cell, p2, 8.5f / (a * a));
  EXPECT_EQ(stats.n_theoretical[1], 4.0f);
}

TEST(ShellReport, ShellsOneToTenAreCountedWholeWhenTheDataStopShortOfThem) {
  // A primitive cell of 10 x 10 x 20 A: 1/d^2 = m / 400 with m = 4(h^2 + k^2) + l^2, d = 20/sqrt(m);
  // each shell holds half the triples of its m. Data to 7.071 A (m = 8) take the limits of data
  // to 3.98 A, 8.0 6.0 5.6 5.4 5.2 5.0 4.8 4.6 4.4 4.2: shells 1-10 take every m up to 400/4.2^2
  // = 22.7, shell 11 nothing below the data's 7.071 A.
  //   shell 1 (d >= 8.0, m <= 6.25): m 1 (2 triples), 4 (6), 5 (8)      -> 8
  //   shell 2 (m <= 11.1): m 8 (12: 1 1 0 and 1 0 2 kinds), 9 (10)       -> 11
  //   shell 3 (m <= 12.8): m 12 (8: 1 1 2)                                 -> 4
  //   shell 4 (m <= 13.7): m 13 (8: 1 0 3)                                 -> 4
  //   shell 5 (m <= 14.8): m 14 none                                       -> 0
  //   shell 6 (m <= 16, d = 5.0 exactly counts here): m 16 (6: 2 0 0, 0 0 4) -> 3
  //   shell 7 (m <= 17.4): m 17 (16: 2 0 1, 1 1 3)                       -> 8
  //   shell 8 (m <= 18.9): m 18 none                                       -> 0
  //   shell 9 (m <= 20.7): m 20 (24: 2 1 0, 2 0 2, 1 0 4)                 -> 12
  //   shell 10 (m <= 22.7): m 21 (16: 2 1 1), m 22 none                    -> 8
  CellForCounting cell{10.0f, 10.0f, 20.0f, {0.01f, 0.01f, 0.0025f, 0, 0, 0}, torqa::LatticeType::P};
  ShellStatistics shells;
  const float s2max = 8.0f / 400.0f;
  set_shell_limits(shells, s2max);
  ShellSums stats;
  stats.start(shells.limit, shells.d_min);
  ASSERT_EQ(shell_header(stats), " Resl.   Inf - 8.0 - 6.0 - 5.6 - 5.4 - 5.2 - 5.0 - 4.8 - 4.6 - 4.4 - 4.2 - 3.98");
  const std::vector<torqa::SymmetryOperator> p1{torqa::identity_operator()};
  count_theoretical_reflections(stats, cell, p1, s2max);
  EXPECT_EQ(stats.n_theoretical, (ShellValues{8, 11, 4, 4, 0, 3, 8, 0, 12, 8, 0}));
  // Data to 4.0 A (m = 25) keep the same limits and fill shell 11 (4.2 > d >= 4.0): m 23 none,
  // m 24 (24: 2 1 2, 1 1 4) and m 25 at exactly 4.0 A (10: 2 0 3, 0 0 5).
  count_theoretical_reflections(stats, cell, p1, 25.0f / 400.0f);
  EXPECT_EQ(stats.n_theoretical, (ShellValues{8, 11, 4, 4, 0, 3, 8, 0, 12, 8, 17}));
}

// Every triple of the index box tried in turn: the count that skipping the triples far
// outside the shells and the data's sphere must reproduce exactly.
ShellValues counts_over_the_whole_box(const ShellSums& limits, const CellForCounting& cell,
                                      const std::vector<torqa::SymmetryOperator>& operators, float s2max) {
  ShellValues n{};
  const int hmax = torqa::nint(cell.a / limits.d_min + 0.5f), kmax = torqa::nint(cell.b / limits.d_min + 0.5f),
            lmax = torqa::nint(cell.c / limits.d_min + 0.5f);
  const auto& m = cell.reciprocal_metric;
  for (int l = 0; l <= lmax; ++l) {
    for (int k = -kmax; k <= kmax; ++k) {
      for (int h = -hmax; h <= hmax; ++h) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
        const float s2 = fh * fh * m[0] + fk * fk * m[1] + fl * fl * m[2] + fk * fl * m[3] + fh * fl * m[4] +
                         fh * fk * m[5];
        if (!(s2 > 0.0f) || torqa::centring_forbids(cell.lattice, h, k, l)) continue;
        bool dropped = false;
        for (std::size_t j = 1; j < operators.size(); ++j) {
          const auto& op = operators[j];
          int h2 = torqa::nint(fh * op.r(0, 0) + fk * op.r(1, 0) + fl * op.r(2, 0));
          int k2 = torqa::nint(fh * op.r(0, 1) + fk * op.r(1, 1) + fl * op.r(2, 1));
          int l2 = torqa::nint(fh * op.r(0, 2) + fk * op.r(1, 2) + fl * op.r(2, 2));
          if (l2 < 0 || (l2 == 0 && k2 < 0) || (l2 == 0 && k2 == 0 && h2 < 0)) h2 = -h2, k2 = -k2, l2 = -l2;
          dropped = dropped || compare_indices(h2, k2, l2, h, k, l) > 0;
        }
        if (dropped) continue;
        const float d = std::sqrt(1.0f / s2);
        int shell = -1;
        for (int s = 0; s < 10 && shell < 0; ++s) {
          if (d >= limits.limit[static_cast<size_t>(s)]) shell = s;
        }
        if (shell < 0 && d >= 1.0f / std::sqrt(s2max)) shell = 10;
        if (shell >= 0) n[static_cast<size_t>(shell)] += 1.0f;
      }
    }
  }
  return n;
}

// One cell and group of the counting tables, and its possible reflections counted to d_min.
struct CountingCase {
  std::string group;
  std::array<float, 6> cell;
  float d_min;
};
struct Counted {
  CellSymmetry symmetry;
  CellForCounting cell;
  ShellStatistics shells;
  ShellSums stats;
  float s2max = 0;
};
void count_possible_reflections(const CountingCase& c, Counted& k) {
  k.symmetry.cell.a = c.cell[0], k.symmetry.cell.b = c.cell[1], k.symmetry.cell.c = c.cell[2];
  k.symmetry.cell.alpha = c.cell[3], k.symmetry.cell.beta = c.cell[4], k.symmetry.cell.gamma = c.cell[5];
  ASSERT_TRUE(torqa::complete_unit_cell(k.symmetry.cell));
  std::string symbol = c.group;
  ASSERT_TRUE(space_group_operators(symbol, c.cell, k.symmetry.space_group));
  k.cell = CellForCounting{c.cell[0], c.cell[1], c.cell[2], k.symmetry.cell.reciprocal_metric,
                           k.symmetry.space_group.lattice()};
  k.s2max = 1.0f / (c.d_min * c.d_min);
  set_shell_limits(k.shells, k.s2max);
  k.stats.start(k.shells.limit, k.shells.d_min);
  count_theoretical_reflections(k.stats, k.cell, k.symmetry.space_group.operators, k.s2max);
}

TEST(ShellReport, TheoreticalCountsAgreeWithEveryTripleOfTheBoxInObliqueCells) {
  const CountingCase cases[] = {{"P1", {31.0f, 37.5f, 44.2f, 61.0f, 117.0f, 103.5f}, 2.6f},
                        {"C2", {71.3f, 40.2f, 52.9f, 90.0f, 128.4f, 90.0f}, 2.9f},
                        {"P3121", {48.6f, 48.6f, 61.7f, 90.0f, 90.0f, 120.0f}, 2.7f},
                        {"R3", {62.0f, 62.0f, 77.0f, 90.0f, 90.0f, 120.0f}, 3.1f},
                        {"P212121", {40.0f, 51.0f, 63.0f, 90.0f, 90.0f, 90.0f}, 2.5f},
                        // Data short of 4 A: the limits of data to 3.98 A, all below the data.
                        {"P61", {63.4f, 63.4f, 83.8f, 90.0f, 90.0f, 120.0f}, 5.4956f},
                        {"C2", {71.3f, 40.2f, 52.9f, 90.0f, 128.4f, 90.0f}, 4.61f}};
  for (const CountingCase& c : cases) {
    SCOPED_TRACE(c.group);
    Counted k;
    ASSERT_NO_FATAL_FAILURE(count_possible_reflections(c, k));
    EXPECT_EQ(k.stats.n_theoretical, counts_over_the_whole_box(k.stats, k.cell, k.symmetry.space_group.operators, k.s2max));
    EXPECT_GT(k.stats.n_theoretical[9], 0.0f);
  }
}

// The estimate that bounds the count before it is made: close to the count in every lattice and
// group (a factor of two for Friedel mates or the centring, or d cubed, would be far off), down
// to L10 where the data end short of it. A few thousand reflections lie a little above it: the
// sphere's surface, and the reflections on axes and mirror planes that equal their own images.
TEST(ShellReport, EstimateOfPossibleReflectionsIsCloseToTheCount) {
  const CountingCase cases[] = {{"P1", {31.0f, 37.5f, 44.2f, 61.0f, 117.0f, 103.5f}, 2.6f},
                        {"C2", {71.3f, 40.2f, 52.9f, 90.0f, 128.4f, 90.0f}, 2.9f},
                        {"P3121", {48.6f, 48.6f, 61.7f, 90.0f, 90.0f, 120.0f}, 2.7f},
                        {"R3", {62.0f, 62.0f, 77.0f, 90.0f, 90.0f, 120.0f}, 3.1f},
                        {"I222", {40.0f, 51.0f, 63.0f, 90.0f, 90.0f, 90.0f}, 2.5f},
                        {"P61", {63.4f, 63.4f, 83.8f, 90.0f, 90.0f, 120.0f}, 5.4956f}};
  for (const CountingCase& c : cases) {
    SCOPED_TRACE(c.group);
    Counted k;
    ASSERT_NO_FATAL_FAILURE(count_possible_reflections(c, k));
    const CellSymmetry& symmetry = k.symmetry;
    const ShellStatistics& shells = k.shells;
    const ShellSums& stats = k.stats;
    const float s2max = k.s2max;
    double counted = 0;
    for (float n : stats.n_theoretical) counted += n;
    const double d = 1.0 / std::sqrt(static_cast<double>(counted_s_squared(stats, s2max)));
    EXPECT_NEAR(d, std::min(c.d_min, shells.limit[9]), 1e-4);
    const auto group = static_cast<std::int64_t>(symmetry.space_group.operators.size()) *
                       torqa::centring_multiplicity(symmetry.space_group.lattice());
    EXPECT_NEAR(torqa::estimated_possible_reflections(symmetry.cell.volume, d, group) / counted, 1.0, 0.15) << counted;
  }
}

}  // namespace
}  // namespace torqac
