// Instruction as the reader scans it - its keyword number, its lines and its numbers.
#pragma once
#include "common/operator_list.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_data.hpp"
#include "torqad/input/instruction_scanner.hpp"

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

// The blocks the instruction file fills: the parameter words, the run scalars, the twin words,
// the atom list, the lines saved for the result file, and the cell and the space group as
// values beside their words.
struct InstructionTargets {
  ParameterBlock& par;
  RunState& run;
  TwinBlock& twin;
  AtomList& atoms;
  SavedInstructionLines& saved;
  torqa::UnitCell& cell;
  torqa::OperatorList& symmetry;
};

// One instruction as scanned: its keyword, its lines (the first and its continuation lines,
// upper-cased where the reader upper-cases them) and its numbers.
struct Instruction {
  int index = kKwUnknown;
  std::string keyword;
  std::vector<std::string> lines;
  LineValues values;
};

}  // namespace torqad
