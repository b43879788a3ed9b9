// Operator texts - a group's operators written as text ("X,Y,Z", "-X,1/2+Y,-Z"), read by the suite's own reader.
#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/symmetry_operator.hpp"

namespace torqa_test {

// The operators of the texts, in their order; each text read with the instruction files' rules.
std::vector<torqa::SymmetryOperator> operators_of(std::initializer_list<const char*> texts);

// The 24 rotations of the cubic group 432 as the rows of operator texts without translations
// ("-y", "x", "z"): every permutation of the axes with the signs that keep the hand.
std::vector<std::array<std::string, 3>> cubic_rotations();

}  // namespace torqa_test
