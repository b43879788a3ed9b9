// Stage reports of the phasing run - the mean-weight line, the mapCC table by resolution and the phase errors against reference phases.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "common/printer.hpp"
#include "common/symmetry_operator.hpp"

namespace torqae {

// The line " Pseudo-free CC =" with the CC in percent in six columns and two decimals; a value
// the field cannot hold (-100.00, when the free set's CC is exactly -100 %) is written whole.
std::string pseudo_free_cc_line(float percent);

// One line with the mean weight of the n reflections and the caption; inside the
// density-modification cycles (cycle > 0) the caption carries the cycle number and, when
// the last map pass computed a contrast (above -1), the contrast and connectivity too.
void report_stage(const torqa::Printer& out, int n, int cycle, std::span<const float> weight,
                  float connectivity, float contrast, std::string_view caption);

// The mean weight and the estimated map correlation in ten resolution shells of equal
// reflection count, from 1000 bins of 0.01 A in d. Each reflection counts with 1/eps', eps'
// being the number of operators that leave it or its Friedel opposite unchanged.
void mapcc_table(const torqa::Printer& out, int n, std::span<const torqa::SymmetryOperator> operators,
                 std::span<const int> h, std::span<const int> k, std::span<const int> l,
                 std::span<const float> f, std::span<const float> weight, std::span<const float> s2);

// The mean cosine, mean weight, mean phase error and weighted mean phase error of the
// phases under test against the reference phases, for all reflections with both phases and
// for the centric ones among them (restriction at least -98).
void phase_statistics(const torqa::Printer& out, int n, std::span<const float> reference,
                      std::span<const float> current, std::span<const float> weight,
                      std::span<const float> restriction);

}  // namespace torqae
