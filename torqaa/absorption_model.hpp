// Spherical-harmonic absorption model - the terms of both beam directions, the normal
// equations of the unweighted fit of ln(Fc^2/I), and the fitted transmission surface.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "torqaa/reflection_input.hpp"

namespace torqaa {

inline constexpr int kMaxHarmonicTerms = 80;  // orders 2, 4, 6, 8 and 1, 3, 5, 7
inline constexpr int kExtraTerms = 4;         // sin^2(theta), 1, 1/sin^2(theta), 1/sin^4(theta)
inline constexpr int kMaxParameters = kMaxHarmonicTerms + kExtraTerms;
inline constexpr int kMaxPackedSize = kMaxParameters * (kMaxParameters + 1) / 2;
inline constexpr double kExponentCap = 15.0;  // the fitted exponent never exceeds this

// Number of harmonic terms for the two highest orders (a value between orders acts as the
// lower one; below 2 even or below 1 odd gives no terms of that kind).
int harmonic_term_count(std::int32_t odd_order, std::int32_t even_order);

// The harmonic terms of one unit vector: for each even order l (2, 4, 6, 8) and then each odd
// order (1, 3, 5, 7) included, P_l(z) and for m = 1..l the pair D^m P_l(z) Re((x+iy)^m),
// D^m P_l(z) Im((x+iy)^m), unnormalised; computed in single precision. Returns their number.
int harmonic_terms(std::int32_t odd_order, std::int32_t even_order, float x, float y, float z, double* terms);

// One reflection's design row: the terms of both beams added, then s, 1, 1/s and 1/s^2 with
// s = sin^2(theta). Writes harmonic_term_count + 4 values and returns s.
float design_row(std::int32_t odd_order, std::int32_t even_order, const BeamDirection& incident,
                 const BeamDirection& diffracted, double* row);

// The symmetric matrix (lower triangle packed row by row) and right-hand side of the fit.
struct NormalEquations {
  int n = 0;
  std::vector<double> matrix;
  std::vector<double> rhs;

  explicit NormalEquations(int order = 0)
      : n(order), matrix(static_cast<size_t>(order) * static_cast<size_t>(order + 1) / 2, 0.0),
        rhs(static_cast<size_t>(order), 0.0) {}
};

// Adds count reflections with unit weight: rows holds their design rows one after another
// (n values each), targets their observations.
void accumulate_normal_equations(NormalEquations& equations, const double* rows, const double* targets, int count);

// The fitted surface: coefficients in the order of the design row and the range of the
// fitted exponents (capped at 15) of the reflections that determined them.
struct TransmissionFit {
  std::int32_t odd_order = 0, even_order = 0;
  std::vector<double> p;
  double e_min = 9.0e9, e_max = -9.0e9;
};

// The model's exponent for a design row: sum over j of p_j row_j.
double fitted_exponent(const TransmissionFit& fit, const double* row);

// Fits the model to the retained reflections (beams already Cartesian), printing the number
// of reflections and parameters and R1 before and after. Ends the run when the parameters
// are not determined (file_name names the raw file in that message).
TransmissionFit fit_absorption_model(const RawReflections& raw, std::int32_t odd_order, std::int32_t even_order,
                                     const std::string& file_name, std::ostream& out);

}  // namespace torqaa
