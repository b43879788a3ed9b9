// Operator texts - a group's operators written as text ("X,Y,Z", "-X,1/2+Y,-Z"), read by the suite's own reader.
#pragma once
#include <initializer_list>
#include <vector>

#include "common/symmetry_operator.hpp"

namespace torqa_test {

// The operators of the texts, in their order; each text read with the instruction files' rules.
std::vector<torqa::SymmetryOperator> operators_of(std::initializer_list<const char*> texts);

}  // namespace torqa_test
