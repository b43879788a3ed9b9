// Heavy-atom site input - the atom lines of an instruction or result file, with MOVE, SFAC and UNIT.
#include "torqae/input/site_input.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "common/fixed_format.hpp"
#include "common/free_format.hpp"
#include "common/numeric.hpp"
#include "torqae/core/run_messages.hpp"

namespace torqae {

namespace {

// Instructions whose lines are no atoms.
constexpr std::array<std::string_view, 65> kSkippedKeywords = {
    "ACTA", "AFIX", "ANIS", "BASF", "BIND", "BLOC", "BOND", "BUMP", "CGLS", "CHIV", "CONF", "CONN", "DAMP",
    "DANG", "DEFS", "DELU", "DFIX", "DISP", "EADP", "EQIV", "ESEL", "EXTI", "EXYZ", "FLAT", "FMAP", "FREE",
    "FVAR", "GRID", "HFIX", "HOPE", "HTAB", "ILSF", "ISOR", "LAUE", "LIST", "L.S.", "MERG", "MOLE", "MORE",
    "MPLA", "NCSY", "OMIT", "PLAN", "REM ", "RESI", "RTAB", "SADI", "SAME", "SHEL", "SIMU", "SIZE", "SKIP",
    "SLIM", "SPEC", "SUMP", "SWAT", "TEMP", "TEXP", "TWIN", "UNIT", "WGHT", "WPDB", "STIR", "UNIT", "ZERR"};

bool skipped(std::string_view key) {
  for (std::string_view k : kSkippedKeywords) {
    if (k == key) return true;
  }
  return false;
}

// Coordinates and occupancies of instruction files carry a fixed-flag in their tens.
float without_tens(float v) { return v - 10.0f * static_cast<float>(torqa::nint(v / 10.0f)); }

std::string trimmed(const std::string& line) { return line.substr(0, line.find_last_not_of(' ') + 1); }

// A site a hundred cells or more from the origin is no position anyone means: it comes from a
// typing error (a letter inside a number splits it in two) or a MOVE beyond sense, and its
// structure factors would lose every digit in single precision.
constexpr float kLargestSiteCoordinate = 100.0f;
// An occupancy carries a free-variable code in its tens at most, never a thousand.
constexpr float kLargestOccupancy = 1000.0f;

bool site_in_range(float x, float y, float z, float occupancy) {
  return std::fabs(x) < kLargestSiteCoordinate && std::fabs(y) < kLargestSiteCoordinate &&
         std::fabs(z) < kLargestSiteCoordinate && std::fabs(occupancy) < kLargestOccupancy;
}

// The five numbers of an atom line: false when fewer than five items are numbers. A number
// that single precision cannot hold is kept as infinity, for the range check to refuse.
bool read_atom_numbers(std::string_view text, float (&v)[5]) {
  auto items = torqa::split_items(text);
  if (items.size() < 5) return false;
  for (size_t j = 0; j < 5; ++j) {
    auto x = torqa::read_free_real(items[j]);
    if (!x) return false;
    v[j] = static_cast<float>(*x);
  }
  return true;
}

}  // namespace

void read_sites(HeaderLines& lines, InputMode& mode, std::int32_t h_limit, CellSymmetryTable& table,
                SavedInstructionLines& saved, HeavyAtomSites& sites) {
  float dx = 0.0f, dy = 0.0f, dz = 0.0f, multiplier = 1.0f;
  const bool cif_with_fa = mode == InputMode::cif_with_fa;
  bool unit_seen = false;
  while (lines.next()) {
    std::string line = lines.line;
    if (line.size() < 4) line.resize(4, ' ');
    if (line[0] == ' ') continue;
    std::string_view key = std::string_view(line).substr(0, 4);
    std::string_view rest = std::string_view(line).substr(4);
    if (key == "HKLF" || key == "END ") break;
    if (key == "MOVE") {
      float v[4];
      int n = read_free_reals(rest, v, 4);
      if (n < 3) fail_bad_header_line(lines.line_counter, line);
      dx = v[0];
      dy = v[1];
      dz = v[2];
      multiplier = n == 4 ? v[3] : 1.0f;
      continue;
    }
    if (key == "SFAC") {
      saved.sfac = trimmed(line);
      if (!set_element_factors(table, saved.sfac)) fail_bad_header_line(lines.line_counter, line);
      continue;
    }
    if (key == "UNIT") {
      saved.unit = trimmed(line);
      unit_seen = true;
      continue;
    }
    if (cif_with_fa && !unit_seen) continue;
    if (skipped(key)) continue;
    float v[5];
    if (!read_atom_numbers(rest, v)) continue;
    const std::int32_t element = torqa::nint(v[0]);
    if (element < 1 || element > table.element_factor_count()) fail_bad_header_line(lines.line_counter, line);
    if (sites.n == kSiteDim) {
      fail_bad_header_line(lines.line_counter, " Too many heavy-atom sites (at most 1000000)");
    }
    const float x = multiplier * without_tens(v[1]) + dx;
    const float y = multiplier * without_tens(v[2]) + dy;
    const float z = multiplier * without_tens(v[3]) + dz;
    if (!site_in_range(x, y, z, v[4])) fail_bad_header_line(lines.line_counter, line);
    const float occupancy = without_tens(v[4]);
    const std::int64_t n = ++sites.n;
    sites.x[static_cast<size_t>(n)] = x;
    sites.y[static_cast<size_t>(n)] = y;
    sites.z[static_cast<size_t>(n)] = z;
    sites.weight[static_cast<size_t>(n)] = occupancy * table.element_factor(element);
    if (h_limit != 0 && sites.n >= h_limit) break;
  }
  // With FA data and CIF phases the run goes on as the mode with sites, also when the file
  // has no UNIT line (then without sites).
  if (cif_with_fa) mode = InputMode::cif_with_fa_and_sites;
}

std::string sites_read_line(std::int64_t n, InputMode mode) {
  return torqa::format_int(n, 6) + " heavy atoms read from ." + (mode == InputMode::single_stem ? "ins" : "res") +
         " file";
}

}  // namespace torqae
