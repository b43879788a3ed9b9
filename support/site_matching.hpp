// Site matching - compares a found substructure with the true sites up to the allowed origin shifts and hand.
#pragma once
#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"

#include <array>
#include <string>
#include <vector>

namespace torqa_test {

using Site = std::array<double, 3>;  // fractional

// The sites of the ATOM and HETATM records of a PDB file (orthogonal A, a along x and b in
// the xy plane), as fractional coordinates of the cell.
std::vector<Site> read_pdb_sites(const std::string& path, const torqa::UnitCell& cell);

// The sites of the atom lines of an instruction or result file (name, SFAC number, x, y, z,
// occupancy ...), in the order of the file.
std::vector<Site> read_res_sites(const std::string& path);

// The origin shifts a match tries are the space group's allowed ones, given as a list
// (fractions of the cell edges; {(0, 0, 0)} where the origin is fixed). For a polar axis
// along c (P61, P41, ...), where any shift along it is allowed: (0, 0, k/2000) for k = 0 to
// 1999.
std::vector<Site> origin_free_along_c();

// One way of laying the found sites on the true ones: the found sites, inverted when
// `inverted` (x -> -x, which turns each operator's translation t into -t: the enantiomorph),
// then moved by `shift`; `distances` holds for each true site, in order, the distance in A to
// the nearest image of a moved found site.
struct SiteMatch {
  Site shift{};
  bool inverted = false;
  std::vector<double> distances;

  // The number of true sites within `tolerance` A of a found site.
  int within(double tolerance) const;
};

// Over the allowed origin shifts and, when allow_inversion, the enantiomorph: the match that
// lays the most true sites within `tolerance` A of a found site, of those the one with the
// smallest sum of their distances.
SiteMatch best_site_match(const std::vector<Site>& truth, const std::vector<Site>& found,
                          const torqa::UnitCell& cell, const std::vector<torqa::SymmetryOperator>& group,
                          const std::vector<Site>& origin_shifts, bool allow_inversion, double tolerance);

// The largest distance in A from a true site to the nearest image of a found site, minimised
// over the allowed origin shifts and, when allow_inversion, the enantiomorph.
double worst_site_distance(const std::vector<Site>& truth, const std::vector<Site>& found,
                           const torqa::UnitCell& cell, const std::vector<torqa::SymmetryOperator>& group,
                           const std::vector<Site>& origin_shifts, bool allow_inversion);

}  // namespace torqa_test
