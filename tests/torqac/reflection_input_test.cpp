// Reflection data input of torqac: file names and types, the suite's reflection files,
// SCALEPACK merged and unmerged files, their count lines and their failures.
#include "torqac/reflection_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "support/skipped_record_warnings.hpp"
#include "torqac/instructions.hpp"
#include "torqac_test_helpers.hpp"

namespace torqac {
namespace {

struct Reading {
  std::ostringstream out;
  torqa::Clock clock = testing::test_clock();
  TorqacRun run{out, clock};

  explicit Reading(std::int64_t capacity = 1000) { run.data.allocate(capacity); }

  // Reads the file of one data-set line; the error message, or "" after a normal read.
  std::string read(const std::string& line, int pass) {
    read_instruction_line(run, line);
    try {
      read_reflection_file(run, pass);
    } catch (const torqa::ProgramError& e) {
      return e.what();
    }
    return "";
  }

  struct Stored {
    int h, k, l;
    float i, sigma;
    bool operator==(const Stored&) const = default;
  };
  std::vector<Stored> stored() const {
    std::vector<Stored> v;
    const DataSetArrays& d = run.data;
    for (std::int64_t i = 1; i <= d.reflection_count; ++i) {
      v.push_back({d.index_h[i], d.index_k[i], d.index_l[i], d.intensity[i], d.sigma[i]});
    }
    return v;
  }
};

std::ostream& operator<<(std::ostream& os, const Reading::Stored& s) {
  return os << s.h << " " << s.k << " " << s.l << " " << s.i << " " << s.sigma;
}

using torqa::testing::finer_reflection_line;
using torqa::testing::finer_count_line;
using torqa::testing::unreadable_record_line;

// Reads the file of a SAD line under the given CELL and SPAG lines; the error message, or "".
std::string read_sad(Reading& r, const std::string& cell, const std::string& spag, const std::string& file) {
  for (const std::string& line : {cell, spag, "SAD " + file}) read_instruction_line(r.run, line);
  set_up_run(r.run);
  try {
    read_reflection_file(r.run, kSad);
  } catch (const torqa::ProgramError& e) {
    return e.what();
  }
  return "";
}

TEST(DataFileName, NamesExtensionsAndAmplitudes) {
  struct Case {
    const char* line;
    const char* name;
    DataFileKind kind;
    bool amplitudes;
  };
  const Case accepted[] = {
      {"NAT a", "a.hkl", DataFileKind::kReflectionFile, false},
      {"NAT run.a/data", "run.a/data.hkl", DataFileKind::kReflectionFile, false},
      {"NAT my file.hkl", "myfile.hkl", DataFileKind::kReflectionFile, false},
      {"NAT x.hkl -f", "x.hkl", DataFileKind::kReflectionFile, true},
      {"NAT -F x", "x.hkl", DataFileKind::kReflectionFile, true},
      {"SAD ../data/peak.sca", "../data/peak.sca", DataFileKind::kScalepack, false},
      {"SAD d-f.sca", "d-f.sca", DataFileKind::kScalepack, false},
  };
  for (const auto& c : accepted) {
    std::string slot = std::string(c.line).replace(0, 4, "    ");
    slot.resize(80, ' ');
    DataFileName f = data_file_name(slot);
    EXPECT_EQ(f.name, c.name) << c.line;
    EXPECT_EQ(f.kind, c.kind) << c.line;
    EXPECT_EQ(f.amplitudes, c.amplitudes) << c.line;
  }
  const std::pair<const char*, const char*> refused[] = {
      {"NAT x.HKL", " ** Cannot open file x.HKL **"},
      {"NAT x.sca -f", " ** Cannot open file x.sca **"},
      {"NAT x.mtz", " ** Cannot open file x.mtz **"},
      {"NAT ", " ** Cannot open file  **"},
      {"NAT -f", " ** Cannot open file  **"},
  };
  for (const auto& [line, message] : refused) {
    std::string slot = std::string(line).replace(0, 4, "    ");
    slot.resize(80, ' ');
    try {
      data_file_name(slot);
      ADD_FAILURE() << line << " was accepted";
    } catch (const torqa::ProgramError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(ReflectionFile, RecordsSigmasAndEnd) {
  testing::ScratchFolder folder;
  testing::write_text("n.hkl",
                      "   1   2   3  100.00   10.00\n"
                      "   1   2   4     100    1234 extra columns\n"
                      "   1   2   5   50.00    0.00\n"
                      "   1   2   6   50.00    0.01\n"
                      "   x   2   6   50.00    0.01\n"
                      "  -1  -2  -3   20.00    2.00\n"
                      "\n"
                      "   2   2   2   20.00    2.00\n");
  Reading r;
  EXPECT_EQ(r.read("NAT n.hkl", kNat), "");
  EXPECT_EQ(r.stored(), (std::vector<Reading::Stored>{
                            {1, 2, 3, 100.0f, 10.0f}, {1, 2, 4, 1.0f, 12.34f}, {1, 2, 6, 50.0f, 0.01f}, {-1, -2, -3, 20.0f, 2.0f}}));
  EXPECT_EQ(r.out.str(),
            " ** Warning: unreadable record at line 5 of n.hkl skipped **\n\n        4 Reflections read from NAT file n.hkl\n");
}

TEST(ReflectionFile, AmplitudesBecomeIntensities) {
  testing::ScratchFolder folder;
  testing::write_text("f.hkl",
                      "   1   0   0   -3.00    1.00\n"
                      "   2   0   0   10.00    0.50\n"
                      "   3   0   0    0.00    0.50\n"
                      "   0   0   0    9.00    9.00\n"
                      "   4   0   0   10.00    0.50\n");
  Reading r;
  EXPECT_EQ(r.read("SAD f -f", kSad), "");
  EXPECT_EQ(r.stored(), (std::vector<Reading::Stored>{{1, 0, 0, 0.0f, 6.0f}, {2, 0, 0, 100.0f, 10.0f}, {3, 0, 0, 0.0f, 0.01f}}));
}

TEST(ReflectionFile, StarMarksACorruptedLine) {
  testing::ScratchFolder folder;
  testing::write_text("c.hkl",
                      "   1   0   0   10.00    1.00\n   2   0   0   10.00    1.00\n   3   0   0   10.00    1.00\n"
                      "   4   0   0   10.00    1.00\n   5   0   0********    1.00\n");
  Reading r;
  EXPECT_EQ(r.read("NAT c.hkl", kNat),
            " ** Input file c.hkl corrupted at line       5 **\n    5   0   0********    1.00");
  EXPECT_EQ(r.out.str(), "");
}

TEST(ReflectionFile, MissingFile) {
  testing::ScratchFolder folder;
  Reading r;
  EXPECT_EQ(r.read("NAT absent", kNat), " ** Cannot open file absent.hkl **");
}

TEST(ReflectionFile, StoreFullEndsTheRun) {
  testing::ScratchFolder folder;
  std::string text;
  for (int h = 1; h <= 5; ++h) text += "   " + std::to_string(h) + "   0   0   10.00    1.00\n";
  testing::write_text("s.hkl", text);
  Reading small(5);
  EXPECT_EQ(small.read("NAT s.hkl", kNat),
            " ** Not enough memory to store reflections - increase MAXM or buy more RAM **");
  EXPECT_EQ(small.run.data.reflection_count, 4);
  Reading enough(6);
  EXPECT_EQ(enough.read("NAT s.hkl", kNat), "");
  EXPECT_EQ(enough.run.data.reflection_count, 5);
}

TEST(ScalepackMerged, FriedelMatesAndSigmaTests) {
  testing::ScratchFolder folder;
  testing::write_text("m.sca", testing::merged_scalepack({
                                   "   0   0   4  5678.9    45.6",
                                   "   1   2   3  1234.5    23.4  1201.2    24.1",
                                   "   1   2   5   100.0    50.0   200.0     2.0",
                                   "   1   2   6   100.0     2.0   200.0    50.0",
                                   "   1   2   7   100.0     0.0   300.0     3.0",
                                   "   0   0   0   100.0     3.0   300.0     3.0",
                                   "   x   2   7   100.0     3.0   300.0     3.0",
                                   "   2   2   712345678     1.5   -5          7",
                               }));
  Reading r;
  EXPECT_EQ(r.read("SAD m.sca", kSad), "");
  EXPECT_EQ(r.stored(), (std::vector<Reading::Stored>{{0, 0, 4, 5678.9f, 45.6f},
                                                      {1, 2, 3, 1234.5f, 23.4f},
                                                      {-1, -2, -3, 1201.2f, 24.1f},
                                                      {1, 2, 5, 100.0f, 50.0f},
                                                      {-1, -2, -6, 200.0f, 50.0f},
                                                      {-1, -2, -7, 300.0f, 3.0f},
                                                      {2, 2, 7, 12345678.0f, 1.5f},
                                                      {-2, -2, -7, -5.0f, 7.0f}}));
  EXPECT_EQ(r.out.str(),
            " ** Warning: unreadable record at line 10 of m.sca skipped **\n\n        8 Reflections read from SAD file m.sca\n");
}

TEST(ScalepackMerged, CorruptedFiles) {
  testing::ScratchFolder folder;
  const std::pair<std::string, std::string> cases[] = {
      {"", " ** Input file x.sca corrupted at line       1 **\n "},
      {"  abc\n -987\n", " ** Input file x.sca corrupted at line       1 **\n   abc"},
      {"    1\n", " ** Input file x.sca corrupted at line       2 **\n "},
      {"    1\n -987\n", " ** Input file x.sca corrupted at line       3 **\n "},
      {testing::merged_scalepack({"   1   2   3  1234.5    23.4  12x1.2    24.1"}),
       " ** Input file x.sca corrupted at line       4 **\n    1   2   3  1234.5    23.4  12x1.2    24.1"},
      {testing::merged_scalepack({"   1   2   3  1234.5    23.4", "   1   2   4  1234.5    23.4 *"}),
       " ** Input file x.sca corrupted at line       5 **\n    1   2   4  1234.5    23.4 *"},
  };
  for (const auto& [text, message] : cases) {
    testing::write_text("x.sca", text);
    Reading r;
    EXPECT_EQ(r.read("PEAK x.sca", kPeak), message);
  }
}

// A reflection with d below half the wavelength cannot have been measured: its record is
// skipped with the warning that names its line and the wavelength, and the count follows the
// file. The test holds for the indices as read and for their unique setting, which differ in d
// when the cell departs a little from the lattice. Values too large for an eight-column field
// are no measurements either: their records keep the unreadable-record warning.
TEST(ReflectionRecords, ImpossibleIndicesAndHugeValues) {
  testing::ScratchFolder folder;
  // Cell 63.4 63.4 83.8 90 90 120 at 0.9792 A: d >= 0.4896 A, so |l| <= 171 on the c axis.
  const std::string hexagonal = "CELL 0.9792 63.4 63.4 83.8 90 90 120", p61 = "SPAG P61";
  // a 0.9 % longer than b in P4 at 5.02 A: 40 0 0 as read has d = 2.5225 A, above half the
  // wavelength; its unique setting 0 40 0 has d = 2.5 A, below it.
  const std::string tetragonal = "CELL 5.02 100.9 100 70 90 90 90", p4 = "SPAG P4";
  const std::string good = "   1   2   3  1000.0    10.0   900.0    10.0";
  struct Case {
    const char* name;
    std::string cell, spag, text;
    const char* file;
    std::string message;
    size_t stored;
    std::string warnings;
  };
  const std::string sca = "x.sca", hkl = "x.hkl";
  const Case cases[] = {
      {"stray index in a merged file", hexagonal, p61,
       testing::merged_scalepack({good, " 999  39  21  217.00    0.73", good}), "x.sca", "", 4,
       finer_reflection_line(5, sca, "0.9792") + finer_count_line(1, sca, "0.9792")},
      {"packed indices", hexagonal, p61,
       testing::merged_scalepack({"   0-2147483648  18  1000.0    10.0   900.0    10.0", good}), "x.sca", "", 2,
       finer_reflection_line(4, sca, "0.9792") + finer_count_line(1, sca, "0.9792")},
      {"last measurable l", hexagonal, p61, testing::merged_scalepack({"   0   0 171  1000.0    10.0   900.0    10.0"}),
       "x.sca", "", 2, ""},
      {"first l beyond", hexagonal, p61,
       testing::merged_scalepack({"   0   0 172  1000.0    10.0   900.0    10.0", good}), "x.sca", "", 2,
       finer_reflection_line(4, sca, "0.9792") + finer_count_line(1, sca, "0.9792")},
      {"sigma of 1e38", hexagonal, p61, testing::merged_scalepack({"   1   2   3  1000.0  1E38     900.0    10.0"}),
       "x.sca", " ** Input file x.sca corrupted at line       4 **\n    1   2   3  1000.0  1E38     900.0    10.0", 0, ""},
      // A stray index and records whose values no field can hold: the two warnings in the order
      // of the lines, the count after them.
      {"reflection file", hexagonal, p61,
       "   1   2   3  100.00   10.00\n 999   2   3  100.00   10.00\n   1   2   4 1.0E+38   10.00\n"
       "   1   2   5  100.00 1.0E+30\n   1   2   5    1+30   10.00\n   1   2   6  100.00   10.00\n",
       "x.hkl", "", 2,
       finer_reflection_line(2, hkl, "0.9792") + unreadable_record_line(3, hkl) + unreadable_record_line(4, hkl) +
           unreadable_record_line(5, hkl) + finer_count_line(1, hkl, "0.9792")},
      // A stray index with a value no field can hold is an unreadable record.
      {"stray index of a huge value", hexagonal, p61, " 999   2   3 1.0E+38   10.00\n   1   2   6  100.00   10.00\n",
       "x.hkl", "", 1, unreadable_record_line(1, hkl)},
      {"unique setting finer than half the wavelength", tetragonal, p4,
       testing::merged_scalepack({"  40   0   0  1000.0    10.0", "  39   0   0  1000.0    10.0"}), "x.sca", "", 1,
       finer_reflection_line(4, sca, "5.0200") + finer_count_line(1, sca, "5.0200")},
      // Finer as read and finer in the unique setting alone count together.
      {"unique setting in a reflection file", tetragonal, p4,
       "  39   0   0  100.00   10.00\n  40   0   0  100.00   10.00\n   0  40   0  100.00   10.00\n", "x.hkl", "", 1,
       finer_reflection_line(2, hkl, "5.0200") + finer_reflection_line(3, hkl, "5.0200") + finer_count_line(2, hkl, "5.0200")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_text(c.file, c.text);
    Reading r;
    EXPECT_EQ(read_sad(r, c.cell, c.spag, c.file), c.message);
    if (!c.message.empty()) continue;
    EXPECT_EQ(r.stored().size(), c.stored);
    EXPECT_EQ(r.out.str(), c.warnings + "\n" + torqa::format_int(static_cast<long long>(c.stored), 9) +
                               " Reflections read from SAD file " + c.file + "\n");
  }
}

// A wavelength typed wrong (9.792 for 0.9792, an energy in keV) makes most of a data set finer
// than half of it. In a 10 A cubic cell the records 21 0 0 to 32 0 0 (d = 0.48 to 0.31 A) are
// finer than half of each wavelength here, 1 0 0 and 0 1 0 are not: the first ten finer records
// are warned one by one, the eleventh and twelfth only counted, and the line after the file
// names the count and the wavelength with four decimals; the unreadable record among them keeps
// its own warning.
TEST(ReflectionRecords, FinerThanHalfTheWavelengthWarnedTenTimesThenCounted) {
  const std::string records[] = {"   1   0   0", "  21   0   0", "   x   0   0", "  22   0   0", "  23   0   0",
                                 "  24   0   0", "  25   0   0", "  26   0   0", "  27   0   0", "  28   0   0",
                                 "  29   0   0", "  30   0   0", "  31   0   0", "  32   0   0", "   0   1   0"};
  // The file, on CELL 9.792, exactly as the user sees it.
  const std::string golden_hkl_9792 =
      " ** Warning: reflection at line 2 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: unreadable record at line 3 of x.hkl skipped **\n"
      " ** Warning: reflection at line 4 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 5 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 6 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 7 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 8 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 9 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 10 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 11 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** Warning: reflection at line 12 of x.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
      " ** 12 reflections of x.hkl finer than half the wavelength 9.7920 A were skipped: is 9.7920 the wavelength in "
      "A? **\n"
      "\n"
      "        2 Reflections read from SAD file x.hkl\n";
  struct Case {
    const char* cell;
    const char* shown;  // the wavelength as the warnings name it
  };
  const Case cases[] = {
      {"CELL 9.792 10 10 10 90 90 90", "9.7920"},
      {"CELL 1.5418 10 10 10 90 90 90", "1.5418"},
      {"CELL 12.3984 10 10 10 90 90 90", "12.3984"},
      // Without a wavelength the run takes 0.98 A, and the warnings name it.
      {"CELL 10 10 10 90 90 90", "0.9800"},
  };
  for (const bool scalepack : {false, true}) {
    const std::string file = scalepack ? "x.sca" : "x.hkl";
    std::vector<std::string> lines;
    for (const std::string& hkl : records) lines.push_back(hkl + (scalepack ? "  1000.0    10.0" : "  100.00   10.00"));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const int first = scalepack ? 3 : 0;  // the lines before the first record
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.cell) + " in " + file);
      testing::ScratchFolder folder;
      testing::write_text(file, scalepack ? testing::merged_scalepack(lines) : text);
      Reading r;
      EXPECT_EQ(read_sad(r, c.cell, "SPAG P1", file), "");
      std::string expected = finer_reflection_line(first + 2, file, c.shown) + unreadable_record_line(first + 3, file);
      for (int line = 4; line <= 12; ++line) expected += finer_reflection_line(first + line, file, c.shown);
      expected += finer_count_line(12, file, c.shown) + "\n        2 Reflections read from SAD file " + file + "\n";
      EXPECT_EQ(r.out.str(), expected);
      if (!scalepack && c.shown == std::string("9.7920")) {
        EXPECT_EQ(r.out.str(), golden_hkl_9792);
      }
      EXPECT_EQ(r.stored().size(), 2u);
    }
  }
}

// Unreadable records are warned for the first ten of a file; beyond ten, one line after the file
// gives the whole count. Ten or fewer read as they always have, each warned and no count line.
// Any unreadable record counts (letters in an index, a value no field can hold, a Fortran
// exponent), in the suite's reflection files and in SCALEPACK files alike.
TEST(ReflectionRecords, UnreadableRecordsWarnedTenTimesThenCounted) {
  // Eleven unreadable records of several kinds between two good ones, exactly as the user sees it.
  {
    testing::ScratchFolder folder;
    testing::write_text("x.hkl",
                        "   1   2   3  100.00   10.00\n"
                        "   x   2   3  100.00   10.00\n"
                        "   1   2   4 1.0E+38   10.00\n"
                        "   1   2   5  100.00 1.0E+30\n"
                        "   1   2   6    1+30   10.00\n"
                        "   1   y   7  100.00   10.00\n"
                        "   1   2   z  100.00   10.00\n"
                        "   1   2   8  1OO.00   10.00\n"
                        "   1   2   9  100.00   1O.00\n"
                        "1,2,10,100.0,10.0\n"
                        "h   k   l   I       sigI\n"
                        "   1   2  12  100.00   -x.00\n"
                        "   1   2  13  100.00   10.00\n");
    Reading r;
    EXPECT_EQ(read_sad(r, "CELL 50 60 70 90 90 90", "SPAG P1", "x.hkl"), "");
    EXPECT_EQ(r.out.str(),
              " ** Warning: unreadable record at line 2 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 3 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 4 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 5 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 6 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 7 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 8 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 9 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 10 of x.hkl skipped **\n"
              " ** Warning: unreadable record at line 11 of x.hkl skipped **\n"
              " ** 11 unreadable records of x.hkl were skipped **\n"
              "\n"
              "        2 Reflections read from SAD file x.hkl\n");
  }
  // Counts around the ten warned, and a file of thousands of them.
  for (const bool scalepack : {false, true}) {
    const std::string file = scalepack ? "x.sca" : "x.hkl";
    const std::string good = scalepack ? "   1   2   3  1000.0    10.0   900.0    10.0" : "   1   2   3  100.00   10.00";
    const std::string unreadable = scalepack ? "   1   x   3  1000.0    10.0   900.0    10.0" : "   1   x   3  100.00   10.00";
    const std::size_t stored = scalepack ? 4 : 2;  // I+ and I- of each merged SCALEPACK record
    const int first = scalepack ? 4 : 1;            // the line of the first record
    for (const int count : {1, 9, 10, 11, 12, 2997}) {
      SCOPED_TRACE(file + " with " + std::to_string(count) + " unreadable records");
      testing::ScratchFolder folder;
      std::vector<std::string> lines{good};
      for (int i = 0; i < count; ++i) lines.push_back(unreadable);
      lines.push_back(good);
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      testing::write_text(file, scalepack ? testing::merged_scalepack(lines) : text);
      Reading r;
      EXPECT_EQ(read_sad(r, "CELL 50 60 70 90 90 90", "SPAG P1", file), "");
      std::string expected;
      for (int i = 1; i <= std::min(count, 10); ++i) expected += unreadable_record_line(first + i, file);
      if (count > 10) expected += " ** " + std::to_string(count) + " unreadable records of " + file + " were skipped **\n";
      expected += "\n" + torqa::format_int(static_cast<long long>(stored), 9) + " Reflections read from SAD file " + file + "\n";
      EXPECT_EQ(r.out.str(), expected);
      EXPECT_EQ(r.stored().size(), stored);
    }
  }
  // Both counts after one file: the unreadable records first, then those finer than half the
  // wavelength (10 A cube at 9.792 A: 21 0 0 and beyond are finer).
  {
    testing::ScratchFolder folder;
    std::string text = "   1   0   0  100.00   10.00\n";
    for (int i = 0; i < 11; ++i) text += "  2" + std::to_string(i % 10) + "   0   0  100.00   10.00\n   x   0   0  100.00   10.00\n";
    testing::write_text("x.hkl", text);
    Reading r;
    EXPECT_EQ(read_sad(r, "CELL 9.792 10 10 10 90 90 90", "SPAG P1", "x.hkl"), "");
    std::string expected;
    for (int i = 0; i < 10; ++i) {
      expected += finer_reflection_line(2 + 2 * i, "x.hkl", "9.7920") + unreadable_record_line(3 + 2 * i, "x.hkl");
    }
    expected += " ** 11 unreadable records of x.hkl were skipped **\n" + finer_count_line(11, "x.hkl", "9.7920") +
                "\n        1 Reflections read from SAD file x.hkl\n";
    EXPECT_EQ(r.out.str(), expected);
  }
}

// A data set whose every reflection is finer than half the wavelength still ends the run with
// its error, after the warnings, the count of the finer ones and the count line.
TEST(ReflectionRecords, NoReflectionLeftEndsTheRunAfterTheCount) {
  testing::ScratchFolder folder;
  std::string text;
  for (int h = 21; h <= 31; ++h) text += "  " + std::to_string(h) + "   0   0  100.00   10.00\n";
  testing::write_text("x.hkl", text);
  Reading r;
  EXPECT_EQ(read_sad(r, "CELL 9.792 10 10 10 90 90 90", "SPAG P1", "x.hkl"), " ** No reflections read from file x.hkl **");
  std::string expected;
  for (int line = 1; line <= 10; ++line) expected += finer_reflection_line(line, "x.hkl", "9.7920");
  expected += finer_count_line(11, "x.hkl", "9.7920") + "\n        0 Reflections read from SAD file x.hkl\n";
  EXPECT_EQ(r.out.str(), expected);
}

// In a 10 A cubic cell at 2 A the nine index triples of d = 1 A lie exactly at half the
// wavelength: whatever order the metric sums them in, each is kept, in a SCALEPACK file as in a
// reflection file; 10 0 1 (d = 0.995 A) is finer and skipped with the warning.
TEST(ReflectionRecords, RecordsAtExactlyHalfTheWavelengthAreKept) {
  struct Case {
    int h, k, l;
    bool kept;
  };
  const Case cases[] = {{10, 0, 0, true}, {0, 10, 0, true}, {0, 0, 10, true}, {6, 8, 0, true}, {8, 6, 0, true},
                        {0, 6, 8, true},  {0, 8, 6, true},  {6, 0, 8, true},  {8, 0, 6, true}, {10, 0, 1, false},
                        {-8, 0, -6, true}};
  for (const bool scalepack : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.h) + " " + std::to_string(c.k) + " " + std::to_string(c.l) +
                   (scalepack ? " in x.sca" : " in x.hkl"));
      testing::ScratchFolder folder;
      char index[16];
      std::snprintf(index, sizeof index, "%4d%4d%4d", c.h, c.k, c.l);
      const std::string file = scalepack ? "x.sca" : "x.hkl";
      testing::write_text(file, scalepack ? testing::merged_scalepack({"   1   2   3  1000.0    10.0", std::string(index) + "  1000.0    10.0"})
                                          : "   1   2   3  100.00   10.00\n" + std::string(index) + "  100.00   10.00\n");
      Reading r;
      EXPECT_EQ(read_sad(r, "CELL 2.0 10 10 10 90 90 90", "SPAG P1", file), "");
      const int line = scalepack ? 5 : 2;
      const std::string warning = c.kept ? "" : finer_reflection_line(line, file, "2.0000") + finer_count_line(1, file, "2.0000");
      const int stored = c.kept ? 2 : 1;
      EXPECT_EQ(r.out.str(), warning + "\n        " + std::to_string(stored) + " Reflections read from SAD file " + file + "\n");
      EXPECT_EQ(r.stored().size(), static_cast<size_t>(stored));
      const float value = scalepack ? 1000.0f : 100.0f, sigma = 10.0f;
      if (c.kept && r.stored().size() == 2) {
        EXPECT_EQ(r.stored()[1], (Reading::Stored{c.h, c.k, c.l, value, sigma}));
      }
    }
  }
}

TEST(ScalepackUnmerged, OperatorLinesAndObservations) {
  testing::ScratchFolder folder;
  std::string text = "    4 p212121\n";
  for (int i = 0; i < 4; ++i) text += "  1.0 0.0 0.0 0.0 1.0 0.0\n  0.0 0.0 1.0 0.0 0.0 0.0\n";
  const std::string blanks(25, ' ');
  text += "   1   2   3" + blanks + "   100.0    10.0\n";   // line 10
  text += "   1   2   3" + blanks + "   120.0     0.0\n";
  text += "  -1  -2  -3 1 2 3 4 5 6 7 8 9 0 1 2     80.0     8.0 more\n";
  text += "   3   2   1" + blanks + "   12345     1.5\n";
  testing::write_text("u.sca", text);
  Reading r;
  EXPECT_EQ(r.read("INFL u.sca", kInfl), "");
  EXPECT_EQ(r.stored(), (std::vector<Reading::Stored>{
                            {1, 2, 3, 100.0f, 10.0f}, {-1, -2, -3, 80.0f, 8.0f}, {3, 2, 1, 12345.0f, 1.5f}}));
  EXPECT_EQ(r.out.str(), "\n        3 Reflections read from INFL file u.sca\n");

  testing::write_text("v.sca", "    4 p212121\n  1.0 0.0 0.0 0.0 1.0 0.0\n" + blanks + "\n");
  Reading broken;
  EXPECT_EQ(broken.read("PEAK v.sca", kPeak), " ** Input file v.sca corrupted at line       4 **\n ");
}

TEST(ScalepackValue, FieldsWithAndWithoutDecimalPoint) {
  EXPECT_EQ(read_scalepack_value("12345678"), 12345678.0f);
  EXPECT_EQ(read_scalepack_value("        "), 0.0f);
  EXPECT_EQ(read_scalepack_value("  -12.50"), -12.5f);
  EXPECT_EQ(read_scalepack_value("    -5  "), -5.0f);
  EXPECT_EQ(read_scalepack_value("  +7.25 "), 7.25f);
  EXPECT_EQ(read_scalepack_value(" 1.5D+1 "), 15.0f);
  // An exponent that reaches the last column gains the two appended zeros.
  EXPECT_FALSE(read_scalepack_value(" 1.5E+01"));
  EXPECT_FALSE(read_scalepack_value("  12x.50"));
  EXPECT_FALSE(read_scalepack_value("   -    "));
}

TEST(ScalepackValue, OddFieldsAtTheLimitsOfExactness) {
  struct Case {
    const char* field;
    std::optional<float> value;
  };
  const Case cases[] = {
      {"16777217", 16777216.0f},  // beyond 2^24: the nearest float
      {"0.000001", 1e-6f},       {"-.000001", -1e-6f},  {"99999.99", 99999.99f},
      {"99999999", std::nullopt},  // rounds to 10^8, which no field can hold
      {"-9999999", -9999999.0f},   {"    -0.0", -0.0f},    {"1 2", 1.0f},  // the first item of the field
      {"   .    ", std::nullopt},  {"  5.    ", 5.0f},
      {"00012.50", 12.5f},         {"-0000000", -0.0f},   {"1234567.", 1234567.0f},
      {"-.      ", std::nullopt},  {"--1.0   ", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = read_scalepack_value(c.field);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << "[" << c.field << "]";
    if (got) {
      EXPECT_EQ(*got, *c.value) << "[" << c.field << "]";
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << "[" << c.field << "]";
    }
  }
}

// A plain field reads as the float nearest to the decimal it spells.
TEST(ScalepackValue, PlainFieldsAgreeWithTheNearestFloat) {
  std::mt19937 random(99);
  std::uniform_real_distribution<double> value(-9.9e6, 9.9e6);
  const char* const formats[] = {"%8.1f", "%8.2f", "%8.3f", "%8.0f", "%8.4f"};
  char field[32];
  for (int n = 0; n < 100000; ++n) {
    const double v = n % 2 ? value(random) : value(random) * 1e-4;
    std::snprintf(field, sizeof field, formats[n % 5], v);
    if (std::strlen(field) != 8) continue;
    const auto got = read_scalepack_value(field);
    ASSERT_TRUE(got.has_value()) << "[" << field << "]";
    ASSERT_EQ(*got, std::strtof(field, nullptr)) << "[" << field << "]";
  }
}

}  // namespace
}  // namespace torqac
