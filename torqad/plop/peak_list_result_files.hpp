// Result files of a peak-list optimisation - name.res and name.pdb of the best cycle, with fragment-aware names.
#pragma once
#include "common/clock.hpp"
#include "common/site_images.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver.hpp"
#include "torqad/core/solver_columns.hpp"

#include <cstdint>
#include <ostream>
#include <string>

namespace torqad {

// The three characters that follow the element symbol in an atom name: the decimal digits of
// the serial with the thousands carried into base 36 (1..999 as 001..999, 1000 -> 00A,
// 3600 -> 60U, 4000 -> 0A4).
std::string atom_serial_code(std::int64_t serial);

// Header record 2 of name.res: "REM" and the Fragments text, cut before its last number when
// that number reaches column 76.
std::string fragments_header(const std::string& report_line);

// The atoms of the list as the result files see them, after the fragment assembly: fragment
// labels (negative when placed) and sizes (either sign) index each other.
struct ResultAtoms {
  const AtomList& atoms;
  const float* factor;          // occupancy factor per atom (array 20)
  const std::int32_t* label;    // array 2
  const std::int32_t* size;     // array 1
  std::int32_t n_atoms;
  std::int32_t n_fixed;
};

// What name.res says about the run besides the atoms: the try, its final CC and the time
// taken, the Fragments text of the report line, the saved instruction lines (each ended by
// a newline) and the closing HKLF line.
struct ResultTitle {
  std::int32_t try_number = 0;
  float final_cc = 0;
  float elapsed_seconds = 0;
  std::string report_line;
  std::string instruction_lines;
  std::string hklf_line;
};

// name.res: the header with the try and the final CC, the saved instructions, one line per
// active atom of a large enough fragment (PREJ third number; element names unique within the
// file; bonded N and O written as C and lone C as O when carbon is an SFAC element), the HKLF
// line and END.
void write_result_file(std::ostream& f, const ResultTitle& title, const ParameterBlock& par, const SfacEntries& sfac,
                       const ResultAtoms& atoms);

// name.pdb: CRYST1, SCALE1..3 of the cell, one ATOM record per active atom of a fragment of
// at least fragment_threshold atoms (the third PREJ number), END.
void write_pdb_file(std::ostream& f, const torqa::UnitCell& cell, float fragment_threshold, const ResultAtoms& atoms);

// The result-file path of a cycle: ends the run when the listing (out) could not be written
// whole, assembles the fragments of the atoms 1..n_atoms (labels in
// array 2, sizes in array 1), then replaces name.res and name.pdb; neither old file is touched
// unless both new ones can be created. Ends the run with "CANNOT OPEN .RES AND/OR .PDB FILE "
// when a file cannot be written.
void write_peak_list_result_files(AtomList& atoms, ReflectionArrays& r, const RunState& run, const torqa::UnitCell& cell,
                                  const torqa::SiteImages& images,
                                  const ParameterBlock& par, const SavedInstructionLines& saved,
                                  const torqa::Printer& out, const torqa::Clock& clock,
                                  const std::string& report_line);

}  // namespace torqad
