// Heavy-atom structure factors and starting phases - the substructure's structure factors, the enantiomorph, and the first phases and weights.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "common/printer.hpp"
#include "common/symmetry_operator.hpp"
#include "torqae/phasing/phasing_columns.hpp"

namespace torqae {

// After the FA values are normalised: reflections without FA lose their sigma, the others
// get it on the scale of E(FA).
void scale_fa_sigmas(const PhasingColumns& c);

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

// Point-atom structure factors of the expanded sites for the measured reflections:
// f_heavy and phi_heavy; phase and fom are cleared to "no phase".
void heavy_atom_structure_factors(const PhasingColumns& c, std::span<const float> x, std::span<const float> y,
                                  std::span<const float> z, std::span<const float> weight, std::int64_t n_expanded);

// The " Overall CC between Eobs (from delF) and Ecalc (from heavy atoms) =" line and, for a
// CC of 0 or less, the warning that the substructure is almost certainly wrong.
void report_overall_cc(const torqa::Printer& out, float cc_percent);

// Starting phases phi_heavy + alpha with the weights that the agreement of E(FA) with
// E(heavy atoms) at each resolution supports. alpha_kind is 1 when the phase shifts are
// general (then the weight also grows with E(heavy atoms)).
void starting_phases_from_fa(const PhasingColumns& c, std::span<const float> profile, int alpha_kind);

// Combines the heavy-atom phases into the current phases where the heavy atoms belong to
// the native structure; map_a receives the weight of each heavy-atom phase.
void include_heavy_atoms(const PhasingColumns& c, std::span<const float> profile);

// Weights of phases read from a CIF file from the agreement of the normalised calculated
// amplitudes e_calc_cif with E(native); with `cap_mean` a mean weight of 0.3 or more is
// scaled down to 0.3.
void cif_phase_weights(const PhasingColumns& c, std::span<const float> e_calc_cif, std::span<const float> profile,
                       bool cap_mean);

}  // namespace torqae
