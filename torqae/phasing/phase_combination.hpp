// Phase combination and the pseudo-free test - the arithmetic of the density-modification cycles around each map pass.
#pragma once
#include <span>

#include "torqae/phasing/phasing_columns.hpp"

namespace torqae {

// ln of the mean (F/E)^2/sqrt(eps) as a straight line a + b s2; it gives the expected
// amplitude of reflections added by extrapolation.
struct ExpectedAmplitudeFit {
  float a = 0;
  float b = 0;
};

// The fit through the resolution points 1..9 of the measured data (d_min their highest
// resolution). Points without reflections are left out; with fewer than two points left the
// line is flat at the mean.
struct AmplitudeFitColumns {
  int n_measured = 0;
  std::span<const float> s2, f_native, e_native, sqrt_eps;
};
AmplitudeFitColumns amplitude_fit_columns(const PhasingColumns& c);
ExpectedAmplitudeFit fit_expected_amplitudes(const AmplitudeFitColumns& c, float d_min);

// sqrt(exp(a + b max(s2, 0.04))) sqrt(eps).
float expected_amplitude(const ExpectedAmplitudeFit& fit, float s2, float sqrt_eps);

// The amplitude a measured reflection gives the map: F, or with sharpening the geometric
// mean of F and E sqrt(eps).
float map_amplitude(float f_native, float e_native, float sqrt_eps, bool no_sharpening);

// The amplitudes a map is made from and the flags that say which reflections enter it.
struct MapAmplitudeColumns {
  int n_measured = 0;
  int n_total = 0;
  std::span<const float> f_native, e_native, sqrt_eps;
  std::span<int> flags;             // 1: in the map; 0: not; -1: in the pseudo-free test set
  std::span<float> map_amplitude;  // fa: the amplitude of the map coefficient
};
MapAmplitudeColumns map_amplitude_columns(const PhasingColumns& c);

// Flags and amplitudes of one cycle: every reflection enters the map, except in the first
// cycle the extrapolated ones, which have no phase yet.
void set_cycle_amplitudes(const MapAmplitudeColumns& c, int cycle, bool no_sharpening);

// What the modified map's structure factors become: its |F| and phase per reflection.
struct ModifiedPhaseColumns {
  int n_total = 0;
  std::span<const int> flags;       // 0: not in the map
  std::span<const float> a, b;      // map_a, map_b: the modified map's structure factor
  std::span<float> modified_f;      // fa: |F| of the modified map
  std::span<float> modified_phase;  // work_phase: its phase, -999 for none
};
ModifiedPhaseColumns modified_phase_columns(const PhasingColumns& c);

// |F| and the phase of the modified map for every flagged reflection (-999 for none).
void modified_phases(const ModifiedPhaseColumns& c);

// The extrapolated reflections take the modified map's phase with the amplitude E F_exp and
// a weight from E, halved in every cycle but the last; e_mod is the normalised |F| of the
// modified map (in map_b).
struct ExtrapolatedColumns {
  int n_measured = 0;  // the added reflections are n_measured..n_total-1
  int n_total = 0;
  std::span<const float> modified_phase;  // work_phase: the modified map's phase, -999 for none
  std::span<const float> e_modified;      // map_b: the modified map's normalised |F|
  std::span<const float> s2, sqrt_eps, centric_phase;
  std::span<float> f_native, sig_f, e_native;  // the amplitude each added reflection is given
  std::span<float> map_weight;                 // fa: the weight of its phase in the next map
  std::span<float> fom, phase;
};
ExtrapolatedColumns extrapolated_columns(const PhasingColumns& c);
void update_extrapolated(const ExtrapolatedColumns& c, const ExpectedAmplitudeFit& fit, int cycle, int last_cycle);

// What the phase combination reads and writes for the measured reflections.
struct PhaseCombinationColumns {
  int n_measured = 0;
  std::span<const float> modified_phase;  // work_phase: the modified map's phase, -999 for none
  std::span<const float> e_modified;      // map_b: the modified map's normalised |F|
  std::span<const float> e_native, s2, centric_phase, retained_fom, retained_phase;
  std::span<float> map_weight;  // fa: the weight of the modified map's phase
  std::span<float> fom, phase;  // the current phases, combined in place
};
PhaseCombinationColumns phase_combination_columns(const PhasingColumns& c);

// Combines the modified map's phases with the current phases and, with weight w, the
// retained experimental phases.
void combine_phases(const PhaseCombinationColumns& c, std::span<const float> profile, float w_retained);

// The weights of the measured phases and the resolution they are scaled by.
struct WeightColumns {
  int n_measured = 0;
  std::span<const float> s2;
  std::span<float> fom;
};
WeightColumns weight_columns(const PhasingColumns& c);

// Scales the weights so that the mean weight at no resolution point exceeds 0.3.
void cap_weights_by_resolution(const WeightColumns& c, float d_min);

// The pseudo-free test set (flags -1, about one measured reflection in ten, the same in
// every test of a run); the other measured reflections get flags 0 and their map
// amplitudes, the extrapolated ones flags 0 and keep fa.
void select_pseudo_free_set(const MapAmplitudeColumns& c, bool no_sharpening);

// What the map without the test reflections gives them.
struct PseudoFreeColumns {
  int n_measured = 0;
  std::span<const int> flags;   // 0: not a test reflection
  std::span<const float> a, b;  // map_a, map_b: the structure factor of the map without them
  std::span<float> free_f;      // fa: its |F|
  std::span<float> free_mark;   // work_phase: 1 (before a cycle) or the map's phase (after the
                                // cycles) where a test reflection has a value, -999 where not
};
PseudoFreeColumns pseudo_free_columns(const PhasingColumns& c);

// |F| of the test reflections from the map without them, and the mark of each one that has a
// value.
void pseudo_free_amplitudes(const PseudoFreeColumns& c, bool final_pass);

// The final weights: scaled by the pseudo-free correlation at their resolution.
void calibrate_weights(const WeightColumns& c, std::span<const float> profile);

// The pseudo-free test before cycle c of m runs when j is set, c is a multiple of j and
// either c is not the last cycle or the test runs before every cycle.
bool pseudo_free_before_cycle(int cycle, int last_cycle, int every);

}  // namespace torqae
