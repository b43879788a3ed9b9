// FA reflections for examples - anomalous differences of merged SCALEPACK data as an HKLF 3 file.
#include "support/fa_reflections.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace torqa_test {

namespace {

// The number in columns [first, first + width) of a line, or nothing when they are blank.
bool field(const std::string& line, size_t first, size_t width, double& value) {
  if (line.size() <= first) return false;
  const std::string text = line.substr(first, width);
  if (text.find_first_not_of(' ') == std::string::npos) return false;
  value = std::strtod(text.c_str(), nullptr);
  return true;
}

}  // namespace

std::string fa_reflections_from_scalepack(std::istream& scalepack) {
  std::string line, out;
  for (int i = 0; i < 3 && std::getline(scalepack, line); ++i) {
  }
  while (std::getline(scalepack, line)) {
    double h, k, l, ip, sp, im, sm;
    if (!field(line, 0, 4, h) || !field(line, 4, 4, k) || !field(line, 8, 4, l)) continue;
    if (!field(line, 12, 8, ip) || !field(line, 20, 8, sp) || !field(line, 28, 8, im) ||
        !field(line, 36, 8, sm)) {
      continue;
    }
    // Amplitudes and their sigmas from the intensities; a weak intensity is taken at its
    // sigma so that the sigma of its amplitude stays finite.
    const double fp = std::sqrt(std::max(ip, 0.0)), fm = std::sqrt(std::max(im, 0.0));
    const double sfp = sp / (2 * std::max(fp, std::sqrt(std::max(sp, 1e-6))));
    const double sfm = sm / (2 * std::max(fm, std::sqrt(std::max(sm, 1e-6))));
    const double fa = std::fabs(fp - fm);
    const double sigma = std::sqrt(sfp * sfp + sfm * sfm);
    char record[64];
    std::snprintf(record, sizeof record, "%4d%4d%4d%8.2f%8.2f%4d\n", static_cast<int>(h),
                  static_cast<int>(k), static_cast<int>(l), fa, sigma, fp >= fm ? 90 : 270);
    out += record;
  }
  return out;
}

}  // namespace torqa_test
