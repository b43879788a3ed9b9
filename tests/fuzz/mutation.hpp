// Input mutation - deterministic damage to a text file: byte flips, huge and non-finite numbers,
// truncation, long lines, stray indices, and damage that knows the file's shape: limit values put
// into its fields, columns swapped and rescaled, lines cut at field boundaries, other line ends,
// duplicated keywords, stray records.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torqa_fuzz {

// A small generator with a fixed, platform-independent sequence for every seed.
struct Rng {
  std::uint64_t state;
  explicit Rng(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
  std::uint64_t next();
  // 0 .. n-1 (n > 0).
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// The fixed columns of a record line: the widths of its fields from column 1. Empty: the fields
// are the blank-separated words (each with the blanks before it).
using FieldLayout = std::vector<int>;

// What a mutated file is, for the mutations that know its shape.
struct InputShape {
  FieldLayout layout;
  // Damage that only this kind of file can take (another space group, a data set without
  // Friedel mates), or none.
  std::function<void(std::string&, Rng&)> special;
};

// The text after one to three mutations chosen by the generator.
std::string mutate(const std::string& text, Rng& rng, const InputShape& shape = {});

// Damage of one kind, for the shapes' special mutations and the self-check.
// The value right-justified in field `field` of the line starting at `line_start` (the field
// widened when the value is longer); false when the line has no such field.
bool put_in_field(std::string& text, std::size_t line_start, std::size_t field, const std::string& value,
                  const FieldLayout& layout);
// The LATT and SYMM lines of an instruction file replaced by those of another space group.
void other_space_group_instructions(std::string& text, Rng& rng);
// The quoted operators of a CIF file's symmetry loop replaced by those of another space group.
void other_space_group_cif(std::string& text, Rng& rng);
// torqac's instructions: another SPAG, a CELL that may contradict it, another data-set keyword.
void other_torqac_cell_or_group(std::string& text, Rng& rng);
// A scalepack file whose I- and sig(I-) fields are blank or marked missing on most or all
// records: no Friedel pair.
void without_friedel_mates(std::string& text, Rng& rng);
// A cell whose angles lie in one plane (90 30 120, 60 60 120, ...: no volume, a rounding above
// zero in single precision): the angles of the CELL line of an instruction file, or the angle
// keys of a CIF file.
void flat_cell(std::string& text, Rng& rng);
// A quoted operator of a CIF file's symmetry loop with a stray character inside its quotes:
// "!", "#", ";" and others.
void stray_character_in_operator(std::string& text, Rng& rng);
// A quoted operator that names no y axis ('x,x,z', "x,x,z", 'x, x, z', ..., some after an id),
// or an unquoted line with a y that names no x or no z axis ('x,x,y', '3 x,x,y'), in a CIF
// file's symmetry loop, in place of one of its operators or beside them: an operator line, and
// a singular one.
void singular_operator_line(std::string& text, Rng& rng);
// Changes to a CIF file that leave it reading as before: operators of its symmetry loop written
// without their quotes (one or all, now and then indented), as CIF allows for a value without
// blanks, or a new item that holds a y (a data name, a loop) directly after the last operator,
// or both.
void unquoted_operators_or_item_after_loop(std::string& text, Rng& rng);
// Changes to a CIF file that leave it reading as before, as other programs write the symmetry
// loop: one to four of an id column before the operators (its key before the loop's key, each
// operator after its number, now and then without its quotes), operators in double quotes (one
// or all), comment lines inside the loop (some holding a y or an operator), and the loop's
// current key _space_group_symop_operation_xyz in place of _symmetry_equiv_pos_as_xyz.
void ids_double_quotes_or_comments_in_loop(std::string& text, Rng& rng);
// Changes to a CIF file that leave it reading as before, as other programs write it: one or
// more of blanks inside its operators (after the commas, around the terms); ids beside the
// operators in every form ('4', "4", 1a, -1, 1/2, 'op 4'), all before them or all after them,
// with the id column's key before or after the loop's key; cell values with their uncertainty
// (63.4(2)); the reflection loop's columns in another order, each record's values moved with
// their names, now and then with a column no program reads (_refln_observed_status, o); data
// names in their dotted form (_cell.length_a, _refln.index_h) and in upper or mixed case.
void as_other_programs_write_it(std::string& text, Rng& rng);
// The reflection loop of a CIF file without one of the columns the programs read (any but an
// unread one added above): its data name and the value of every record under it.
void reflection_loop_without_a_column(std::string& text, Rng& rng);
// Changes to a CIF file that leave it reading as before, as CIF syntax has it: one to five of
// reflection columns no program reads (a quoted value with a blank, 'a b', or up to seven, rows
// of fourteen values); items whose values are text fields carrying a copy of a cell, of the
// refinement input, of a symmetry loop or a reflection loop, or prose naming data names; a save
// frame holding a cell, a symmetry loop or a reflection loop; comments after the header's items,
// after loop_, after the operators (now and then written without their quotes) and comment
// lines among the items; comments after the reflection names, comment lines and commented-out
// rows among the rows and after a row; a second data block (the file again, or records alone);
// rows padded past column 80, a cell item padded past it, all reflection names on the loop_
// line; rows over two or three lines with blank or comment lines between; the last name and the
// first row on one line.
void cif_syntax_forms(std::string& text, Rng& rng);
// Edges of CIF that leave a file reading as its twin: one to three of an item with an empty
// value ('', "", now and then a lone quote's, which never closes); a reflection column no program
// reads with empty values; empty ids beside the operators; a value of 65,537 characters and more
// in a column no program reads ahead of those read; an id column whose rows run over lines (the
// id alone and the operator on the next line, the id as a text field, the operator and then its
// id alone); an operator listed twice; the cell (torqae's) or the list code (torqaa's) as a loop
// of one row; phases below 0 (from -180 to 180, or less 360); rows with a word ("abc", "?", ".",
// "n/a") in a column read; lines ended by CR, CR LF or some by CR LF.
void cif_edge_forms(std::string& text, Rng& rng);
// Edges of CIF that the programs must refuse: operators that form no group (one left out, a
// translation mistyped, one added), the cell or the list code as a loop of two rows, a
// reflection loop without _refln_phase_calc, or a first data block without a reflection loop.
void cif_edge_refusals(std::string& text, Rng& rng);
// A CIF file whose symmetry loop is hidden: inside a text field, inside a save frame, or gone (now
// and then the group by name in its place). No operator stands outside them, so the programs
// must refuse the file.
void symmetry_loop_hidden(std::string& text, Rng& rng);
// Operator lists of a CIF file's symmetry loop (one quoted operator a line) that read as the
// group they list, each the twin of the same operators written in fractions from 0 to 1, the
// identity first and the others in the file's order: now and then the operators of another
// chiral group the cell allows first, then one to three of whole cells added to translations
// (x+1,y,z-1; z-1/3 for z+2/3), fractions written as decimals of two to six places (0.33,
// 0.1667, 0.125), an operator listed twice after itself (the identity, another, one with whole
// cells added), the identity moved to another place.
void operator_list_forms(std::string& text, Rng& rng);
// Lines of a CIF file's symmetry loop that the programs must refuse at their own line: a line of
// values without an operator in the loop of one column ('7'); in an id column made for it, an id
// that names an axis alone on its line ('x3') or a text field that holds one (';mirror y');
// a singular operator or one of two rows ('x, x, z', 'x, y').
void symmetry_loop_line_refusals(std::string& text, Rng& rng);
// A global_ block before the first data_ line, holding items, a symmetry loop with a wrong
// operator or a loop of h, k, l: it opens no data block, so the file reads as without it.
void global_block_before_data(std::string& text, Rng& rng);
// The SYMM lines of an instruction file (now and then those of another primitive hexagonal group
// first) with the fractions of one, some or all of them written as decimals of two to six places
// (0.333+Z, 0.1667+Z): the twin is the same file with the fractions.
void symm_decimals(std::string& text, Rng& rng);
// The SYMM lines of an instruction file (now and then those of another primitive hexagonal group,
// now and then its origin moved by 24ths) with one to three of: the identity written out among
// them (SYMM X, Y, Z; 1+X, Y, Z-1), an operator given again after it (as it was, with whole cells,
// a translation taken down a cell, or, with `decimals`, its fractions as decimals), whole cells
// on a translation (4/3+Z, -2/3+Z, 1+X), and, with `decimals`, translations as decimals below 0
// or beyond 1 (-0.1667+Z for 5/6+Z). The twin is the same file without the lines that add
// nothing and with the fractions from 0 to 1.
void symm_line_forms(std::string& text, Rng& rng, bool decimals);
// The SYMM lines of an instruction file (now and then those of another primitive hexagonal group,
// and for torqae (`phasing`) now and then its origin moved by 24ths) in one of: halves and whole
// cells as decimals of one place or none (.5+Z, 1.5+Z, -.5+Z, 1.+X, Z+0.) in one line or all, now
// and then with the identity so (SYMM X, Y, 0.+Z) or a line again so (.5+Z after 1/2+Z), whose
// twin has the fractions; for torqad, translations as sums of terms with whole cells up to a
// million (524288+2/3+Z, Z-3+1/6, 1/2-1/6+Z), whose twin has the one fraction; for torqae, lists
// that are no group: a translation as a decimal of one place or none of another value (1.+Z for
// 1/2+Z, .5 for 0, 0.3 for 1/3), a line again with a translation a little off its own (.54 beside
// .5, 0.51 beside 1/2, 0.53 beside 0.5), a translation off its 24th or mistyped by 1/24 in its line
// (0.506+Z, 13/24+Z), or all lines but one; and a list short of operators that is a group (the
// threefold axis's lines, or the twofold axis's), which is read.
void symm_places_and_groups(std::string& text, Rng& rng, bool phasing);
// The translations of a CIF file's symmetry loop in other forms, one input each: sums of terms
// (z+1/3+1/2, 1/3+z+1/2, z+256+1/6, z+131072.1667), read as their twins; a translation a little
// off its 24th (-x,y+0.506,-z; 0.51 beside 1/2) that makes no group; the origin moved by a shift
// that is no 24th, its translations written with two to six places, which form a group; F 4 3 2
// listed twice (once moved by whole cells) and x,y,z again, 193 rows of 96 operators, in a cubic
// cell (not in a monoclinic loop); or global_ ending the first data block before its reflection
// loop (refused at the global_ line) or after it (passed over).
void operator_translation_forms(std::string& text, Rng& rng);
// Free-format values far beyond any measurement (1e20 to 1e29, either sign now and then) in one
// of the given columns (blank-separated words, counted from 0) of one to three reflection lines
// (three whole numbers first), or of every one.
void huge_free_format_values(std::string& text, Rng& rng, const std::vector<std::size_t>& columns);
// A special mutation that is each time one of these, chosen by the generator.
std::function<void(std::string&, Rng&)> one_of(std::vector<std::function<void(std::string&, Rng&)>> specials);

// A stray record at exactly half the wavelength: one record of `data`, or a copy of it, given a
// multiple of its indices that lies near 0.8 to 1.6 A, and the wavelength of the first CELL line
// of `cell_text` set to twice that spacing (nine figures), so that the record lies at lambda/2
// to far less than single-precision rounding. `spacing` gives d in A of an index triple.
// Nothing changes when the data have no record with indices or the text no CELL wavelength.
void record_at_half_wavelength(std::string& data, std::string& cell_text, Rng& rng, const FieldLayout& layout,
                               const std::function<double(int, int, int)>& spacing);

// torqae's command-line switches: one to four switches of any letter, with ordinary, limit and
// unreadable values (the number of cycles kept at most `max_cycles`, see the README).
std::vector<std::string> torqae_switches(Rng& rng, int max_cycles);

// Every line of the keyword (FIND of a torqad instruction file, MAXM of torqac's) asks for at
// most `cap`: a first number above it, up to `largest_accepted` (what the instruction reader
// takes), becomes `cap`, with the rest of the line as it was. Larger numbers and all other lines
// stay, so the reader's refusals are still met.
void cap_first_number(std::string& text, std::string_view keyword, long long cap, double largest_accepted);

}  // namespace torqa_fuzz
