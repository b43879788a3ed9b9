// Site matching - compares a found substructure with the true sites up to the allowed origin shifts and hand.
#include "support/site_matching.hpp"

#include "support/point_atoms.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace torqa_test {

namespace {

bool is_number(const std::string& t) {
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  return end != t.c_str() && *end == '\0';
}

}  // namespace

std::vector<Site> read_pdb_sites(const std::string& path, const torqa::UnitCell& cell) {
  std::vector<Site> sites;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
    if (line.size() < 54) continue;
    const std::array<double, 3> xyz{std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                    std::stod(line.substr(46, 8))};
    sites.push_back(torqa::testing::fractional(cell, xyz));
  }
  return sites;
}

std::vector<Site> read_res_sites(const std::string& path) {
  static const std::set<std::string> keywords = {
      "TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "REM",  "FIND", "MIND", "PATS",
      "NTRY", "SEED", "SHEL", "ESEL", "DSUL", "TEST", "HKLF", "END",  "TANG", "SKIP", "WEED",
      "PLOP", "KEEP", "PREJ", "CCWT", "TWIN", "BASF", "MOVE", "GROP", "PSMF", "DISP", "SIZE",
      "TEMP", "TRIC", "TRIK"};
  std::vector<Site> sites;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> t;
    for (std::string w; words >> w;) t.push_back(w);
    if (t.size() < 5) continue;
    std::string key = t[0].substr(0, 4);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (keywords.count(key) != 0) continue;
    if (!is_number(t[1]) || !is_number(t[2]) || !is_number(t[3]) || !is_number(t[4])) continue;
    sites.push_back({std::stod(t[2]), std::stod(t[3]), std::stod(t[4])});
  }
  return sites;
}

double worst_site_distance(const std::vector<Site>& truth, const std::vector<Site>& found,
                           const torqa::UnitCell& cell,
                           const std::vector<torqa::SymmetryOperator>& group, bool free_z,
                           bool allow_inversion) {
  double best = std::numeric_limits<double>::max();
  const int z_steps = free_z ? 2000 : 1;
  for (int hand = 0; hand < (allow_inversion ? 2 : 1); ++hand) {
    std::vector<torqa::SymmetryOperator> ops = group;
    if (hand == 1)
      for (auto& op : ops)
        for (auto& t : op.translation) t = -t;
    for (int step = 0; step < z_steps; ++step) {
      const double shift = static_cast<double>(step) / z_steps;
      double worst = 0;
      for (const Site& r : truth) {
        double nearest = std::numeric_limits<double>::max();
        for (const Site& f : found) {
          const double sign = hand == 1 ? -1 : 1;
          const Site moved{sign * f[0], sign * f[1], sign * f[2] + shift};
          nearest = std::min(nearest, torqa::testing::closest_image_distance(cell, ops, r, moved));
        }
        worst = std::max(worst, nearest);
      }
      best = std::min(best, worst);
    }
  }
  return best;
}

}  // namespace torqa_test
