// The CIF reader: items and loops of the first data block as CIF syntax has them, with comments,
// text fields, save frames and rows over lines, each value with the line it stands on.
#include "common/cif_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace torqa {
namespace {

// What a reader hands out, written as text: "name=value@line" for an item ("name@line" without a
// value), "loop@line(names)" for a loop, then "row@line[values]" for each complete row and
// "unreadable@line" for lines gathered into no row.
std::string events_of(const std::string& text) {
  std::istringstream in(text);
  CifReader cif(in);
  std::string out;
  for (CifReader::Event e = cif.next(); e != CifReader::Event::end; e = cif.next()) {
    if (e == CifReader::Event::item) {
      out += cif.name();
      CifValue value;
      if (cif.item_value(value)) out += "=" + std::string(value.text);
      out += "@" + std::to_string(value.line > 0 ? value.line : cif.name_line()) + " ";
      continue;
    }
    out += "loop@" + std::to_string(cif.loop_line()) + "(";
    for (const std::string& name : cif.loop_names()) out += name + (&name == &cif.loop_names().back() ? "" : " ");
    out += ") ";
    CifRow row;
    while (cif.next_row(row)) {
      if (!row.complete) {
        out += "unreadable@" + std::to_string(row.line) + " ";
        continue;
      }
      out += "row@" + std::to_string(row.line) + "[";
      for (const CifValue& v : row.values) out += std::string(v.text) + (&v == &row.values.back() ? "" : ",");
      out += "] ";
    }
  }
  out += "end@" + std::to_string(cif.end_line());
  return out;
}

// A text and the events a reader hands out for it.
struct EventCase {
  const char* text;
  const char* events;
};

void expect_events(std::span<const EventCase> cases) {
  for (const EventCase& c : cases) EXPECT_EQ(events_of(c.text), c.events) << c.text;
}

// Items with their values on the same line or the next, quoted or not, names in any case and
// dotted form; loops with their names on one line or several.
TEST(CifReader, ItemsAndLoops) {
  const EventCase cases[] = {
      {"data_x\n_cell_length_a 40.0(4)\n_Cell.Length_B\n  50\n", "_cell_length_a=40.0(4)@2 _cell_length_b=50@4 end@5"},
      {"_a 'x y'\n_b \"it's\"\n_c\n_d 1\n", "_a=x y@1 _b=it's@2 _c@3 _d=1@4 end@5"},
      {"loop_\n_refln.index_h\n_REFLN_INDEX_K\n1 2\n3 4\n", "loop@1(_refln_index_h _refln_index_k) row@4[1,2] row@5[3,4] end@6"},
      {"loop_ _a _b 1 2\n3 4 _c 5\n", "loop@1(_a _b) row@1[1,2] row@2[3,4] _c=5@2 end@3"},
      {"loop_\n_a\n_b\nloop_\n_c\n1\n", "loop@1(_a _b) loop@4(_c) row@6[1] end@7"},
      // A value outside any item or loop, and stop_, are passed over.
      {"stray\nstop_\n_a 1\n", "_a=1@3 end@4"},
  };
  expect_events(cases);
}

// A comment runs from "#" at a line's start or after a blank to the line's end, outside quoted
// values and text fields: after a data name, among names and rows, and a commented-out row is
// no row. "#" inside a word or a quoted value is text.
TEST(CifReader, CommentsAreWhitespace) {
  const EventCase cases[] = {
      {"loop_\n_a   # from dataset d\n_b # second\n1 2\n", "loop@1(_a _b) row@4[1,2] end@5"},
      {"loop_\n_a _b\n1 2\n#3 4\n  # _c 5\n5 6 # note\n", "loop@1(_a _b) row@3[1,2] row@6[5,6] end@7"},
      {"_a x#y\n_b 'p # q'\n_c #none\n", "_a=x#y@1 _b=p # q@2 _c@3 end@4"},
      {"# data_y\n_a 1\n", "_a=1@2 end@3"},
  };
  expect_events(cases);
}

// A text field runs from a line beginning with ";" to the next such line and is one value:
// nothing inside it is an item, a loop or a row, and the lines it spans are counted. What
// follows its closing ";" is read on. A save frame is passed over whole.
TEST(CifReader, TextFieldsAndSaveFrames) {
  const EventCase cases[] = {
      {"_details\n;\n_cell_length_a 20.000\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n;\n_b 2\n",
       "_details=\n_cell_length_a 20.000\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'@2 _b=2@8 end@9"},
      {"_a\n;one line (_refln_phase_calc)\n; _b 3\n", "_a=one line (_refln_phase_calc)@2 _b=3@3 end@4"},
      {"loop_\n_a _b\n1\n;text\n;\n2 3\n", "loop@1(_a _b) row@3[1,text] row@6[2,3] end@7"},
      {"save_frame\n_cell_length_a 20\nloop_ _x 1\nsave_\n_a 1\n", "_a=1@5 end@6"},
      {"_a\n;never closed\n_b 2\n", "_a=never closed\n_b 2@2 end@4"},
  };
  expect_events(cases);
}

// Only the first data block is read: the next data_ heading ends it, its loop included; items
// before the first heading belong to it.
TEST(CifReader, TheFirstDataBlockOnly) {
  EXPECT_EQ(events_of("data_a\nloop_ _h 1\n2\ndata_b\nloop_ _h 3\n"), "loop@2(_h) row@2[1] row@3[2] end@4");
  EXPECT_EQ(events_of("_x 1\ndata_a\n_y 2\nDATA_b\n_z 3\n"), "_x=1@1 _y=2@3 end@4");
  EXPECT_EQ(events_of(""), "end@1");
}

// A global_ block opens no data block: its items, loops and rows run to the next data_ heading and
// are passed over, wherever it stands; the first data block is the one its first data_ opens.
TEST(CifReader, GlobalBlocksArePassedOver) {
  expect_events(std::vector<EventCase>{
      {"global_\n_x 1\nloop_ _h 1 2\ndata_a\n_y 2\n", "_y=2@5 end@6"},
      {"GLOBAL_ _x 'data_b'\n;\ndata_c\n;\ndata_a\nloop_ _h\n3\n", "loop@6(_h) row@7[3] end@8"},
      // A global block after the data block ends it at its own line.
      {"data_a\nloop_ _h\n1\nglobal_\n2\n_z 3\ndata_b\n_w 4\n", "loop@2(_h) row@3[1] end@4"},
      {"data_a\n_x 1\nglobal_\n", "_x=1@2 end@3"},
      {"_x 1\nglobal_\n_y 2\n", "_x=1@1 end@4"},
  });
}

// A row holds the loop's count of values and may run over several lines, blank and comment
// lines passed over; a line of the count or more is one row. Lines that would carry the values
// past the count, or that the loop's end cuts short, are one unreadable record.
TEST(CifReader, RowsOverLines) {
  const std::string head = "loop_\n_h _k _l _f\n";
  const struct {
    std::string rows;
    const char* events;
  } cases[] = {
      {"1 2 3 4\n5 6 7 8 9\n", "row@3[1,2,3,4] row@4[5,6,7,8,9] end@5"},
      {"1 2 3\n4\n5 6\n\n# between\n7 8\n", "row@3[1,2,3,4] row@5[5,6,7,8] end@9"},
      {"1\n2\n3\n4\n", "row@3[1,2,3,4] end@7"},
      {"1 2 3\n4 5\n6 7 8 9\n", "unreadable@3 row@5[6,7,8,9] end@6"},
      {"1 2 3\n4 5 6 7\n", "unreadable@3 end@5"},
      {"1 2 'a b' 3\n1 2\n'c d' 4\n", "row@3[1,2,a b,3] row@4[1,2,c d,4] end@6"},
      {"1 2 3 4\n5 6\n_x 1\n", "row@3[1,2,3,4] unreadable@4 _x=1@5 end@6"},
      {"1 2\n", "unreadable@3 end@4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(events_of(head + c.rows), "loop@1(_h _k _l _f) " + std::string(c.events)) << c.rows;
  }
}

// Lines are read whole, past the 80 characters of a card, and control characters are blanks.
TEST(CifReader, LongLinesAndControlCharacters) {
  const std::string padding(90, ' ');
  EXPECT_EQ(events_of("loop_\n_h _f\n1" + padding + "64.5515\n"), "loop@1(_h _f) row@3[1,64.5515] end@4");
  std::string names = "loop_";
  for (const char* n : {"_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_squared_meas",
                        "_refln_F_squared_sigma", "_refln_F_calc", "_refln_phase_calc"}) {
    names += std::string("   ") + n;
  }
  ASSERT_GT(names.size(), 120u);
  EXPECT_EQ(events_of(names + "\n1 1 0 400.0 4.0 19.0 0.0\n"),
            "loop@1(_refln_index_h _refln_index_k _refln_index_l _refln_f_squared_meas _refln_f_squared_sigma "
            "_refln_f_calc _refln_phase_calc) row@2[1,1,0,400.0,4.0,19.0,0.0] end@3");
  EXPECT_EQ(events_of("_a\t1\r\n_b\t\t'x y'\r\n"), "_a=1@1 _b=x y@2 end@3");
}

// An empty quoted value ('' or "", as writers give an empty text item) is one value, empty, and
// so is what a lone quote at a line's end leaves: an item's value, a row's value in any column,
// on the name's line or the next, and never a data name or a reserved word, whatever follows it.
TEST(CifReader, EmptyValues) {
  const EventCase cases[] = {
      {"_a ''\n_b \"\"\n_c 1\n", "_a=@1 _b=@2 _c=1@3 end@4"},
      {"_a '' _b \"\" _c 1\n", "_a=@1 _b=@1 _c=1@1 end@2"},
      {"_a\n''\n_b\n  \"\"\n", "_a=@2 _b=@4 end@5"},
      {"_a '\n_b 2\n", "_a=@1 _b=2@2 end@3"},
      {"_a \"\n", "_a=@1 end@2"},
      {"loop_\n_h _s _f\n1 '' 2.5\n2 \"\" 3.5\n3 '' ''\n", "loop@1(_h _s _f) row@3[1,,2.5] row@4[2,,3.5] row@5[3,,] end@6"},
      {"loop_ _h _s _f\n1 ''\n2.5\n'' 4 \"\"\n", "loop@1(_h _s _f) row@2[1,,2.5] row@4[,4,] end@5"},
      {"loop_ _h _s\n1 '\n2 x\n", "loop@1(_h _s) row@2[1,] row@3[2,x] end@4"},
      {"loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n'' 'x, y, z'\n\"\" '-x, y, -z'\n",
       "loop@1(_space_group_symop_id _space_group_symop_operation_xyz) row@4[,x, y, z] row@5[,-x, y, -z] end@6"},
      {"'' data_x\n_a 1\n", "_a=1@2 end@3"},
      {"loop_ _a\n''\nloop_ _b\n\"\"\n", "loop@1(_a) row@2[] loop@3(_b) row@4[] end@5"},
  };
  expect_events(cases);
}

// Lines end at LF, at CR LF and at CR alone: a text with CR or CR LF line ends, or any mix of
// them, gives the events of the text with LF, at the same line numbers. A CR that ends the
// file, "\r\r\n" (two line ends) and a last line without a line end are lines as with LF.
TEST(CifReader, LineEnds) {
  const char* const texts[] = {
      "data_x\n_a 1\n_b\n  2\n",
      "_details\n;\n_cell_length_a 20.000\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n;\n_b 2\n",
      "loop_\n_a _b   # the names\n1\n\n# a comment line\n2 3 4\n5 6\n",
      "loop_\n_h _k _l _f\n1 2 3\n4 5\n6 7 8 9\n_x 1\n",
      "# first line\n\n\n_a 'x y'\ndata_y\n_b 2\n",
      "_a\n;never closed\n_b 2\n",
      "_a 1\n_b 2",
  };
  for (const char* text : texts) {
    const std::string lf = text;
    std::string cr = lf, crlf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string mixed;  // CR, CR LF and LF in turn
    const char* const ends[] = {"\r", "\r\n", "\n"};
    int n = 0;
    for (char c : lf) mixed += c == '\n' ? std::string(ends[n++ % 3]) : std::string(1, c);
    const std::string events = events_of(lf);
    EXPECT_EQ(events_of(cr), events) << lf;
    EXPECT_EQ(events_of(crlf), events) << lf;
    EXPECT_EQ(events_of(mixed), events) << lf;
  }
  const EventCase cases[] = {
      {"_a 1\r_b 2\r", "_a=1@1 _b=2@2 end@3"},
      {"_a 1\r\n_b 2\r_c 3\n_d 4\r\n", "_a=1@1 _b=2@2 _c=3@3 _d=4@4 end@5"},
      {"\r\r\n_a 1\r", "_a=1@3 end@4"},
      {"_a 1\r\r\r\n_b 2\n", "_a=1@1 _b=2@4 end@5"},
      {"_a 1\r_b 2", "_a=1@1 _b=2@2 end@3"},
      {"# all one comment with LF\r_a 1\r", "_a=1@2 end@3"},
      {"_a\r;\rone\r\ntwo\r;\r_b 2\r", "_a=\none\ntwo@2 _b=2@6 end@7"},
  };
  expect_events(cases);
  // The line a message shows holds no CR.
  std::istringstream in("_a 1\r_b\r\r\n_c 3\r");
  CifReader cif(in);
  for (const auto& [name, line] : {std::pair{"_a", "_a 1"}, std::pair{"_b", "_b"}, std::pair{"_c", "_c 3"}}) {
    ASSERT_EQ(cif.next(), CifReader::Event::item);
    EXPECT_EQ(cif.name(), name);
    EXPECT_EQ(cif.name_line_text(), line);
  }
  EXPECT_EQ(cif.next(), CifReader::Event::end);
  EXPECT_EQ(cif.end_line(), 5);
}

// Lines are read whole at any length: a row whose line holds a value far longer than 65,536
// characters keeps every value after it, and the next row is a row of its own; an item's value
// is read whole alike.
TEST(CifReader, LinesOfAnyLength) {
  const std::string long_word(100000, 'a');
  const std::string long_words = "'" + std::string(70000, ' ') + "b" + std::string(30000, ' ') + "'";
  EXPECT_EQ(events_of("loop_\n_h _s _k _l\n1 " + long_word + " 2 3\n4 x 5 6\n"),
            "loop@1(_h _s _k _l) row@3[1," + long_word + ",2,3] row@4[4,x,5,6] end@5");
  EXPECT_EQ(events_of("loop_\n_h _s _k _l\n1 " + long_words + " 2 3\n4 x 5 6\n"),
            "loop@1(_h _s _k _l) row@3[1," + long_words.substr(1, long_words.size() - 2) + ",2,3] row@4[4,x,5,6] end@5");
  EXPECT_EQ(events_of("loop_\n_h _k\n1" + std::string(70000, ' ') + "2\n3\n4\n"),
            "loop@1(_h _k) row@3[1,2] row@4[3,4] end@6");
  EXPECT_EQ(events_of("_a " + long_word + " _b 2\r_c 3\n"), "_a=" + long_word + "@1 _b=2@1 _c=3@2 end@3");
}

// The lines of a loop one by one, for a reader that takes a line as one record, and an item
// whose value is followed by more values read as a loop of one column.
TEST(CifReader, LoopLinesAndAnItemReadAsALoop) {
  std::istringstream in("_symmetry_equiv_pos_as_xyz\n'x, y, z'\n# c\n1 -x,y,-z # two-fold\n_cell_length_a 5\n");
  CifReader cif(in);
  ASSERT_EQ(cif.next(), CifReader::Event::item);
  EXPECT_EQ(cif.name(), "_symmetry_equiv_pos_as_xyz");
  cif.read_item_as_loop();
  EXPECT_EQ(cif.loop_column("_symmetry_equiv_pos_as_xyz"), 0);
  std::vector<std::string> lines;
  std::span<const CifValue> values;
  while (cif.next_loop_line(values)) {
    std::string line = std::to_string(values.front().line) + ":";
    for (const CifValue& v : values) line += "[" + std::string(v.text) + "]";
    lines.push_back(line);
    EXPECT_EQ(cif.line_number(), values.front().line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"2:[x, y, z]", "4:[1][-x,y,-z]"}));
  ASSERT_EQ(cif.next(), CifReader::Event::item);
  EXPECT_EQ(cif.name(), "_cell_length_a");
  EXPECT_EQ(cif.line(), "_cell_length_a 5");
  EXPECT_EQ(cif.next(), CifReader::Event::end);
  EXPECT_EQ(cif.end_line(), 6);
}

}  // namespace
}  // namespace torqa
