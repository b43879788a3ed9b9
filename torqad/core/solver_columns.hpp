// Named column views - the reflection and atom columns a stage works on, picked once by name.
#pragma once
#include "common/operator_list.hpp"
#include "common/site_images.hpp"
#include "common/symmetry_operator.hpp"
#include "torqad/core/solver_data.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torqad {

// Miller indices of the reflections (arrays 3, 4 and 5), indexed from 1.
struct MillerColumns {
  const std::int32_t* h;
  const std::int32_t* k;
  const std::int32_t* l;
};
inline MillerColumns miller_columns(const ReflectionArrays& r) {
  return {r.ints(kArrH), r.ints(kArrK), r.ints(kArrL)};
}

// The triplet relations of the strong reflections (arrays 6 to 10): strong reflection
// targets[p] (a zero ends the list) owns relations ends[p - 1] + 1 to ends[p]; relation q
// joins the reflection entries a[q] and b[q] with the weight code code[q].
struct TripletLists {
  const std::int32_t* targets;
  const std::int32_t* ends;
  const std::int32_t* code;
  const std::int32_t* a;
  const std::int32_t* b;
};
inline TripletLists triplet_lists(const ReflectionArrays& r) {
  return {r.ints(kArrTripletTargets), r.ints(kArrTripletEnds), r.ints(kArrTripletCode),
          r.ints(kArrTripletA), r.ints(kArrTripletB)};
}

// The reflections as the recycling cycles of a try use them, entries 1..n unique, the
// expanded entries of each chained behind n.
struct TrialReflections {
  std::int32_t n;                  // unique reflections
  std::int32_t* chain;             // 0 unused; sign marks a kept phase; links of expanded entries
  std::int32_t* phase;             // integer phases in degrees
  float* a;                        // calculated A, then map coefficient
  float* b;                        // calculated B
  float* amplitude;                // scratch of the tangent expansion (array 19)
  const float* e;                  // observed E
  const float* root_epsilon;       // sqrt(epsilon)
  const float* d;                  // d (negative: centric); phase offset of expanded entries
  const float* sigma;              // sigma of E; phase factor of expanded entries
};
inline TrialReflections trial_reflections(ReflectionArrays& r, std::int32_t n_reflections) {
  return {n_reflections,        r.ints(kArrChain),      r.ints(kArrPhase),
          r.reals(kArrCalcA),   r.reals(kArrCalcB),     r.reals(kArrUniqueNumber),
          r.reals(kArrE),       r.reals(kArrSqrtEpsilon), r.reals(kArrD),
          r.reals(kArrSigma)};
}

// One atom with its multiplicity factor, as moved between places of the atom list.
struct AtomRow {
  std::int32_t type;
  float x, y, z, w;
  float factor;
};

// The atom list with the multiplicity factor of each atom (array 20 at the atom's index).
struct AtomColumns {
  std::int32_t* type;
  float* x;
  float* y;
  float* z;
  float* w;
  float* factor;

  AtomRow row(std::int32_t i) const { return {type[i], x[i], y[i], z[i], w[i], factor[i]}; }
  void set_row(std::int32_t i, const AtomRow& r) const {
    type[i] = r.type;
    x[i] = r.x;
    y[i] = r.y;
    z[i] = r.z;
    w[i] = r.w;
    factor[i] = r.factor;
  }
};
inline AtomColumns atom_columns(AtomList& at, ReflectionArrays& r) {
  return {at.type.get(), at.x.get(), at.y.get(), at.z.get(), at.w.get(), r.reals(kArrAtomFactor)};
}

// The peak list of a map in the atom list and the reflection arrays: entries after the fixed
// atoms take the candidates (coordinates, height in w; type 51 or the SFAC element once
// accepted), with the multiplicity factor 1/m of each in array 20 at its index and its
// curvature in array 21 behind the caller's n_entries_in_use entries.
struct PeakColumns : AtomColumns {
  float* curvature;  // indexed like the atoms
};
inline PeakColumns peak_columns(AtomList& at, ReflectionArrays& r, std::int32_t n_entries_in_use) {
  return {atom_columns(at, r), r.reals(kArrSqrtEpsilon) + n_entries_in_use};
}

// The SFAC entries of the parameter block, behind the last operator's twelve words: entry i
// (1-based) holds its ElementTypeCode and its UNIT count in two consecutive words.
struct SfacEntries {
  const ParameterBlock* par = nullptr;
  std::int32_t first_word = 0;  // word of entry 1's type code
  std::int32_t count = 0;
  std::int32_t code_word(std::int32_t i) const { return first_word + kWordsPerSfacEntry * (i - 1); }
  float code(std::int32_t i) const { return par->word(code_word(i)); }
  float unit_count(std::int32_t i) const { return par->word(code_word(i) + 1); }
};
inline SfacEntries sfac_entries(const ParameterBlock& par, const RunState& run) {
  SfacEntries e;
  e.par = &par;
  e.first_word = run.last_symmetry_word + kSfacEntryBase + kWordsPerSfacEntry;
  if (run.last_sfac_word >= e.first_word) e.count = (run.last_sfac_word - run.last_symmetry_word - kSfacEntryBase) / kWordsPerSfacEntry;
  return e;
}

// The atoms 1..n as kernels that only read them see them: positions, weights and the
// multiplicity factor of each atom (array 20 at the atom's index).
struct AtomSites {
  std::int32_t n;
  const float* x;
  const float* y;
  const float* z;
  const float* w;
  const float* factor;
};
inline AtomSites atom_sites(const AtomList& at, const ReflectionArrays& r, std::int32_t n_atoms) {
  return {n_atoms, at.x.get(), at.y.get(), at.z.get(), at.w.get(), r.reals(kArrAtomFactor)};
}

// The calculated structure factors of the unique reflections 1..n: A and B are written for
// the reflections a stage selects (for most, those with a nonzero chain entry) and zeroed
// for the others.
struct CalculatedFactors {
  std::int32_t n;
  const std::int32_t* chain;
  float* a;
  float* b;
};
inline CalculatedFactors calculated_factors(ReflectionArrays& r, std::int32_t n_reflections) {
  return {n_reflections, r.ints(kArrChain), r.reals(kArrCalcA), r.reals(kArrCalcB)};
}

// The triplet relations as the search writes them (arrays 6 to 10, laid out as in
// TripletLists), with room for ld relations.
struct TripletStore {
  std::int32_t* targets;
  std::int32_t* ends;
  std::int32_t* code;
  std::int32_t* a;
  std::int32_t* b;
  std::int64_t capacity;
};
inline TripletStore triplet_store(ReflectionArrays& r) {
  return {r.ints(kArrTripletTargets), r.ints(kArrTripletEnds), r.ints(kArrTripletCode),
          r.ints(kArrTripletA), r.ints(kArrTripletB), r.ld()};
}

// The reflections 1..n_unique followed by the expanded list of the search: the symmetry and
// Friedel images of the reflections kept for the triplets, each carrying its indices, its
// packed key, E / sqrt(epsilon) of its unique reflection, the phase factor and offset of the
// image and the number of its unique reflection plus 0.1. Entries run up to capacity (ld).
struct ExpandedReflections {
  std::int32_t n_unique;
  std::int32_t capacity;
  std::int32_t* key;           // packed keys of the expanded entries (array 1)
  std::int32_t* h;
  std::int32_t* k;
  std::int32_t* l;
  float* e;                    // E
  float* sigma;                // sigma of E; phase factor of expanded entries
  float* d;                    // d (negative: centric); phase offset of expanded entries
  float* unique_number;        // the unique reflection of an expanded entry, plus 0.1
  const float* root_epsilon;   // sqrt(epsilon) of the unique reflections
};
inline ExpandedReflections expanded_reflections(ReflectionArrays& r, std::int32_t n_unique) {
  return {n_unique,           r.ld(),           r.ints(kArrPhase),
          r.ints(kArrH),      r.ints(kArrK),    r.ints(kArrL),
          r.reals(kArrE),     r.reals(kArrSigma), r.reals(kArrD),
          r.reals(kArrUniqueNumber), r.reals(kArrSqrtEpsilon)};
}

}  // namespace torqad
