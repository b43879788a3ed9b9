// Symmetry operators - rotation and translation of fractional coordinates, and their text form.
#include "common/symmetry_operator.hpp"

#include <cmath>
#include <cstdio>

namespace torqa {

SymmetryOperator identity_operator() { return SymmetryOperator{}; }

std::array<float, 3> apply(const SymmetryOperator& op, const std::array<float, 3>& x) {
  std::array<float, 3> y{};
  for (int i = 0; i < 3; ++i) {
    y[static_cast<size_t>(i)] = op.r(i, 0) * x[0] + op.r(i, 1) * x[1] + op.r(i, 2) * x[2] + op.translation[static_cast<size_t>(i)];
  }
  return y;
}

namespace {
std::string fraction_text(float t) {
  static const int kDenominators[] = {2, 3, 4, 6, 8, 12};
  float reduced = t - std::floor(t);
  if (std::fabs(reduced) < 1e-4f || std::fabs(reduced - 1) < 1e-4f) return "";
  for (int d : kDenominators) {
    float n = reduced * static_cast<float>(d);
    int rounded = static_cast<int>(std::lround(n));
    if (std::fabs(n - static_cast<float>(rounded)) < 1e-3f) {
      int g = rounded, h = d;
      while (h != 0) {
        int r = g % h;
        g = h;
        h = r;
      }
      return std::to_string(rounded / g) + "/" + std::to_string(d / g);
    }
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(reduced));
  return buffer;
}
}  // namespace

std::string format_symmetry_operator(const SymmetryOperator& op) {
  static const char kAxes[] = {'X', 'Y', 'Z'};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += ',';
    std::string row = fraction_text(op.translation[static_cast<size_t>(i)]);
    for (int j = 0; j < 3; ++j) {
      float v = op.r(i, j);
      if (v == 0) continue;
      if (v < 0) row += '-';
      else if (!row.empty()) row += '+';
      row += kAxes[j];
    }
    text += row;
  }
  return text;
}

}  // namespace torqa
