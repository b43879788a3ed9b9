// Result files of a peak-list optimisation - name.res and name.pdb of the best cycle, with fragment-aware names.
#include "torqad/plop/peak_list_result_files.hpp"

#include "common/atomic_file.hpp"
#include "common/element_table.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/plop/fragment_assembly.hpp"
#include "torqad/plop/peak_report.hpp"
#include "torqad/core/listing_check.hpp"
#include "torqad/core/result_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace torqad {

using torqa::format_fixed;
using torqa::format_int;

namespace {

// The same message also ends the run when writing or replacing the files fails.
const char* const kCannotOpenMessage = "CANNOT OPEN .RES AND/OR .PDB FILE ";

// Their SFAC numbers let light atoms be renamed as carbon or oxygen in the .res file.
constexpr std::int32_t kCarbonCode = element_type_code(6);
constexpr std::int32_t kNitrogenCode = element_type_code(7);
constexpr std::int32_t kOxygenCode = element_type_code(8);

// Values 0..9 give '0'..'9' and 10..35 give 'A'..'Z'; callers pass only remainders modulo 36.
char base36_digit(std::int64_t v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)); }

// The SFAC number of a type code (the later entry when an element is listed twice), 0 when
// none matches.
std::int32_t sfac_number_of(const SfacEntries& sfac, std::int32_t type) {
  // The loop does not stop at a match, so a later duplicate overrides an earlier one.
  std::int32_t found = 0;
  for (std::int32_t k = 1; k <= sfac.count; ++k)
    if (torqa::nint(sfac.code(k)) == type) found = k;
  return found;
}

// The run's part of name.res, the time taken counted from the start of the run.
ResultTitle result_title(const RunState& run, const SavedInstructionLines& saved, const torqa::Clock& clock,
                         const std::string& report_line) {
  ResultTitle t;
  t.try_number = run.try_number;
  t.final_cc = run.best_final_cc;
  // Each pass adds one day of seconds until the difference is no longer negative.
  float elapsed = static_cast<float>(clock.cpu_seconds()) - run.start_cpu_time;
  while (elapsed < 0) elapsed += 86400.0f;
  t.elapsed_seconds = elapsed;
  t.report_line = report_line;
  std::ostringstream lines;
  write_saved_instruction_lines(lines, saved, run.n_saved_lines);
  t.instruction_lines = lines.str();
  t.hklf_line = result_hklf_line(saved, run.n_saved_lines, run.hklf_code);
  return t;
}

// Two-character symbol of an ElementTypeCode ("SE", "S ").
std::string_view symbol_of(std::int32_t type) {
  const std::int32_t z = type / 10 + 1;
  // Codes outside the element table print as "X ".
  if (z < 1 || z > torqa::kElementCount) return "X ";
  return torqa::kElementSymbols[static_cast<size_t>(z)];
}

// A fractional coordinate in the nine columns of an atom line. One the columns cannot hold ends
// the run: asterisks would stand where the phasing program reads a position.
std::string atom_coordinate(float value) {
  // format_fixed fills the nine columns with asterisks when the value does not fit in width 9 with
  // 5 decimals.
  std::string field = format_fixed(value, 9, 5);
  if (field.find('*') != std::string::npos) torqa::fail("ATOM COORDINATE TOO LARGE FOR THE .RES FILE");
  return field;
}

// Placed atoms carry a negated label and moved fragments a negated size, so both are taken
// absolute. Label 0 means no fragment and gives size 0, which any threshold above 0 drops.
std::int32_t fragment_size_of(const ResultAtoms& r, std::int32_t i) {
  const std::int32_t k = std::abs(r.label[i]);
  return k == 0 ? 0 : std::abs(r.size[k]);
}

// Names unique within one file: a name already given is replaced by the next free code of
// the same length behind the same element letters.
class UniqueNames {
 public:
  // A name seen for the first time is kept. A repeated one gets the prefix plus 4 - prefix_length
  // base-36 digits: 36³ = 46656 codes behind one letter, or 36² = 1296 behind two. The per-prefix
  // cursor resumes where the last search stopped, so codes are not rescanned. The run fails once
  // all codes of a prefix are used.
  std::string take(const std::string& name, size_t prefix_length) {
    if (used_.insert(name).second) return name;
    const std::string prefix = name.substr(0, prefix_length);
    const size_t digits = 4 - prefix_length;
    std::int64_t room = 1;
    for (size_t d = 0; d < digits; ++d) room *= 36;
    std::int64_t& next = cursor_[prefix];
    for (; next < room; ++next) {
      std::string candidate = prefix;
      std::int64_t v = next;
      std::string code(digits, '0');
      for (size_t d = digits; d-- > 0;) {
        code[d] = base36_digit(v % 36);
        v /= 36;
      }
      candidate += code;
      if (used_.insert(candidate).second) return candidate;
    }
    torqa::fail("TOO MANY ATOMS OF ONE ELEMENT TO NAME IN THE .RES FILE");
  }

 private:
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, std::int64_t> cursor_;
};

}  // namespace

// Below 1000 this gives the decimal digits, e.g. 123 gives "123". Thousands are carried upwards in
// base 36: 1234 has d0 4 and q 1, so u = 14 ('E'), v = 3 and w = 2, which gives "23E".
std::string atom_serial_code(std::int64_t serial) {
  const std::int64_t d0 = serial % 10, d1 = serial / 10 % 10, d2 = serial / 100 % 10, q = serial / 1000;
  const std::int64_t u = d0 + 10 * q;
  const std::int64_t v = d1 + 10 * (u / 36);
  const std::int64_t w = d2 + 10 * (v / 36);
  return {base36_digit(w % 36), base36_digit(v % 36), base36_digit(u % 36)};
}

// Finds the last non-blank column, 1-based. An all-blank line leaves last at 1, so "REM" is
// followed by one blank.
std::string fragments_header(const std::string& report_line) {
  std::string line = report_line;
  line.resize(kReportLineWidth, ' ');
  int last = 1;
  for (int c = kReportLineWidth; c >= 2; --c) {
    if (line[static_cast<size_t>(c - 1)] != ' ') {
      last = c;
      break;
    }
  }
  // A text reaching column 76 is cut back to the blank before its last word, and that blank is
  // kept.
  if (last >= 76) {
    int c = last - 1;
    while (c > 1 && line[static_cast<size_t>(c - 1)] != ' ') --c;
    last = c;
  }
  return "REM" + line.substr(0, static_cast<size_t>(last));
}

void write_result_file(std::ostream& f, const ResultTitle& title, const ParameterBlock& par, const SfacEntries& sfac,
                       const ResultAtoms& r) {
  f << "REM TRY" << format_int(title.try_number, 7) << "   FINAL CC" << format_fixed(title.final_cc, 6, 2)
    << "   TIME" << format_int(torqa::int_trunc(title.elapsed_seconds), 8) << " SECS\n";
  f << fragments_header(title.report_line) << '\n';
  f << "REM \n";
  f << title.instruction_lines;

  const std::int32_t carbon = sfac_number_of(sfac, kCarbonCode);
  const std::int32_t nitrogen = sfac_number_of(sfac, kNitrogenCode);
  const std::int32_t oxygen = sfac_number_of(sfac, kOxygenCode);
  // The factor 1.0001 lets a value stored just below a whole number, such as 2.9999, truncate to
  // 3. Atoms in fragments smaller than this are left out.
  const std::int32_t threshold = torqa::int_trunc(1.0001f * par.word(kWordPrej + 2));
  const AtomList& at = r.atoms;
  // The first peak after the fixed atoms sets the scale, so a peak of its weight gets height
  // 99.00. The floor of 1e-6 avoids a division by zero.
  const float h1 = r.n_atoms > r.n_fixed ? std::max(std::fabs(at.w[r.n_fixed + 1]), 1.0e-6f) : 1.0f;
  UniqueNames names;
  std::int64_t serial = 0;
  for (std::int32_t i = 1; i <= r.n_atoms; ++i) {
    if (at.type[i] <= 0) continue;
    const std::int32_t fragment = fragment_size_of(r, i);
    if (fragment < threshold) continue;
    ++serial;
    const std::string_view symbol = symbol_of(at.type[i]);
    const bool one_letter = symbol[1] == ' ';
    const std::string code = atom_serial_code(serial);
    // A one-letter element takes all three code characters and a two-letter one the last two:
    // serial 12 gives "C012" for carbon and "SE12" for selenium.
    std::string name = one_letter ? std::string(1, symbol[0]) + code : std::string(symbol) + code.substr(1);
    std::int32_t number = sfac_number_of(sfac, at.type[i]);
    if (carbon != 0) {
      // Light atoms of a peak list are told apart only by their bonds: bonded ones count as
      // carbon, lone ones as water oxygen.
      if (number != 0 && (number == nitrogen || number == oxygen)) {
        number = carbon;
        name[0] = 'C';
      }
      if (number == carbon && fragment <= 1 && oxygen != 0) {
        number = oxygen;
        name[0] = 'O';
      }
    }
    // Uniqueness is checked after the renaming, with the element letters kept as the prefix.
    name = names.take(name, one_letter ? 1 : 2);
    // Fixed atoms get height 0.
    const float height = i <= r.n_fixed ? 0.0f : at.w[i] * 99.0001f / h1;
    // The line holds the name, SFAC number, three coordinates, 10 plus the factor, 0.1 and the
    // height.
    f << name << format_int(number, 3) << atom_coordinate(at.x[i]) << atom_coordinate(at.y[i])
      << atom_coordinate(at.z[i]) << format_fixed(10.0f + r.factor[i], 9, 5) << " 0.1"
      << format_fixed(height, 8, 2) << '\n';
  }
  f << title.hklf_line << '\n';
  f << "END \n";
}

void write_pdb_file(std::ostream& f, const torqa::UnitCell& cell, float fragment_threshold, const ResultAtoms& r) {
  f << pdb_cell_records(cell);
  const torqa::ScaleMatrix scale = torqa::pdb_scale_matrix(cell);
  // Here the threshold is rounded with nint, not truncated as in the .res file.
  const std::int32_t threshold = torqa::nint(fragment_threshold);
  const AtomList& at = r.atoms;
  std::int64_t serial = 0;
  for (std::int32_t i = 1; i <= r.n_atoms; ++i) {
    if (at.type[i] <= 0) continue;
    const std::int32_t fragment = fragment_size_of(r, i);
    if (fragment < threshold) continue;
    ++serial;
    const std::string_view symbol = symbol_of(at.type[i]);
    // The name fills four columns, with a one-letter symbol placed in the second.
    std::string name = symbol[1] == ' ' ? " " + std::string(1, symbol[0]) + "  " : std::string(symbol) + "  ";
    // Unlike the .res file, this renaming does not depend on SFAC: nitrogen and oxygen become
    // carbon, and carbon alone in its fragment becomes oxygen.
    if (name == " N  " || name == " O  ") name = " C  ";
    if (name == " C  " && fragment < 2) name = " O  ";
    const OrthogonalPosition p = pdb_orthogonal(scale, at.x[i], at.y[i], at.z[i]);
    // The serial number serves as both atom and residue number, under residue name ABC.
    f << "ATOM" << format_int(serial, 7) << ' ' << name << " ABC" << format_int(serial, 6) << "    "
      << pdb_coordinate(p.x) << pdb_coordinate(p.y) << pdb_coordinate(p.z)
      << format_fixed(r.factor[i], 6, 3) << " 10.00\n";
  }
  f << "END \n";
}

void write_peak_list_result_files(AtomList& at, ReflectionArrays& r, const RunState& run, const torqa::UnitCell& cell,
                                  const torqa::SiteImages& images,
                                  const ParameterBlock& par, const SavedInstructionLines& saved,
                                  const torqa::Printer& out, const torqa::Clock& clock,
                                  const std::string& report_line) {
  require_whole_listing(out, run);
  // The integer columns of the reflection arrays hold the fragment labels and sizes, and assembly
  // changes them in place.
  std::int32_t* label = r.ints(kArrChain);
  std::int32_t* size = r.ints(kArrPhase);
  // This moves the coordinates of at to equivalent positions before either file is written, so
  // both files show the assembled fragments.
  assemble_fragments(at, run.n_atoms, images, label, size);
  const ResultAtoms atoms{at, r.reals(kArrAtomFactor), label, size, run.n_atoms, run.n_fixed_atoms};

  // The two files replace the old ones as one set: neither is replaced before both are
  // complete, and when one cannot be, both old files stay.
  torqa::AtomicFileSet results;
  torqa::AtomicFileWriter& res = results.add(run.file_name(".res"));
  torqa::AtomicFileWriter& pdb = results.add(run.file_name(".pdb"));
  if (!res.is_open() || !pdb.is_open()) torqa::fail(kCannotOpenMessage);
  write_result_file(res.stream(), result_title(run, saved, clock, report_line), par, sfac_entries(par, run), atoms);
  write_pdb_file(pdb.stream(), cell, par.word(kWordPrej + 2), atoms);
  // A stream that failed during writing ends the run before commit, so the old files stay.
  if (!res.stream() || !pdb.stream()) torqa::fail(kCannotOpenMessage);
  if (!results.commit()) torqa::fail(kCannotOpenMessage, results.not_put_back());
}

}  // namespace torqad
