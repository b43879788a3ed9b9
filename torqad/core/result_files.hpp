// Result file and PDB file - the accepted substructure as name.res and name.pdb.
#pragma once
#include "common/clock.hpp"
#include "common/printer.hpp"
#include "common/site_images.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_data.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace torqad {

// Moves atoms 2..n_atoms each to the symmetry image (and lattice translate) nearest to an
// earlier atom, then replaces name.res and name.pdb with the atoms of the try (their weights
// relative to the strongest, the atom factors in array 16). The head line gives the try, its
// CC values and the CPU time since the run started. Fatal when a file cannot be written, and
// before any is replaced when the listing could not be written whole.
void write_result_files(AtomList& at, const ReflectionArrays& refl, const RunState& run,
                        const ParameterBlock& par, const SavedInstructionLines& saved,
                        const torqa::UnitCell& cell, const torqa::SiteImages& images, const torqa::Clock& clock,
                        const torqa::Printer& out);

// The move to the nearest images alone (atom 1 stays; each later atom goes next to the
// nearest of the atoms before it, as they stand after their own moves).
void move_to_nearest_images(AtomList& at, std::int32_t n_atoms, const torqa::SiteImages& images);

// Name of atom number `serial` for the element symbol (two characters, upper case, a
// one-letter symbol padded with a blank): S001..S999, SA00..SZ99 for one letter; SE01..SE99,
// SEA0..SEZ9, SE0A..SEZZ for two. Nothing beyond the range of the symbol.
std::optional<std::string> result_atom_name(std::string_view symbol, int serial);

// The instruction line that ends a result file: the saved HKLF line with the code the run
// used, or "HKLF n" when the instructions ended with END, XXXX or the end of the file.
std::string result_hklf_line(const SavedInstructionLines& saved, std::int32_t n_saved_lines,
                             std::int32_t hklf_code);

// Every saved instruction line but the closing HKLF or END (told apart without regard to
// case), which a result file writes itself after the atoms.
void write_saved_instruction_lines(std::ostream& f, const SavedInstructionLines& saved,
                                   std::int32_t n_saved_lines);

// Lines of the PDB file before the atom records: CRYST1 and SCALE1..SCALE3.
std::string pdb_cell_records(const torqa::UnitCell& cell);

// Orthogonal coordinates in A of a fractional position, by the PDB scale matrix of the cell.
struct OrthogonalPosition {
  float x, y, z;
};
OrthogonalPosition pdb_orthogonal(const torqa::ScaleMatrix& m, float x, float y, float z);

// An orthogonal coordinate in the eight columns of a PDB record: 3 decimals, or fewer where a
// very long cell puts an atom below -999.999 or above 9999.999, so the columns stay readable.
std::string pdb_coordinate(float value);

}  // namespace torqad
