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

// The largest distance in A from a true site to the nearest image of a found site, minimised
// over the origin shifts (0, 0, z) for any z when free_z (sampled every 1/2000 of c) and, when
// allow_inversion, over the enantiomorph (found sites x -> -x, which turns each operator's
// translation t into -t).
double worst_site_distance(const std::vector<Site>& truth, const std::vector<Site>& found,
                           const torqa::UnitCell& cell,
                           const std::vector<torqa::SymmetryOperator>& group, bool free_z,
                           bool allow_inversion);

}  // namespace torqa_test
