// Heavy-atom structure factors and starting phases - the substructure's structure factors, the enantiomorph, and the first phases and weights.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "common/printer.hpp"
#include "common/symmetry_operator.hpp"
#include "torqae/phasing/phasing_columns.hpp"

namespace torqae {

// What the sigma scaling of the FA values reads and writes.
struct FaSigmaColumns {
  int n_measured = 0;
  std::span<const float> fa, e_fa;
  std::span<float> sig_fa;
};
FaSigmaColumns fa_sigma_columns(const PhasingColumns& c);

// After the FA values are normalised: reflections without FA lose their sigma, the others
// get it on the scale of E(FA).
void scale_fa_sigmas(const FaSigmaColumns& c);

// The other enantiomer of the substructure. In a space group with a 3-fold or 4-fold screw
// axis along c and a primitive lattice the screw changes hand too (every translation t
// becomes 1 - t; the function then returns true and the caller reports the conversion);
// the sites are inverted through the point that keeps the group's origin choice.
bool invert_substructure(std::span<torqa::SymmetryOperator> operators, float latt, std::span<float> x,
                         std::span<float> y, std::span<float> z, int n_sites);

// The " ** Space group converted to enantiomorph **" line and an empty line.
void report_enantiomorph(const torqa::Printer& out);

// Appends the images of the n_sites sites under operators 2..n (coordinates not reduced
// into the cell) behind them; returns the length of the expanded list. A list that would
// not fit in the columns ends the run.
std::int64_t expand_sites(std::span<float> x, std::span<float> y, std::span<float> z, std::span<float> weight,
                          std::int64_t n_sites, std::span<const torqa::SymmetryOperator> operators);

// What the heavy-atom structure factors read and write.
struct HeavyAtomColumns {
  int n_measured = 0;
  std::span<const int> h, k, l;
  std::span<float> f_heavy, phi_heavy;
  std::span<float> fom, phase;  // cleared to "no phase"
};
HeavyAtomColumns heavy_atom_columns(const PhasingColumns& c);

// Point-atom structure factors of the expanded sites for the measured reflections:
// f_heavy and phi_heavy; phase and fom are cleared to "no phase".
void heavy_atom_structure_factors(const HeavyAtomColumns& c, std::span<const float> x, std::span<const float> y,
                                  std::span<const float> z, std::span<const float> weight, std::int64_t n_expanded);

// The " Overall CC between Eobs (from delF) and Ecalc (from heavy atoms) =" line and, for a
// CC of 0 or less, the warning that the substructure is almost certainly wrong.
void report_overall_cc(const torqa::Printer& out, float cc_percent);

// Starting phases phi_heavy + alpha with the weights that the agreement of E(FA) with
// E(heavy atoms) at each resolution supports. alpha_kind is 1 when the phase shifts are
// general (then the weight also grows with E(heavy atoms)).
struct FaPhaseColumns {
  int n_measured = 0;
  std::span<const float> e_calc, e_fa, sig_fa, s2, phi_heavy, alpha, centric_phase;
  std::span<float> fom, phase;
};
FaPhaseColumns fa_phase_columns(const PhasingColumns& c);
void starting_phases_from_fa(const FaPhaseColumns& c, std::span<const float> profile, int alpha_kind);

struct HeavyAtomPhaseColumns {
  int n_measured = 0;
  std::span<const float> s2, e_native, e_calc, centric_phase, phi_heavy;
  std::span<float> fom, phase;     // the current phases, combined in place
  std::span<float> heavy_weight;   // map_a: the weight of each heavy-atom phase
};
HeavyAtomPhaseColumns heavy_atom_phase_columns(const PhasingColumns& c);

// Combines the heavy-atom phases into the current phases where the heavy atoms belong to
// the native structure.
void include_heavy_atoms(const HeavyAtomPhaseColumns& c, std::span<const float> profile);

// Weights of phases read from a CIF file from the agreement of the normalised calculated
// amplitudes e_calc_cif with E(native); with `cap_mean` a mean weight of 0.3 or more is
// scaled down to 0.3.
struct CifWeightColumns {
  int n_measured = 0;
  std::span<const float> s2, e_native, centric_phase;
  std::span<float> fom;
};
CifWeightColumns cif_weight_columns(const PhasingColumns& c);
void cif_phase_weights(const CifWeightColumns& c, std::span<const float> e_calc_cif, std::span<const float> profile,
                       bool cap_mean);

}  // namespace torqae
