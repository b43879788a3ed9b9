// Heavy-atom site file - the instruction-file lines that record the revised heavy-atom sites.
#include "torqae/sites/hat_file.hpp"

#include <cmath>

#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/operator_text.hpp"

namespace torqae {

using torqa::format_fixed;
using torqa::format_int;

namespace {

// The line up to and including its last character above blank (at least one character).
std::string trimmed(const std::string& line) {
  size_t end = line.find_last_not_of(' ');
  if (end == std::string::npos) return line.empty() ? std::string(" ") : line.substr(0, 1);
  return line.substr(0, end + 1);
}

}  // namespace

std::string hat_symm_line(const torqa::SymmetryOperator& op) {
  // Decimal translations reduced into [0, 1) (a value just below a whole number counts as
  // none); an axis whenever its coefficient reaches 0.1 or falls below -0.1.
  static const torqa::OperatorTextStyle kHatStyle{.row_separator = ", ",
                                                  .decimal_translations = true,
                                                  .smallest_positive = 0.1f,
                                                  .smallest_negative = std::nextafter(0.1f, 1.0f)};
  return "SYMM " + torqa::format_symmetry_operator(op, kHatStyle);
}

std::vector<std::string> hat_header_lines(const HatHeader& header) {
  std::vector<std::string> lines;
  lines.push_back("TITL Revised heavy atom sites");
  std::string cell = "CELL" + format_fixed(header.wavelength, 9, 5);
  for (size_t i = 0; i < 3; ++i) cell += format_fixed(header.cell[i], 9, 3);
  for (size_t i = 3; i < 6; ++i) cell += format_fixed(header.cell[i], 9, 2);
  lines.push_back(cell);
  lines.push_back("LATT" + format_int(torqa::nint(header.latt), 3));
  for (size_t o = 1; o < header.operators.size(); ++o) lines.push_back(hat_symm_line(header.operators[o]));
  lines.push_back(trimmed(header.sfac_line));
  lines.push_back(trimmed(header.unit_line));
  return lines;
}

std::string hat_site_name(int site_number, const std::string& sfac_line) {
  int n = site_number > 9999 ? 9999 : site_number;
  std::string name = format_int(n, 4);
  if (n < 100) name[1] = '0';
  if (n < 10) name[2] = '0';
  name += "  1";
  name[0] = 'S';
  size_t letter = sfac_line.size() > 4 ? sfac_line.find_first_not_of(' ', 4) : std::string::npos;
  if (letter != std::string::npos && letter < 80) {
    name[0] = sfac_line[letter];
    if (letter + 1 < sfac_line.size() && sfac_line[letter + 1] != ' ' && n < 100) name[1] = sfac_line[letter + 1];
  }
  return name;
}

std::string hat_atom_line(int site_number, const std::string& sfac_line, const std::array<float, 3>& x,
                          float height, int multiplicity, float top_height) {
  std::string line = hat_site_name(site_number, sfac_line);
  for (float v : x) line += format_fixed(v, 10, 6);
  // A map without any density above zero has no top height to scale by.
  float scale = static_cast<float>(multiplicity) * std::fabs(top_height);
  float occupancy = scale > 0.0f ? height / scale : 0.0f;
  line += format_fixed(occupancy, 8, 4);
  line += "  0.2";
  return line;
}

std::vector<std::string> hat_closing_lines() { return {"HKLF 3", "END "}; }

}  // namespace torqae
