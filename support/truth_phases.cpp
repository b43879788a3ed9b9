// True phases for judging maps - the model's structure factors in a program's unique setting, as a reference file and as a yardstick for phase files.
#include "support/truth_phases.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace torqa_test {

std::vector<TrueReflection> read_truth_phases(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<TrueReflection> out;
  TrueReflection r;
  while (in >> r.h >> r.k >> r.l >> r.f >> r.phase) {
    r.phase = std::fmod(std::fmod(r.phase, 360.0) + 360.0, 360.0);
    out.push_back(r);
  }
  return out;
}

std::vector<TrueReflection> in_unique_setting(const std::vector<TrueReflection>& truth,
                                              const std::vector<torqa::SymmetryOperator>& operators) {
  std::vector<TrueReflection> out;
  for (const TrueReflection& r : truth) {
    std::tuple<int, int, int> best{-1000000, 0, 0};
    double best_phase = 0;
    for (const torqa::SymmetryOperator& op : operators) {
      int e[3];
      for (int j = 0; j < 3; ++j) {
        e[j] = static_cast<int>(std::lround(r.h * op.r(0, j) + r.k * op.r(1, j) + r.l * op.r(2, j)));
      }
      double shifted = r.phase - 360.0 * (r.h * op.translation[0] + r.k * op.translation[1] + r.l * op.translation[2]);
      for (int s : {1, -1}) {
        std::tuple<int, int, int> key{s * e[2], s * e[1], s * e[0]};
        if (key > best) {
          best = key;
          best_phase = s * shifted;
        }
      }
    }
    TrueReflection u = r;
    u.l = std::get<0>(best);
    u.k = std::get<1>(best);
    u.h = std::get<2>(best);
    u.phase = std::fmod(std::fmod(best_phase, 360.0) + 360.0, 360.0);
    out.push_back(u);
  }
  std::sort(out.begin(), out.end(), [](const TrueReflection& a, const TrueReflection& b) {
    return std::make_tuple(a.l, a.k, a.h) < std::make_tuple(b.l, b.k, b.h);
  });
  return out;
}

void write_reference_cif(const std::string& path, const std::vector<TrueReflection>& reflections) {
  std::ofstream out(path);
  out << "data_truth\nloop_\n _refln_index_h\n _refln_index_k\n _refln_index_l\n _refln_F_squared_meas\n"
         " _refln_F_squared_sigma\n _refln_F_calc\n _refln_phase_calc\n";
  char line[128];
  for (const TrueReflection& r : reflections) {
    std::snprintf(line, sizeof line, "%d %d %d %.1f 1.0 %.2f %.2f\n", r.h, r.k, r.l, r.f * r.f, r.f, r.phase);
    out << line;
  }
}

double f_weighted_phase_error(const std::string& phase_file, const std::vector<TrueReflection>& unique_truth,
                              int* compared, bool unphased_as_random) {
  std::map<std::tuple<int, int, int>, double> truth;
  for (const TrueReflection& r : unique_truth) truth[{r.h, r.k, r.l}] = r.phase;
  std::ifstream in(phase_file);
  if (!in) throw std::runtime_error("cannot read " + phase_file);
  std::string line;
  double sum = 0, weight = 0;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.size() < 37) continue;
    int h = std::stoi(line.substr(0, 4)), k = std::stoi(line.substr(4, 4)), l = std::stoi(line.substr(8, 4));
    double f = std::stod(line.substr(12, 9)), fom = std::stod(line.substr(21, 8)), phase = std::stod(line.substr(29, 8));
    auto it = truth.find({h, k, l});
    if (it == truth.end() || (fom <= 0 && !unphased_as_random)) continue;
    double error = fom <= 0 ? 90.0 : std::fabs(std::fmod(it->second - phase + 900.0, 360.0) - 180.0);
    sum += f * error;
    weight += f;
    ++n;
  }
  if (compared) *compared = n;
  return weight > 0 ? sum / weight : 180.0;
}

}  // namespace torqa_test
