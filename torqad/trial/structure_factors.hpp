// Structure factors of a trial - the three forms of the cycles, integer phases, figures of merit.
#pragma once
#include "common/printer.hpp"
#include "common/site_images.hpp"
#include "torqad/core/solver_columns.hpp"
#include "torqad/core/solver_data.hpp"
#include "torqad/trial/trial_cycle.hpp"
#include "torqad/core/trial_workspace.hpp"

#include <cstdint>

namespace torqad {

// cos and sin of 2 pi t for a phase t in turns, to single precision.
void sincos_turns(float t, float& c, float& s);
// For each of n reflections (indices as reals), adds g_p cos and g_p sin of 2 pi (h x + k y +
// l z) over the n_images positions in order to a and b (b may be null: cosine part only).
// Eight reflections at a time where the processor has AVX2, else four; the sums are the same.
void accumulate_structure_factors(const float* x, const float* y, const float* z, const float* g,
                                  std::int32_t n_images, const float* h, const float* k,
                                  const float* l, std::int32_t n, float* a, float* b);
// The same with the width chosen by the caller (wide: AVX2, only where the processor has it).
void accumulate_structure_factors(const float* x, const float* y, const float* z, const float* g,
                                  std::int32_t n_images, const float* h, const float* k,
                                  const float* l, std::int32_t n, float* a, float* b, bool wide);
// Whether the processor runs the eight-wide form.
bool wide_structure_factors();

// Prepares the try's contiguous copies of the reflection indices.
void prepare_trial_reflections(TrialWorkspace& ws, const MillerColumns& hkl,
                               std::int32_t n_reflections);

// What the structure factors of a try read: its atoms, the images of the space group's
// operators, and whether the sine parts are summed (not for a centrosymmetric structure,
// whose B stay 0).
struct TrialStructure {
  AtomSites atoms;
  const torqa::SiteImages* images;
  bool sine_parts;
};
inline TrialStructure trial_structure(const AtomList& at, const ReflectionArrays& r, const torqa::SiteImages& images,
                                      const ParameterBlock& par, const RunState& run) {
  return {atom_sites(at, r, run.n_atoms), &images, par.word(kWordSineSwitch) > 0.1f};
}

// Early cycles: A and B of the reflections with a nonzero chain entry from every symmetry
// image of every atom.
void structure_factors_expanded(const TrialStructure& st, const CalculatedFactors& fc,
                                TrialWorkspace& ws);
// Late cycles: the same sums atom by atom; when the weights are refined, every reflection
// gets its A and B and the per-atom contributions are kept in the workspace.
void structure_factors_per_atom(const TrialStructure& st, bool refine_weights,
                                const CalculatedFactors& fc, TrialWorkspace& ws);
// At a figure-of-merit point: the leading dsul_sites + atoms_wanted atoms (all when no atoms
// are wanted), for every reflection in the last cycle.
void structure_factors_fom(const TrialStructure& st, const TrialCycle& t,
                           std::int32_t dsul_sites, const CalculatedFactors& fc,
                           TrialWorkspace& ws);
// Integer phase of reflection j for the phase phi (radians) and of its expanded entries.
void set_integer_phases(const TrialReflections& r, std::int32_t j, float phi);

struct FiguresOfMerit {
  float r = 0;
  float min_fun = 0;
  float mean_cos = 0;
  float ra = 0;
};
FiguresOfMerit figures_of_merit(const TrialReflections& r, const TripletLists& triplets,
                                const CosineWeightTable& cosine_weights, float tpr_weight_sum,
                                const TrialCycle& t);

// The peaks of a cycle as the try line lists them: heights first..last of array 13, a
// negative first height marking a dropped peak.
struct PeakHeights {
  const float* height;
  std::int32_t first;
  std::int32_t last;
};
// The try line with the scaled peak heights and the line of figures of merit, to the
// console and the listing.
void print_fom_lines(const torqa::Printer& out, std::int32_t try_number, const TrialCycle& t,
                     const PeakHeights& peaks, const FiguresOfMerit& fom);

}  // namespace torqad
