// Whole torqaa runs on the bundled example's CIF file written in the layouts CIF allows and
// other programs write: text fields, save frames, comments, a second data block, rows over
// several lines, names and values on one line, quoted values with blanks, long lines, and the
// list code or the reflection loop right after the last operator. Each variant is the bundled
// file (or its list-code-6 form) with one thing changed, and gives its twin's output and
// corrected file byte for byte. A row that never completes is passed over as an unreadable
// line: the run is that of the file without the row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/text_lines.hpp"
#include "torqaa/torqaa_run.hpp"

namespace torqaa {
namespace {

using torqa_test::lines_between;
using torqa_test::split_lines;
using torqa_test::with_lines;

namespace fs = std::filesystem;

// Each line from line `first` on, changed by `change` (given the line without its end).
template <class Change>
std::string each_line_from(const std::string& text, int first, Change change) {
  const auto lines = split_lines(text);
  std::string result;
  for (size_t i = 0; i < lines.size(); ++i)
    result += static_cast<int>(i) + 1 < first ? lines[i] : change(lines[i].substr(0, lines[i].size() - 1));
  return result;
}

// The whitespace-separated values of a line.
std::vector<std::string> values_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> values;
  for (std::string v; in >> v;) values.push_back(v);
  return values;
}

// A run's exit status, its output, and the corrected file (or "old data" when the run left the
// file that was there before it).
struct Outcome {
  int status = -1;
  std::string out;
  std::string hkl;
};

// The bundled example in a folder of its own; each run replaces absorb.fcf, so that every run
// names the same files.
class ExampleFolder {
 public:
  ExampleFolder() {
    fs::copy_file(fs::path(TORQA_SOURCE_DIR) / "examples" / "torqaa" / "absorb.raw", folder_.file("absorb.raw"));
  }
  static std::string bundled_fcf() {
    return torqa_test::file_text(std::string(TORQA_SOURCE_DIR) + "/examples/torqaa/absorb.fcf");
  }
  Outcome run_on(const std::string& fcf) const {
    folder_.write("absorb.fcf", fcf);
    folder_.write("absorb.hkl", "old data\n");
    std::ostringstream out;
    const int status = torqaa_main({"-e4", "-o3", folder_.file("absorb")}, out);
    return {status, out.str(), folder_.read("absorb.hkl")};
  }
  std::string stem() const { return folder_.file("absorb"); }

 private:
  torqa_test::TempFolder folder_;
};

struct Variant {
  std::string name;
  std::string text;
};

void expect_same(const Outcome& got, const Outcome& expected, const std::string& what) {
  EXPECT_EQ(got.status, expected.status) << what << "\n" << got.out;
  EXPECT_EQ(torqa_test::first_difference(got.out, expected.out), "") << "output of " << what;
  EXPECT_EQ(torqa_test::first_difference(got.hkl, expected.hkl), "") << "corrected file of " << what;
}

// Each variant gives its twin's run byte for byte.
void expect_twin_runs(const ExampleFolder& folder, const std::string& twin, const std::vector<Variant>& variants) {
  const Outcome expected = folder.run_on(twin);
  ASSERT_EQ(expected.status, 0) << expected.out;
  ASSERT_NE(expected.hkl, "old data\n");
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    ASSERT_NE(v.text, twin);
    expect_same(folder.run_on(v.text), expected, v.name);
  }
}

// The bundled absorb.fcf: the list code on line 2, the symmetry loop on lines 3 to 6 ('x, y, z'
// and '-x, y, -z'), the reflection loop's loop_ on line 7, its names (list code 4) on lines 8
// to 13 and 150 rows on lines 14 to 163, the first 2 2 15, the second 7 6 8.
constexpr int kFirstRow = 14;
constexpr int kLastRow = 163;

const char* const kNames[] = {"_refln_index_h",        "_refln_index_k",        "_refln_index_l",
                              "_refln_F_squared_calc", "_refln_F_squared_meas", "_refln_F_squared_sigma"};

std::string names(const std::string& after) {
  std::string text;
  for (const char* n : kNames) text += std::string(n) + after + "\n";
  return text;
}

TEST(TorqaaCifSyntax, BundledFileLayout) {
  const auto lines = split_lines(ExampleFolder::bundled_fcf());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLastRow));
  EXPECT_EQ(lines[1], "_torqa_refln_list_code 4\n");
  EXPECT_EQ(lines[5], "'-x, y, -z'\n");
  EXPECT_EQ(lines[6], "loop_\n");
  EXPECT_EQ(lines[12], "_refln_F_squared_sigma\n");
  EXPECT_EQ(lines[13], "   2   2  15     4166.9     4166.9     84.3\n");
  EXPECT_EQ(lines[14], "   7   6   8      475.5      475.5     10.5\n");
}

TEST(TorqaaCifSyntax, TextFieldsSaveFramesCommentsAndDataBlocks) {
  const ExampleFolder folder;
  const std::string twin = ExampleFolder::bundled_fcf();
  const std::string field_with_loop =
      "_iucr_refine_fcf_details\n;\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, z'\n;\n";
  const std::string field_with_prose =
      "_iucr_refine_fcf_details\n"
      ";\n"
      "Fc^2^ (_refln_F_squared_calc) is that of the final model; the indices\n"
      "(_refln_index_h, _refln_index_k, _refln_index_l) are as measured.\n"
      ";\n";
  const std::string mmcif_names =
      "loop_\n_refln.wavelength_id\n_refln.crystal_id\n_refln.scale_group_code\n_refln.index_h\n_refln.index_k\n"
      "_refln.index_l\n_refln.F_squared_calc\n_refln.F_squared_meas\n_refln.F_squared_sigma\n";
  const std::string mmcif = with_lines(
      each_line_from(twin, kFirstRow, [](const std::string& row) { return "1 1 1 " + row + "\n"; }), 7, 7, mmcif_names);
  // 2 2 15 again, with a quarter of its Fc^2: read, it would change the merged value.
  const std::string commented_row = "#1 1 1    2   2  15     1000.0     1000.0     20.0\n";
  const std::string second_block =
      "data_second\n_torqa_refln_list_code 4\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\nloop_\n" + names("") +
      "   2   2  15     1000.0     1000.0     20.0\n   7   6   8  100.0  100.0  2.0\n";
  expect_twin_runs(
      folder, twin,
      {
          {"text field holding a symmetry loop, after the operators", with_lines(twin, 7, 0, field_with_loop)},
          {"text field holding a symmetry loop, first in the block", with_lines(twin, 2, 0, field_with_loop)},
          {"text field whose prose names the columns", with_lines(twin, 3, 0, field_with_prose)},
          {"text field holding another list code",
           with_lines(twin, 3, 0, "_iucr_refine_fcf_details\n;\n_torqa_refln_list_code 6\n;\n")},
          {"save frame holding a symmetry loop",
           with_lines(twin, 7, 0, "save_model\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, z'\nsave_\n")},
          {"comment after each name of the reflection loop", with_lines(twin, 8, 6, names("   # from dataset d"))},
          {"comment after the operator key", with_lines(twin, 4, 1, "_symmetry_equiv_pos_as_xyz # as x, y, z\n")},
          {"list code on the line after its name", with_lines(twin, 2, 1, "_torqa_refln_list_code\n 4\n")},
          {"row padded to 2000 characters",
           with_lines(twin, 15, 1, "   7   6   8" + std::string(1950, ' ') + "      475.5      475.5     10.5\n")},
          {"comment after the list code", with_lines(twin, 2, 1, "_torqa_refln_list_code 4 # h k l Fc^2 Fo^2 sigma\n")},
          {"unquoted operator", with_lines(twin, 6, 1, "-x,y,-z\n")},
          {"comment after an unquoted operator", with_lines(twin, 6, 1, "-x,y,-z # symmetry\n")},
          {"comment after a quoted operator", with_lines(twin, 6, 1, "'-x, y, -z' # symmetry\n")},
          {"comment among the rows holding a data name", with_lines(twin, 89, 0, "# the weak_reflections follow\n")},
          {"comment line with a y among the rows", with_lines(twin, 89, 0, "   # y axis 2 3 4 5 6 7\n")},
          {"comment after a row", with_lines(twin, 15, 1, "   7   6   8      475.5      475.5     10.5 # 1 2 3\n")},
          {"loop in mmCIF layout with ids first", mmcif},
          {"loop in mmCIF layout with a commented-out row", with_lines(mmcif, 18, 0, commented_row)},
          {"second data block with rows", twin + second_block},
          {"comments holding quotes", with_lines(with_lines(twin, 6, 1, "-x,y,-z # the 2-fold's y\n"), 8, 1,
                                                 "_refln_index_h   # Miller's h, from 'dataset d\n")},
          {"text field whose first line follows its semicolon",
           with_lines(twin, 3, 0, "_iucr_refine_fcf_details\n;_torqa_refln_list_code 6\n;\n")},
          {"lines that end in a carriage return", torqa_test::with_crlf(twin)},
          {"tabs between the values", torqa_test::with_tabs(twin)},
      });
}

// A symmetry loop written with more than one row a line: every quoted operator of a line is one
// operator, so the group keeps its two-fold (lines 3 to 6 of the bundled file hold the loop).
TEST(TorqaaCifSyntax, SeveralOperatorsOnOneLine) {
  const ExampleFolder folder;
  const std::string twin = ExampleFolder::bundled_fcf();
  expect_twin_runs(
      folder, twin,
      {
          {"the whole loop on one line", with_lines(twin, 3, 4, "loop_ _symmetry_equiv_pos_as_xyz 'x, y, z' '-x, y, -z'\n")},
          {"two rows of id and operator on one line",
           with_lines(twin, 3, 4, "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x, y, z' 2 '-x, y, -z'\n")},
      });
}

// The bundled file in list code 6 (h k l Fo^2 sigma Fc, Fc with four decimals): 64.5515 for
// 2 2 15, whose Fc^2 is 4166.9.
std::string list_code_6(const std::string& bundled) {
  std::string text = with_lines(bundled, 2, 1, "_torqa_refln_list_code 6\n");
  text = with_lines(text, 11, 3, "_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_F_calc\n");
  return each_line_from(text, kFirstRow, [](const std::string& row) {
    const auto v = values_of(row);
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, "%s%11s%11s%11.4f\n", row.substr(0, 12).c_str(), v[4].c_str(), v[5].c_str(),
                  std::sqrt(std::stod(v[3])));
    return std::string(buffer);
  });
}

// A row with blanks before its value number `at` (from 0), so that the value ends at column 84.
std::string padded(const std::string& row, size_t at) {
  const auto v = values_of(row);
  std::string line;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i == at)
      line += std::string(84 - line.size() - v[i].size(), ' ');
    else
      line += i < 3 ? std::string(4 - v[i].size(), ' ') : std::string("  ");
    line += v[i];
  }
  return line + "\n";
}

TEST(TorqaaCifSyntax, RowsOverLinesNamesAndValuesOnOneLineQuotedValuesAndLongLines) {
  const ExampleFolder folder;
  const std::string twin = ExampleFolder::bundled_fcf();
  std::string twelve_names = "loop_\n" + names("") +
                             "_refln_F_meas\n_refln_F_sigma\n_refln_F_calc\n_refln_d_spacing\n_refln_wavelength_id\n"
                             "_refln_scale_group_code\n";
  const std::string split_rows = each_line_from(
      twin, kFirstRow, [](const std::string& row) { return row.substr(0, 12) + "\n" + row.substr(12) + "\n"; });
  const std::string two_line_rows =
      with_lines(each_line_from(twin, kFirstRow,
                                [](const std::string& row) { return row + "\n    10.00  0.20  9.00  1.2345  1  1\n"; }),
                 7, 7, twelve_names);
  const std::string with_status = with_lines(
      each_line_from(twin, kFirstRow,
                     [](const std::string& row) { return row.substr(0, 12) + " 'a b'" + row.substr(12) + "\n"; }),
      7, 7,
      "loop_\n" + names("").insert(std::string("_refln_index_h\n_refln_index_k\n_refln_index_l\n").size(),
                                   "_refln_observed_status\n"));
  const std::string one_line_names =
      "loop_ _refln_index_h _refln_index_k _refln_index_l _refln_F_squared_calc _refln_F_squared_meas "
      "_refln_F_squared_sigma\n";
  ASSERT_EQ(one_line_names.size(), 118u);
  const std::string padded_rows =
      each_line_from(twin, kFirstRow, [](const std::string& row) { return padded(row, 3); });
  ASSERT_EQ(split_lines(padded_rows)[kFirstRow - 1],
            std::string(78, ' ').replace(0, 12, "   2   2  15") + "4166.9  4166.9  84.3\n");
  expect_twin_runs(
      folder, twin,
      {
          {"row split after its l", with_lines(twin, 15, 1, "   7   6   8\n      475.5      475.5     10.5\n")},
          {"row split after its l, a blank line between",
           with_lines(twin, 15, 1, "   7   6   8\n\n      475.5      475.5     10.5\n")},
          {"row split after its l, a comment line between",
           with_lines(twin, 15, 1, "   7   6   8\n# its intensities\n      475.5      475.5     10.5\n")},
          {"last row over three lines",
           with_lines(twin, kLastRow, 1, "   7\n   6  -6     1657.7\n     1657.7     34.2\n")},
          {"every row split after its l", split_rows},
          {"twelve names, each row on two lines", two_line_rows},
          {"last name and first row on one line",
           with_lines(twin, 13, 2, "_refln_F_squared_sigma   2   2  15     4166.9     4166.9     84.3\n")},
          {"quoted status values with a blank in an extra column", with_status},
          {"unquoted values with commas in an extra column",
           with_lines(
               with_status, kFirstRow + 1, 2,
               "   2   2  15 o,x     4166.9     4166.9     84.3\n   7   6   8 1,2      475.5      475.5     10.5\n")},
          {"rows padded so that Fc^2 ends at column 84", padded_rows},
          {"all six names on the loop_ line", with_lines(twin, 7, 7, one_line_names)},
          {"loop_ and the first name on one line, right after the last operator",
           with_lines(twin, 7, 2, "loop_ _refln_index_h\n")},
          {"list code right after the last operator",
           with_lines(with_lines(twin, 7, 0, "_torqa_refln_list_code 4\n"), 2, 1, "")},
      });
  // In list code 6, Fc is the row's last value: at column 84 it must be read whole.
  const std::string twin6 = list_code_6(twin);
  ASSERT_EQ(split_lines(twin6)[kFirstRow - 1], "   2   2  15     4166.9       84.3    64.5515\n");
  const std::string padded6 = each_line_from(twin6, kFirstRow, [](const std::string& row) { return padded(row, 5); });
  ASSERT_EQ(split_lines(padded6)[kFirstRow - 1].find("64.5515"), 77u);  // columns 78 to 84
  expect_twin_runs(folder, twin6, {{"list code 6, rows padded so that Fc ends at column 84", padded6}});
}

// A row whose lines carry the values past the loop's count, or that the loop's end cuts short,
// is passed over as an unreadable line: the run is that of the file without the row.
TEST(TorqaaCifSyntax, RowsThatNeverCompleteArePassedOver) {
  const ExampleFolder folder;
  const std::string twin = ExampleFolder::bundled_fcf();
  const std::string without_768 = with_lines(twin, 15, 1, "");
  const std::string without_last = with_lines(twin, kLastRow, 1, "");
  const std::string last_row_cut = "   7   6  -6     1657.7     1657.7\n";
  ASSERT_EQ(split_lines(twin).back(), "   7   6  -6     1657.7     1657.7     34.2\n");
  struct Case {
    std::string name;
    std::string text;
    std::string twin_without_the_row;
  };
  const Case cases[] = {
      {"second line carries the values past the count",
       with_lines(twin, 15, 1, "   7   6   8      475.5\n      475.5     10.5   1.0\n"), without_768},
      {"third line carries the values past the count",
       with_lines(twin, 15, 1, "   7   6   8\n      475.5\n# more\n      475.5     10.5   1.0   2.0\n"), without_768},
      {"the next row read after the record",
       with_lines(twin, 15, 2,
                  "   7   6   8      475.5\n      475.5     10.5   1.0\n" + split_lines(twin)[15].substr(0, 12) + "\n" +
                      split_lines(twin)[15].substr(12)),
       with_lines(twin, 15, 1, "")},
      {"the file ends mid-row", with_lines(twin, kLastRow, 1, last_row_cut), without_last},
      {"a whole row after a part of one", with_lines(twin, 15, 1, "   7   6   8\n"), with_lines(twin, 15, 2, "")},
      {"a second data block ends the loop mid-row",
       with_lines(twin, kLastRow, 1, last_row_cut + "data_second\n" + split_lines(twin).back()), without_last},
      {"an item ends the loop mid-row",
       with_lines(twin, kLastRow, 1, last_row_cut + "_refln_observed_criterion 'I>2u(I)'\n"), without_last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome without = folder.run_on(c.twin_without_the_row);
    ASSERT_EQ(without.status, 0) << without.out;
    expect_same(folder.run_on(c.text), without, c.name);
  }
}

// A file torqaa cannot use: the run ends with its message and keeps the old corrected file.
void expect_unsuitable(const ExampleFolder& folder, const std::vector<Variant>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = folder.run_on(c.text);
    EXPECT_EQ(o.status, 1) << o.out;
    const std::string tail = "\n ** Unsuitable file " + folder.stem() + ".fcf **\n\n";
    ASSERT_GE(o.out.size(), tail.size()) << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
    EXPECT_EQ(o.hkl, "old data\n");
  }
}

// A file without a symmetry loop of its own (none, or one only inside a text field) is
// unsuitable; the old corrected file is kept.
TEST(TorqaaCifSyntax, AFileWithoutASymmetryLoopIsUnsuitable) {
  const ExampleFolder folder;
  const std::string twin = ExampleFolder::bundled_fcf();
  const std::string loop = "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z'\n";
  const std::vector<Variant> cases = {
      {"no symmetry loop", with_lines(twin, 3, 4, "")},
      {"the group by its name only", with_lines(twin, 3, 4, "_symmetry_space_group_name_H-M 'P 1 2 1'\n")},
      {"the symmetry loop only inside a text field",
       with_lines(twin, 3, 4, "_iucr_refine_fcf_details\n;\n" + loop + ";\n")},
      {"the symmetry loop only inside a save frame", with_lines(twin, 3, 4, "save_symmetry\n" + loop + "save_\n")},
  };
  expect_unsuitable(folder, cases);
}

// A row of the symmetry loop may run over lines: an id alone (or in a text field) goes on in the
// next line, whose operator completes the row, and an id left alone after the last operator is
// passed over. Two ids and no operator in a row leave an operator out: the file is unsuitable.
TEST(TorqaaCifSyntax, SymmetryRowsOverLines) {
  const ExampleFolder folder;
  const std::string bundled = ExampleFolder::bundled_fcf();
  const std::string twin = with_lines(bundled, 3, 4, "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n"
                                                     "1 'x, y, z'\n2 '-x, y, -z'\n");
  const std::string key = "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n";
  expect_twin_runs(folder, twin,
                   {
                       {"the second id alone on its line", with_lines(bundled, 3, 4, key + "1 'x, y, z'\n2\n'-x, y, -z'\n")},
                       {"every id alone on its line", with_lines(bundled, 3, 4, key + "1\n'x, y, z'\n2\n'-x, y, -z'\n")},
                       {"an id as a text field", with_lines(bundled, 3, 4, key + "1 'x, y, z'\n;\n2\n;\n'-x, y, -z'\n")},
                       {"the id after the operator, alone on its line",
                        with_lines(bundled, 3, 4,
                                   "loop_\n_space_group_symop_operation_xyz\n_space_group_symop_id\n'x, y, z'\n1\n"
                                   "'-x, y, -z'\n2\n")},
                   });
  expect_unsuitable(folder, {{"two ids on one line", with_lines(bundled, 3, 4, key + "1 'x, y, z'\n2 2a\n'-x, y, -z'\n")},
                             {"two ids on two lines", with_lines(bundled, 3, 4, key + "1 'x, y, z'\n2\n2a\n")}});
}

// The rotations of the symmetry loop must form a group: a list with one lost is unsuitable, one
// listed twice is one rotation.
TEST(TorqaaCifSyntax, RotationsThatFormNoGroup) {
  const ExampleFolder folder;
  const std::string bundled = ExampleFolder::bundled_fcf();
  expect_twin_runs(folder, bundled,
                   {{"an operator listed twice", with_lines(bundled, 6, 0, "'-x, y, -z'\n")},
                    {"a centred copy of an operator", with_lines(bundled, 7, 0, "'-x+1/2, y+1/2, -z'\n")}});
  const std::string p222 = "'x, y, z'\n'-x, y, -z'\n'-x, -y, z'\n'x, -y, -z'\n";
  expect_twin_runs(folder, with_lines(bundled, 5, 2, p222),
                   {{"Pmmm, each rotation with its inversion image",
                     with_lines(bundled, 5, 2, p222 + "'-x, -y, -z'\n'x, -y, z'\n'x, y, -z'\n'-x, y, z'\n")}});
  expect_unsuitable(folder, {{"three of P222's four", with_lines(bundled, 5, 2, "'x, y, z'\n'-x, y, -z'\n'-x, -y, z'\n")},
                             {"a four-fold alone", with_lines(bundled, 5, 2, "'x, y, z'\n'-y, x, z'\n")}});
}

// The list code written as a loop of one row is the list code; a second row is unsuitable.
TEST(TorqaaCifSyntax, TheListCodeAsALoopOfOneRow) {
  const ExampleFolder folder;
  const std::string bundled = ExampleFolder::bundled_fcf();
  expect_twin_runs(folder, bundled,
                   {{"one column", with_lines(bundled, 2, 1, "loop_\n_torqa_refln_list_code\n4\n")},
                    {"with another item", with_lines(bundled, 2, 1, "loop_\n_torqa_refln_list_code\n_torqa_refln_note\n4 'calculated'\n")},
                    {"over two lines", with_lines(bundled, 2, 1, "loop_\n_torqa_refln_note\n_torqa_refln_list_code\n'calculated'\n4\n")}});
  expect_unsuitable(folder, {{"two rows", with_lines(bundled, 2, 1, "loop_\n_torqa_refln_list_code\n4\n4\n")}});
}

// The bundled file with an extra column in its reflection loop that torqaa passes over: between
// l and Fc^2 (ahead of the columns read) or after sigma, row r (from 0) holding value(r) as
// written, quotes included.
std::string with_extra_column(const std::string& name, bool ahead, const std::function<std::string(int)>& value) {
  const std::string twin = ExampleFolder::bundled_fcf();
  std::string head = names("");
  head.insert(ahead ? std::string("_refln_index_h\n_refln_index_k\n_refln_index_l\n").size() : head.size(), name + "\n");
  int r = 0;
  const std::string rows = each_line_from(twin, kFirstRow, [&](const std::string& row) {
    const std::string v = value(r++);
    return (ahead ? row.substr(0, 12) + " " + v + row.substr(12) : row + " " + v) + "\n";
  });
  return with_lines(rows, 7, 7, "loop_\n" + head);
}

// An empty quoted value ('' or "", as writers give an empty text item) is one value, read and
// passed over like any other: as an item's value, in an extra column of the reflection loop, as
// a symmetry operator's id. A lone quote at a line's end leaves an empty value alike. Each gives
// the run of the bundled file (its symmetry loop on lines 3 to 6).
TEST(TorqaaCifSyntax, EmptyValuesAreValues) {
  const ExampleFolder folder;
  const std::string twin = ExampleFolder::bundled_fcf();
  const std::string status = "_refln_observed_status";
  expect_twin_runs(
      folder, twin,
      {
          {"empty item values before the list code",
           with_lines(twin, 2, 0, "_iucr_refine_fcf_details ''\n_exptl_crystal_colour \"\"\n")},
          {"empty item value on the line after its name", with_lines(twin, 3, 0, "_iucr_refine_instructions_details\n\"\"\n")},
          {"two empty item values on one line after the operators",
           with_lines(twin, 7, 0, "_exptl_crystal_description '' _exptl_crystal_colour \"\"\n")},
          {"empty values in a column ahead of the columns read",
           with_extra_column(status, true, [](int r) { return r % 2 == 0 ? "''" : "\"\""; })},
          {"empty values in a last column", with_extra_column(status, false, [](int) { return "''"; })},
          {"empty ids before quoted operators",
           with_lines(twin, 3, 4,
                      "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n'' 'x, y, z'\n\"\" '-x, y, -z'\n")},
          {"empty ids before unquoted operators",
           with_lines(twin, 3, 4, "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n'' x,y,z\n'' -x,y,-z\n")},
          {"empty ids after the operators",
           with_lines(twin, 3, 4,
                      "loop_\n_space_group_symop_operation_xyz\n_space_group_symop_id\n'x, y, z' ''\n'-x, y, -z' \"\"\n")},
          {"a lone quote as an item's value", with_lines(twin, 2, 0, "_iucr_refine_fcf_details '\n")},
          {"a lone double quote as an item's value, after the operators",
           with_lines(twin, 7, 0, "_iucr_refine_fcf_details \"\n")},
          {"a lone quote ending each row, in a last column", with_extra_column(status, false, [](int) { return "'"; })},
      });
}

// A file with CR line ends, CR LF line ends or a mix of them reads as the same file with LF.
TEST(TorqaaCifSyntax, CrAndCrLfLineEnds) {
  const ExampleFolder folder;
  const std::string twin = ExampleFolder::bundled_fcf();
  std::string without_last_end = torqa_test::with_cr(twin);
  without_last_end.pop_back();
  const std::string field_with_loop =
      "_iucr_refine_fcf_details\n;\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, z'\n;\n";
  expect_twin_runs(folder, twin,
                   {
                       {"CR line ends", torqa_test::with_cr(twin)},
                       {"CR line ends, none after the last row", without_last_end},
                       {"CR LF in the header, CR in the reflection loop",
                        torqa_test::with_crlf(torqa_test::lines_between(twin, 1, 13)) +
                            torqa_test::with_cr(torqa_test::lines_between(twin, kFirstRow, kLastRow))},
                       {"CR line ends, a text field holding a symmetry loop and a comment line",
                        torqa_test::with_cr(with_lines(with_lines(twin, 89, 0, "# the weak ones\n"), 7, 0, field_with_loop))},
                   });
  const std::string twin6 = list_code_6(twin);
  expect_twin_runs(folder, twin6,
                   {
                       {"list code 6, CR line ends", torqa_test::with_cr(twin6)},
                       {"list code 6, CR LF line ends", torqa_test::with_crlf(twin6)},
                   });
  // A row that never completes, and a file refused as unsuitable: each as its LF form runs.
  const Variant lf_files[] = {
      {"a row that never completes", with_lines(twin, 15, 1, "   7   6   8      475.5\n      475.5     10.5   1.0\n")},
      {"no symmetry loop", with_lines(twin, 3, 4, "")},
  };
  for (const Variant& lf : lf_files) {
    SCOPED_TRACE(lf.name);
    const Outcome expected = folder.run_on(lf.text);
    expect_same(folder.run_on(torqa_test::with_cr(lf.text)), expected, "CR line ends, " + lf.name);
    expect_same(folder.run_on(torqa_test::with_crlf(lf.text)), expected, "CR LF line ends, " + lf.name);
  }
}

// A row is read whole however long its line: a value of 70,000 characters or more in a column
// ahead of those read (a word, or a quoted text with blanks) leaves the row's later values and
// the next row as they are. The twin holds `o` in that column.
TEST(TorqaaCifSyntax, RowsOfAnyLength) {
  const ExampleFolder folder;
  const std::string status = "_refln_observed_status";
  const std::string twin = with_extra_column(status, true, [](int) { return "o"; });
  const std::string word(70000, 'o');
  const std::string text = "'" + std::string(40000, 'o') + " " + std::string(40000, 'o') + "'";
  const std::string second_row_long = with_extra_column(status, true, [&](int r) { return r == 1 ? word : "o"; });
  ASSERT_GT(split_lines(second_row_long)[kFirstRow + 1].size(), 65536u);
  expect_twin_runs(folder, twin,
                   {
                       {"a word of 70,000 characters in the second row", second_row_long},
                       {"texts of 80,001 characters in the first and last rows",
                        with_extra_column(status, true, [&](int r) { return r == 0 || r == 149 ? text : "o"; })},
                       {"a word of 70,000 characters in every tenth row, CR line ends",
                        torqa_test::with_cr(with_extra_column(status, true, [&](int r) { return r % 10 == 3 ? word : "o"; }))},
                   });
}

// The operators are read as the group they list, whatever their order and the form of their
// translations (only the rotations are kept): each list reads as the bundled one.
TEST(TorqaaCifOperatorLists, ReadAsTheGroupTheyList) {
  const ExampleFolder folder;
  const std::string bundled = ExampleFolder::bundled_fcf();
  const std::string c2 = with_lines(bundled, 5, 2, "'x, y, z'\n'-x, y, -z'\n'x+1/2, y+1/2, z'\n'-x+1/2, y+1/2, -z'\n");
  expect_twin_runs(folder, bundled,
                   {{"the identity last", with_lines(bundled, 5, 2, "'-x, y, -z'\n'x, y, z'\n")},
                    {"translations by whole cells", with_lines(bundled, 5, 2, "'x+1, y, z-1'\n'-x+1, y, -z-1'\n")},
                    {"the identity twice", with_lines(bundled, 7, 0, "'x, y, z'\n")},
                    {"a centred group in another order, with decimals and whole cells",
                     with_lines(bundled, 5, 2, "'x+0.5, y+0.50, z+1'\n'-x, y, -z'\n'x, y, z'\n'-x-0.5, y+0.5, -z'\n")}});
  expect_twin_runs(folder, c2, {{"the centring as decimals of four places",
                                 with_lines(bundled, 5, 2, "'x, y, z'\n'-x, y, -z'\n'x+0.5000, y+0.5000, z'\n"
                                                           "'-x+0.5000, y+0.5000, -z'\n")}});
}

// A symmetry loop ends only where CIF ends a loop: a line of it that gives no operator row (a
// value alone in a loop of one column, an id that names an axis alone or in a text field) makes
// the file unsuitable, as a singular operator does; the list is never read short.
TEST(TorqaaCifOperatorLists, ALineWithoutAnOperatorIsUnsuitable) {
  const ExampleFolder folder;
  const std::string bundled = ExampleFolder::bundled_fcf();
  const std::string p212121 = "'x, y, z'\n'x+1/2, -y+1/2, -z'\n7\n'-x, y+1/2, -z+1/2'\n'-x+1/2, -y, z+1/2'\n";
  const std::string key = "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n";
  expect_unsuitable(folder,
                    {{"a value alone in a loop of one column", with_lines(bundled, 5, 2, "'x, y, z'\n7\n'-x, y, -z'\n")},
                     {"a value alone after a group's first two operators", with_lines(bundled, 5, 2, p212121)},
                     {"a value alone after the last operator", with_lines(bundled, 7, 0, "7\n")},
                     {"an id that names an axis alone", with_lines(bundled, 3, 4, key + "1 'x, y, z'\nx2\n'-x, y, -z'\n")},
                     {"an id that names an axis after its operator",
                      with_lines(bundled, 3, 4,
                                 "loop_\n_space_group_symop_operation_xyz\n_space_group_symop_id\n'x, y, z'\nx1\n"
                                 "'-x, y, -z'\nx2\n")},
                     {"an id as a text field that names an axis",
                      with_lines(bundled, 3, 4, key + "1 'x, y, z'\n;\nmirror y\n;\n'-x, y, -z'\n")},
                     {"a singular operator", with_lines(bundled, 6, 1, "'x, x, z'\n")}});
}

// A global_ block opens no data block: its items and loops, a reflection loop among them, are
// passed over.
TEST(TorqaaCifOperatorLists, AGlobalBlockIsPassedOver) {
  const ExampleFolder folder;
  const std::string bundled = ExampleFolder::bundled_fcf();
  expect_twin_runs(folder, bundled,
                   {{"a global block with a list code and an operator",
                     "global_\n_torqa_refln_list_code 6\nloop_\n_symmetry_equiv_pos_as_xyz\n'-y, x, z'\n" + bundled},
                    {"a global block with reflections",
                     "global_\n" + lines_between(bundled, 7, 13) + lines_between(bundled, kFirstRow, kFirstRow + 20) +
                         bundled}});
}

}  // namespace
}  // namespace torqaa
