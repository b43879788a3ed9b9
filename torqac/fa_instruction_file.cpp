// Instruction file for the substructure search - xx_fa.ins with cell, symmetry, scatterer
// and the search instructions, echoed on standard output.
#include "torqac/fa_instruction_file.hpp"

#include <cmath>

#include "common/fixed_format.hpp"
#include "common/free_format.hpp"
#include "common/operator_text.hpp"
#include "torqac/reflection_output.hpp"

namespace torqac {

namespace {

// Bytes 0 to 32 and DEL count as blanks. The unsigned cast keeps bytes above 127 as printing
// characters.
bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= 32 || c == 127; }

// The slot from its first to its last printing character, inner blanks kept.
std::string trimmed_slot(const std::string& slot) {
  // A slot made only of blanks gives an empty string.
  size_t begin = 0, end = slot.size();
  while (begin < end && is_blank_or_control(slot[begin])) ++begin;
  while (end > begin && is_blank_or_control(slot[end - 1])) --end;
  return slot.substr(begin, end - begin);
}

// Every printing character of the slot, closed up.
std::string closed_up_slot(const std::string& slot) {
  // For example, "P 21 21 21" becomes "P212121".
  std::string text;
  for (char c : slot) {
    if (!is_blank_or_control(c)) text += c;
  }
  return text;
}

// The words of the slot, one blank between them.
std::string words_of_slot(const std::string& slot) {
  std::string text;
  bool gap = false;
  for (char c : slot) {
    if (is_blank_or_control(c)) {
      // The gap is set only once text has started, and it is used only before a later character,
      // so leading and trailing blanks add nothing. For example, "  Se  S " gives "Se S".
      gap = !text.empty();
      continue;
    }
    if (gap) text += ' ';
    gap = false;
    text += c;
  }
  return text;
}

}  // namespace

std::string symm_text(const torqa::SymmetryOperator& op) {
  return torqa::format_symmetry_operator(op, torqa::OperatorTextStyle{", ", false});
}

long long fa_unit_count(const TorqacRun& run) {
  // The first integer of the FIND slot gives the atom count, and a missing value or one below 2
  // falls back to 8.
  auto find = torqa::read_first_free_int(run.slots.text[kFind]);
  const long long atoms = (find && *find >= 2) ? *find : 8;
  const torqa::OperatorList& group = run.symmetry.space_group;
  // For example, 10 atoms, 4 operators and multiplicity 2 give UNIT 4 × 10 × 4 × 2 = 320.
  return 4LL * atoms * static_cast<long long>(group.operators.size()) * torqa::centring_multiplicity(group.lattice());
}

std::vector<std::string> fa_instruction_lines(const TorqacRun& run) {
  const InstructionSlots& slots = run.slots;
  const CellSymmetry& sym = run.symmetry;
  const torqa::UnitCell& cell = sym.cell;
  const std::string name = run.settings.file_stem + "_fa.ins";
  std::vector<std::string> lines;

  lines.push_back("TITL " + name + " " + std::string(run.experiment.name()) + " in " +
                  closed_up_slot(slots.text[kSpag]));
  std::string cell_line = "CELL" + torqa::format_fixed(cell.wavelength, 9, 5);
  for (float value : {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma}) {
    cell_line += torqa::format_fixed(value, 8, 2);
  }
  lines.push_back(cell_line);
  const torqa::OperatorList& group = sym.space_group;
  lines.push_back("LATT" + torqa::format_int(group.latt, 4));
  // The first operator of the list is left out of the SYMM lines.
  for (size_t j = 1; j < group.operators.size(); ++j) lines.push_back("SYMM " + symm_text(group.operators[j]));
  lines.push_back("SFAC " + (slots.given(kSfac) ? words_of_slot(slots.text[kSfac]) : std::string("SE")));

  lines.push_back("UNIT" + torqa::format_int(fa_unit_count(run), 6));

  if (slots.given(kShel)) {
    lines.push_back("SHEL " + trimmed_slot(slots.text[kShel]));
  } else {
    // The default cut-off is the resolution plus 0.3 for SIR, SIRAS and RIP, and plus 0.5
    // otherwise. For example, 2.0 with SAD gives "SHEL 999 2.5".
    const float limit = run.settings.shel_resolution + (run.experiment.has_derivative() ? 0.3f : 0.5f);
    std::string number = torqa::format_fixed(limit, 12, 1);
    // The 12-character field is stripped of its leading blanks.
    lines.push_back("SHEL 999 " + number.substr(number.find_first_not_of(' ')));
  }
  lines.push_back("PATS");
  lines.push_back("FIND " + (slots.given(kFind) ? trimmed_slot(slots.text[kFind]) : std::string("8")));
  lines.push_back("MIND " + (slots.given(kMind) ? trimmed_slot(slots.text[kMind]) : std::string("-1.5 -0.1")));
  if (slots.given(kEsel)) lines.push_back("ESEL " + trimmed_slot(slots.text[kEsel]));
  if (slots.given(kDsul)) lines.push_back("DSUL " + trimmed_slot(slots.text[kDsul]));
  lines.push_back("NTRY " + (slots.given(kNtry) ? trimmed_slot(slots.text[kNtry]) : std::string("100")));
  lines.push_back("SEED 1");
  lines.push_back("HKLF 3");
  lines.push_back("END ");
  return lines;
}

void write_fa_instruction_file(TorqacRun& run) {
  const std::string name = run.settings.file_stem + "_fa.ins";
  torqa::AtomicFileWriter& file = open_result_file(run, name);
  const std::vector<std::string> lines = fa_instruction_lines(run);
  run.print("");
  run.print(" File " + name + " written for input to TORQAD:");
  run.print("");
  // Each line goes to the file unchanged and is echoed to the output with one leading blank.
  for (const std::string& line : lines) {
    file.stream() << line << '\n';
    run.print(" " + line);
  }
}

}  // namespace torqac
