// Instructions of the data-preparation run - reading the keyword lines and checking and setting
// up the run from them: data-set combination, storage, cell, space group, wavelength, RIP.
#pragma once
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

#include "torqac/run_state.hpp"

namespace torqac {

// Reads the instruction lines until the end of the input, filling the slots, the data-set
// mask and the settings of RIP, RIPA, RIPW, DSCA and SMAD. Throws torqa::ProgramError with
// the message for an unknown keyword, a repeated one, or a bad RIPW or DSCA.
void read_instructions(TorqacRun& run, std::istream& in);

// One instruction line as it is read (without the line end).
void read_instruction_line(TorqacRun& run, std::string line);

// Checks and set-up after the input: the experiment of the data sets given, reflection
// storage, cell with its reciprocal metric, space group, default wavelength, DSCA for
// SIR/SIRAS and the RIP and RIPAS data lines for the SIR and MAD passes. Throws
// torqa::ProgramError.
void set_up_run(TorqacRun& run);

// The first n free-format numbers of a text (blanks, tabs and commas separate them); none
// when fewer than n numbers stand at its start.
std::optional<std::vector<float>> read_free_numbers(std::string_view text, int n);

// Cell constants read, wavelength (or -1 when not given) first; none when unreadable or
// when the axes and angles cannot form a cell.
std::optional<std::array<float, 7>> read_cell_constants(std::string_view text);


}  // namespace torqac
