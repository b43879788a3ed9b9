// Instruction handlers of the solver's reader - what each instruction stores, and the final checks.
#pragma once
#include "torqad/instructions.hpp"

#include <string>
#include <vector>

namespace torqad {

// Keyword numbers of the reader's keyword table.
enum KeywordIndex : int {
  kKwBlank = 1, kKwRem, kKwZerr, kKwDisp, kKwTitl, kKwSize, kKwTemp, kKwCell, kKwLatt, kKwSymm, kKwSfac,
  kKwUnit, kKwEsel, kKwShel, kKwNtry, kKwFind, kKwKeep, kKwPlop, kKwTest, kKwSeed, kKwMove, kKwFres,
  kKwPrej, kKwDsul, kKwPsmf, kKwHeta, kKwMind, kKwXxxx, kKwSkip, kKwTric, kKwTrik, kKwTang, kKwWeed,
  kKwPats, kKwNtpr, kKwCcwt, kKwGrop, kKwAtom, kKwBasf, kKwTwin, kKwHklf, kKwEnd, kKwUnknown
};

// The state of the reader that lives only while it reads.
struct ReaderState {
  bool test_given = false;
};

// One instruction as scanned: its keyword, its lines (the first and its continuation lines,
// upper-cased where the reader upper-cases them) and its numbers.
struct Instruction {
  int index = kKwUnknown;
  std::string keyword;
  std::vector<std::string> lines;
  LineValues values;
};

// Clears the ParameterBlock and TwinBlock and sets the defaults, before the first line.
void set_default_parameters(Solver& s);

// The value instructions (CELL, LATT and ESEL to GROP, BASF, TWIN).
void store_instruction_values(Solver& s, ReaderState& state, const Instruction& ins);

// HKLF, XXXX, END or the end of the file: the HKLF values and the final checks.
void end_of_instructions(Solver& s, const ReaderState& state, LineValues values);

// SYMM: the operator, its translation reduced into 0 <= t < 1.
void read_symm(Solver& s, const std::string& line, int first, int last);
// A translation read in 24ths of the edge, brought into 0 <= t < 1.
float translation_in_cell(float t);
void read_sfac(Solver& s, const Instruction& ins);
void read_unit(Solver& s, const LineValues& values);
void read_atom_line(Solver& s, const LineValues& values);
void read_pdb_atom(Solver& s, const std::string& line);
void save_instruction_line(Solver& s, const std::string& line, int significant_length);

// Number of SFAC elements and of symmetry operators (identity included) read so far.
int sfac_element_count(const RunState& run);
int symmetry_operator_count(const RunState& run);

// The ParameterBlock words from 600 on are not for operators and SFAC entries.
constexpr int kLastInstructionWord = 600;

}  // namespace torqad
