// Operator texts - a group's operators written as text, read by the suite's own reader.
#include "support/operator_texts.hpp"

#include "common/operator_text.hpp"

namespace torqa_test {

std::vector<torqa::SymmetryOperator> operators_of(std::initializer_list<const char*> texts) {
  std::vector<torqa::SymmetryOperator> ops;
  for (const char* text : texts) ops.push_back(torqa::read_symmetry_operator(text).op);
  return ops;
}

}  // namespace torqa_test
