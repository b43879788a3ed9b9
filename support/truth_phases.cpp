// True phases for judging maps - the model's structure factors in a program's unique setting, as a reference file and as a yardstick for phase files.
#include "support/truth_phases.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace torqa_test {

std::vector<TrueReflection> read_truth_phases(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<TrueReflection> out;
  TrueReflection r;
  // Records are read as five whitespace-separated numbers until one fails to read. std::fmod keeps
  // the sign of its first argument, so the second fmod is needed: -90 gives -90, then 270, and 450
  // gives 90.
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
    // Keys are ordered (l, k, h), so l decides first; a start of l = -1000000 lets the first real
    // equivalent replace it.
    std::tuple<int, int, int> best{-1000000, 0, 0};
    double best_phase = 0;
    for (const torqa::SymmetryOperator& op : operators) {
      int e[3];
      for (int j = 0; j < 3; ++j) {
        // e is the row vector h times R: e_j = h R(0,j) + k R(1,j) + l R(2,j).
        e[j] = static_cast<int>(std::lround(r.h * op.r(0, j) + r.k * op.r(1, j) + r.l * op.r(2, j)));
      }
      // The phase is shifted by -360 h.t; for h = (0,0,1) and t = (0,0,1/2) this subtracts 180.
      double shifted = r.phase - 360.0 * (r.h * op.translation[0] + r.k * op.translation[1] + r.l * op.translation[2]);
      // s = -1 gives the Friedel mate -h R with the phase negated. A strict > keeps the first
      // operator among equal keys, so that operator supplies the phase.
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
    // Columns are h k l, F squared as the measurement, a sigma of 1.0, F, then the phase; F = 3
    // writes 9.0 and 3.00.
    std::snprintf(line, sizeof line, "%d %d %d %.1f 1.0 %.2f %.2f\n", r.h, r.k, r.l, r.f * r.f, r.f, r.phase);
    out << line;
  }
}

namespace {

// One record of a phase file: h k l F fom phase in the file's fixed columns.
struct PhaseRecord {
  int h = 0, k = 0, l = 0;
  double f = 0, fom = 0, phase = 0;
};

std::vector<PhaseRecord> read_phase_records(const std::string& phase_file) {
  std::ifstream in(phase_file);
  if (!in) throw std::runtime_error("cannot read " + phase_file);
  std::vector<PhaseRecord> records;
  std::string line;
  while (std::getline(in, line)) {
    // Lines shorter than 37 characters are skipped. The fields sit in columns 0-3, 4-7 and 8-11
    // for h, k and l, 12-20 for F, 21-28 for fom and 29-36 for phase; std::stoi and std::stod
    // throw on a field that is not a number.
    if (line.size() < 37) continue;
    records.push_back({std::stoi(line.substr(0, 4)), std::stoi(line.substr(4, 4)), std::stoi(line.substr(8, 4)),
                       std::stod(line.substr(12, 9)), std::stod(line.substr(21, 8)), std::stod(line.substr(29, 8))});
  }
  return records;
}

std::map<std::tuple<int, int, int>, const TrueReflection*> by_index(const std::vector<TrueReflection>& reflections) {
  std::map<std::tuple<int, int, int>, const TrueReflection*> out;
  // The map points into the vector, so it is valid only while that vector lives unchanged; for a
  // repeated index the later record wins.
  for (const TrueReflection& r : reflections) out[{r.h, r.k, r.l}] = &r;
  return out;
}

// The number of distinct indices among +-h R over the operators.
int sphere_multiplicity(const PhaseRecord& r, const std::vector<torqa::SymmetryOperator>& operators) {
  // The set drops repeated images: with the identity alone, h = (1,0,0) gives (1,0,0) and
  // (-1,0,0), a multiplicity of 2.
  std::set<std::tuple<int, int, int>> images;
  for (const torqa::SymmetryOperator& op : operators) {
    int e[3];
    for (int j = 0; j < 3; ++j) {
      e[j] = static_cast<int>(std::lround(r.h * op.r(0, j) + r.k * op.r(1, j) + r.l * op.r(2, j)));
    }
    images.insert({e[0], e[1], e[2]});
    images.insert({-e[0], -e[1], -e[2]});
  }
  return static_cast<int>(images.size());
}

}  // namespace

double f_weighted_phase_error(const std::string& phase_file, const std::vector<TrueReflection>& unique_truth,
                              int* compared, bool unphased_as_random) {
  const auto truth = by_index(unique_truth);
  double sum = 0, weight = 0;
  int n = 0;
  for (const PhaseRecord& r : read_phase_records(phase_file)) {
    auto it = truth.find({r.h, r.k, r.l});
    if (it == truth.end() || (r.fom <= 0 && !unphased_as_random)) continue;
    // Adding 900 before fmod keeps differences down to -900 positive, and folding then gives 0 to
    // 180. For a true phase of 10 and a file phase of 350: -340 + 900 = 560, which folds to 200,
    // minus 180 gives 20.
    double error = r.fom <= 0 ? 90.0 : std::fabs(std::fmod(it->second->phase - r.phase + 900.0, 360.0) - 180.0);
    sum += r.f * error;
    weight += r.f;
    ++n;
  }
  if (compared) *compared = n;
  // 180 is returned when no reflection carried weight.
  return weight > 0 ? sum / weight : 180.0;
}

double map_correlation(const std::string& phase_file, const std::vector<TrueReflection>& unique_truth,
                       const std::vector<torqa::SymmetryOperator>& operators, const std::array<double, 3>& origin_shift,
                       int* compared) {
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  const auto truth = by_index(unique_truth);
  double cross = 0, map_power = 0, model_power = 0;
  int n = 0;
  for (const PhaseRecord& r : read_phase_records(phase_file)) {
    auto it = truth.find({r.h, r.k, r.l});
    // F000 is left out, as is any reflection with no true phase.
    if (it == truth.end() || (r.h == 0 && r.k == 0 && r.l == 0)) continue;
    const double m = sphere_multiplicity(r, operators);
    // A negative fom is clamped to 0, so that reflection adds to the count but adds nothing to the
    // sums.
    const double a = r.f * std::max(r.fom, 0.0), b = it->second->f;
    const double shifted = r.phase + 360.0 * (r.h * origin_shift[0] + r.k * origin_shift[1] + r.l * origin_shift[2]);
    cross += m * a * b * std::cos((shifted - it->second->phase) * kRadiansPerDegree);
    map_power += m * a * a;
    model_power += m * b * b;
    ++n;
  }
  if (compared) *compared = n;
  // The result is 0 when either map has no power.
  return map_power > 0 && model_power > 0 ? cross / std::sqrt(map_power * model_power) : 0.0;
}

}  // namespace torqa_test
