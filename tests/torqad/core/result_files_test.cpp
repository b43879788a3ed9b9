#include "torqad/core/result_files.hpp"

#include "common/program_error.hpp"
#include "support/file_faults.hpp"
#include "torqad/search_setup.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using testing::SearchSetup;
using testing::TempFolder;
using testing::read_file;

// The result files of the run's current try.
void write_files(Solver& s) {
  write_result_files(s.atoms, s.refl, s.run, s.par, s.saved, s.cell, torqa::SiteImages(s.cell, s.symmetry), s.clock, s.out);
}

// P2 with the 2-fold along b; three selenium atoms, the first on a 2-fold axis.
struct SmallSubstructure : SearchSetup {
  TempFolder folder;
  SmallSubstructure() {
    set_cell(10, 20, 30, 90, 90, 90);
    set_operator(2, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0});
    set_lattice(-1);
    set_sfac({16, 34});  // S SE: the atoms take the last one
    add_atom(0.5f, 0.25f, 0.0f, 10.0f, 0.5f);
    add_atom(1.375f, 1.3125f, 0.125f, 8.0f);
    add_atom(0.6875f, -0.4375f, 0.8125f, 4.0f);
    set_saved_lines({"TITL small", "CELL 1.0 10 20 30 90 90 90", "LATT -1", "SYMM -X, Y, -Z",
                     "SFAC S SE", "UNIT 8 8", "HKLF 3"});
    s.run.hklf_code = 3;
    s.run.file_stem = folder.stem("xx_fa");
    s.run.try_number = 12;
    s.run.cc_all = 34.56f;
    s.run.cc_weak = 12.34f;
    s.run.start_cpu_time = 0.5f;
    s.clock = torqa::fixed_clock(torqa::LocalTime{}, 123.9);
  }
};

TEST(ResultFiles, GoldenResultAndPdbFiles) {
  SmallSubstructure t;
  write_files(t.s);
  // Atom 2 ties between its identity and 2-fold images next to atom 1 and takes the first;
  // atom 3 goes to its 2-fold image next to atom 2.
  EXPECT_EQ(read_file(t.s.run.file_name(".res")),
            "REM TRY     12   CC 34.56   CC(weak) 12.34   TIME     123 SECS\n"
            "REM \n"
            "TITL small\n"
            "CELL 1.0 10 20 30 90 90 90\n"
            "LATT -1\n"
            "SYMM -X, Y, -Z\n"
            "SFAC S SE\n"
            "UNIT 8 8\n"
            "SE01   2  0.500000  0.250000  0.000000   0.5000  0.2\n"
            "SE02   2  0.375000  0.312500  0.125000   0.8000  0.2\n"
            "SE03   2  0.312500  0.562500  0.187500   0.4000  0.2\n"
            "HKLF 3\n"
            "END \n");
  EXPECT_EQ(read_file(t.s.run.file_name(".pdb")),
            "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00\n"
            "SCALE1      0.100000  0.000000  0.000000        0.00000\n"
            "SCALE2      0.000000  0.050000  0.000000        0.00000\n"
            "SCALE3      0.000000  0.000000  0.033333        0.00000\n"
            "HETATM    1  S   HAT     1       5.000   5.000   0.000 0.500 20.00\n"
            "HETATM    2  S   HAT     2       3.750   6.250   3.750 0.800 20.00\n"
            "HETATM    3  S   HAT     3       3.125  11.250   5.625 0.400 20.00\n"
            "END \n");
}

TEST(ResultFiles, TimeOfAWrappedClockGainsWholeDays) {
  SmallSubstructure t;
  t.s.run.start_cpu_time = 100.0f;
  t.s.clock = torqa::fixed_clock(torqa::LocalTime{}, 40.0);
  write_files(t.s);
  EXPECT_EQ(read_file(t.s.run.file_name(".res")).substr(0, 62),
            "REM TRY     12   CC 34.56   CC(weak) 12.34   TIME   86340 SECS");
}

TEST(ResultFiles, UnwritableFolderIsFatalAndKeepsNothingHalfWritten) {
  SmallSubstructure t;
  t.s.run.file_stem = t.folder.stem("missing/xx");
  try {
    write_files(t.s);
    FAIL() << "no fatal error";
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "CANNOT OPEN .res OR .pdb FILE ");
  }
}

// The .res and .pdb files of a try are one set: when the .pdb cannot take the place of its old
// file (a folder there, a full disk once the .res has been replaced, writes that take nothing),
// the run ends with the message and the old .res stays as it was, with nothing left beside it.
TEST(ResultFiles, APdbFileThatCannotBeReplacedKeepsTheOldResFile) {
  enum How { folder, folder_with_a_file, refused_rename, writes_taking_nothing };
  for (How how : {folder, folder_with_a_file, refused_rename, writes_taking_nothing}) {
    SCOPED_TRACE(how);
    SmallSubstructure t;
    const std::string res = t.s.run.file_name(".res"), pdb = t.s.run.file_name(".pdb");
    const bool file_in_place = how == refused_rename || how == writes_taking_nothing;
    std::ofstream(res) << "old res\n";
    if (file_in_place) {
      std::ofstream(pdb) << "old pdb\n";
    } else {
      std::filesystem::create_directory(pdb);
      if (how == folder_with_a_file) std::ofstream(pdb + "/kept") << "inside\n";
    }
    const auto files_before = std::distance(std::filesystem::directory_iterator(t.folder.path), {});
    try {
      std::vector<torqa_test::FileFault> faults;
      if (how == refused_rename) faults.push_back(torqa_test::refused_renames("xx_fa.pdb"));
      if (how == writes_taking_nothing) faults.push_back(torqa_test::writes_taking_nothing(torqa_test::temporary_name("xx_fa.pdb")));
      const torqa_test::FailingFileCalls fault(faults);
      write_files(t.s);
      ADD_FAILURE() << "no fatal error";
    } catch (const torqa::ProgramError& e) {
      EXPECT_EQ(std::string(e.what()), "CANNOT OPEN .res OR .pdb FILE ");
    }
    EXPECT_EQ(read_file(res), "old res\n");
    if (file_in_place) {
      EXPECT_EQ(read_file(pdb), "old pdb\n");
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(pdb));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.folder.path), {}), files_before);
  }
}

// A lasting fault that stops the way back too: the .pdb cannot replace its old file, and the
// old .res cannot be renamed back over the new one. The message is followed by a line naming
// the old .res and the place its old contents were kept.
TEST(ResultFiles, AWayBackThatFailsNamesTheOldResFile) {
  SmallSubstructure t;
  const std::string res = t.s.run.file_name(".res"), pdb = t.s.run.file_name(".pdb");
  std::ofstream(res) << "old res\n";
  std::ofstream(pdb) << "old pdb\n";
  try {
    using torqa_test::FileCall;
    torqa_test::FailingFileCalls fault({{FileCall::rename, "xx_fa.pdb"}, {FileCall::rename, "xx_fa.res", 1}});
    write_files(t.s);
    ADD_FAILURE() << "no fatal error";
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "CANNOT OPEN .res OR .pdb FILE ");
    const std::string kept = res + ".old" + std::to_string(::getpid());
    EXPECT_EQ(e.lines_after(), std::vector<std::string>{" ** Old " + res +
                                                        " could not be put back: its old contents are in " + kept +
                                                        " **"});
    EXPECT_EQ(read_file(kept), "old res\n");
  }
  EXPECT_EQ(read_file(pdb), "old pdb\n");
}

// A symbolic link planted under the name of the .res file's temporary is not written through:
// the file it points at stays as it was and the new .res is a regular file.
TEST(ResultFiles, ALinkPlantedUnderTheTemporaryNameIsNotFollowed) {
  SmallSubstructure t;
  const std::string res = t.s.run.file_name(".res");
  const std::string victim = t.folder.stem("victim");
  std::ofstream(victim) << "someone else's file\n";
  std::filesystem::create_symlink(victim, res + ".tmp" + std::to_string(::getpid()));
  write_files(t.s);
  EXPECT_EQ(read_file(victim), "someone else's file\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(res)));
  EXPECT_EQ(read_file(res).rfind("REM TRY     12", 0), 0u);
}

TEST(ResultFiles, ReplacesEarlierFilesWhole) {
  SmallSubstructure t;
  write_files(t.s);
  t.s.run.n_atoms = 1;
  t.s.run.try_number = 13;
  write_files(t.s);
  std::string res = read_file(t.s.run.file_name(".res"));
  EXPECT_EQ(res.find("SE02"), std::string::npos);
  EXPECT_EQ(res.rfind("REM TRY     13", 0), 0u);
  EXPECT_EQ(read_file(t.s.run.file_name(".pdb")).find("HETATM    2"), std::string::npos);
}

TEST(ResultFiles, AtomNamesAtTheBoundariesOfTheirRanges) {
  struct Case {
    const char* symbol;
    int serial;
    const char* name;  // empty: no name
  };
  const Case cases[] = {
      {"S ", 1, "S001"},   {"S ", 999, "S999"},  {"S ", 1000, "SA00"}, {"S ", 3599, "SZ99"},
      {"S ", 3600, ""},    {"SE", 1, "SE01"},    {"SE", 99, "SE99"},   {"SE", 100, "SEA0"},
      {"SE", 359, "SEZ9"}, {"SE", 360, "SE0A"},  {"SE", 385, "SE0Z"},  {"SE", 386, "SE1A"},
      {"SE", 1295, "SEZZ"}, {"SE", 1296, ""},
  };
  for (const Case& c : cases) {
    auto name = result_atom_name(c.symbol, c.serial);
    EXPECT_EQ(name.value_or(""), c.name) << c.symbol << " " << c.serial;
  }
}

TEST(ResultFiles, AtomsBeyondTheNameRangeStayOutOfTheResultFileOnly) {
  SearchSetup t;
  TempFolder folder;
  t.set_cell(10, 10, 10, 90, 90, 90);
  t.set_lattice(-1);
  t.set_sfac({34});
  for (int i = 0; i < 1296; ++i) t.add_atom(0.001f * static_cast<float>(i % 500), 0.1f, 0.2f, 1.0f);
  t.set_saved_lines({"SFAC SE", "UNIT 8", "HKLF 4"});
  t.s.run.file_stem = folder.stem("big");
  write_files(t.s);
  std::string res = read_file(t.s.run.file_name(".res"));
  EXPECT_NE(res.find("\nSEZZ   1"), std::string::npos);
  EXPECT_EQ(res.find("\nSE", res.find("\nSEZZ") + 1), std::string::npos);
  EXPECT_NE(read_file(t.s.run.file_name(".pdb")).find("HETATM 1296"), std::string::npos);
}

TEST(ResultFiles, ClosingHklfLineFollowsTheCodeTheRunUsed) {
  struct Case {
    std::vector<std::string> saved;
    int code;
    std::string copied_last;  // the last line copied before the atoms
    std::string hklf;
  };
  const Case cases[] = {
      {{"SFAC SE", "UNIT 8", "HKLF 3"}, 3, "UNIT 8", "HKLF 3"},
      {{"SFAC SE", "UNIT 8", "hklf 3  1.0"}, 3, "UNIT 8", "hklf 3  1.0"},
      {{"SFAC SE", "UNIT 8", "END"}, 3, "UNIT 8", "HKLF 3"},        // END reads as HKLF 3
      {{"SFAC SE", "UNIT 8"}, 3, "UNIT 8", "HKLF 3"},               // end of file
      {{"SFAC SE", "UNIT 8"}, 4, "UNIT 8", "HKLF 4"},               // XXXX 4 is not saved
      {{"SFAC SE", "UNIT 8", "HKLF -4 2.0"}, -4, "UNIT 8", "HKLF 4 2.0"},  // inline data
  };
  for (const Case& c : cases) {
    SearchSetup t;
    TempFolder folder;
    t.set_cell(10, 10, 10, 90, 90, 90);
    t.set_lattice(-1);
    t.set_sfac({34});
    t.add_atom(0.1f, 0.2f, 0.3f, 5.0f);
    t.s.run.n_saved_lines = 0;
    for (const auto& l : c.saved) t.s.saved.lines[static_cast<size_t>(++t.s.run.n_saved_lines)] = l;
    t.s.run.hklf_code = c.code;
    t.s.run.file_stem = folder.stem("h");
    write_files(t.s);
    std::string res = read_file(t.s.run.file_name(".res"));
    std::string expected_tail = c.copied_last + "\nSE01   1  0.100000  0.200000  0.300000   1.0000  0.2\n" +
                                c.hklf + "\nEND \n";
    ASSERT_GE(res.size(), expected_tail.size());
    EXPECT_EQ(res.substr(res.size() - expected_tail.size()), expected_tail) << c.saved.back();
  }
}

TEST(ResultFiles, MoveOnACentredLatticeUsesEveryCentringRecord) {
  // C-centred and centrosymmetric: the image through (1/2, 1/2, 0) and the inversion lies
  // nearest to atom 1.
  SearchSetup t;
  t.set_cell(10, 10, 10, 90, 90, 90);
  t.set_lattice(7, {{0, 0, 0}, {0.5f, 0.5f, 0}});
  t.add_atom(0.25f, 0.25f, 0.25f, 2.0f);
  t.add_atom(0.3125f, 0.3125f, 0.75f, 1.0f);
  move_to_nearest_images(t.s.atoms, t.s.run.n_atoms, torqa::SiteImages(t.s.cell, t.s.symmetry));
  EXPECT_FLOAT_EQ(t.s.atoms.x[2], 0.1875f);
  EXPECT_FLOAT_EQ(t.s.atoms.y[2], 0.1875f);
  EXPECT_FLOAT_EQ(t.s.atoms.z[2], 0.25f);
}

TEST(ResultFiles, ScaleMatrixOfAMonoclinicCell) {
  SearchSetup t;
  t.set_cell(40, 50, 60, 90, 110, 90);
  std::string records = pdb_cell_records(t.s.cell);
  // S13 = (ca cg - cb)/(a V sg) = cos(110)/ (40 sin(110)) ; S33 = 1/(c sin(110)).
  EXPECT_NE(records.find("SCALE1      0.025000  0.000000  0.009099        0.00000\n"), std::string::npos) << records;
  EXPECT_NE(records.find("SCALE3      0.000000  0.000000  0.017736        0.00000\n"), std::string::npos) << records;
  OrthogonalPosition p = pdb_orthogonal(torqa::pdb_scale_matrix(t.s.cell), 0.5f, 0.5f, 0.5f);
  // X = a x + c cos(beta) z, Z = c sin(beta) z.
  EXPECT_NEAR(p.x, 20.0f + 30.0f * std::cos(110.0f * 0.0174533f), 1e-3f);
  EXPECT_NEAR(p.y, 25.0f, 1e-3f);
  EXPECT_NEAR(p.z, 30.0f * std::sin(110.0f * 0.0174533f), 1e-3f);
}

// A very long cell puts atoms where three decimals do not fit the coordinate columns: fewer
// decimals keep the columns, never asterisks.
TEST(ResultFiles, CoordinatesOfAVeryLongCellKeepTheirColumns) {
  const struct {
    float value;
    const char* field;
  } cases[] = {{12.3456f, "  12.346"}, {-999.999f, "-999.999"}, {9999.999f, "9999.999"},
               {-2208.68f, "-2208.68"}, {-19998.04f, "-19998.0"}, {12345.67f, "12345.67"}};
  for (const auto& c : cases) EXPECT_EQ(pdb_coordinate(c.value), c.field) << c.value;

  // The hexagonal cell of the SeMet example with b = 9999 A: the atom near x = y = 0.5 lies
  // 2468 A below the origin along X.
  SearchSetup t;
  TempFolder folder;
  t.set_cell(63.4f, 9999, 83.8f, 90, 90, 120);
  t.set_lattice(-1);
  t.set_sfac({34});
  t.add_atom(0.5f, 0.5f, 0.5f, 10.0f);
  t.set_saved_lines({"TITL long", "CELL 1.0 63.4 9999 83.8 90 90 120", "LATT -1", "SFAC SE", "UNIT 8", "HKLF 3"});
  t.s.run.hklf_code = 3;
  t.s.run.file_stem = folder.stem("xx_fa");
  write_files(t.s);
  const std::string pdb = read_file(t.s.run.file_name(".pdb"));
  const size_t record = pdb.find("HETATM");
  ASSERT_NE(record, std::string::npos) << pdb;
  EXPECT_EQ(pdb.substr(record + 30, 8), "-2468.05") << pdb;
  EXPECT_EQ(pdb.substr(record + 46, 8), "  41.900") << pdb;
  EXPECT_EQ(pdb.find('*'), std::string::npos) << pdb;
}

}  // namespace
}  // namespace torqad
