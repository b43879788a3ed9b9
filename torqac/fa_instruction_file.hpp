// Instruction file for the substructure search - xx_fa.ins with cell, symmetry, scatterer
// and the search instructions, echoed on standard output.
#pragma once
#include <string>
#include <vector>

#include "common/symmetry_operator.hpp"
#include "torqac/run_state.hpp"

namespace torqac {

// The text after "SYMM " of one operator, rows joined by ", ": each row its translation
// reduced into 0..1 as a fraction, then the signed axes ("1/2-X, -Y, 1/2+Z").
std::string symm_text(const torqa::SymmetryOperator& op);

// The UNIT count of xx_fa.ins: four sulfur-like sites per atom sought in every lattice image.
long long fa_unit_count(const TorqacRun& run);
// The widest UNIT count its six-column field holds.
constexpr long long kLargestUnitCount = 999999;

// The lines of xx_fa.ins, in order, without line ends.
std::vector<std::string> fa_instruction_lines(const TorqacRun& run);

// Writes xx_fa.ins (replacing the old file at the end of the run) and echoes it.
void write_fa_instruction_file(TorqacRun& run);

}  // namespace torqac
