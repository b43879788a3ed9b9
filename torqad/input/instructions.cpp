// Instruction-file reader of the solver - lines, keywords, continuation lines and dispatch.
#include "torqad/input/instructions.hpp"

#include "common/program_error.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "torqad/input/instruction.hpp"
#include "torqad/input/instruction_values.hpp"
#include "torqad/input/instruction_structures.hpp"

#include <algorithm>
#include <cmath>
#include <istream>
#include <string_view>

namespace torqad {

namespace {

// The keywords by their index; "REM " and "END " carry a trailing blank.
constexpr std::array<std::string_view, 43> kKeywordTable = {
    "",     "    ", "REM ", "ZERR", "DISP", "TITL", "SIZE", "TEMP", "CELL", "LATT", "SYMM",
    "SFAC", "UNIT", "ESEL", "SHEL", "NTRY", "FIND", "KEEP", "PLOP", "TEST", "SEED", "MOVE",
    "FRES", "PREJ", "DSUL", "PSMF", "HETA", "MIND", "XXXX", "SKIP", "TRIC", "TRIK", "TANG",
    "WEED", "PATS", "NTPR", "CCWT", "GROP", "ATOM", "BASF", "TWIN", "HKLF", "END "};

// Keywords of other programs' instruction files that this reader passes over in silence.
constexpr std::array<std::string_view, 8> kSkippedKeywords = {"AFIX", "PART", "RESI", "FVAR",
                                                              "WGHT", "MERG", "MOLE", "FEND"};

// Reads the next physical line as 80 columns; false at the end of the file.
bool read_physical_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) {
    if (in.bad()) torqa::fail("ERROR READING INSTRUCTION FILE");
    return false;
  }
  if (line.size() > static_cast<size_t>(kLineWidth)) line.resize(static_cast<size_t>(kLineWidth));
  line.resize(static_cast<size_t>(kLineWidth), ' ');
  return true;
}

void blank_control_characters(std::string& line, int first_column) {
  for (size_t i = static_cast<size_t>(first_column - 1); i < line.size(); ++i) {
    if (static_cast<unsigned char>(line[i]) < 32) line[i] = ' ';
  }
}

int last_non_blank(const std::string& line) {
  const size_t p = line.find_last_not_of(' ');
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

void echo_line(const torqa::Printer& out, const std::string& line, int minimum_columns) {
  const int last = std::max(last_non_blank(line), minimum_columns);
  out.to_listing(" " + line.substr(0, static_cast<size_t>(last)));
}

void upper_case_columns(std::string& line, int first, int last) {
  for (int k = std::max(first, 1); k <= last && k <= static_cast<int>(line.size()); ++k) {
    upper_case_char(line[static_cast<size_t>(k - 1)]);
  }
}

// Reads the continuation lines of an instruction whose line ended in "=", scanning their
// numbers into the instruction.
void read_continuation_lines(std::istream& in, const torqa::Printer& out, Instruction& ins) {
  bool continued = true;
  while (continued) {
    std::string line;
    if (!read_physical_line(in, line)) torqa::fail("BAD CONTINUATION LINE");
    blank_control_characters(line, 2);
    echo_line(out, line, 2);
    const size_t comment = line.find('!', 1);
    const int comment_column = comment == std::string::npos ? kLineWidth + 1 : static_cast<int>(comment) + 1;
    upper_case_columns(line, 2, comment_column - 1);
    if (line[0] != ' ') torqa::fail("BAD CONTINUATION LINE");
    int last = 1;
    for (int k = 2; k < comment_column; ++k) {
      if (line[static_cast<size_t>(k - 1)] != ' ') last = k;
    }
    continued = scan_numbers(line, 2, last, ins.values);
    ins.lines.push_back(line);
  }
}

// The keyword field of an instruction line: at most columns 1 to 4, ended by a blank, upper
// case; the numbers start after it, and a "!" ends the significant part of the line.
struct KeywordField {
  std::string keyword = "    ";
  int length = 0;
  int significant = 4;  // the last significant column
  int first_value_column() const { return length == 4 ? 5 : length + 2; }
};

KeywordField read_keyword(const std::string& line) {
  KeywordField f;
  bool blank_met = false;
  for (int k = 1; k <= kLineWidth; ++k) {
    const char c = line[static_cast<size_t>(k - 1)];
    if (f.length < 4 && !blank_met && !(k <= 4 && c == ' ')) f.keyword[static_cast<size_t>(f.length++)] = c;
    if (c == '!') break;
    if (c != ' ') f.significant = k;
    if (k <= 4 && c == ' ') blank_met = true;
  }
  for (char& c : f.keyword) upper_case_char(c);
  return f;
}

int keyword_index(const std::string& keyword) {
  for (int i = 1; i <= kKwEnd; ++i) {
    if (kKeywordTable[static_cast<size_t>(i)] == keyword) return i;
  }
  return kKwUnknown;
}

// The instructions that are kept for the result files: the titles and cell to UNIT, and BASF
// to END.
bool is_saved_instruction(int index) {
  return (index >= kKwRem && index <= kKwUnit) || (index >= kKwBasf && index <= kKwEnd);
}

bool is_skipped_keyword(int index, const std::string& keyword) {
  return index == kKwUnknown &&
         std::find(kSkippedKeywords.begin(), kSkippedKeywords.end(), keyword) != kSkippedKeywords.end();
}

// The instruction's numbers, from its line and its continuation lines.
Instruction scan_instruction(std::istream& in, const torqa::Printer& out, int index, const KeywordField& field,
                             const std::string& line) {
  Instruction ins;
  ins.index = index;
  ins.keyword = field.keyword;
  ins.lines.push_back(line);
  if (scan_numbers(line, field.first_value_column(), field.significant, ins.values)) read_continuation_lines(in, out, ins);
  // A number too long for single precision reads as infinite and is no parameter value.
  for (int i = 1; i <= ins.values.n; ++i) {
    if (!std::isfinite(ins.values.value(i))) torqa::fail("ILLEGAL PARAMETER VALUE");
  }
  return ins;
}

// END and the end of the file act as "HKLF 3".
void end_as_hklf3(const InstructionTargets& to, const torqa::Printer& out, const ReaderState& state) {
  LineValues hklf3;
  hklf3.append(3);
  end_of_instructions(to, out, state, hklf3);
}

// Acts on one scanned instruction; true when it ends the instructions.
bool act_on_instruction(const InstructionTargets& to, const torqa::Printer& out, ReaderState& state,
                        const Instruction& ins) {
  switch (ins.index) {
    case kKwSfac:
      read_sfac(to.run, to.par, ins);
      return false;
    case kKwUnit:
      read_unit(to.run, to.par, ins.values);
      return false;
    case kKwHklf:
    case kKwXxxx:
      end_of_instructions(to, out, state, ins.values);
      return true;
    case kKwEnd:
      if (ins.values.n > 0) torqa::fail("WRONG NUMBER OF PARAMETERS");
      end_as_hklf3(to, out, state);
      return true;
    case kKwUnknown:
      if (ins.values.n < 4) torqa::fail("UNKNOWN " + ins.keyword + " INSTRUCTION");
      read_atom_line(to.run, to.par, to.atoms, ins.values);
      return false;
    default:
      store_instruction_values(to, out, state, ins);
      return false;
  }
}

// The lines of the instruction file after the defaults are set, up to HKLF, XXXX, END or its
// end, each echoed to the listing, into the blocks the file fills.
void read_instruction_lines(std::istream& in, const torqa::Printer& out, const InstructionTargets& to) {
  ReaderState state;
  std::string line;
  while (read_physical_line(in, line)) {
    blank_control_characters(line, 1);
    echo_line(out, line, 1);
    const KeywordField field = read_keyword(line);
    const int index = keyword_index(field.keyword);
    if (index == kKwBlank) continue;
    if (is_saved_instruction(index)) {
      save_instruction_line(to.run, to.saved, line, field.significant);
      if (index <= kKwTemp) continue;
    }
    if (is_skipped_keyword(index, field.keyword)) continue;

    upper_case_columns(line, field.length + 1, field.significant);
    if (index == kKwHeta || index == kKwAtom) {
      read_pdb_atom(to.run, to.atoms, line);
    } else if (index == kKwSymm) {
      read_symm(to.run, to.par, to.symmetry, line, field.first_value_column(), field.significant);
    } else if (act_on_instruction(to, out, state, scan_instruction(in, out, index, field, line))) {
      return;
    }
  }
  end_as_hklf3(to, out, state);
}

}  // namespace

void upper_case_char(char& c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void read_instructions(Solver& s) {
  const InstructionTargets to{s.par, s.run, s.twin, s.atoms, s.saved, s.cell, s.symmetry};
  const torqa::Printer& out = s.out;
  std::istream& in = *s.instructions;
  out.to_console(" Read instructions and process reflection data");
  set_default_parameters(to);
  read_instruction_lines(in, out, to);
  // Reflections that follow HKLF with a negative code are read from the instruction file.
  if (s.run.reflections_inline) s.reflections = s.instructions;
}

}  // namespace torqad
