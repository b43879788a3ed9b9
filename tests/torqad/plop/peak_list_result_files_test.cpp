// Result files of a peak-list optimisation: the exact records, the atom selection and names, and a failed write.
#include "support/file_faults.hpp"
#include "support/temp_folder.hpp"
#include "torqad/fatal_message.hpp"
#include "torqad/plop/peak_list_result_files.hpp"
#include "torqad/plop/peak_report.hpp"
#include "torqad/plop/plop_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

TEST(AtomSerialCode, DecimalDigitsWithTheThousandsCarriedInBase36) {
  // Serials up to 999 are three zero-padded decimal digits; beyond that, the table fixes each
  // expected code exactly.
  const std::pair<int, const char*> cases[] = {{1, "001"},    {7, "007"},    {123, "123"}, {999, "999"},
                                               {1000, "00A"}, {1001, "00B"}, {1010, "01A"}, {3600, "60U"},
                                               {4000, "0A4"}};
  for (const auto& [serial, code] : cases) EXPECT_EQ(atom_serial_code(serial), code) << serial;
}

TEST(FragmentsHeader, CutBeforeALastNumberThatReachesColumn76) {
  std::string line = " Fragments:";
  // The header is the report line with "REM" put in front, keeping its leading space.
  EXPECT_EQ(fragments_header(line + " 2 1"), "REM Fragments: 2 1");
  // Numbers of one digit end in columns 13, 15, ...; the one ending in column 77 is cut.
  std::string full = line;
  for (int i = 0; i < 33; ++i) full += " 1";
  ASSERT_EQ(full.size(), 77u);
  // The result keeps the first 76 characters, so the space before the cut number stays at the end.
  EXPECT_EQ(fragments_header(full), "REM" + full.substr(0, 76));
  EXPECT_EQ(fragments_header(line.substr(0, 11)), "REM Fragments:");
  // Even an empty report line gives "REM " with its trailing space.
  EXPECT_EQ(fragments_header(""), "REM ");
}

// A small substructure in a right-angled cell: an isolated selenium, a bonded N-C pair, a lone
// carbon, a rejected peak and a lone oxygen.
struct ResultCase : testing::PlopFixture {
  // Each case writes x.res and x.pdb into its own temporary folder, so cases never see each
  // other's files.
  torqa_test::TempFolder dir;
  std::string report_line;

  explicit ResultCase(const std::vector<std::pair<int, float>>& sfac = {{6, 10}, {7, 10}, {8, 10}, {34, 4}}) {
    set_cell(10, 20, 30, 90, 90, 90);
    set_space_group(-1, {});
    set_sfac(sfac);
    Solver& sv = s();
    // A fixed clock at zero seconds makes the TIME field of the header read 0.
    sv.clock = torqa::fixed_clock(torqa::LocalTime{}, 0.0);
    sv.run.file_stem = dir.file("x");
    sv.run.try_number = 1;
    sv.run.best_final_cc = 41.27f;
    sv.run.hklf_code = 3;
    const std::vector<std::string> saved = {"TITL test", "CELL 1.0 10 20 30 90 90 90", "LATT -1",
                                            "SFAC C N O SE", "UNIT 10 10 10 4", "HKLF 3"};
    // Saved instruction lines are numbered from 1.
    for (size_t i = 0; i < saved.size(); ++i) sv.saved.lines[i + 1] = saved[i];
    sv.run.n_saved_lines = static_cast<std::int32_t>(saved.size());
    // The heights 12, 9, 6, 3 and 1.5 are written as height × 99 / 12, for example 1.5 gives
    // 12.375, printed as 12.38; the negative type marks the rejected peak, which is left out of
    // both files.
    add_atom(testing::kSelenium, 0.1f, 0.1f, 0.1f, 12.0f);
    add_atom(testing::kNitrogen, 0.5f, 0.5f, 0.5f, 9.0f);
    add_atom(testing::kCarbon, 0.55f, 0.5f, 0.5f, 6.0f);
    add_atom(testing::kCarbon, 0.9f, 0.9f, 0.6f, 3.0f);
    add_atom(-testing::kSelenium, 0.2f, 0.7f, 0.2f, 2.0f);
    add_atom(testing::kOxygen, 0.3f, 0.8f, 0.2f, 1.5f);
  }

  void write() {
    Solver& sv = s();
    // analyse_fragments fills report_line, and the header of name.res is built from it, so it must
    // run first.
    analyse_fragments(sv.atoms, sv.run.n_atoms, sv.site_images, sv.refl, sv.out, report_line);
    write_peak_list_result_files(sv.atoms, sv.refl, sv.run, sv.cell, sv.site_images, sv.par, sv.saved, sv.out, sv.clock,
                                 report_line);
  }
  std::string res() { return dir.read("x.res"); }
  std::string pdb() { return dir.read("x.pdb"); }
};

// The SCALE rows hold the reciprocals of the 10, 20 and 30 Å cell edges of the right-angled cell.
const char* const kCellRecords =
    "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00\n"
    "SCALE1      0.100000  0.000000  0.000000        0.00000\n"
    "SCALE2      0.000000  0.050000  0.000000        0.00000\n"
    "SCALE3      0.000000  0.000000  0.033333        0.00000\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Records equal character for character, except the coordinate fields (first column, width,
// count) of the records that start with `prefix` or have the atom-line length, which may
// differ by a few millionths from the moves through the 99.5-offset centring translations.
void expect_records(const std::string& actual, const std::string& expected, size_t first, size_t width,
                    size_t count) {
  const auto a = lines_of(actual), e = lines_of(expected);
  ASSERT_EQ(a.size(), e.size()) << actual;
  for (size_t i = 0; i < a.size(); ++i) {
    // name.pdb atom lines start with ATOM. name.res atom lines are 55 characters long, but so are
    // the SCALE records, which is why those are excluded.
    const bool atom = a[i].rfind("ATOM", 0) == 0 || (a[i].size() == 55 && a[i].rfind("SCALE", 0) != 0);
    // Lines of different length are compared whole, so the failure shows both texts.
    if (!atom || a[i].size() != e[i].size()) {
      EXPECT_EQ(a[i], e[i]);
      continue;
    }
    std::string ax = a[i], ex = e[i];
    for (size_t k = 0; k < count; ++k) {
      const size_t at = first + k * width;
      // Nine-character name.res fields allow 2e-5; eight-character name.pdb fields, in ångströms,
      // allow 2e-3.
      EXPECT_NEAR(std::stod(a[i].substr(at, width)), std::stod(e[i].substr(at, width)), 2e-5 * (width == 8 ? 100 : 1))
          << a[i];
      // Masking the checked fields with '#' lets the rest of the line be compared character for
      // character.
      ax.replace(at, width, width, '#');
      ex.replace(at, width, width, '#');
    }
    EXPECT_EQ(ax, ex);
  }
}

TEST(PeakListResultFiles, ExactRecordsOfBothFiles) {
  ResultCase c;
  c.write();
  // In name.res the three coordinates start at column 7, nine characters each. The lone carbon
  // (0.9, 0.9, 0.6) is written as (-0.1, -0.1, 0.6) and the oxygen's y 0.8 as -0.2, each moved
  // next to the first fragment.
  expect_records(c.res(),
            "REM TRY      1   FINAL CC 41.27   TIME       0 SECS\n"
            "REM Fragments: 2 1 1 1\n"
            "REM \n"
            "TITL test\n"
            "CELL 1.0 10 20 30 90 90 90\n"
            "LATT -1\n"
            "SFAC C N O SE\n"
            "UNIT 10 10 10 4\n"
            "SE01  4  0.10000  0.10000  0.10000 11.00000 0.1   99.00\n"
            "C002  1  0.50000  0.50000  0.50000 11.00000 0.1   74.25\n"
            "C003  1  0.55000  0.50000  0.50000 11.00000 0.1   49.50\n"
            "O004  3 -0.10000 -0.10000  0.60000 11.00000 0.1   24.75\n"
            "O005  3  0.30000 -0.20000  0.20000 11.00000 0.1   12.38\n"
            "HKLF 3\n"
            "END \n",
            7, 9, 3);
  // In name.pdb the coordinates are Cartesian, starting at column 30 with eight characters each;
  // for example, x 0.1 in the 10 Å cell gives 1.000.
  expect_records(c.pdb(), std::string(kCellRecords) +
                         "ATOM      1 SE   ABC     1       1.000   2.000   3.000 1.000 10.00\n"
                         "ATOM      2  C   ABC     2       5.000  10.000  15.000 1.000 10.00\n"
                         "ATOM      3  C   ABC     3       5.500  10.000  15.000 1.000 10.00\n"
                         "ATOM      4  O   ABC     4      -1.000  -2.000  18.000 1.000 10.00\n"
                         "ATOM      5  O   ABC     5       3.000  -4.000   6.000 1.000 10.00\n"
                         "END \n",
                 30, 8, 3);
}

// The atom names (columns 1-4) of the atom lines of a result file, in order.
std::vector<std::string> res_names(const std::string& res) {
  std::vector<std::string> names;
  std::istringstream in(res);
  std::string line;
  while (std::getline(in, line))
    if (line.size() == 55) names.push_back(line.substr(0, 4));
  return names;
}
std::vector<std::string> pdb_names(const std::string& pdb) {
  std::vector<std::string> names;
  std::istringstream in(pdb);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("ATOM", 0) == 0) names.push_back(line.substr(12, 4));
  return names;
}

// With word kWordPrej + 2 at 2.0, name.res keeps only the two-atom N-C pair, renumbered from 1. At
// 1.5 every fragment goes into name.res, while name.pdb keeps only the pair in both cases.
TEST(PeakListResultFiles, SmallestFragmentWrittenDiffersBetweenTheFiles) {
  struct Case {
    float prej_mf;
    std::vector<std::string> res, pdb;
  };
  const Case cases[] = {
      {2.0f, {"C001", "C002"}, {" C  ", " C  "}},
      {1.5f, {"SE01", "C002", "C003", "O004", "O005"}, {" C  ", " C  "}},
  };
  for (const Case& k : cases) {
    ResultCase c;
    c.s().par.word(kWordPrej + 2) = k.prej_mf;
    c.write();
    EXPECT_EQ(res_names(c.res()), k.res) << k.prej_mf;
    EXPECT_EQ(pdb_names(c.pdb()), k.pdb) << k.prej_mf;
  }
}

TEST(PeakListResultFiles, LightAtomNamesFollowTheSfacList) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> sfac;
    std::vector<std::string> res;
  };
  const Case cases[] = {
      // Without oxygen a lone carbon stays carbon in name.res (name.pdb still says O).
      {"C and SE", {{6, 10}, {34, 4}}, {"SE01", "N002", "C003", "C004", "O005"}},
      // Without carbon no name changes.
      {"N O SE", {{7, 10}, {8, 10}, {34, 4}}, {"SE01", "N002", "C003", "C004", "O005"}},
  };
  for (const Case& k : cases) {
    ResultCase c(k.sfac);
    c.write();
    EXPECT_EQ(res_names(c.res()), k.res) << k.what;
    // name.pdb names do not depend on the SFAC list.
    EXPECT_EQ(pdb_names(c.pdb()), (std::vector<std::string>{"SE  ", " C  ", " C  ", " O  ", " O  "})) << k.what;
  }
}

TEST(PeakListResultFiles, AtomNamesStayUniqueBeyondTheTwoDigitSerials) {
  ResultCase c({{34, 400}});
  // Resetting the atom count drops the six constructor atoms, so only the 130 peaks below are
  // written.
  c.s().run.n_atoms = 0;
  // 130 isolated selenium peaks at least 5 A apart: serials 7 and 107 share their last two digits.
  c.set_cell(10, 20, 100, 90, 90, 90);
  for (int i = 0; i < 130; ++i)
    c.add_atom(testing::kSelenium, 0.5f * static_cast<float>(i % 2), 0.25f * static_cast<float>(i / 2 % 4),
               static_cast<float>(i / 8) / 17.0f, 10.0f);
  c.write();
  const std::vector<std::string> names = res_names(c.res());
  ASSERT_EQ(names.size(), 130u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 130u);
  // Serials below 100 keep their two-digit form; uniqueness is checked across all 130 names.
  EXPECT_EQ(names[6], "SE07");
  EXPECT_EQ(names[98], "SE99");
}

TEST(PeakListResultFiles, ClosingInstructionLines) {
  struct Case {
    std::vector<std::string> last_lines;
    std::int32_t hklf_code;
    std::string tail;
  };
  const Case cases[] = {
      {{"HKLF 3"}, 3, "HKLF 3\nEND \n"},
      {{"hklf 3"}, 3, "hklf 3\nEND \n"},
      {{"HKLF 4", "END"}, 4, "HKLF 4\nEND \n"},
      {{"END"}, 4, "HKLF 4\nEND \n"},
      {{}, 4, "HKLF 4\nEND \n"},
  };
  for (const Case& k : cases) {
    ResultCase c;
    Solver& s = c.s();
    s.run.hklf_code = k.hklf_code;
    // Setting the count to 5 drops the saved "HKLF 3" line, so each case supplies its own last
    // lines.
    s.run.n_saved_lines = 5;
    // A saved HKLF line is kept as written, lower case included. A saved END is replaced by "END
    // ", and a missing HKLF line is built from hklf_code.
    for (const auto& line : k.last_lines) s.saved.lines[static_cast<size_t>(++s.run.n_saved_lines)] = line;
    c.write();
    const std::string res = c.res();
    EXPECT_EQ(res.substr(res.size() - k.tail.size()), k.tail) << res;
    EXPECT_NE(res.find("\nUNIT 10 10 10 4\n"), std::string::npos) << res;  // no saved line is lost
  }
}

TEST(PeakListResultFiles, NoActiveAtomLeavesHeadersAndCellRecords) {
  ResultCase c;
  // Making every type negative marks every atom rejected, so no atom line is written to either
  // file.
  for (std::int32_t i = 1; i <= c.s().run.n_atoms; ++i) c.s().atoms.type[i] = -std::abs(c.s().atoms.type[i]);
  c.write();
  EXPECT_EQ(c.res(),
            "REM TRY      1   FINAL CC 41.27   TIME       0 SECS\n"
            "REM Fragments:\n"
            "REM \n"
            "TITL test\nCELL 1.0 10 20 30 90 90 90\nLATT -1\nSFAC C N O SE\nUNIT 10 10 10 4\n"
            "HKLF 3\nEND \n");
  EXPECT_EQ(c.pdb(), std::string(kCellRecords) + "END \n");
}

TEST(PeakListResultFiles, FixedAtomsComeFirstWithZeroHeightAndAZeroFirstPeakStaysFinite) {
  ResultCase c;
  c.s().run.n_fixed_atoms = 1;
  // With atom 2 as the first peak of the cycle at zero height, the heights of the later atoms
  // would be divided by zero.
  c.s().atoms.w[2] = 0.0f;  // first peak of the cycle
  c.write();
  const std::string res = c.res();
  // The fixed atom is written first with height 0.00, and the zero-height first peak is also
  // written as 0.00.
  EXPECT_NE(res.find("SE01  4  0.10000  0.10000  0.10000 11.00000 0.1    0.00\n"), std::string::npos) << res;
  EXPECT_NE(res.find("C002  1  0.50000  0.50000  0.50000 11.00000 0.1    0.00\n"), std::string::npos) << res;
  EXPECT_EQ(res.find("nan"), std::string::npos);
  EXPECT_NE(res.find("********"), std::string::npos);  // 6 / 1e-6 does not fit its field
}

// A fixed atom far outside the cell brings every fragment next to it; a position the nine
// columns cannot hold ends the run instead of leaving asterisks, and the old files stay.
TEST(PeakListResultFiles, CoordinateBeyondItsColumnsEndsTheRunAndKeepsTheOldFiles) {
  ResultCase c;
  c.dir.write("x.res", "old res\n");
  c.dir.write("x.pdb", "old pdb\n");
  c.s().run.n_fixed_atoms = 1;
  // -100.1 would need ten characters in the nine-character field.
  c.s().atoms.z[1] = -100.1f;
  EXPECT_EQ(testing::fatal_message_of([&] { c.write(); }), "ATOM COORDINATE TOO LARGE FOR THE .RES FILE");
  EXPECT_EQ(c.res(), "old res\n");
  EXPECT_EQ(c.pdb(), "old pdb\n");

  ResultCase edge;
  edge.s().run.n_fixed_atoms = 1;
  // -99.9 is written as "-99.90000", which fills the nine characters exactly and is accepted.
  edge.s().atoms.z[1] = -99.9f;
  edge.write();
  EXPECT_NE(edge.res().find("SE01  4  0.10000  0.10000-99.90000 11.00000 0.1    0.00\n"), std::string::npos)
      << edge.res();
}

TEST(PeakListResultFiles, FailedWriteEndsTheRunAndKeepsTheOldFiles) {
  ResultCase c;
  c.dir.write("x.pdb", "old pdb\n");
  // A folder in the place of x.res makes the file impossible to open, and the untouched x.pdb
  // shows nothing was replaced.
  std::filesystem::create_directory(c.dir.file("x.res"));
  EXPECT_EQ(testing::fatal_message_of([&] { c.write(); }), "CANNOT OPEN .RES AND/OR .PDB FILE ");
  EXPECT_EQ(c.pdb(), "old pdb\n");

  ResultCase gone;
  // A stem inside a missing subfolder fails the same way.
  gone.s().run.file_stem = gone.dir.file("missing/x");
  EXPECT_EQ(testing::fatal_message_of([&] { gone.write(); }), "CANNOT OPEN .RES AND/OR .PDB FILE ");
}

// The two files are one set: when the .pdb cannot take the place of its old file (a folder
// there, or a full disk once the .res has been replaced), the old .res stays as it was.
TEST(PeakListResultFiles, APdbFileThatCannotBeReplacedKeepsTheOldResFile) {
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "a full disk");
    ResultCase c;
    c.dir.write("x.res", "old res\n");
    if (folder) {
      std::filesystem::create_directory(c.dir.file("x.pdb"));
    } else {
      c.dir.write("x.pdb", "old pdb\n");
    }
    // Counting the folder's entries before and after shows the failed write leaves no extra file
    // behind.
    const auto files_before = std::distance(std::filesystem::directory_iterator(c.dir.path()), {});
    // In the full-disk pass, renaming onto x.pdb is made to fail after x.res has been written; in
    // the folder pass, the folder alone blocks the write.
    torqa_test::FailingRename full_disk(folder ? "" : "x.pdb");
    EXPECT_EQ(testing::fatal_message_of([&] { c.write(); }), "CANNOT OPEN .RES AND/OR .PDB FILE ");
    // In both passes x.res must still hold its old text, even though its replacement had already
    // been prepared.
    EXPECT_EQ(c.res(), "old res\n");
    if (!folder) {
      EXPECT_EQ(c.pdb(), "old pdb\n");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.dir.path()), {}), files_before);
  }
}

}  // namespace
}  // namespace torqad
