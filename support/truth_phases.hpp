// True phases for judging maps - the model's structure factors in a program's unique setting, as a reference file and as a yardstick for phase files.
#pragma once
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/symmetry_operator.hpp"

namespace torqa_test {

struct TrueReflection {
  int h = 0, k = 0, l = 0;
  double f = 0;
  double phase = 0;  // degrees, 0 <= phase < 360
};

// "h k l |F| phase" lines.
std::vector<TrueReflection> read_truth_phases(const std::string& path);

// Each reflection moved to the equivalent that is largest in (l, k, h) among h R and -h R
// over the operators, with its phase shifted by -360 h.t (and negated for -h R); sorted by
// l, then k, then h.
std::vector<TrueReflection> in_unique_setting(const std::vector<TrueReflection>& truth,
                                              const std::vector<torqa::SymmetryOperator>& operators);

// A CIF reflection list with the calculated phases (for a program's reference-phase switch).
void write_reference_cif(const std::string& path, const std::vector<TrueReflection>& reflections);

// The mean phase error in degrees of a phase file against the true phases, each reflection
// weighted by its F in the file. Reflections without a true phase are left out; those with
// weight 0 are left out too, or, with `unphased_as_random`, count as an error of 90 degrees,
// so that phase sets of different completeness compare fairly. The count of compared
// reflections goes to `compared`.
double f_weighted_phase_error(const std::string& phase_file, const std::vector<TrueReflection>& unique_truth,
                              int* compared = nullptr, bool unphased_as_random = false);

// The correlation of two maps over the reflections both hold (F000 left out, so both maps have
// mean 0): the map of a phase file, coefficients F fom exp(i phase), and the model's map,
// coefficients |F| exp(i phase) of the true structure factors. By Parseval's theorem it is
//   sum m F fom |Ft| cos(phase + 360 h.s - phase_t) / sqrt(sum m (F fom)^2 * sum m |Ft|^2)
// over the reflections of the phase file that have a true phase, where m is the number of
// distinct indices among +-h R over the operators (the reflections of the whole sphere that
// each unique one stands for) and s is the origin shift that lays the phase file's structure
// on the model (moving a structure by s adds 360 h.s to its phases). The count of compared
// reflections goes to `compared`.
double map_correlation(const std::string& phase_file, const std::vector<TrueReflection>& unique_truth,
                       const std::vector<torqa::SymmetryOperator>& operators, const std::array<double, 3>& origin_shift,
                       int* compared = nullptr);

}  // namespace torqa_test
