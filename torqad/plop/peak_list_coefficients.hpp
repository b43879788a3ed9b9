// Map coefficients between peak-list cycles - twin split of E, shell scaling and the weighted coefficients.
#pragma once
#include "torqad/core/solver_data.hpp"

#include <cstdint>

namespace torqad {

// The reflection columns the coefficients use, 1-based; entries after n_unique are the twin
// partners of the working list.
struct CoefficientColumns {
  std::int32_t n_unique = 0;
  std::int32_t n_work = 0;
  float* a = nullptr;                  // A and B: structure factors in, coefficients out
  float* b = nullptr;
  float* e = nullptr;                  // observed E; with TWIN the split E after n_unique
  const float* sigma = nullptr;        // sig(E)
  const float* resolution = nullptr;   // d, negative for a centric reflection
  const float* sqrt_epsilon = nullptr; // t, the square root of the multiplicity term
  float* scaled = nullptr;             // Y, the calculated amplitude on the scale of E
};

// The columns in the reflection arrays: A and B in arrays 17 and 18, E in 16, sig(E) in 12,
// d in 15, t in 21 and Y in 13.
inline CoefficientColumns coefficient_columns(ReflectionArrays& r, std::int32_t n_unique, std::int32_t n_work) {
  CoefficientColumns c;
  c.n_unique = n_unique;
  c.n_work = n_work;
  c.a = r.reals(kArrCalcA);
  c.b = r.reals(kArrCalcB);
  c.e = r.reals(kArrE);
  c.sigma = r.reals(kArrSigma);
  c.resolution = r.reals(kArrD);
  c.sqrt_epsilon = r.reals(kArrSqrtEpsilon);
  c.scaled = r.reals(kArrRestrictCos);
  return c;
}

// Cycle coefficients sharpen towards the observed E (2 m E' - Y for acentric reflections);
// difference coefficients show what the atoms miss (m E' - Y).
enum class CoefficientKind { cycle, difference };

// With TWIN: the part of each observed E that belongs to the first domain, E sqrt(P / (P + Q))
// from the calculated intensities of the reflection (P) and its partner (Q), stored at entry
// n_unique + j.
void split_twinned_e(const CoefficientColumns& c, float basf);

// Turns A and B of the unique reflections into map coefficients with the calculated phase
// and the amplitude of the kind, from Y (already scaled). centrosymmetric: LATT positive.
void form_map_coefficients(const CoefficientColumns& c, CoefficientKind kind, bool centrosymmetric);

// The three steps before a map of the optimisation: the twin split (TWIN only: working list
// longer than the unique reflections; basf the fraction of the second domain), the shell
// scaling of the calculated amplitudes (its sums in shell_work, kShellScaleWorkWords values)
// and the coefficients of the kind. centrosymmetric: LATT positive.
void peak_list_map_coefficients(const CoefficientColumns& c, CoefficientKind kind, const ShellBoundaries& shells,
                                float* shell_work, float basf, bool centrosymmetric);

}  // namespace torqad
