// Structure instructions of the solver - SYMM, SFAC, UNIT, atom lines, PDB atoms and saved lines.
#include "common/program_error.hpp"
#include "torqad/input/instruction_structures.hpp"
#include "common/element_table.hpp"
#include "common/fixed_field_input.hpp"
#include "common/numeric.hpp"
#include "common/symmetry_operator.hpp"
#include "torqad/input/instruction.hpp"
#include "torqad/input/instruction_scanner.hpp"

#include <algorithm>
#include <cmath>

namespace torqad {

namespace {

[[noreturn]] void illegal() { torqa::fail("ILLEGAL PARAMETER VALUE"); }
[[noreturn]] void too_many_entries() { torqa::fail("TOO MANY SYMM OR SFAC ENTRIES"); }

// Fractional coordinates of an atom line are refused from this magnitude on.
constexpr float kLargestAtomCoordinate = 100.0f;

// Atomic number of an upper-case two-column symbol ("C ", "SE"); 0 when it is no element.
int element_of_symbol(char first, char second) {
  for (int z = 1; z <= torqa::kElementCount; ++z) {
    const std::string_view symbol = torqa::kElementSymbols[static_cast<size_t>(z)];
    if (symbol[0] == first && symbol[1] == second) return z;
  }
  return 0;
}

// The element symbols of one line of the SFAC instruction, from column first to column 79.
void read_sfac_symbols(RunState& run, ParameterBlock& par, const std::string& line, int first) {
  for (int k = first; k <= 79; ++k) {
    const char c = line[static_cast<size_t>(k - 1)];
    if (c == '!' || c == '=') return;  // a comment, or the symbols go on on the next line
    if (c == ' ') continue;
    char second = line[static_cast<size_t>(k)];
    if (second == '=') second = ' ';
    const int z = element_of_symbol(c, second);
    if (z == 0) torqa::fail("UNKNOWN ELEMENT FOR SFAC");
    if (run.last_sfac_word + kWordsPerSfacEntry + 1 > kLastInstructionWord) too_many_entries();
    run.last_sfac_word += kWordsPerSfacEntry;
    par.word(run.last_sfac_word) = static_cast<float>(element_type_code(z));
    par.word(run.last_sfac_word + 1) = 0;
    ++k;
  }
}

}  // namespace

float translation_in_cell(float t) {
  // Translations are read in 24ths of the edge, so the remainder is snapped back onto them.
  const double fraction = static_cast<double>(t) - std::floor(static_cast<double>(t));
  const std::int32_t twenty_fourths = torqa::nint(24.0 * fraction) % 24;
  return static_cast<float>(twenty_fourths) / 24.0f;
}

int sfac_element_count(const RunState& run) {
  if (run.last_sfac_word == 0) return 0;
  return (run.last_sfac_word - run.last_symmetry_word - kSfacEntryBase) / kWordsPerSfacEntry;
}

int symmetry_operator_count(const RunState& run) {
  return operator_count(run.last_symmetry_word);
}

namespace {

// An operator must map the whole cell: three rows and a finite rotation of determinant +1 or -1.
bool maps_the_cell(const ScannedOperator& op) {
  if (op.rows_given < 3 || std::fabs(std::fabs(rotation_determinant(op.words)) - 1.0f) > 0.01f) return false;
  return std::all_of(op.words.begin(), op.words.end(), [](float w) { return std::isfinite(w); });
}

// The operator as the solver keeps it. A whole-cell shift changes no operator; the phase code
// relies on 0 <= t < 1.
torqa::SymmetryOperator kept_operator(const ScannedOperator& op) {
  torqa::SymmetryOperator kept;
  for (size_t i = 0; i < 9; ++i) kept.rotation[i] = op.words[i];
  for (size_t i = 0; i < 3; ++i) kept.translation[i] = translation_in_cell(op.words[kOperatorTranslation + i]);
  return kept;
}

// Whether the operator is the identity (which the file leaves implied) or one a SYMM line
// before gave: such a line adds nothing to the group.
bool already_listed(const torqa::OperatorList& symmetry, const torqa::SymmetryOperator& op) {
  return std::any_of(symmetry.operators.begin(), symmetry.operators.end(), [&](const torqa::SymmetryOperator& kept) {
    return torqa::same_written_operator(torqa::WrittenOperator{op}, torqa::WrittenOperator{kept});
  });
}

}  // namespace

void read_symm(RunState& run, ParameterBlock& par, torqa::OperatorList& symmetry, const std::string& line, int first,
               int last) {
  if (run.last_sfac_word != 0) torqa::fail("INSTRUCTIONS REPEATED OR IN WRONG ORDER");
  const int start = run.last_symmetry_word + kWordsPerOperator;
  if (start + kWordsPerOperator - 1 > kLastInstructionWord) {
    // With the list full, a line that repeats a listed operator still adds nothing; any other
    // is one too many.
    const std::optional<ScannedOperator> op = try_scan_symmetry_operator(line, first, last);
    if (!op || !maps_the_cell(*op) || !already_listed(symmetry, kept_operator(*op))) too_many_entries();
    return;
  }
  const ScannedOperator op = scan_symmetry_operator(line, first, last);
  if (!maps_the_cell(op)) illegal();
  const torqa::SymmetryOperator kept = kept_operator(op);
  if (already_listed(symmetry, kept)) return;
  for (int i = 0; i < 9; ++i) par.word(start + i) = kept.rotation[static_cast<size_t>(i)];
  for (int i = 0; i < 3; ++i) par.word(start + kOperatorTranslation + i) = kept.translation[static_cast<size_t>(i)];
  run.last_symmetry_word = start;
  symmetry.operators.push_back(kept);
}

void read_sfac(RunState& run, ParameterBlock& par, const Instruction& ins) {
  if (run.last_sfac_word != 0) torqa::fail("MORE THAN ONE SFAC INSTRUCTION");
  if (ins.values.n > 0) torqa::fail("THIS FORM OF SFAC INSTRUCTION IS NOT ALLOWED");
  run.last_sfac_word = run.last_symmetry_word + kSfacEntryBase;
  // The symbols of every line of the instruction, continuation lines included.
  for (size_t i = 0; i < ins.lines.size(); ++i) read_sfac_symbols(run, par, ins.lines[i], i == 0 ? 5 : 2);
}

void read_unit(const RunState& run, ParameterBlock& p, const LineValues& v) {
  if (run.last_sfac_word == 0) torqa::fail("INSTRUCTIONS REPEATED OR IN WRONG ORDER");
  const int n_elements = sfac_element_count(run);
  if (v.n != n_elements) torqa::fail("SFAC AND UNIT DO NOT MATCH");
  if (p.word(kWordVolume) < 0) torqa::fail("TRIC OR TRIK MUST COME IMMEDIATELY AFTER UNIT");
  float count_sum = 0, s2 = 0, s3 = 0;
  for (int i = 1; i <= n_elements; ++i) {
    const int code_word = run.last_symmetry_word + kSfacEntryBase + kWordsPerSfacEntry * i;
    p.word(code_word + 1) = v.value(i);
    const float z = static_cast<float>(atomic_number_of_type_code(torqa::nint(p.word(code_word))));
    count_sum += v.value(i);
    s2 += v.value(i) * z * z;
    s3 += v.value(i) * z * z * z;
  }
  // Without a positive scattering power the ratio and the search scale have no meaning.
  if (!(count_sum > 0) || !(s2 > 0)) illegal();
  float m = std::fabs(p.word(kWordLatt));
  if (m > 4.5f) m = 2;
  p.word(kWordUnitRatio) = 2.0f * s3 / (s2 * std::sqrt(s2 / m));
  p.word(kWordEquivalentPositions) =
      m * static_cast<float>(symmetry_operator_count(run)) * (p.word(kWordLatt) >= 0 ? 2.0f : 1.0f);
}

void read_atom_line(RunState& run, const ParameterBlock& p, AtomList& atoms, const LineValues& v) {
  run.n_input_atoms += 1;
  if (run.n_input_atoms >= run.top_block_start) torqa::fail("TOO MANY ATOMS");
  const int i = torqa::nint(v.value(1));
  if (i <= 0 || i > sfac_element_count(run)) illegal();
  const int atom = run.n_input_atoms;
  atoms.type[atom] = torqa::nint(p.word(run.last_symmetry_word + kSfacEntryBase + kWordsPerSfacEntry * i));
  const float occupancy = v.n >= 5 ? v.value(5) : 1.0f;
  atoms.w[atom] = std::fmod(occupancy, 10.0f);
  const float sign = p.word(kWordMove + 3);
  atoms.x[atom] = sign * v.value(2) + p.word(kWordMove);
  atoms.y[atom] = sign * v.value(3) + p.word(kWordMove + 1);
  atoms.z[atom] = sign * v.value(4) + p.word(kWordMove + 2);
  // Coordinates stay where the line puts them (they are not reduced into the cell), but one a
  // hundred cells or more from the origin is no position anyone types: it comes from a typing
  // error such as a letter inside a number, which splits the number in two. It would reach the
  // result file, whose nine columns with five decimals end at -99.99999, and its phases in
  // ten-thousandths of a turn would be lost in single precision.
  const float limit = kLargestAtomCoordinate;
  if (!(std::fabs(atoms.x[atom]) < limit) || !(std::fabs(atoms.y[atom]) < limit) ||
      !(std::fabs(atoms.z[atom]) < limit) || !std::isfinite(occupancy)) {
    illegal();
  }
}

void read_pdb_atom(RunState& run, AtomList& atoms, const std::string& line) {
  run.top_block_start -= 1;
  if (run.top_block_start <= run.n_input_atoms) torqa::fail("TOO MANY ATOMS");
  const auto x = torqa::read_real_field(torqa::field_of(line, 31, 8), 3);
  const auto y = torqa::read_real_field(torqa::field_of(line, 39, 8), 3);
  const auto z = torqa::read_real_field(torqa::field_of(line, 47, 8), 3);
  const auto occupancy = torqa::read_real_field(torqa::field_of(line, 55, 6), 3);
  if (!x || !y || !z || !occupancy) illegal();
  if (!std::isfinite(static_cast<float>(*x)) || !std::isfinite(static_cast<float>(*y)) ||
      !std::isfinite(static_cast<float>(*z)) || !std::isfinite(static_cast<float>(*occupancy))) {
    illegal();
  }
  const int atom = run.top_block_start;
  atoms.x[atom] = static_cast<float>(*x);
  atoms.y[atom] = static_cast<float>(*y);
  atoms.z[atom] = static_cast<float>(*z);
  atoms.w[atom] = static_cast<float>(*occupancy);
  const char first = line[12] == ' ' ? line[13] : line[12];
  const char second = line[12] == ' ' ? ' ' : line[13];
  const int element = element_of_symbol(first, second);
  if (element == 0) torqa::fail("UNKNOWN ELEMENT ON PDB ATOM OR HETATM INSTRUCTION");
  atoms.type[atom] = element_type_code(element);
}

void save_instruction_line(RunState& run, SavedInstructionLines& saved, const std::string& line,
                           int significant_length) {
  if (run.n_saved_lines >= kMaxSavedLines) torqa::fail("TOO MANY INSTRUCTIONS TO SAVE FOR .res");
  run.n_saved_lines += 1;
  saved.lines[static_cast<size_t>(run.n_saved_lines)] = line.substr(0, static_cast<size_t>(significant_length));
}

}  // namespace torqad
