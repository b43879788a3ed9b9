// Operator texts - a group's operators written as text, read by the suite's own reader.
#include "support/operator_texts.hpp"

#include <algorithm>

#include "common/operator_text.hpp"

namespace torqa_test {

std::vector<torqa::SymmetryOperator> operators_of(std::initializer_list<const char*> texts) {
  std::vector<torqa::SymmetryOperator> ops;
  for (const char* text : texts) ops.push_back(torqa::read_symmetry_operator(text).op);
  return ops;
}

std::vector<std::array<std::string, 3>> cubic_rotations() {
  std::vector<std::array<std::string, 3>> rotations;
  std::array<int, 3> axes = {0, 1, 2};
  do {
    // The sign of the permutation, then the signs that make the determinant 1.
    const int parity = (axes[0] > axes[1]) + (axes[0] > axes[2]) + (axes[1] > axes[2]);
    for (int signs = 0; signs < 8; ++signs) {
      const int negative = ((signs & 1) != 0) + ((signs & 2) != 0) + ((signs & 4) != 0);
      if ((parity + negative) % 2 != 0) continue;
      std::array<std::string, 3> rows;
      for (size_t r = 0; r < 3; ++r) {
        rows[r] = std::string((signs >> r) & 1 ? "-" : "") + static_cast<char>('x' + axes[r]);
      }
      rotations.push_back(rows);
    }
  } while (std::next_permutation(axes.begin(), axes.end()));
  return rotations;
}

}  // namespace torqa_test
