// Normalised signal, FA and alpha - anomalous, isomorphous and dispersive differences and their combination.
#pragma once
#include <span>

#include "torqac/experiment.hpp"
#include "torqac/fa_alpha_view.hpp"
#include "torqac/merged_set.hpp"
#include "torqac/shell_report.hpp"

namespace torqac {

// Normalises a signed difference by the reciprocal root-mean-square of signal/amplitude in
// 21 points of 1/d^2, softly limited to 4 x |amplitude|. A negative amplitude leaves the
// reflection out (output 0); sigma is rescaled in place by the same factor; a sigma of 0 or
// less gives an output of 0.
void normalise_signal(int count, const float* signal, const float* s_squared, const float* amplitude,
                      float* normalised, float* sigma);

// The settings the signal steps read.
struct SignalSettings {
  float fa_weight = 1.0f;    // c: 1, or 0 for FA from the anomalous signal only
  float ripw_weight = 0.6f;  // weight of the 'after' data in a RIPAS anomalous signal
  float dsca_factor = 0.98f;  // factor of the derivative's amplitudes
  Experiment experiment;
};

// F+ - F- of every kept pair, normalised into f_minus with its sigma in sigma.
void form_anomalous_difference(MergedSetView set);

// The isomorphous difference of a derivative scaled onto the reference (native) set, its
// statistics sums, and the normalised difference into f_plus with its sigma in sigma_mean.
void form_isomorphous_difference(const MergedSetView& reference, MergedSetView derivative,
                                 const SignalSettings& settings, ShellSums& stats);

// Combines the MAD (or RIPAS) data sets into one record per reflection. all holds every
// stored record, order lists their positions sorted by h, k, l (records of one reflection
// adjacent, in pass order). The combined records go to out, which must have room for them;
// otherwise ProgramError with the reflection storage message. Returns the number written.
// Adds to the MAD pair sums of stats, which holds the shell limits of the combined data.
std::size_t combine_mad_data(const MergedSetView& all, std::span<const int> order, MergedSetView out,
                             const SignalSettings& settings, ShellSums& stats);

// FA, sig(FA), alpha and the record flag of every reflection of the final set, from the
// normalised differences of `set`, into `fa` (a view of the same set).
void form_fa_and_alpha(MergedSetView set, const FaAlphaView& fa, const SignalSettings& settings);

// alpha in whole degrees 0..359 from the two weighted components.
int phase_shift_degrees(float y_weighted, float x_weighted);

}  // namespace torqac
