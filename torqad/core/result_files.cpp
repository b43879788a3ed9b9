// Result file and PDB file - the accepted substructure as name.res and name.pdb.
#include "torqad/core/result_files.hpp"

#include "common/angle_units.hpp"
#include "common/atomic_file.hpp"
#include "common/element_table.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "common/text_lines.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/listing_check.hpp"
#include "torqad/core/solver_columns.hpp"

#include <cmath>
#include <cstdlib>

namespace torqad {

using torqa::format_fixed;
using torqa::format_int;

namespace {

const char* const kCannotOpenMessage = "CANNOT OPEN .res OR .pdb FILE ";

// The keyword of a saved instruction line, upper case and padded to four characters.
std::string keyword_of(const std::string& line) {
  std::string key = torqa::to_upper(line.substr(0, 4));
  key.resize(4, ' ');
  return key;
}

// Relative occupancy of atom i: weight times multiplicity factor over the weight of the
// strongest atom (the first after the fixed atoms).
float relative_occupancy(const AtomSites& atoms, std::int32_t strongest, int i) {
  float w_first = atoms.w[strongest];
  float wf = atoms.w[i] * atoms.factor[i];
  // All weights zero: the atoms count alike rather than as a division by zero.
  return w_first != 0 ? wf / w_first : atoms.factor[i];
}

// Serial number of the last SFAC element and its two-character symbol.
struct SfacElement {
  int number = 0;
  std::string_view symbol = "X ";
};
SfacElement last_sfac_element(const ParameterBlock& par, std::int32_t last_symmetry_word,
                              std::int32_t last_sfac_word) {
  SfacElement e;
  // SFAC entries are pairs (type code, count) following the last operator's twelve words.
  e.number = (last_sfac_word - last_symmetry_word - 10) / 2;
  float code = par.word(last_sfac_word);
  int z = torqa::int_trunc((code + 10.0f) * 0.1f);
  if (z >= 1 && z <= torqa::kElementCount) e.symbol = torqa::kElementSymbols[static_cast<size_t>(z)];
  return e;
}

}  // namespace

std::optional<std::string> result_atom_name(std::string_view symbol, int serial) {
  std::string name;
  if (symbol.size() < 2 || symbol[1] == ' ') {
    // One letter and three characters.
    name = std::string(1, symbol[0]);
    if (serial >= 1 && serial <= 999) {
      std::string digits = std::to_string(serial);
      name += std::string(3 - digits.size(), '0') + digits;
    } else if (serial >= 1000 && serial <= 3599) {
      name += static_cast<char>('A' + serial / 100 - 10);
      int rest = serial % 100;
      name += static_cast<char>('0' + rest / 10);
      name += static_cast<char>('0' + rest % 10);
    } else {
      return std::nullopt;
    }
  } else {
    name = std::string(symbol.substr(0, 2));
    if (serial >= 1 && serial <= 99) {
      name += static_cast<char>('0' + serial / 10);
      name += static_cast<char>('0' + serial % 10);
    } else if (serial >= 100 && serial <= 359) {
      name += static_cast<char>('A' + serial / 10 - 10);
      name += static_cast<char>('0' + serial % 10);
    } else if (serial >= 360 && serial <= 1295) {
      int j = serial - 360;
      int first = j / 26;
      name += static_cast<char>(first < 10 ? '0' + first : 'A' + first - 10);
      name += static_cast<char>('A' + j % 26);
    } else {
      return std::nullopt;
    }
  }
  return name;
}

std::string result_hklf_line(const SavedInstructionLines& saved, std::int32_t n_saved_lines,
                             std::int32_t hklf_code) {
  // The last saved HKLF line carries the code, scale and matrix the run used; reflections
  // that followed it inline are not in the result file, so a negative code loses its sign
  // and names a reflection file of that layout.
  for (int i = n_saved_lines; i >= 1; --i) {
    const std::string& line = saved.lines[static_cast<size_t>(i)];
    if (keyword_of(line) != "HKLF") continue;
    std::string out = line;
    size_t p = 4;
    while (p < out.size() && out[p] == ' ') ++p;
    if (p < out.size() && out[p] == '-') out.erase(p, 1);
    return out;
  }
  // END, XXXX or the end of the file closed the instructions.
  return "HKLF " + std::to_string(std::abs(hklf_code));
}

void write_saved_instruction_lines(std::ostream& f, const SavedInstructionLines& saved,
                                   std::int32_t n_saved_lines) {
  for (int i = 1; i <= n_saved_lines; ++i) {
    const std::string& line = saved.lines[static_cast<size_t>(i)];
    const std::string key = keyword_of(line);
    if (key == "HKLF" || key == "END ") continue;
    f << line << '\n';
  }
}

void move_to_nearest_images(AtomList& at, std::int32_t n_atoms, const torqa::SiteImages& images) {
  for (int i = 2; i <= n_atoms; ++i) {
    const size_t earlier = static_cast<size_t>(i - 1);
    const torqa::NearestImage near =
        images.nearest_image({at.x[i], at.y[i], at.z[i]}, {at.x.get() + 1, earlier}, {at.y.get() + 1, earlier},
                             {at.z.get() + 1, earlier}, torqa::kOffsetImageFirst);
    if (near.site < 0) continue;
    const size_t j = static_cast<size_t>(near.site) + 1;
    at.x[i] = at.x[j] + near.difference[0];
    at.y[i] = at.y[j] + near.difference[1];
    at.z[i] = at.z[j] + near.difference[2];
  }
}

std::string pdb_cell_records(const torqa::UnitCell& cell) {
  std::string out = "CRYST1";
  for (const float edge : {cell.a, cell.b, cell.c}) out += format_fixed(edge, 9, 3);
  for (const float angle : {cell.alpha, cell.beta, cell.gamma}) out += format_fixed(angle, 7, 2);
  out += '\n';
  const torqa::ScaleMatrix m = torqa::pdb_scale_matrix(cell);
  const float rows[3][3] = {{m.s11, m.s12, m.s13}, {0, m.s22, m.s23}, {0, 0, m.s33}};
  for (int n = 0; n < 3; ++n) {
    out += "SCALE" + std::to_string(n + 1) + "    ";
    for (int k = 0; k < 3; ++k) out += format_fixed(rows[n][k], 10, 6);
    out += "     " + format_fixed(0.0, 10, 5) + '\n';
  }
  return out;
}

OrthogonalPosition pdb_orthogonal(const torqa::ScaleMatrix& m, float x, float y, float z) {
  OrthogonalPosition p;
  p.z = z / m.s33;
  p.y = (y - m.s23 * p.z) / m.s22;
  p.x = (x - m.s12 * p.y - m.s13 * p.z) / m.s11;
  return p;
}

std::string pdb_coordinate(float value) {
  for (int decimals = 3; decimals > 0; --decimals) {
    std::string field = format_fixed(value, 8, decimals);
    if (field.find('*') == std::string::npos) return field;
  }
  return format_fixed(value, 8, 0);
}

void write_result_files(AtomList& at, const ReflectionArrays& refl, const RunState& run,
                        const ParameterBlock& par, const SavedInstructionLines& saved,
                        const torqa::UnitCell& cell, const torqa::SiteImages& images, const torqa::Clock& clock,
                        const torqa::Printer& out) {
  require_whole_listing(out, run);
  move_to_nearest_images(at, run.n_atoms, images);
  const AtomSites sites = atom_sites(at, refl, run.n_atoms);
  const std::int32_t strongest = run.n_fixed_atoms + 1;

  // The .res and .pdb files of this try replace the old ones as one set: neither is replaced
  // before both are complete, and when one cannot be, both old files stay.
  torqa::AtomicFileSet results;
  {
    torqa::AtomicFileWriter& res = results.add(run.file_name(".res"));
    if (!res.is_open()) torqa::fail(kCannotOpenMessage);
    std::ostream& f = res.stream();
    float elapsed = static_cast<float>(clock.cpu_seconds()) - run.start_cpu_time;
    while (elapsed < 0) elapsed += 86400.0f;
    f << "REM TRY" << format_int(run.try_number, 7) << "   CC" << format_fixed(run.cc_all, 6, 2)
      << "   CC(weak)" << format_fixed(run.cc_weak, 6, 2) << "   TIME"
      << format_int(torqa::int_trunc(elapsed), 8) << " SECS\n";
    f << "REM \n";
    write_saved_instruction_lines(f, saved, run.n_saved_lines);
    SfacElement element = last_sfac_element(par, run.last_symmetry_word, run.last_sfac_word);
    for (int i = 1; i <= run.n_atoms; ++i) {
      std::optional<std::string> name = result_atom_name(element.symbol, i);
      if (!name) break;  // serials only grow: no later atom has a name either
      f << *name << format_int(element.number, 4) << format_fixed(at.x[static_cast<size_t>(i)], 10, 6)
        << format_fixed(at.y[static_cast<size_t>(i)], 10, 6) << format_fixed(at.z[static_cast<size_t>(i)], 10, 6)
        << format_fixed(relative_occupancy(sites, strongest, i), 9, 4) << "  0.2\n";
    }
    f << result_hklf_line(saved, run.n_saved_lines, run.hklf_code) << '\n';
    f << "END \n";
  }

  torqa::AtomicFileWriter& pdb = results.add(run.file_name(".pdb"));
  if (!pdb.is_open()) torqa::fail(kCannotOpenMessage);
  std::ostream& f = pdb.stream();
  f << pdb_cell_records(cell);
  const torqa::ScaleMatrix scale = torqa::pdb_scale_matrix(cell);
  for (int i = 1; i <= run.n_atoms; ++i) {
    OrthogonalPosition p = pdb_orthogonal(scale, at.x[static_cast<size_t>(i)], at.y[static_cast<size_t>(i)], at.z[static_cast<size_t>(i)]);
    f << "HETATM" << format_int(i, 5) << "  S   HAT" << format_int(i, 6) << "    " << pdb_coordinate(p.x)
      << pdb_coordinate(p.y) << pdb_coordinate(p.z) << format_fixed(relative_occupancy(sites, strongest, i), 6, 3)
      << " 20.00\n";
  }
  f << "END \n";
  if (!results.commit()) torqa::fail(kCannotOpenMessage, results.not_put_back());
}

}  // namespace torqad
