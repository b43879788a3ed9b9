// Heavy-atom site file - the instruction-file lines that record the revised heavy-atom sites.
#pragma once
#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/symmetry_operator.hpp"

namespace torqae {

// The most revised sites the file holds, so that every site keeps a name of its own.
constexpr int kMaxHatSites = 999;

// What the header of the file carries: the cell as the input gave it, the lattice code,
// the operators (identity first) and the kept SFAC and UNIT lines.
struct HatHeader {
  float wavelength = 0;
  std::array<float, 6> cell{};  // a, b, c, alpha, beta, gamma
  float latt = 1;
  std::span<const torqa::SymmetryOperator> operators;
  std::string sfac_line;
  std::string unit_line;
};

// The SYMM line of one operator: "SYMM -X, 0.5+Y, 0.5-Z".
std::string hat_symm_line(const torqa::SymmetryOperator& op);

// TITL, CELL, LATT, the SYMM lines, SFAC and UNIT, one per entry.
std::vector<std::string> hat_header_lines(const HatHeader& header);

// The 7-character name of revised site n: the element letters of the SFAC line and the
// site number ("SE01", "SE10", "S100").
std::string hat_site_name(int site_number, const std::string& sfac_line);

// The atom line of a revised site: name, SFAC number 1, x, y, z, the occupancy
// h/(m |h_top|) and the displacement parameter 0.2.
std::string hat_atom_line(int site_number, const std::string& sfac_line, const std::array<float, 3>& x,
                          float height, int multiplicity, float top_height);

// "HKLF 3" and "END ".
std::vector<std::string> hat_closing_lines();

}  // namespace torqae
