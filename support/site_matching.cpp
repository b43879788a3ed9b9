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

// True only when the whole word parses as a number: "1.5" passes, while "1.5a" and "" fail.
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
    // Only ATOM and HETATM records are read. Their Cartesian x, y and z sit in the fixed columns
    // 31–38, 39–46 and 47–54, and are turned into fractional coordinates with the given cell.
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
    // An atom line needs at least five words: a name whose first four letters, in upper case, are
    // not an instruction, then four numbers. The second word must be numeric but is not kept. For
    // example, "SE1 1 0.1 0.2 0.3 1.0" gives (0.1, 0.2, 0.3).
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

std::vector<Site> origin_free_along_c() {
  // Shifts of 0, 0.0005, …, 0.9995 along c, for groups whose origin may lie anywhere on that axis.
  constexpr int kSteps = 2000;
  std::vector<Site> shifts;
  shifts.reserve(kSteps);
  for (int step = 0; step < kSteps; ++step) shifts.push_back({0, 0, static_cast<double>(step) / kSteps});
  return shifts;
}

int SiteMatch::within(double tolerance) const {
  return static_cast<int>(std::count_if(distances.begin(), distances.end(), [&](double d) { return d <= tolerance; }));
}

namespace {

// Calls visit with every way of laying the found sites on the true ones: each hand allowed,
// each origin shift, with the distance of each true site to its nearest moved found site.
template <typename Visit>
void for_each_match(const std::vector<Site>& truth, const std::vector<Site>& found, const torqa::UnitCell& cell,
                    const std::vector<torqa::SymmetryOperator>& group, const std::vector<Site>& origin_shifts,
                    bool allow_inversion, Visit visit) {
  SiteMatch match;
  match.distances.resize(truth.size());
  // Hand 1 places -x of every found site and negates the translations of a copy of the group. Cost
  // grows as hands × shifts × true sites × found sites × group operators.
  for (int hand = 0; hand < (allow_inversion ? 2 : 1); ++hand) {
    // The inverted sites lie in the enantiomorph, whose operators carry the translations -t.
    std::vector<torqa::SymmetryOperator> ops = group;
    if (hand == 1)
      for (auto& op : ops)
        for (auto& t : op.translation) t = -t;
    const double sign = hand == 1 ? -1 : 1;
    match.inverted = hand == 1;
    for (const Site& shift : origin_shifts) {
      match.shift = shift;
      for (size_t i = 0; i < truth.size(); ++i) {
        // With no found sites, every distance stays at the largest double.
        double nearest = std::numeric_limits<double>::max();
        for (const Site& f : found) {
          const Site moved{sign * f[0] + shift[0], sign * f[1] + shift[1], sign * f[2] + shift[2]};
          nearest = std::min(nearest, torqa::testing::closest_image_distance(cell, ops, truth[i], moved));
        }
        match.distances[i] = nearest;
      }
      // The same match object is passed to every call and is overwritten afterwards, so a visitor
      // must copy what it keeps.
      visit(match);
    }
  }
}

}  // namespace

SiteMatch best_site_match(const std::vector<Site>& truth, const std::vector<Site>& found,
                          const torqa::UnitCell& cell, const std::vector<torqa::SymmetryOperator>& group,
                          const std::vector<Site>& origin_shifts, bool allow_inversion, double tolerance) {
  SiteMatch best;
  // Starting at -1 makes the first placement win. After that, more sites within tolerance win, and
  // on a tie the smaller sum of those distances wins; an equal tie keeps the earlier placement. No
  // origin shifts returns a default SiteMatch.
  int best_count = -1;
  double best_sum = 0;
  for_each_match(truth, found, cell, group, origin_shifts, allow_inversion, [&](const SiteMatch& m) {
    const int count = m.within(tolerance);
    double sum = 0;
    for (double d : m.distances)
      if (d <= tolerance) sum += d;
    if (count > best_count || (count == best_count && sum < best_sum)) {
      best = m;
      best_count = count;
      best_sum = sum;
    }
  });
  return best;
}

double worst_site_distance(const std::vector<Site>& truth, const std::vector<Site>& found,
                           const torqa::UnitCell& cell, const std::vector<torqa::SymmetryOperator>& group,
                           const std::vector<Site>& origin_shifts, bool allow_inversion) {
  // Empty truth returns early because max_element of no distances would be dereferenced past the
  // end.
  if (truth.empty()) return 0;
  double best = std::numeric_limits<double>::max();
  // Gives the smallest, over all placements, of the largest true-site distance, so one placement
  // must fit every site. No origin shifts leaves the largest double.
  for_each_match(truth, found, cell, group, origin_shifts, allow_inversion, [&](const SiteMatch& m) {
    best = std::min(best, *std::max_element(m.distances.begin(), m.distances.end()));
  });
  return best;
}

}  // namespace torqa_test
