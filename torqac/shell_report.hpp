// Statistics by resolution shell - the per-data-set rows, the derivative rows and the MAD correlation table.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/lattice_centring.hpp"
#include "common/symmetry_operator.hpp"
#include "torqac/merged_set.hpp"
#include "torqac/run_state.hpp"

namespace torqac {

constexpr int kMadPairCount = 6;  // LREM/HREM, LREM/PEAK, LREM/INFL, HREM/PEAK, HREM/INFL, PEAK/INFL


using ShellValues = std::array<float, kShellCount>;

// Sums of one pair of signed anomalous differences in one shell.
struct PairSums {
  float n = 0, y1 = 0, y2 = 0, y1y1 = 0, y2y2 = 0, y1y2 = 0;
};

// The shell limits of the data set being reported and every sum its rows are made of
// (the Chi-sq sums belong to the merge and are passed in when the rows are printed).
// Index 0 is shell 1; a data reflection lies in the first shell with d > limit, else shell 11.
struct ShellSums {
  std::array<float, 10> limit{};  // L1..L10 in A
  float d_min = 0;                // rounded highest resolution that closes the last shell

  // Per data set.
  ShellValues n_data{}, sum_i_over_sigma{}, n_theoretical{}, n_anomalous{}, sum_anomalous_ratio{};
  // Half-set sums for CC(anom), filled during the local scaling of Friedel pairs.
  ShellValues cc_w{}, cc_x{}, cc_y{}, cc_xx{}, cc_yy{}, cc_xy{};
  // Isomorphous differences of a derivative.
  ShellValues iso_count{}, iso_ratio{}, iso_difference{}, iso_reference{};
  // Signed anomalous differences of each pair of MAD data sets.
  std::array<std::array<PairSums, kShellCount>, kMadPairCount> mad_pairs{};

  // Takes the limits of a data set (or of the combined MAD data) and clears every sum.
  void start(const std::array<float, 10>& limits, float highest_resolution);
};

// The s2max that sets the limits of combined MAD data: the second largest of the data sets'
// own maxima (the best one is discarded); the only one when there is one.
float combined_s2max(std::span<const float> s2max_per_set);

// 0-based shell of a data reflection.
int shell_of(const ShellSums& stats, float s_squared);

// The per-reflection sums of a data set after its anomalous signal has been formed: N,
// sum of I/sigma(I), and over kept anomalous pairs n_ano and sum |y/sigma(y)|. Clears f_plus.
void accumulate_data_set_sums(ShellSums& stats, const MergedSetView& set);

// Counts the reflections the cell and space group allow in every shell: shells 1-10 whole,
// shell 11 down to the data set's actual highest resolution (1/sqrt(s2max_actual)).
struct CellForCounting {
  float a = 0, b = 0, c = 0;
  std::array<float, 6> reciprocal_metric{};  // a*^2, b*^2, c*^2, 2b*c*cos, 2a*c*cos, 2a*b*cos
  torqa::LatticeType lattice = torqa::LatticeType::P;
};
void count_theoretical_reflections(ShellSums& stats, const CellForCounting& cell,
                                   std::span<const torqa::SymmetryOperator> operators,
                                   float s2max_actual);

// 1/d^2 down to which the reflections are counted: that of L10, or of the data set's actual
// highest resolution where it is finer.
float counted_s_squared(const ShellSums& stats, float s2max_actual);

// Correlation coefficient in percent from weighted sums; false when it is undefined.
bool correlation_percent(float w, float sx, float sy, float sxx, float syy, float sxy,
                         float& cc);

// Which rows a data set prints.
struct StatisticsRows {
  bool anomalous = true;    // <d"/sig> and CC(anom); not for a SIR derivative
  bool header_and_data = true;  // header, N(data), Chi-sq, <I/sig>, %Complete; off for the
                                // second reading of the native file in a RIPAS run
};

// The header line of the shell table.
std::string shell_header(const ShellSums& stats);

// Rows 1-7 of a data set (a blank line and the header first); chi_observed and chi_expected
// are the merge's Chi-sq sums per shell.
void print_data_set_statistics(std::ostream& out, const ShellSums& stats, const ShellValues& chi_observed,
                               const ShellValues& chi_expected, StatisticsRows rows);

// The two rows of a derivative: <d'/sig> and R(isom).
void print_derivative_statistics(std::ostream& out, const ShellSums& stats);

// The correlation table of the MAD pairs; given_sets has bit (set - kLrem) for every MAD
// data set given. ripas labels the single row NAT/RIPA.
void print_mad_correlations(std::ostream& out, const ShellSums& stats, unsigned given_sets, bool ripas);

// A blank line and the note on the expected size of pure noise.
void print_zero_signal_note(std::ostream& out);

// Index 0..5 of the MAD pair (set_a < set_b, both 5..8).
int mad_pair_index(int set_a, int set_b);

}  // namespace torqac
