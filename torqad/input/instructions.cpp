// Instruction-file reader of the solver - lines, keywords, continuation lines and dispatch.
#include "torqad/input/instructions.hpp"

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
    if (in.bad()) fatal_error("ERROR READING INSTRUCTION FILE");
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

void echo_line(const Solver& s, const std::string& line, int minimum_columns) {
  const int last = std::max(last_non_blank(line), minimum_columns);
  s.out.to_listing(" " + line.substr(0, static_cast<size_t>(last)));
}

void upper_case_columns(std::string& line, int first, int last) {
  for (int k = std::max(first, 1); k <= last && k <= static_cast<int>(line.size()); ++k) {
    upper_case_char(line[static_cast<size_t>(k - 1)]);
  }
}

// Reads the continuation lines of an instruction whose line ended in "=", scanning their
// numbers into the instruction.
void read_continuation_lines(Solver& s, Instruction& ins) {
  bool continued = true;
  while (continued) {
    std::string line;
    if (!read_physical_line(*s.instructions, line)) fatal_error("BAD CONTINUATION LINE");
    blank_control_characters(line, 2);
    echo_line(s, line, 2);
    const size_t comment = line.find('!', 1);
    const int comment_column = comment == std::string::npos ? kLineWidth + 1 : static_cast<int>(comment) + 1;
    upper_case_columns(line, 2, comment_column - 1);
    if (line[0] != ' ') fatal_error("BAD CONTINUATION LINE");
    int last = 1;
    for (int k = 2; k < comment_column; ++k) {
      if (line[static_cast<size_t>(k - 1)] != ' ') last = k;
    }
    continued = scan_numbers(line, 2, last, ins.values);
    ins.lines.push_back(line);
  }
}

}  // namespace

void upper_case_char(char& c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void read_instructions(Solver& s) {
  s.out.to_console(" Read instructions and process reflection data");
  set_default_parameters(s);
  ReaderState state;

  std::string line;
  while (read_physical_line(*s.instructions, line)) {
    blank_control_characters(line, 1);
    echo_line(s, line, 1);

    // The keyword: at most columns 1 to 4, ended by a blank; a "!" ends the significant part.
    std::string keyword = "    ";
    int keyword_length = 0;
    bool blank_met = false;
    int significant = 4;
    for (int k = 1; k <= kLineWidth; ++k) {
      const char c = line[static_cast<size_t>(k - 1)];
      if (keyword_length < 4 && !blank_met && !(k <= 4 && c == ' ')) {
        keyword[static_cast<size_t>(keyword_length++)] = c;
      }
      if (c == '!') break;
      if (c != ' ') significant = k;
      if (k <= 4 && c == ' ') blank_met = true;
    }
    for (char& c : keyword) upper_case_char(c);
    const int first_value_column = keyword_length == 4 ? 5 : keyword_length + 2;

    int index = kKwUnknown;
    for (int i = 1; i <= 42; ++i) {
      if (kKeywordTable[static_cast<size_t>(i)] == keyword) {
        index = i;
        break;
      }
    }
    if (index == kKwBlank) continue;
    if ((index >= kKwRem && index <= kKwUnit) || (index >= kKwBasf && index <= kKwEnd)) {
      save_instruction_line(s, line, significant);
      if (index <= kKwTemp) continue;
    }
    if (index == kKwUnknown &&
        std::find(kSkippedKeywords.begin(), kSkippedKeywords.end(), keyword) != kSkippedKeywords.end()) {
      continue;
    }

    upper_case_columns(line, keyword_length + 1, significant);
    if (index == kKwHeta || index == kKwAtom) {
      read_pdb_atom(s, line);
      continue;
    }
    if (index == kKwSymm) {
      read_symm(s, line, first_value_column, significant);
      continue;
    }

    Instruction ins;
    ins.index = index;
    ins.keyword = keyword;
    ins.lines.push_back(line);
    if (scan_numbers(line, first_value_column, significant, ins.values)) read_continuation_lines(s, ins);
    // A number too long for single precision reads as infinite and is no parameter value.
    for (int i = 1; i <= ins.values.n; ++i) {
      if (!std::isfinite(ins.values.value(i))) fatal_error("ILLEGAL PARAMETER VALUE");
    }

    switch (index) {
      case kKwSfac:
        read_sfac(s, ins);
        break;
      case kKwUnit:
        read_unit(s, ins.values);
        break;
      case kKwHklf:
      case kKwXxxx:
        end_of_instructions(s, state, ins.values);
        return;
      case kKwEnd: {
        if (ins.values.n > 0) fatal_error("WRONG NUMBER OF PARAMETERS");
        LineValues hklf3;
        hklf3.append(3);
        end_of_instructions(s, state, hklf3);
        return;
      }
      case kKwUnknown:
        if (ins.values.n < 4) fatal_error("UNKNOWN " + keyword + " INSTRUCTION");
        read_atom_line(s, ins.values);
        break;
      default:
        store_instruction_values(s, state, ins);
        break;
    }
  }
  // The end of the file acts as "HKLF 3".
  LineValues hklf3;
  hklf3.append(3);
  end_of_instructions(s, state, hklf3);
}

}  // namespace torqad
