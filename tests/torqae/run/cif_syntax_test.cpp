// Whole torqae runs on structure-factor CIF files written in the layouts CIF allows and other
// programs write: text fields, save frames, comments, a second data block, rows over several
// lines, names and values on one line, quoted values with blanks and long lines. Each variant
// is the C2 fixture (or the larger P65 one) with one thing changed, and gives its twin's
// console, listing and phases byte for byte, with and without -x (the reference phases read
// from the same file). Rows that never complete are warned and skipped, a file without a
// symmetry loop is refused where its reflection loop begins, and a cell value that is no number
// is refused at its own line; the old phase file is kept on every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/operator_texts.hpp"
#include "support/temp_folder.hpp"
#include "support/text_lines.hpp"
#include "support/working_folder.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/torqae_run_helpers.hpp"

namespace torqae {
namespace {

using torqa_test::lines_between;
using torqa_test::split_lines;
using torqa_test::with_lines;

using torqae_test::run_torqae;

std::string fixture(const std::string& name) {
  return torqa_test::file_text(std::string(TORQA_FIXTURE_DIR) + "/" + name);
}

// A run's exit status, console and every file it left beside the CIF file (the phases, the
// listing, and a phase file "old phases" that was there before the run).
struct Outcome {
  int status = -1;
  std::string console;
  std::map<std::string, std::string> files;
};

// A run in a folder that holds `inputs` and the old phase file: its exit status, console and every
// file but the inputs.
Outcome run_in_folder(const std::map<std::string, std::string>& inputs, std::vector<std::string> args,
                      bool reference_phases) {
  torqa_test::WorkingFolder folder;
  for (const auto& [name, text] : inputs) folder.write(name, text);
  folder.write("xx.phs", "old phases\n");
  if (reference_phases) args.push_back("-x");
  const auto r = run_torqae(args);
  Outcome o{r.status, r.console, {}};
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) == 0) o.files[name] = folder.read(name);
  }
  return o;
}

Outcome run_on(const std::string& cif, bool reference_phases) {
  return run_in_folder({{"xx.fcf", cif}}, {"xx.fcf", "-l0"}, reference_phases);
}

void expect_same(const Outcome& got, const Outcome& expected, const std::string& what) {
  EXPECT_EQ(got.status, expected.status) << what << "\n" << got.console;
  EXPECT_EQ(torqa_test::first_difference(got.console, expected.console), "") << "console of " << what;
  for (const auto& [name, text] : expected.files) {
    const auto other = got.files.find(name);
    ASSERT_NE(other, got.files.end()) << name << " not written for " << what;
    EXPECT_EQ(torqa_test::first_difference(other->second, text), "") << name << " of " << what;
  }
  EXPECT_EQ(got.files.size(), expected.files.size()) << what;
}

// A variant of a twin: its name and its text.
struct Variant {
  std::string name;
  std::string text;
};

// Each variant gives its twin's run byte for byte, without and with -x.
void expect_twin_runs(const std::string& twin, const std::vector<Variant>& variants) {
  for (bool x : {false, true}) {
    const Outcome expected = run_on(twin, x);
    ASSERT_EQ(expected.status, 0) << expected.console;
    ASSERT_NE(expected.files.at("xx.phs"), "old phases\n");
    // With -x the same file gives the reference phases too.
    ASSERT_EQ(expected.console.find(" phases assigned\n") != std::string::npos, x) << expected.console;
    for (const auto& v : variants) {
      SCOPED_TRACE(v.name + (x ? " (-x)" : ""));
      ASSERT_NE(v.text, twin);
      expect_same(run_on(v.text, x), expected, v.name + "\n" + v.text);
    }
  }
}

// The names of the C2 fixture's reflection loop (lines 17 to 23), each followed by `after`.
std::string c2_names(const std::string& after) {
  std::string names;
  for (const char* n : {"_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_squared_meas",
                        "_refln_F_squared_sigma", "_refln_F_calc", "_refln_phase_calc"})
    names += std::string(" ") + n + after + "\n";
  return names;
}

// The C2 fixture, c2_symop.fcf: the cell on lines 2 to 7, the symmetry loop on lines 8 to 15
// (ids before the operators, a comment line at 13), the reflection loop's loop_ on line 16, its
// names on lines 17 to 23 and five rows on lines 24 to 28:
//    1 1 0, 2 0 0, 0 2 0, 1 1 1, 2 0 -1.
TEST(TorqaeCifSyntax, TextFieldsAndSaveFramesChangeNothing) {
  const std::string twin = fixture("c2_symop.fcf");
  // A field that carries a copy of the refinement's own CIF after the cell's a: its cell, its
  // operators (of P2 along z) and its prose that names the columns are one value, not items.
  const std::string field_with_cell = "_iucr_refine_fcf_details\n;\ndata_model\n_cell_length_a 20.000\n;\n";
  const std::string field_with_loop =
      "_iucr_refine_fcf_details\n;\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, z'\n;\n";
  const std::string field_with_prose =
      "_iucr_refine_fcf_details\n"
      ";\n"
      "Fc and the phase (_refln_phase_calc) are those of the final model; the\n"
      "indices (_refln_index_h, _refln_index_k, _refln_index_l) are as measured.\n"
      ";\n";
  expect_twin_runs(
      twin, {
                {"text field holding a cell, after the cell's a", with_lines(twin, 3, 0, field_with_cell)},
                {"text field holding a cell, first in the block", with_lines(twin, 2, 0, field_with_cell)},
                {"text field holding a symmetry loop, after the operators", with_lines(twin, 16, 0, field_with_loop)},
                {"text field holding a symmetry loop, between the cell and the operators",
                 with_lines(twin, 8, 0, field_with_loop)},
                {"text field whose prose names the columns", with_lines(twin, 2, 0, field_with_prose)},
                {"text field whose prose names the columns, before the reflection loop",
                 with_lines(twin, 16, 0, field_with_prose)},
                {"text field whose first line follows its semicolon",
                 with_lines(twin, 3, 0, "_iucr_refine_fcf_details\n;TITL xx in C2\n_cell_length_a 20.000\n;\n")},
                {"text field holding a line that begins with a blank and a semicolon",
                 with_lines(twin, 16, 0, "_iucr_refine_fcf_details\n;\n ; _cell_length_a 20\n;\n")},
                {"save frame holding a cell", with_lines(twin, 3, 0, "save_model\n_cell_length_a 20.000\nsave_\n")},
                {"save frame holding a symmetry loop",
                 with_lines(twin, 16, 0,
                            "save_model\nloop_\n _symmetry_equiv_pos_as_xyz\n 'x, y, z'\n '-x, -y, z'\nsave_\n")},
            });
}

TEST(TorqaeCifSyntax, CommentsWhereverCifAllowsThem) {
  const std::string twin = fixture("c2_symop.fcf");
  // The loop as an mmCIF file writes it: ids first, dotted names.
  const std::string mmcif_loop =
      "loop_\n_refln.wavelength_id\n_refln.crystal_id\n_refln.scale_group_code\n_refln.index_h\n_refln.index_k\n"
      "_refln.index_l\n_refln.F_squared_meas\n_refln.F_squared_sigma\n_refln.F_calc\n_refln.phase_calc\n"
      "1 1 1   1   1   0  400.0  4.0  19.0  0.0\n"
      "1 1 1   2   0   0  100.0  2.0  9.0  90.0\n"
      "1 1 1   0   2   0  100.0  2.0  9.0  45.0\n";
  const std::string mmcif_rest =
      "1 1 1   1   1   1  200.0  3.0  14.0  30.0\n1 1 1   2   0  -1  150.0  3.0  12.0  60.0\n";
  expect_twin_runs(
      twin,
      {
          {"comment after each name of the reflection loop", with_lines(twin, 17, 7, c2_names("   # from dataset d"))},
          {"comment after each name, one blank before it", with_lines(twin, 17, 7, c2_names(" #from dataset d"))},
          {"comment after the operator key",
           with_lines(twin, 10, 1, " _space_group_symop_operation_xyz # x,y,z form\n")},
          {"comment after an unquoted operator", with_lines(twin, 12, 1, " 2 -x,y,-z # symmetry\n")},
          {"comment after a quoted operator", with_lines(twin, 12, 1, " 2 '-x,y,-z' # symmetry y\n")},
          {"cell values on the lines after their names",
           with_lines(twin, 2, 6,
                      "_cell_length_a\n 10\n_cell_length_b\n\n 12\n_cell_length_c   # from 2 scans\n 14\n"
                      "_cell_angle_alpha\n 90\n_cell_angle_beta\n 100\n_cell_angle_gamma\n 90\n")},
          {"comment after a cell value", with_lines(twin, 3, 1, "_cell_length_b 12 # from 2 y scans\n")},
          {"comment lines among the rows", with_lines(twin, 26, 0, "# the weak_reflections follow\n#\n")},
          {"comment after a row", with_lines(twin, 25, 1, "   2   0   0  100.0  2.0  9.0  90.0 # 3 1 0 next\n")},
          {"comments holding quotes", with_lines(with_lines(twin, 12, 1, " 2 -x,y,-z # the 2-fold's y\n"), 17, 1,
                                                 " _refln_index_h   # Miller's h, from 'dataset d\n")},
          {"loop in mmCIF layout with ids first", with_lines(twin, 16, 13, mmcif_loop + mmcif_rest)},
          {"loop in mmCIF layout with a commented-out row",
           with_lines(twin, 16, 13, mmcif_loop + "#1 1 1   3   1   0  900.0  9.0  30.0  0.0\n" + mmcif_rest)},
          {"commented-out row", with_lines(twin, 26, 0, "#   3   1   0  900.0  9.0  30.0  0.0\n")},
      });
}

TEST(TorqaeCifSyntax, OnlyTheFirstDataBlockIsRead) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string second_block =
      "data_second\n_cell_length_a 20\nloop_\n _symmetry_equiv_pos_as_xyz\n 'x, y, z'\nloop_\n" + c2_names("") +
      "   3   1   0  300.0  3.0  17.0  10.0\n   1   1   2  100.0  2.0  9.0  20.0\n";
  expect_twin_runs(twin, {
                             {"second data block with rows", twin + second_block},
                             {"second data block after a blank line", twin + "\n" + second_block},
                             {"second data block with no loop_ of its own",
                              twin + "data_second\n   3   1   0  300.0  3.0  17.0  10.0\n"},
                         });
}

// A symmetry loop written with more than one row a line: every quoted operator of a line is one
// operator, with ids beside them or without, so the group is C2 as in the twin (lines 8 to 15:
// loop_, the id and operator keys, four operators and a comment).
TEST(TorqaeCifSyntax, SeveralOperatorsOnOneLine) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string head = "loop_\n _space_group_symop_id\n _space_group_symop_operation_xyz\n";
  expect_twin_runs(twin, {
                             {"two quoted operators a line",
                              with_lines(twin, 8, 8,
                                         "loop_\n _space_group_symop_operation_xyz\n 'x, y, z' '-x, y, -z'\n"
                                         " 'x+1/2, y+1/2, z' '-x+1/2, y+1/2, -z'\n")},
                             {"two rows of id and operator a line",
                              with_lines(twin, 8, 8,
                                         head + " 1 'x,y,z' 2 '-x,y,-z'\n 3 'x+1/2,y+1/2,z' 4 '-x+1/2,y+1/2,-z'\n")},
                             {"every operator on the loop_ line",
                              with_lines(twin, 8, 8,
                                         "loop_ _symmetry_equiv_pos_as_xyz 'x,y,z' '-x,y,-z' 'x+1/2,y+1/2,z' "
                                         "'-x+1/2,y+1/2,-z'\n")},
                         });
}

// Fourteen names, the seven torqae reads and seven it passes over, each row on two lines as a
// writer that keeps its lines short lays it out: the second lines are rows of numbers too.
std::string c2_fourteen_name_loop() {
  return "loop_\n" + c2_names("") +
         " _refln_A_calc\n _refln_B_calc\n _refln_F_meas\n _refln_F_sigma\n _refln_d_spacing\n"
         " _refln_sint/lambda\n _refln_scale_group_code\n"
         "   1   1   0  400.0  4.0  19.0  0.0\n    19.00    0.00  20.00  0.10  6.3448  0.0788  1\n"
         "   2   0   0  100.0  2.0  9.0  90.0\n     0.00    9.00  10.00  0.10  4.9240  0.1015  1\n"
         "   0   2   0  100.0  2.0  9.0  45.0\n     6.36    6.36  10.00  0.10  6.0000  0.0833  1\n"
         "   1   1   1  200.0  3.0  14.0  30.0\n    12.12    7.00  14.14  0.11  5.3030  0.0943  1\n"
         "   2   0  -1  150.0  3.0  12.0  60.0\n     6.00   10.39  12.25  0.12  4.2870  0.1166  1\n";
}

// A row written with blanks so that the Fc value ends at column 84 (the phase after it).
std::string padded_row(const std::string& before_fc, const std::string& fc, const std::string& after_fc) {
  return before_fc + std::string(84 - before_fc.size() - fc.size(), ' ') + fc + after_fc + "\n";
}

TEST(TorqaeCifSyntax, RowsOverLinesNamesAndValuesOnOneLineQuotedValuesAndLongLines) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string padded = padded_row("   1   1   0  400.0  4.0", "19.0", "  0.0") +
                             padded_row("   2   0   0  100.0  2.0", "9.0", "  90.0") +
                             padded_row("   0   2   0  100.0  2.0", "9.0", "  45.0") +
                             padded_row("   1   1   1  200.0  3.0", "14.0", "  30.0") +
                             padded_row("   2   0  -1  150.0  3.0", "12.0", "  60.0");
  ASSERT_EQ(split_lines(padded)[0].find("19.0"), 80u);  // columns 81 to 84
  const std::string one_line_names =
      "loop_ _refln_index_h _refln_index_k _refln_index_l _refln_F_squared_meas _refln_F_squared_sigma "
      "_refln_F_calc _refln_phase_calc\n";
  ASSERT_EQ(one_line_names.size(), 128u);  // 127 characters and the line end
  const std::string with_status =
      "loop_\n _refln_index_h\n _refln_index_k\n _refln_index_l\n _refln_observed_status\n _refln_F_squared_meas\n"
      " _refln_F_squared_sigma\n _refln_F_calc\n _refln_phase_calc\n"
      "   1   1   0 'a b'  400.0  4.0  19.0  0.0\n   2   0   0  o  100.0  2.0  9.0  90.0\n"
      "   0   2   0 'a #b'  100.0  2.0  9.0  45.0\n   1   1   1 'a, b'  200.0  3.0  14.0  30.0\n"
      "   2   0  -1 'it's'  150.0  3.0  12.0  60.0\n";
  // Unquoted values with commas in the same column: each is one value.
  const std::string with_commas =
      with_lines(with_status, 10, 5,
                 "   1   1   0 o,x  400.0  4.0  19.0  0.0\n   2   0   0  1,2  100.0  2.0  9.0  90.0\n"
                 "   0   2   0 ,  100.0  2.0  9.0  45.0\n   1   1   1 o  200.0  3.0  14.0  30.0\n"
                 "   2   0  -1 a,b,c  150.0  3.0  12.0  60.0\n");
  expect_twin_runs(
      twin,
      {
          {"row split after its l", with_lines(twin, 25, 1, "   2   0   0\n  100.0  2.0  9.0  90.0\n")},
          {"row split after its l, a blank line between",
           with_lines(twin, 25, 1, "   2   0   0\n\n  100.0  2.0  9.0  90.0\n")},
          {"row split after its l, a comment line between",
           with_lines(twin, 25, 1, "   2   0   0\n# its intensities\n  100.0  2.0  9.0  90.0\n")},
          {"row over three lines", with_lines(twin, 25, 1, "   2\n   0   0  100.0\n  2.0  9.0  90.0\n")},
          {"first and last rows split", with_lines(with_lines(twin, 28, 1, "   2   0  -1  150.0  3.0\n  12.0  60.0\n"),
                                                   24, 1, "   1   1   0\n  400.0  4.0  19.0  0.0\n")},
          {"fourteen names, each row on two lines", with_lines(twin, 16, 13, c2_fourteen_name_loop())},
          {"last name and first row on one line",
           with_lines(twin, 23, 2, " _refln_phase_calc   1   1   0  400.0  4.0  19.0  0.0\n")},
          {"last name and part of the first row on one line",
           with_lines(twin, 23, 2, " _refln_phase_calc   1   1   0\n  400.0  4.0  19.0  0.0\n")},
          {"quoted status values with blanks in an extra column", with_lines(twin, 16, 13, with_status)},
          {"quoted status value with a blank in double quotes",
           with_lines(twin, 16, 13, with_lines(with_status, 11, 1, "   2   0   0 \"a b\"  100.0  2.0  9.0  90.0\n"))},
          {"tabs between the values", torqa_test::with_tabs(twin)},
          {"lines that end in a carriage return", torqa_test::with_crlf(twin)},
          {"unquoted values with commas in an extra column", with_lines(twin, 16, 13, with_commas)},
          {"rows padded so that Fc ends at column 84", with_lines(twin, 24, 5, padded)},
          {"all seven names on the loop_ line", with_lines(twin, 16, 8, one_line_names)},
          {"operator past column 80", with_lines(twin, 12, 1, " 2" + std::string(80, ' ') + "-x,y,-z\n")},
      });
}

// The larger P65 set as a refinement program writes it, every row split after its l, and with
// fourteen names: each gives the run of the file as written.
TEST(TorqaeCifSyntax, EveryRowOverTwoLinesInALargerSet) {
  const std::string layout = fixture("p65_refinement_layout.fcf");
  const std::string& twin = layout;
  std::string split, commented, fourteen;
  for (const std::string& row : split_lines(lines_between(layout, 31, 46))) {
    split += row.substr(0, 15) + "\n" + row.substr(15);
    commented += row.substr(0, 15) + "\n#\n\n" + row.substr(15);
    fourteen += row.substr(0, row.size() - 1) + "\n  1 1 1  0.00  0.00  0.00  0.00\n";
  }
  const std::string extra_names =
      " _refln_A_calc\n _refln_B_calc\n _refln_F_meas\n _refln_F_sigma\n _refln_wavelength_id\n _refln_crystal_id\n"
      " _refln_scale_group_code\n";
  expect_twin_runs(twin,
                   {
                       {"every row split after its l", with_lines(layout, 31, 16, split)},
                       {"every row split, comment and blank lines between", with_lines(layout, 31, 16, commented)},
                       {"fourteen names, each row on two lines",
                        with_lines(layout, 24, 23, lines_between(layout, 24, 30) + extra_names + fourteen)},
                   });
}

// The warning for a record of the CIF file that cannot be read, inserted before the count line
// of the run (console and listing) of the file without that record.
Outcome with_warnings(Outcome o, const std::string& warnings, int reflections) {
  const std::string count = std::string(9 - std::to_string(reflections).size(), ' ') + std::to_string(reflections) +
                            " reflections read from file xx.fcf\n";
  for (std::string* text : {&o.console, &o.files.at("xx.lst")}) {
    const size_t at = text->find(count);
    EXPECT_NE(at, std::string::npos) << *text;
    if (at != std::string::npos) text->insert(at, warnings);
  }
  return o;
}

// A row whose lines carry the values past the loop's count, or that the loop's end cuts short,
// is one unreadable record, warned at the line where it begins and skipped; it is never read by
// place. The run is that of the file without the row, with the warning.
TEST(TorqaeCifSyntax, RowsThatNeverCompleteAreWarnedAndSkipped) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string without_200 = with_lines(twin, 25, 1, "");
  const std::string without_20m1 = with_lines(twin, 28, 1, "");
  auto warning = [](int line) {
    return " ** Warning: unreadable record at line " + std::to_string(line) + " of xx.fcf skipped **\n";
  };
  struct Case {
    std::string name;
    std::string text;
    std::string twin_without_the_row;
    std::string warnings;
    int reflections = 4;  // read from the file
  };
  const Case cases[] = {
      {"second line carries the values past the count",
       with_lines(twin, 25, 1, "   2   0   0  100.0\n  2.0  9.0  90.0  5.0\n"), without_200, warning(25)},
      {"third line carries the values past the count",
       with_lines(twin, 25, 1, "   2   0   0\n  100.0  2.0\n\n  9.0  90.0  5.0\n"), without_200, warning(25)},
      {"the next row read after the record",
       with_lines(twin, 25, 2, "   2   0   0  100.0\n  2.0  9.0  90.0  5.0\n   0   2   0\n  100.0  2.0  9.0  45.0\n"),
       without_200, warning(25)},
      {"the file ends mid-row", with_lines(twin, 28, 1, "   2   0  -1  150.0  3.0\n"), without_20m1, warning(28)},
      {"the file ends mid-row, after a comment line", with_lines(twin, 28, 1, "   2   0  -1  150.0  3.0\n# end\n"),
       without_20m1, warning(28)},
      {"a second data block ends the loop mid-row",
       with_lines(twin, 28, 1, "   2   0  -1  150.0  3.0\ndata_second\n   2   0  -1  150.0  3.0  12.0  60.0\n"),
       without_20m1, warning(28)},
      {"an item ends the loop mid-row",
       with_lines(twin, 28, 1, "   2   0  -1  150.0\n  3.0  12.0\n_refln_observed_criterion 'F^2^>2u(F^2^)'\n"),
       without_20m1, warning(28)},
      {"a loop_ ends the loop mid-row", with_lines(twin, 28, 1, "   2   0  -1  150.0  3.0\nloop_\n _torqa_note\n 1\n"),
       without_20m1, warning(28)},
      // A line holding a whole row after a part of one carries the values past the count: the
      // part and that row are one record.
      {"a whole row after a part of one", with_lines(twin, 25, 1, "   2   0   0\n"), with_lines(twin, 25, 2, ""),
       warning(25), 3},
      {"a part of a row before the first row", with_lines(twin, 24, 0, "   1   1\n"), with_lines(twin, 24, 1, ""),
       warning(24)},
      // Two records, the second counted by the lines of the file as it stands.
      {"two rows that never complete",
       with_lines(with_lines(twin, 28, 1, "   2   0  -1  150.0  3.0\n"), 25, 1,
                  "   2   0   0  100.0\n  2.0  9.0  90.0  5.0\n"),
       with_lines(with_lines(twin, 28, 1, ""), 25, 1, ""), warning(25) + warning(29), 3},
  };
  for (bool x : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (x ? " (-x)" : ""));
      const Outcome without = run_on(c.twin_without_the_row, x);
      ASSERT_EQ(without.status, 0) << without.console;
      expect_same(run_on(c.text, x), with_warnings(without, c.warnings, c.reflections), c.name + "\n" + c.text);
    }
  }
}

// A refused file: the run's last lines are the message, the exit status 1 and the old phase
// file is kept.
void expect_refused(const std::string& name, const std::string& cif, const std::string& message) {
  SCOPED_TRACE(name);
  const Outcome o = run_on(cif, false);
  EXPECT_EQ(o.status, 1) << cif << "\n" << o.console;
  ASSERT_GE(o.console.size(), message.size()) << o.console;
  EXPECT_EQ(o.console.substr(o.console.size() - message.size()), message) << cif << "\n" << o.console;
  EXPECT_EQ(o.files.at("xx.phs"), "old phases\n");
}

std::string bad_file_at(int line, const std::string& second_line) {
  const std::string n = std::to_string(line);
  return "\n ** Bad .ins, .res or .fcf file at line" + std::string(8 - n.size(), ' ') + n + " **\n " + second_line +
         "\n\n";
}

// A file without a symmetry loop before its reflection loop is refused where the reflection
// loop begins (its loop_ line): the group cannot be taken for P1. A loop inside a text field or
// a save frame, or after the reflections, is no symmetry loop of the file.
TEST(TorqaeCifSyntax, AFileWithoutASymmetryLoopIsRefused) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string loop = lines_between(twin, 8, 15);
  const std::string missing = " No symmetry operator loop before the reflection loop";
  expect_refused("no symmetry loop", with_lines(twin, 8, 8, ""), bad_file_at(8, missing));
  expect_refused(
      "the group by its name only",
      with_lines(twin, 8, 8, "_symmetry_space_group_name_H-M   'C 1 2 1'\n_space_group_name_H-M_alt   'C 1 2 1'\n"),
      bad_file_at(10, missing));
  expect_refused("the symmetry loop only inside a text field",
                 with_lines(twin, 8, 8, "_iucr_refine_fcf_details\n;\n" + loop + ";\n"), bad_file_at(19, missing));
  expect_refused("the symmetry loop only inside a save frame",
                 with_lines(twin, 8, 8, "save_symmetry\n" + loop + "save_\n"), bad_file_at(18, missing));
  expect_refused("the symmetry loop after the reflection loop", with_lines(twin, 8, 8, "") + loop,
                 bad_file_at(8, missing));
  expect_refused("the symmetry loop in a second data block", with_lines(twin, 8, 8, "") + "data_symmetry\n" + loop,
                 bad_file_at(8, missing));
}

// A cell value that is no number is a bad line at its own line, the line shown as torqae shows
// lines (upper case).
TEST(TorqaeCifSyntax, ACellValueThatIsNoNumberIsABadLineAtItsOwnLine) {
  const std::string twin = fixture("c2_symop.fcf");
  expect_refused("alpha ?", with_lines(twin, 5, 1, "_cell_angle_alpha ?\n"), bad_file_at(5, "_CELL_ANGLE_ALPHA ?"));
  expect_refused("alpha .", with_lines(twin, 5, 1, "_cell_angle_alpha .\n"), bad_file_at(5, "_CELL_ANGLE_ALPHA ."));
  expect_refused("b a word", with_lines(twin, 3, 1, "_cell_length_b   unknown\n"),
                 bad_file_at(3, "_CELL_LENGTH_B   UNKNOWN"));
  expect_refused("gamma ?", with_lines(twin, 7, 1, "_cell_angle_gamma ?\n"), bad_file_at(7, "_CELL_ANGLE_GAMMA ?"));
  expect_refused("a in dotted form, ?", with_lines(twin, 2, 1, "_cell.length_a ?\n"),
                 bad_file_at(2, "_CELL.LENGTH_A ?"));
  // A line longer than 80 characters: its first 77 are shown.
  expect_refused(
      "alpha ? and a long comment",
      with_lines(twin, 5, 1,
                 "_cell_angle_alpha ?   # not measured: the cell of this refinement was taken from powder data\n"),
      bad_file_at(5, "_CELL_ANGLE_ALPHA ?   # NOT MEASURED: THE CELL OF THIS REFINEMENT WAS TAKEN F"));
}

// A row of the symmetry loop may run over lines as any CIF row does: an id alone on its line (or
// in a text field) goes on in the next line, whose operator completes the row; an id left alone
// after the last operator is passed over. Each layout reads as the loop with one row a line.
TEST(TorqaeCifSyntax, SymmetryRowsOverLines) {
  // c2_symop.fcf: the ids 1 to 4 before the operators on lines 11, 12, 14 and 15.
  const std::string c2 = fixture("c2_symop.fcf");
  const std::string split_ids = " 1\n x,y,z\n 2\n -x,y,-z\n # the C-centred copies\n 3\n x+1/2,y+1/2,z\n 4\n -x+1/2,y+1/2,-z\n";
  expect_twin_runs(
      c2, {
              {"the second row's id alone on its line", with_lines(c2, 12, 1, " 2\n -x,y,-z\n")},
              {"the second row's id alone, the operator quoted", with_lines(c2, 12, 1, " 2\n '-x, y, -z'\n")},
              {"every id alone on its line", with_lines(c2, 11, 5, split_ids)},
              {"an id as a text field", with_lines(c2, 12, 1, ";\n2\n;\n '-x, y, -z'\n")},
              {"an id as a text field, the operator after its closing semicolon",
               with_lines(c2, 12, 1, ";\n2\n; '-x, y, -z'\n")},
              {"an id in quotes alone on its line", with_lines(c2, 12, 1, " '2'\n '-x, y, -z'\n")},
              {"the id after the operators, each alone on its line",
               with_lines(c2, 9, 7,
                          " _space_group_symop_operation_xyz\n _space_group_symop_id\n 'x, y, z'\n 1\n"
                          " '-x, y, -z'\n 2\n 'x+1/2, y+1/2, z'\n 3\n '-x+1/2, y+1/2, -z'\n 4\n")},
          });
  // The refinement layout of P65, with an id column: the six operators split after their ids.
  const std::string p65 = fixture("p65_refinement_layout.fcf");
  const std::string ids_and_operators = " _space_group_symop_id\n _space_group_symop_operation_xyz\n"
                                        " 1 'x, y, z'\n 2 '-y, x-y, z+2/3'\n 3 '-x+y, -x, z+1/3'\n"
                                        " 4 '-x, -y, z+1/2'\n 5 'y, -x+y, z+1/6'\n 6 'x-y, x, z+5/6'\n";
  const std::string split = " _space_group_symop_id\n _space_group_symop_operation_xyz\n"
                            " 1 'x, y, z'\n 2 '-y, x-y, z+2/3'\n 3 '-x+y, -x, z+1/3'\n"
                            " 4 '-x, -y, z+1/2'\n 5 'y, -x+y, z+1/6'\n 6\n 'x-y, x, z+5/6'\n";
  const std::string all_split = " _space_group_symop_id\n _space_group_symop_operation_xyz\n"
                                " 1\n 'x, y, z'\n 2\n '-y, x-y, z+2/3'\n 3\n '-x+y, -x, z+1/3'\n"
                                " 4\n '-x, -y, z+1/2'\n 5\n 'y, -x+y, z+1/6'\n 6\n 'x-y, x, z+5/6'\n";
  const std::string twin = with_lines(p65, 8, 7, ids_and_operators);
  expect_twin_runs(twin, {{"the last row split", with_lines(p65, 8, 7, split)},
                          {"every row split", with_lines(p65, 8, 7, all_split)}});
}

// A list of operators that is no group (one lost, or a translation mistyped) is refused where
// the symmetry loop begins; read as it stands it would be another space group. An operator listed
// twice, the identity among them, is one operator.
TEST(TorqaeCifSyntax, OperatorsThatFormNoGroupAreRefused) {
  const std::string c2 = fixture("c2_symop.fcf");
  const std::string p65 = fixture("p65_plain.fcf");
  const std::string no_group = " Symmetry operators do not form a group";
  expect_refused("C2 without its two-fold", with_lines(c2, 12, 1, ""), bad_file_at(8, no_group));
  expect_refused("C2 without a centred copy", with_lines(c2, 15, 1, ""), bad_file_at(8, no_group));
  expect_refused("P65 without its six-fold", with_lines(p65, 13, 1, ""), bad_file_at(7, no_group));
  expect_refused("P65 with a translation mistyped", with_lines(p65, 13, 1, " 'y,-x+y,z+1/4'\n"),
                 bad_file_at(7, no_group));
  expect_refused("P65 with a translation that is no centring",
                 with_lines(p65, 9, 0, " 'x,y,z+1/4'\n"), bad_file_at(7, no_group));
  expect_refused("the operators in a row without loop_",
                 with_lines(p65, 7, 7, "_symmetry_equiv_pos_as_xyz 'x,y,z' '-y,x-y,z+2/3' '-x+y,-x,z+1/3'\n"
                                       " '-x,-y,z+1/2'\n"),
                 bad_file_at(7, no_group));
  expect_twin_runs(p65, {{"an operator listed twice", with_lines(p65, 11, 0, " '-x+y,-x,z+1/3'\n")},
                         {"the identity listed twice", with_lines(p65, 9, 0, " 'x,y,z'\n")},
                         {"the identity written twice, once with whole-cell translations",
                          with_lines(p65, 9, 0, " 'x+1,y,z-1'\n")}});
  expect_twin_runs(c2, {{"a centred copy listed twice", with_lines(c2, 15, 0, " 3 x+1/2,y+1/2,z\n")}});
}

// A row whose values are all ids leaves an operator out: the file is refused where that row
// begins rather than read with the list short.
TEST(TorqaeCifSyntax, ARowWithoutAnOperatorIsRefused) {
  const std::string c2 = fixture("c2_symop.fcf");
  expect_refused("two ids on one line", with_lines(c2, 12, 1, " 2 2a\n"), bad_file_at(12, " 2 2A"));
  expect_refused("two ids on two lines", with_lines(c2, 12, 1, " 2\n 2a\n"), bad_file_at(12, " 2"));
  expect_refused("an id as a text field, then an id", with_lines(c2, 12, 1, ";\n2\n;\n 2a\n"), bad_file_at(12, ";"));
}

// A cell written as a loop of one row, as CIF libraries write a category, is the cell of its six
// items; a second row is a bad line where it begins.
TEST(TorqaeCifSyntax, ACellWrittenAsALoopOfOneRow) {
  const std::string c2 = fixture("c2_symop.fcf");
  const std::string names = "loop_\n _cell_length_a\n _cell_length_b\n _cell_length_c\n _cell_angle_alpha\n"
                            " _cell_angle_beta\n _cell_angle_gamma\n";
  expect_twin_runs(
      c2, {
              {"one row on one line", with_lines(c2, 2, 6, names + " 10 12 14 90 100 90\n")},
              {"one row over two lines", with_lines(c2, 2, 6, names + " 10 12 14\n 90 100 90\n")},
              {"a loop after the operators",
               with_lines(with_lines(c2, 16, 0, names + " 10 12 14 90 100 90\n"), 2, 6, "")},
              {"with a category's other item", with_lines(c2, 2, 6, "loop_\n _cell.entry_id\n _cell.length_a\n"
                                                                    " _cell.length_b\n _cell.length_c\n"
                                                                    " _cell.angle_alpha\n _cell.angle_beta\n"
                                                                    " _cell.angle_gamma\n xx 10.00(1) 12.000(2)"
                                                                    " 14.0 90.0 100.00(3) 90.0\n")},
          });
  expect_refused("two rows", with_lines(c2, 2, 6, names + " 10 12 14 90 100 90\n 11 12 14 90 100 90\n"),
                 bad_file_at(10, " 11 12 14 90 100 90"));
  expect_refused("gamma before alpha", with_lines(c2, 2, 6, "loop_\n _cell_length_a\n _cell_length_b\n"
                                                           " _cell_length_c\n _cell_angle_gamma\n"
                                                           " _cell_angle_alpha\n _cell_angle_beta\n"
                                                           " 10 12 14 90 90 100\n"),
                 bad_file_at(9, " 10 12 14 90 90 100"));
  expect_refused("a value that is no number, at its own line",
                 with_lines(c2, 2, 6, names + " 10 12 14\n ? 100 90\n"), bad_file_at(10, " ? 100 90"));
}

// The reflection loop is the first loop that lists h: one without the phase column is refused
// where its reflections begin, and a block without a reflection loop at its end.
TEST(TorqaeCifSyntax, TheReflectionLoopIsTheFirstLoopThatListsH) {
  const std::string c2 = fixture("c2_symop.fcf");
  expect_refused("no phase column", with_lines(c2, 23, 1, ""), bad_file_at(23, " No _refln_phase_calc column in the reflection loop"));
  const std::string intensities = "loop_\n _refln_index_h\n _refln_index_k\n _refln_index_l\n _refln_intensity_meas\n"
                                  "   1   1   0  400.0\n";
  expect_refused("an intensities loop first", with_lines(c2, 16, 0, intensities),
                 bad_file_at(21, " No _refln_F_squared_meas column in the reflection loop"));
  expect_refused("no reflection loop", lines_between(c2, 1, 15), bad_file_at(16, " No reflection loop in the first data block"));
  expect_refused("the reflection loop in a second block", lines_between(c2, 1, 15) + "data_two\n" + lines_between(c2, 16, 28),
                 bad_file_at(16, " No reflection loop in the first data block"));
}

// A CIF row with a value that is no number where torqae reads one (a word, "n/a", "?" or ".") is
// an unreadable record as a row with a value no field can hold is: warned at the line where it
// begins, skipped, and counted with the others. The run is that of the file without the row,
// with the warning; the 1e8 row gives the same run.
TEST(TorqaeCifRowsWithWords, WarnedAndSkippedAsARowNoFieldCanHold) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string without_200 = with_lines(twin, 25, 1, "");
  const std::string warning = " ** Warning: unreadable record at line 25 of xx.fcf skipped **\n";
  struct Case {
    std::string name;
    std::string row;  // in place of line 25, "   2   0   0  100.0  2.0  9.0  90.0"
  };
  const Case cases[] = {
      {"abc for Fo^2", "   2   0   0  abc  2.0  9.0  90.0\n"},
      {"n/a for the phase", "   2   0   0  100.0  2.0  9.0  n/a\n"},
      {"? for the phase", "   2   0   0  100.0  2.0  9.0  ?\n"},
      {". for the phase", "   2   0   0  100.0  2.0  9.0  .\n"},
      {"? for the sigma", "   2   0   0  100.0  ?  9.0  90.0\n"},
      {"a word for Fc", "   2   0   0  100.0  2.0  unknown  90.0\n"},
      {"? for h", "   ?   0   0  100.0  2.0  9.0  90.0\n"},
      {"a quoted n/a for the phase", "   2   0   0  100.0  2.0  9.0  'n/a'\n"},
      {"a row over two lines, . for the phase on the second", "   2   0   0\n  100.0  2.0  9.0  .\n"},
  };
  const std::string value_no_field_can_hold = "   2   0   0  1e8  2.0  9.0  90.0\n";
  for (bool x : {false, true}) {
    const Outcome without = run_on(without_200, x);
    ASSERT_EQ(without.status, 0) << without.console;
    const Outcome expected = with_warnings(without, warning, 4);
    if (!x) expect_same(run_on(with_lines(twin, 25, 1, value_no_field_can_hold), x), expected, "1e8 for Fo^2");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (x ? " (-x)" : ""));
      const std::string text = with_lines(twin, 25, 1, c.row);
      expect_same(run_on(text, x), expected, c.name + "\n" + text);
    }
  }
}

// Past ten such records the warnings stop and one line after the file counts them all: twelve
// records inserted after line 25 of the C2 fixture (the seventh over two lines, 32 and 33) give
// the warnings of lines 26 to 31 and 32, 34 to 36, and the count of twelve, before the count of
// the five reflections read.
TEST(TorqaeCifRowsWithWords, PastTenTheyAreCountedWithTheOthers) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string words =
      "   3   1   0  abc  9.0  30.0  0.0\n"      // 26
      "   3   1   1  900.0  9.0  30.0  n/a\n"    // 27
      "   3   1   2  900.0  9.0  30.0  ?\n"      // 28
      "   3   1   3  900.0  9.0  30.0  .\n"      // 29
      "   3   1   4  ?  9.0  30.0  0.0\n"        // 30
      "   3   1   5  900.0  ?  30.0  0.0\n"      // 31
      "   3   1   6\n  900.0  9.0  .  0.0\n"     // 32 and 33
      "   ?   1   7  900.0  9.0  30.0  0.0\n"    // 34
      "   3   1   8  900.0  9.0  30.0  'n/a'\n"  // 35
      "   3   1   9  900.0  9.0  30.0  x\n"      // 36
      "   3   1  10  900.0  9.0  30.0  unknown\n"
      "   3   1  11  .  .  .  .\n";
  // The same with values no field can hold among the words: counted together.
  const std::string mixed = with_lines(with_lines(words, 5, 1, "   3   1   4  1e8  9.0  30.0  0.0\n"), 12, 1,
                                       "   3   1  10  -1e9  9.0  30.0  0.0\n");
  std::string warnings;
  for (int line : {26, 27, 28, 29, 30, 31, 32, 34, 35, 36}) {
    warnings += " ** Warning: unreadable record at line " + std::to_string(line) + " of xx.fcf skipped **\n";
  }
  warnings += " ** 12 unreadable records of xx.fcf were skipped **\n";
  for (bool x : {false, true}) {
    SCOPED_TRACE(x ? "-x" : "");
    const Outcome without = run_on(twin, x);
    ASSERT_EQ(without.status, 0) << without.console;
    const Outcome expected = with_warnings(without, warnings, 5);
    expect_same(run_on(with_lines(twin, 26, 0, words), x), expected, "words");
    if (!x) expect_same(run_on(with_lines(twin, 26, 0, mixed), x), expected, "words and values no field can hold");
  }
}

// A phase as its text turned back by one whole turn, with as many decimals: "234.3" is "-125.7".
std::string phase_less_a_turn(const std::string& phase) {
  const size_t point = phase.find('.');
  const size_t decimals = point == std::string::npos ? 0 : phase.size() - point - 1;
  long scale = 1;
  for (size_t d = 0; d < decimals; ++d) scale *= 10;
  std::string digits = phase;
  if (point != std::string::npos) digits.erase(point, 1);
  const long value = std::stol(digits) - 360 * scale;
  const long size = value < 0 ? -value : value;
  std::string text = (value < 0 ? "-" : "") + std::to_string(size / scale);
  if (decimals > 0) {
    const std::string fraction = std::to_string(size % scale);
    text += "." + std::string(decimals - fraction.size(), '0') + fraction;
  }
  return text;
}

// The rows on lines first to last, each ending in its phase, with every phase above `above`
// written a turn less, as another writer gives it.
std::string with_phases_less_a_turn(const std::string& cif, int first, int last, double above) {
  std::string rows;
  for (const std::string& row : split_lines(lines_between(cif, first, last))) {
    const std::string line = row.substr(0, row.find('\n'));
    const size_t at = line.find_last_of(' ') + 1;
    const std::string phase = line.substr(at);
    rows += line.substr(0, at) + (std::stod(phase) > above ? phase_less_a_turn(phase) : phase) + "\n";
  }
  return with_lines(cif, first, last - first + 1, rows);
}

// The P65 fixture, p65_plain.fcf (its sixteen rows on lines 31 to 46, each ending in its phase),
// with its phases written from -180 to 180 as another toolkit writes them, or a turn less below
// that: each gives the run of the file as written, without and with -x.
TEST(TorqaeCifPhasesOfAnyRange, PhasesBelowZeroReadAsTheSameAngles) {
  ASSERT_EQ(phase_less_a_turn("234.3"), "-125.7");
  ASSERT_EQ(phase_less_a_turn("13.5"), "-346.5");
  ASSERT_EQ(phase_less_a_turn("359.99"), "-0.01");
  ASSERT_EQ(phase_less_a_turn("0.0"), "-360.0");
  const std::string twin = fixture("p65_plain.fcf");
  const std::string toolkit = with_phases_less_a_turn(twin, 31, 46, 180.0);
  ASSERT_EQ(split_lines(toolkit)[30], "   1    0    0     229.54     7.89    16.33   -125.7\n");
  ASSERT_EQ(split_lines(toolkit)[31], "   1    0    1      57.60     2.73     7.54   131.6\n");
  const std::string dotted = fixture("p65_dotted_names.fcf");
  ASSERT_EQ(lines_between(dotted, 31, 46), lines_between(twin, 31, 46));
  expect_twin_runs(twin, {
                             {"phases from -180 to 180", toolkit},
                             {"the first three phases a turn less", with_phases_less_a_turn(twin, 31, 33, -1.0)},
                             {"every phase a turn less", with_phases_less_a_turn(twin, 31, 46, -1.0)},
                             {"dotted names and phases from -180 to 180",
                              with_phases_less_a_turn(dotted, 31, 46, 180.0)},
                         });
}

// The P65 fixture's reflections (its lines 31 to 46) as torqae's own files: xx.hkl with the
// intensities, xx.phi with Fc, a figure of merit of 0.8 and the phases as the fixture writes them.
std::pair<std::string, std::string> p65_phase_files(const std::string& cif) {
  std::string hkl, phi;
  for (const std::string& row : split_lines(lines_between(cif, 31, 46))) {
    std::istringstream values(row);
    int h, k, l;
    double fo2, sigma, fc;
    std::string phase;
    values >> h >> k >> l >> fo2 >> sigma >> fc >> phase;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, fo2, sigma);
    hkl += buffer;
    std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%9.2f  0.8000%8s\n", h, k, l, fc, phase.c_str());
    phi += buffer;
  }
  return {hkl, phi};
}

// The same data read as a phase file: xx.ins with the P65 cell and operators, xx.hkl with the
// fixture's intensities, xx.phi with its Fc, a figure of merit of 0.8 and its phases (from 0 to
// 360 as the fixture writes them, or from -180 to 180); with -x the reference phases come from
// xx.fcf, the fixture as written or with its phases from -180 to 180. Every mix gives the run of
// the files as written.
TEST(TorqaeCifPhasesOfAnyRange, APhaseFileWithPhasesBelowZero) {
  const std::string fcf = fixture("p65_plain.fcf");
  const std::string toolkit_fcf = with_phases_less_a_turn(fcf, 31, 46, 180.0);
  const std::string ins =
      "TITL p65\nCELL 1.0 66 66 90 90 90 120\nLATT -1\nSYMM -Y, X-Y, 2/3+Z\nSYMM -X+Y, -X, 1/3+Z\n"
      "SYMM -X, -Y, 1/2+Z\nSYMM Y, -X+Y, 1/6+Z\nSYMM X-Y, X, 5/6+Z\nSFAC SE\nUNIT 6\nHKLF 4\nEND\n";
  const auto [hkl, phi] = p65_phase_files(fcf);
  const auto [same_hkl, toolkit_phi] = p65_phase_files(toolkit_fcf);
  ASSERT_EQ(same_hkl, hkl);
  ASSERT_EQ(split_lines(phi)[0], "   1   0   0    16.33  0.8000   234.3\n");
  ASSERT_EQ(split_lines(toolkit_phi)[0], "   1   0   0    16.33  0.8000  -125.7\n");
  // A run on the given files: its exit status, console and every file it wrote.
  const auto run = [&](const std::string& phases, const std::string& reference, bool x) {
    return run_in_folder({{"xx.ins", ins}, {"xx.hkl", hkl}, {"xx.phi", phases}, {"xx.fcf", reference}},
                         {"xx.phi", "-l0"}, x);
  };
  for (bool x : {false, true}) {
    SCOPED_TRACE(x ? "-x" : "");
    const Outcome expected = run(phi, fcf, x);
    ASSERT_EQ(expected.status, 0) << expected.console;
    ASSERT_NE(expected.files.at("xx.phs"), "old phases\n");
    ASSERT_EQ(expected.console.find("       16 reflections read from file xx.phi\n") != std::string::npos, true)
        << expected.console;
    ASSERT_EQ(expected.console.find(" phases assigned\n") != std::string::npos, x) << expected.console;
    expect_same(run(toolkit_phi, fcf, x), expected, "phase file with phases from -180 to 180");
    if (x) {
      expect_same(run(phi, toolkit_fcf, x), expected, "reference phases from -180 to 180");
      expect_same(run(toolkit_phi, toolkit_fcf, x), expected, "both from -180 to 180");
    }
  }
}

// The C2 fixture's reflection loop (its lines 16 to 28) with an extra column that torqae passes
// over: between l and Fo^2 (ahead of the columns read) or after the phase, each row holding its
// value from `values` (as written, quotes included).
std::string c2_loop_with_extra_column(const std::string& name, bool ahead, const std::vector<std::string>& values) {
  const std::string twin = fixture("c2_symop.fcf");
  std::string loop = "loop_\n" + lines_between(twin, 17, 19) + (ahead ? " " + name + "\n" : "") + lines_between(twin, 20, 23) +
                     (ahead ? "" : " " + name + "\n");
  const auto rows = split_lines(lines_between(twin, 24, 28));
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string row = rows[r].substr(0, rows[r].size() - 1);
    loop += ahead ? row.substr(0, 12) + " " + values.at(r) + row.substr(12) + "\n" : row + " " + values.at(r) + "\n";
  }
  return loop;
}

// An empty quoted value ('' or "", as writers give an empty text item) is one value, read and
// passed over like any other: as an item's value, in an extra column of the reflection loop, as
// a symmetry operator's id. A lone quote at a line's end leaves an empty value alike. Each gives
// the run of the C2 fixture (the symmetry loop on lines 8 to 15, ids before the operators).
TEST(TorqaeCifSyntax, EmptyValuesAreValues) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string ids_loop_head = "loop_\n _space_group_symop_id\n _space_group_symop_operation_xyz\n";
  expect_twin_runs(
      twin,
      {
          {"empty item values before the cell",
           with_lines(twin, 2, 0, "_iucr_refine_fcf_details ''\n_exptl_crystal_colour \"\"\n")},
          {"empty item value on the line after its name, among the cell items",
           with_lines(twin, 5, 0, "_iucr_refine_instructions_details\n''\n")},
          {"two empty item values on one line before the symmetry loop",
           with_lines(twin, 8, 0, "_exptl_crystal_description '' _exptl_crystal_colour \"\"\n")},
          {"empty values in a column ahead of the columns read",
           with_lines(twin, 16, 13,
                      c2_loop_with_extra_column("_refln_observed_status", true, {"''", "\"\"", "''", "o", "''"}))},
          {"empty values in a last column",
           with_lines(twin, 16, 13,
                      c2_loop_with_extra_column("_refln_observed_status", false, {"''", "''", "\"\"", "''", "''"}))},
          {"empty ids before quoted operators",
           with_lines(twin, 8, 8,
                      ids_loop_head + " '' 'x, y, z'\n \"\" '-x, y, -z'\n '' 'x+1/2, y+1/2, z'\n"
                                      " '' '-x+1/2, y+1/2, -z'\n")},
          {"empty ids before unquoted operators",
           with_lines(twin, 11, 5, " '' x,y,z\n '' -x,y,-z\n # the C-centred copies\n \"\" x+1/2,y+1/2,z\n '' -x+1/2,y+1/2,-z\n")},
          {"empty ids after the operators",
           with_lines(twin, 8, 8,
                      "loop_\n _space_group_symop_operation_xyz\n _space_group_symop_id\n 'x, y, z' ''\n"
                      " '-x, y, -z' ''\n 'x+1/2, y+1/2, z' \"\"\n '-x+1/2, y+1/2, -z' ''\n")},
          {"a lone quote as an item's value", with_lines(twin, 2, 0, "_iucr_refine_fcf_details '\n")},
          {"a lone double quote as an item's value, after the operators",
           with_lines(twin, 16, 0, "_iucr_refine_fcf_details \"\n")},
          {"a lone quote ending each row, in a last column",
           with_lines(twin, 16, 13,
                      c2_loop_with_extra_column("_refln_observed_status", false, {"'", "'", "\"", "'", "'"}))},
      });
}

// A file with CR line ends, CR LF line ends or a mix of them reads as the same file with LF:
// the same run, and the same line numbers in its warnings and messages.
TEST(TorqaeCifSyntax, CrAndCrLfLineEnds) {
  const std::string twin = fixture("c2_symop.fcf");
  const std::string field_with_loop =
      "_iucr_refine_fcf_details\n;\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, z'\n;\n";
  const std::string with_field = with_lines(with_lines(twin, 16, 0, field_with_loop), 26, 0, "# the weak ones\n");
  std::string without_last_end = torqa_test::with_cr(twin);
  without_last_end.pop_back();
  expect_twin_runs(twin, {
                             {"CR line ends", torqa_test::with_cr(twin)},
                             {"CR line ends, none after the last row", without_last_end},
                             {"CR LF in the header, CR in the reflection loop",
                              torqa_test::with_crlf(lines_between(twin, 1, 15)) +
                                  torqa_test::with_cr(lines_between(twin, 16, 28))},
                             {"CR in the header, LF in the reflection loop",
                              torqa_test::with_cr(lines_between(twin, 1, 23)) + lines_between(twin, 24, 28)},
                         });
  const std::string layout = fixture("p65_refinement_layout.fcf");
  expect_twin_runs(layout, {
                               {"refinement layout, CR line ends", torqa_test::with_cr(layout)},
                               {"refinement layout, CR LF line ends", torqa_test::with_crlf(layout)},
                           });
  // With a text field and a comment line, with rows that never complete (warned at the lines
  // where they begin), and refused at a line: each as its LF form runs.
  const std::vector<Variant> lf_files = {
      {"a text field and a comment line", with_field},
      {"two rows that never complete",
       with_lines(with_lines(twin, 28, 1, "   2   0  -1  150.0  3.0\n"), 25, 1, "   2   0   0  100.0\n  2.0  9.0  90.0  5.0\n")},
      {"a cell value that is no number", with_lines(twin, 5, 1, "_cell_angle_alpha ?\n")},
      {"no symmetry loop", with_lines(twin, 8, 8, "")},
  };
  for (bool x : {false, true}) {
    for (const Variant& lf : lf_files) {
      SCOPED_TRACE(lf.name + (x ? " (-x)" : ""));
      const Outcome expected = run_on(lf.text, x);
      expect_same(run_on(torqa_test::with_cr(lf.text), x), expected, "CR line ends, " + lf.name);
      expect_same(run_on(torqa_test::with_crlf(lf.text), x), expected, "CR LF line ends, " + lf.name);
    }
  }
  expect_refused("a cell value that is no number, CR line ends",
                 torqa_test::with_cr(with_lines(twin, 5, 1, "_cell_angle_alpha ?\n")),
                 bad_file_at(5, "_CELL_ANGLE_ALPHA ?"));
}

// A row is read whole however long its line: a value of 70,000 characters or more in a column
// ahead of those read (a word, or a quoted text with blanks) leaves the row's later values and
// the next row as they are. The twin holds `o` in that column.
TEST(TorqaeCifSyntax, RowsOfAnyLength) {
  const std::string fixture_text = fixture("c2_symop.fcf");
  const std::string status = "_refln_observed_status";
  const std::string twin = with_lines(fixture_text, 16, 13, c2_loop_with_extra_column(status, true, {"o", "o", "o", "o", "o"}));
  const std::string word(70000, 'o');
  const std::string text = "'" + std::string(40000, 'o') + " " + std::string(40000, 'o') + "'";
  const std::string lines = with_lines(fixture_text, 16, 13, c2_loop_with_extra_column(status, true, {"o", word, "o", "o", "o"}));
  ASSERT_GT(split_lines(lines)[25].size(), 65536u);
  expect_twin_runs(twin, {
                             {"a word of 70,000 characters in the second row", lines},
                             {"texts of 80,001 characters in the first and last rows",
                              with_lines(fixture_text, 16, 13,
                                         c2_loop_with_extra_column(status, true, {text, "o", "o", "o", text}))},
                             {"a word of 70,000 characters in every row, CR line ends",
                              torqa_test::with_cr(with_lines(
                                  fixture_text, 16, 13,
                                  c2_loop_with_extra_column(status, true, {word, word, word, word, word})))},
                         });
}

// The P65 fixture, p65_plain.fcf: its six operators on lines 9 to 14, one a line, quoted, the
// identity first and translations as fractions from 0 to 1.
constexpr const char* kP65Rotations[] = {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z", "y,-x+y,z", "x-y,x,z"};
constexpr double kP65Screw[] = {0.0, 2.0 / 3.0, 1.0 / 3.0, 0.5, 1.0 / 6.0, 5.0 / 6.0};

// The P65 loop with each operator's translation along c written by `written` (empty for none).
std::string p65_loop(const std::function<std::string(double)>& written) {
  std::string loop;
  for (int i = 0; i < 6; ++i) loop += std::string(" '") + kP65Rotations[i] + written(kP65Screw[i]) + "'\n";
  return loop;
}

// A translation of P65's screw axis as a fraction with its sign ("+2/3"), none for 0.
std::string fraction(double t) {
  static const char* const kSixths[] = {"", "+1/6", "+1/3", "+1/2", "+2/3", "+5/6"};
  return kSixths[std::lround(6 * t)];
}

// A translation as a decimal of `places` places (with its sign).
std::string decimal(double t, int places) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.*f", places, t);
  return buffer;
}

// A list of operators is read as the group it lists: the identity anywhere, translations by whole
// cells, thirds and sixths as decimals, an operator listed twice. Each reads as the same operators
// written in fractions from 0 to 1, the identity first and the others in the file's order.
TEST(TorqaeCifOperatorLists, ReadAsTheGroupTheyList) {
  const std::string p65 = fixture("p65_plain.fcf");
  ASSERT_EQ(lines_between(p65, 9, 14), p65_loop(fraction));
  std::vector<Variant> variants = {
      {"the identity last", with_lines(with_lines(p65, 15, 0, " 'x,y,z'\n"), 9, 1, "")},
      {"the identity in the middle", with_lines(with_lines(p65, 12, 0, " 'x,y,z'\n"), 9, 1, "")},
      {"translations by whole cells",
       with_lines(p65, 9, 6,
                  " 'x+1,y,z-1'\n '-y,x-y,z-1/3'\n '-x+y,-x,z+4/3'\n '-x,-y,z-1/2'\n 'y,-x+y,z+7/6'\n"
                  " 'x-y-1,x+2,z-1/6'\n")},
      {"translations below zero as decimals",
       with_lines(p65, 9, 6, p65_loop([](double t) { return t == 0 ? "" : decimal(t - 1.0, 4); }))},
      {"an operator listed twice", with_lines(p65, 13, 0, " '-x,-y,z+1/2'\n")},
      {"an operator again with a whole-cell translation", with_lines(p65, 15, 0, " '-x,-y,z-1/2'\n")},
      {"the identity twice, the second last", with_lines(p65, 15, 0, " 'x,y,z'\n")},
      {"the identity last, written with whole cells and twice",
       with_lines(with_lines(p65, 15, 0, " 'x-1,y+1,z'\n 'x,y,z+2'\n"), 9, 1, "")},
  };
  for (int places = 2; places <= 6; ++places) {
    variants.push_back({"translations as decimals of " + std::to_string(places) + " places",
                        with_lines(p65, 9, 6, p65_loop([&](double t) { return t == 0 ? "" : decimal(t, places); }))});
  }
  expect_twin_runs(p65, variants);
}

// The C2 fixture, whose operators carry ids and are written without quotes: the identity after
// the two-fold, whole-cell translations, and the identity twice in the centred group.
TEST(TorqaeCifOperatorLists, ACentredGroupReadAsTheGroupItLists) {
  const std::string c2 = fixture("c2_symop.fcf");
  expect_twin_runs(c2, {
                           {"the two-fold first", with_lines(c2, 11, 2, " 2 -x,y,-z\n 1 x,y,z\n")},
                           {"translations by whole cells",
                            with_lines(c2, 11, 5,
                                       " 1 x+1,y,z-1\n 2 -x+1,y,-z-1\n # the C-centred copies\n"
                                       " 3 x+1/2,y+1/2,z+1\n 4 -x-1/2,y+1/2,-z\n")},
                           {"the identity twice", with_lines(c2, 16, 0, " 5 x,y,z\n")},
                           {"the centring as decimals", with_lines(c2, 14, 2, " 3 x+0.5,y+0.50,z\n 4 -x+0.500,y+0.5000,-z\n")},
                       });
  // A centred copy ahead of the two-fold: the twin keeps that order.
  const std::string copy_first = with_lines(c2, 11, 5, " 1 x,y,z\n 3 x+1/2,y+1/2,z\n 2 -x,y,-z\n 4 -x+1/2,y+1/2,-z\n");
  expect_twin_runs(copy_first,
                   {{"the centred copy first", with_lines(c2, 11, 5, " 3 x+1/2,y+1/2,z\n 1 x,y,z\n 2 -x,y,-z\n 4 -x+1/2,y+1/2,-z\n")},
                    {"the identity twice", with_lines(copy_first, 11, 0, " 1 x,y,z\n")}});
}

// A file of the cell `cell` (a, b, c, alpha, beta, gamma, blank-separated; the symmetry loop on
// line 9, its operators `operators` one a line from line 10) and reflections with h from 0 to 5,
// k from -5 to 5 and l from 0 to 5, those `kept`.
std::string cell_file(const std::string& cell, const std::string& operators,
                      const std::function<bool(int, int, int)>& kept) {
  std::istringstream values(cell);
  std::string text = "data_cell\n";
  for (const char* name : {"_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                           "_cell_angle_beta", "_cell_angle_gamma"}) {
    std::string value;
    values >> value;
    text += std::string(name) + " " + value + "\n";
  }
  text += "loop_\n _symmetry_equiv_pos_as_xyz\n" + operators + "loop_\n" + c2_names("");
  for (int h = 0; h <= 5; ++h) {
    for (int k = -5; k <= 5; ++k) {
      for (int l = 0; l <= 5; ++l) {
        if ((h == 0 && k < 0) || (h == 0 && k == 0 && l == 0) || !kept(h, k, l)) continue;
        const double fo2 = 50.0 * (1 + (3 * h + 5 * (k + 5) + 7 * l) % 13);
        char row[96];
        std::snprintf(row, sizeof row, "%4d%4d%4d %8.1f %6.1f %7.2f %6.1f\n", h, k, l, fo2, 2.0, std::sqrt(fo2),
                      static_cast<double>((h * 37 + (k + 5) * 53 + l * 71) % 360));
        text += row;
      }
    }
  }
  return text;
}

// A monoclinic cell of 10, 12 and 14 A with the angle `unique` (beta or gamma) of 100 degrees,
// its operators given by `operators`, one a line, and about a hundred reflections.
std::string monoclinic_file(const std::string& unique, const std::string& operators,
                            const std::function<bool(int, int, int)>& kept) {
  return cell_file("10.0 12.0 14.0 90 " + std::string(unique == "beta" ? "100" : "90") + " " +
                       std::string(unique == "gamma" ? "100" : "90"),
                   operators, kept);
}

// P 1 21 1 with the screw axis listed before the identity, and with whole-cell translations; the
// file holds the absent 0 k 0 with k odd.
TEST(TorqaeCifOperatorLists, TheIdentityAfterAScrewAxis) {
  const auto p21 = [](const std::string& operators) {
    return monoclinic_file("beta", operators, [](int, int, int) { return true; });
  };
  expect_twin_runs(p21(" 'x,y,z'\n '-x,y+1/2,-z'\n"),
                   {{"the screw axis first", p21(" '-x,y+1/2,-z'\n 'x,y,z'\n")},
                    {"whole cells", p21(" 'x+1,y-1,z'\n '-x-1,y-1/2,-z+2'\n")},
                    {"the screw axis as a decimal, first", p21(" '-x,y+0.50,-z'\n 'x,y,z'\n")}});
}

// B 1 1 2 (unique axis c) with the identity listed twice or last, and with whole-cell translations.
TEST(TorqaeCifOperatorLists, TheIdentityTwiceInABCentredGroup) {
  const auto b112 = [](const std::string& operators) {
    return monoclinic_file("gamma", operators, [](int h, int, int l) { return (h + l) % 2 == 0; });
  };
  const std::string twofold_and_centring = " '-x,-y,z'\n 'x+1/2,y,z+1/2'\n '-x+1/2,-y,z+1/2'\n";
  expect_twin_runs(b112(" 'x,y,z'\n" + twofold_and_centring),
                   {{"the identity twice", b112(" 'x,y,z'\n 'x,y,z'\n" + twofold_and_centring)},
                    {"the identity again last", b112(" 'x,y,z'\n" + twofold_and_centring + " 'x,y,z'\n")},
                    {"the identity last, whole cells",
                     b112(" '-x,-y,z+1'\n 'x+1/2,y,z-1/2'\n '-x-1/2,-y,z+1/2'\n 'x,y+1,z'\n")}});
}

// SYMM lines of an instruction file with thirds and sixths as decimals of two to six places
// read as the same lines with fractions.
TEST(TorqaeCifOperatorLists, SymmLinesWithDecimalTranslations) {
  const auto [hkl, phi] = p65_phase_files(fixture("p65_plain.fcf"));
  const auto ins_with = [](const std::function<std::string(double)>& written) {
    return "TITL p65\nCELL 1.0 66 66 90 90 90 120\nLATT -1\nSYMM -Y, X-Y, " + written(2.0 / 3.0) +
           "+Z\nSYMM -X+Y, -X, " + written(1.0 / 3.0) + "+Z\nSYMM -X, -Y, " + written(0.5) + "+Z\nSYMM Y, -X+Y, " +
           written(1.0 / 6.0) + "+Z\nSYMM X-Y, X, " + written(5.0 / 6.0) + "+Z\nSFAC SE\nUNIT 6\nHKLF 4\nEND\n";
  };
  const auto run = [&](const std::string& ins) {
    return run_in_folder({{"xx.ins", ins}, {"xx.hkl", hkl}, {"xx.phi", phi}}, {"xx.phi", "-l0"}, false);
  };
  const Outcome expected = run(ins_with([](double t) { return fraction(t).substr(1); }));
  ASSERT_EQ(expected.status, 0) << expected.console;
  ASSERT_NE(expected.files.at("xx.phs"), "old phases\n");
  for (int places = 2; places <= 6; ++places) {
    const std::string ins = ins_with([&](double t) { return decimal(t, places).substr(1); });
    expect_same(run(ins), expected, ins);
  }
}

// A symmetry loop ends only where CIF ends a loop: a line of it that gives no operator row (a
// value alone in a loop of one column, an id that names an axis alone on its line or as a text
// field) is refused at its own line, and so is an operator that is no rotation (at the line of
// the operator, where a row runs over lines). The old phase file is kept.
TEST(TorqaeCifOperatorLists, ALineWithoutAnOperatorOrASingularOneIsRefusedAtItsLine) {
  const std::string p65 = fixture("p65_plain.fcf");
  const std::string c2 = fixture("c2_symop.fcf");
  const std::string singular = std::string(kLattOrSymmError);
  expect_refused("a value alone in a loop of one column", with_lines(p65, 11, 0, " 7\n"), bad_file_at(11, " 7"));
  expect_refused("a value alone after the last operator", with_lines(p65, 15, 0, " 7\n"), bad_file_at(15, " 7"));
  expect_refused("two values alone in a loop of one column", with_lines(p65, 11, 0, " 7 8\n"), bad_file_at(11, " 7 8"));
  expect_refused("an id that names an axis, alone after its row", with_lines(c2, 12, 0, " x3\n"), bad_file_at(12, " X3"));
  expect_refused("an id that names an axis, after its operator",
                 with_lines(c2, 9, 7,
                            " _space_group_symop_operation_xyz\n _space_group_symop_id\n 'x, y, z'\n x1\n"
                            " '-x, y, -z'\n x2\n 'x+1/2, y+1/2, z'\n x3\n '-x+1/2, y+1/2, -z'\n x4\n"),
                 bad_file_at(12, " X1"));
  expect_refused("an id as a text field that names an axis", with_lines(c2, 12, 1, ";\nmirror y\n;\n -x,y,-z\n"),
                 bad_file_at(12, ";"));
  expect_refused("a singular operator", with_lines(p65, 12, 1, " 'x, x, z'\n"), bad_file_at(12, singular));
  expect_refused("an operator of two rows", with_lines(p65, 12, 1, " 'x, y'\n"), bad_file_at(12, singular));
  expect_refused("a singular operator after its id", with_lines(c2, 12, 1, " 2\n '-x, x, -z'\n"), bad_file_at(13, singular));
  expect_refused("a singular operator in a list that is no group", with_lines(p65, 10, 2, " 'x, x, z'\n"),
                 bad_file_at(10, singular));
}

// A global_ block opens no data block: its items and loops are passed over, and the first data
// block is the one the first data_ line opens.
TEST(TorqaeCifOperatorLists, AGlobalBlockIsPassedOver) {
  const std::string p65 = fixture("p65_plain.fcf");
  const std::string rows = lines_between(p65, 31, 46);
  expect_twin_runs(
      p65, {
               {"a global block with a cell and a wrong operator",
                with_lines(p65, 4, 0, "global_\n_cell_length_a 1.0\nloop_\n _symmetry_equiv_pos_as_xyz\n 'x+1/2,y,z'\n")},
               {"a global block with reflections",
                with_lines(p65, 4, 0, "global_\n" + lines_between(p65, 23, 30) + rows)},
               {"a global block after the first data block", p65 + "global_\n_cell_length_a 1.0\n"},
           });
}

// SYMM lines of an instruction file read as the group they list: the identity written out, an
// operator given twice, a translation moved by whole cells or written as a decimal below zero
// read as the lines without the copy, in fractions from 0 to 1.
TEST(TorqaeSymmLines, ReadAsTheGroupTheyList) {
  const auto [hkl, phi] = p65_phase_files(fixture("p65_plain.fcf"));
  const std::string head = "TITL p65\nCELL 1.0 66 66 90 90 90 120\nLATT -1\n";
  const std::string tail = "SFAC SE\nUNIT 6\nHKLF 4\nEND\n";
  const auto symm = [](const std::string& two_thirds, const std::string& half, const std::string& five_sixths) {
    return "SYMM -Y, X-Y, " + two_thirds + "+Z\nSYMM -X+Y, -X, 1/3+Z\nSYMM -X, -Y, " + half +
           "+Z\nSYMM Y, -X+Y, 1/6+Z\nSYMM X-Y, X, " + five_sixths + "+Z\n";
  };
  const std::string twin = symm("2/3", "1/2", "5/6");
  const auto run = [&](const std::string& lines) {
    return run_in_folder({{"xx.ins", head + lines + tail}, {"xx.hkl", hkl}, {"xx.phi", phi}}, {"xx.phi", "-l0"}, false);
  };
  const Outcome expected = run(twin);
  ASSERT_EQ(expected.status, 0) << expected.console;
  ASSERT_NE(expected.files.at("xx.phs"), "old phases\n");
  const std::vector<Variant> variants = {
      {"the identity written out", "SYMM X, Y, Z\n" + twin},
      {"the identity written out last, with whole cells", twin + "SYMM 1+X, Y, -1+Z\n"},
      {"an operator given twice", twin + "SYMM -X, -Y, 1/2+Z\n"},
      {"an operator again, moved by a whole cell", twin + "SYMM -X, -Y, -1/2+Z\n"},
      {"an operator again as a decimal", "SYMM -X, -Y, 0.5+Z\n" + twin},
      {"translations moved by whole cells", symm("-1/3", "-1/2", "11/6")},
      {"translations as decimals below zero", symm("-0.3333", "-0.5", "-0.1667")},
      {"translations as decimals beyond a cell", symm("1.6667", "2.5", "-1.1667")},
      {"the twofold's translation as .5", symm("2/3", ".5", "5/6")},
      {"the twofold's translation as -.5", symm("2/3", "-.5", "5/6")},
      {"the identity written with 0.", "SYMM X, Y, 0.+Z\n" + twin},
  };
  for (const Variant& v : variants) expect_same(run(v.text), expected, v.name + "\n" + v.text);
}

// SYMM lines that with the implied identity and LATT's centring form no group (an operator lost or
// mistyped, a translation of one place or none that is no screw of the group) are refused at the
// first SYMM line, as a CIF loop is where it begins; the old phase file is kept.
TEST(TorqaeSymmLines, ListsThatFormNoGroupAreRefusedAtTheFirstLine) {
  const auto [hkl, phi] = p65_phase_files(fixture("p65_plain.fcf"));
  const std::string head = "TITL p65\nCELL 1.0 66 66 90 90 90 120\nLATT -1\n";
  const std::string tail = "SFAC SE\nUNIT 6\nHKLF 4\nEND\n";
  const auto symm = [](const std::string& half, const std::string& sixth) {
    return "SYMM -Y, X-Y, 2/3+Z\nSYMM -X+Y, -X, 1/3+Z\nSYMM -X, -Y, " + half + "+Z\nSYMM Y, -X+Y, " + sixth +
           "+Z\nSYMM X-Y, X, 5/6+Z\n";
  };
  const std::string no_group = bad_file_at(4, " Symmetry operators do not form a group");
  const std::vector<Variant> cases = {
      {"the twofold as 1.+Z", symm("1.", "1/6")},
      {"the twofold as 0.+Z", symm("0.", "1/6")},
      {"a sixfold mistyped by 1/24", symm("1/2", "5/24")},
      {".54+Z after .5+Z", symm(".5", "1/6") + "SYMM -X, -Y, .54+Z\n"},
      {"0.53+Z after 0.5+Z", symm("0.5", "1/6") + "SYMM -X, -Y, 0.53+Z\n"},
      {"the twofold lost", "SYMM -Y, X-Y, 2/3+Z\nSYMM -X+Y, -X, 1/3+Z\nSYMM Y, -X+Y, 1/6+Z\nSYMM X-Y, X, 5/6+Z\n"},
      {"the identity first, a copy", "SYMM X, Y, Z\n" + symm("1/2", "5/24")},
  };
  for (const Variant& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o =
        run_in_folder({{"xx.ins", head + c.text + tail}, {"xx.hkl", hkl}, {"xx.phi", phi}}, {"xx.phi", "-l0"}, false);
    EXPECT_EQ(o.status, 1) << o.console;
    ASSERT_GE(o.console.size(), no_group.size()) << o.console;
    EXPECT_EQ(o.console.substr(o.console.size() - no_group.size()), no_group) << o.console;
    EXPECT_EQ(o.files.at("xx.phs"), "old phases\n");
  }
}

// The terms of a CIF operator's translation are summed exactly: thirds and halves, sixths beyond
// many whole cells, a decimal beyond 2^17 cells, each reads as the one fraction from 0 to 1.
TEST(TorqaeCifOperatorLists, TranslationsWrittenAsSums) {
  const std::string p65 = fixture("p65_plain.fcf");
  ASSERT_EQ(lines_between(p65, 13, 14), " 'y,-x+y,z+1/6'\n 'x-y,x,z+5/6'\n");
  expect_twin_runs(p65, {
                            {"z+1/3+1/2", with_lines(p65, 14, 1, " 'x-y,x,z+1/3+1/2'\n")},
                            {"1/3+z+1/2", with_lines(p65, 14, 1, " 'x-y,x,1/3+z+1/2'\n")},
                            {"z+2/3+1/6", with_lines(p65, 14, 1, " 'x-y,x,z+2/3+1/6'\n")},
                            {"z+256+1/6", with_lines(p65, 13, 1, " 'y,-x+y,z+256+1/6'\n")},
                            {"z+131072.1667", with_lines(p65, 13, 1, " 'y,-x+y,z+131072.1667'\n")},
                            {"z+262144.1667", with_lines(p65, 13, 1, " 'y,-x+y,z+262144.1667'\n")},
                            {"z-999999-5/6", with_lines(p65, 13, 1, " 'y,-x+y,z-999999-5/6'\n")},
                        });
}

// A decimal is exact to half a unit of its last place: a screw axis written off the group's own
// translation by more is no group and is refused where the loop begins, and 0.51 is no copy of
// 1/2. A setting moved by an origin shift that is no 24th, written to two places, is read.
TEST(TorqaeCifOperatorLists, DecimalsAgreeToThePlacesWritten) {
  const std::string no_group = std::string(" Symmetry operators do not form a group");
  const auto p21 = [](const std::string& screw) {
    return monoclinic_file("beta", " 'x,y,z'\n '-x,y+" + screw + ",-z'\n", [](int, int, int) { return true; });
  };
  for (const char* screw : {"0.506", "0.51", "0.494", "0.49"}) {
    expect_refused(std::string("P 1 21 1 with a screw of ") + screw, p21(screw), bad_file_at(8, no_group));
  }
  expect_refused("P 1 21 1 with 0.51 beside 1/2",
                 monoclinic_file("beta", " 'x,y,z'\n '-x,y+1/2,-z'\n '-x,y+0.51,-z'\n", [](int, int, int) { return true; }),
                 bad_file_at(8, no_group));
  const auto p212121 = [](const std::string& operators) {
    return cell_file("10 12 14 90 90 90", operators, [](int, int, int) { return true; });
  };
  for (const char* x : {"0.506", "0.520"}) {
    expect_refused(std::string("P 21 21 21 with -x+") + x,
                   p212121(" 'x,y,z'\n '-x+" + std::string(x) + ",-y,z+1/2'\n '-x,y+1/2,-z+1/2'\n 'x+1/2,-y+1/2,-z'\n"),
                   bad_file_at(8, no_group));
  }
  const std::string p65 = fixture("p65_plain.fcf");
  expect_refused("P 31 with z+0.339 and z+0.678",
                 with_lines(p65, 9, 6, " 'x,y,z'\n '-y,x-y,z+0.339'\n '-x+y,-x,z+0.678'\n"), bad_file_at(7, no_group));
  // Read: the screw as 0.504 (1/2) and as 0.5000 are the screw of 1/2.
  expect_twin_runs(p21("1/2"), {{"0.504", p21("0.504")}, {"0.5000", p21("0.5000")}});
  // Read: P 21 21 21 and P 31 moved by an origin shift of (0.1234, 0.3, 0.4321) and (0.1234, 0.3, 0),
  // written to two places (0.42 lies near 5/12 and reads as it).
  for (const auto& [name, text] :
       {std::pair{"P 21 21 21 moved", p212121(" 'x,y,z'\n '-x+0.75,-y+0.60,z+0.50'\n '-x+0.25,y+0.50,-z+0.36'\n"
                                              " 'x+0.50,-y+0.10,-z+0.86'\n")},
        std::pair{"P 31 moved",
                  with_lines(p65, 9, 6, " 'x,y,z'\n '-y+0.42,x-y+0.48,z+1/3'\n '-x+y+0.95,-x+0.42,z+2/3'\n")}}) {
    const Outcome o = run_on(text, false);
    EXPECT_EQ(o.status, 0) << name << "\n" << o.console;
    EXPECT_NE(o.files.at("xx.phs"), "old phases\n") << name;
  }
}

// torqae's limit of 192 operators counts operators, not rows: F 4 3 2 (96 operators with its
// centred copies) listed twice, the second time moved by whole cells, with the identity a third
// time (193 rows), reads as the list written once.
TEST(TorqaeCifOperatorLists, TheLimitCountsOperatorsNotRows) {
  const char* const centrings[4][3] = {{"", "", ""}, {"", "+1/2", "+1/2"}, {"+1/2", "", "+1/2"}, {"+1/2", "+1/2", ""}};
  const char* const moved[4][3] = {{"+1", "-2", ""}, {"", "+3/2", "-1/2"}, {"-1/2", "+2", "+3/2"}, {"+3/2", "-1/2", "+1"}};
  const auto list = [&](const char* const (&shift)[4][3]) {
    std::string text;
    for (const auto& centring : shift) {
      for (const auto& rows : torqa_test::cubic_rotations()) {
        text += " '" + rows[0] + centring[0] + "," + rows[1] + centring[1] + "," + rows[2] + centring[2] + "'\n";
      }
    }
    return text;
  };
  const auto f432 = [](const std::string& operators) {
    return cell_file("20 20 20 90 90 90", operators,
                     [](int h, int k, int l) { return (h + k) % 2 == 0 && (k + l) % 2 == 0; });
  };
  ASSERT_EQ(split_lines(list(centrings)).size(), 96u);
  expect_twin_runs(f432(list(centrings)), {{"listed twice and the identity a third time",
                                            f432(list(centrings) + list(moved) + " 'x,y,z'\n")}});
}

// Where a global_ heading ends the first data block before any reflection loop, the refusal names
// the global_ line.
TEST(TorqaeCifOperatorLists, AGlobalHeadingEndsTheDataBlock) {
  const std::string p65 = fixture("p65_plain.fcf");
  const std::string no_loop = " No reflection loop in the first data block";
  expect_refused("global_ before the reflection loop", with_lines(p65, 23, 0, "global_\n"), bad_file_at(23, no_loop));
  expect_refused("global_ and a second block before it",
                 with_lines(p65, 23, 0, "\nglobal_\n_cell_length_a 1.0\ndata_b\n"), bad_file_at(24, no_loop));
}

}  // namespace
}  // namespace torqae
