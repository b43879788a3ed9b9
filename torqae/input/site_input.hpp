// Heavy-atom site input - the atom lines of an instruction or result file, with MOVE, SFAC and UNIT.
#pragma once
#include <cstdint>

#include "torqae/core/cell_symmetry_table.hpp"
#include "torqae/core/heavy_atom_sites.hpp"
#include "torqae/core/saved_instruction_lines.hpp"
#include "torqae/core/switch_settings.hpp"
#include "torqae/input/header_input.hpp"

namespace torqae {

// The atom pass: reads on from the current line of the file (the header pass stopped at the
// SFAC line; in the CIF mode with FA data the file is read from its start) up to HKLF, END or
// the end of the file, or until h_limit sites are read when h_limit is not 0. Each atom line
// becomes a site of x, y, z (reduced to -5..5, MOVE applied) and occupancy x Z. A UNIT line
// turns the CIF mode with FA data into its mode with sites; without one that mode still runs
// as the mode with sites, with none. Bad lines end the run with the bad-file message.
void read_sites(HeaderLines& lines, InputMode& mode, std::int32_t h_limit, CellSymmetryTable& table,
                SavedInstructionLines& saved, HeavyAtomSites& sites);

// " nnnnnn heavy atoms read from .res file" (or .ins in the single-stem mode).
std::string sites_read_line(std::int64_t n, InputMode mode);

}  // namespace torqae
