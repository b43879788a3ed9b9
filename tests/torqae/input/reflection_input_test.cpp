// Tests of torqae's reflection input: the four readers, the unique setting, the sort and the merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "common/program_error.hpp"
#include "support/skipped_record_warnings.hpp"
#include "support/torqae/header_table.hpp"
#include "torqae/input/header_input.hpp"
#include "torqae/input/reflection_input.hpp"

namespace torqae {
namespace {

CellSymmetryTable table_of(const std::string& symm_lines, const std::string& latt = "-1",
                           const std::string& cell = "1.0 10 20 30 90 90 90") {
  return testing::header_table(cell, latt, symm_lines);
}

std::string record(int h, int k, int l, double value, double sigma) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, value, sigma);
  return buffer;
}

std::string fa_record(int h, int k, int l, double fa, double sigma, int alpha) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8.2f%8.2f%4d\n", h, k, l, fa, sigma, alpha);
  return buffer;
}

// The names heading a CIF reflection loop in the usual order, on the line of the first row (as
// CIF allows), so that the rows keep the numbers of their lines.
const std::string kUsualCifLoop =
    "loop_ _refln_index_h _refln_index_k _refln_index_l _refln_F_squared_meas _refln_F_squared_sigma "
    "_refln_F_calc _refln_phase_calc ";

// The four readers, and the name of the file each reads (in the order of the readers).
enum class Reader { native, fa, phase, cif };
const char* const kReaderFiles[] = {"xx.hkl", "yy.hkl", "xx.phi", "xx.fcf"};

using torqa::testing::finer_reflection_line;
using torqa::testing::finer_count_line;
using torqa::testing::unreadable_count_line;
using torqa::testing::unreadable_record_line;

// A list being read, with the console text of its warnings. The cell tells which reflections
// can have been measured; without a wavelength every one can.
struct Input {
  ReflectionColumns c;
  std::int64_t n = 0;
  std::int32_t alpha_kind = -1;
  std::ostringstream console;
  torqa::Printer out{&console, nullptr};
  CellSymmetryTable cell = initial_cell_symmetry_table();
  explicit Input(std::int64_t capacity = 5000) { c.allocate(capacity); }

  // Reads a file as the run does: the reader, then the count of its reflections finer than half
  // the wavelength after the file.
  template <class ReadRecords>
  std::int64_t read_file(const std::string& text, const char* name, ReadRecords read_records) {
    std::istringstream in(text);
    ReflectionSource src{in, name, out, cell};
    const std::int64_t count = read_records(src);
    report_skipped_records(src);
    return count;
  }
  std::int64_t native(const std::string& text, bool amplitudes = false) {
    return read_file(text, "xx.hkl", [&](ReflectionSource& src) { return read_native_file(src, c, n, amplitudes); });
  }
  std::int64_t fa(const std::string& text) {
    return read_file(text, "yy.hkl", [&](ReflectionSource& src) { return read_fa_file(src, c, n, alpha_kind); });
  }
  std::int64_t phases(const std::string& text) {
    return read_file(text, "xx.phi", [&](ReflectionSource& src) { return read_phase_file(src, c, n); });
  }
  std::int64_t cif(const std::string& text) {
    std::istringstream file(kUsualCifLoop + text);
    torqa::CifReader reader(file);
    reader.next();
    return read_file(text, "xx.fcf", [&](ReflectionSource& src) { return read_cif_reflections(src, reader, c, n); });
  }
  // The text read by the given reader.
  std::int64_t read(Reader reader, const std::string& text) {
    switch (reader) {
      case Reader::native: return native(text);
      case Reader::fa: return fa(text);
      case Reader::phase: return phases(text);
      case Reader::cif: return cif(text);
    }
    return 0;
  }
  // Unique setting, sort and merge; the merged count.
  std::int64_t merge(const CellSymmetryTable& t, InputMode mode = InputMode::normal, float d_cut = 0.0f) {
    set_unique_setting(c, n, t);
    sort_by_indices(c, n);
    return merge_reflections(c, n, t, mode, d_cut).n_merged;
  }
  float at(RealColumn column, std::int64_t e) const { return c[column][static_cast<size_t>(e)]; }
  std::array<std::int32_t, 3> hkl(std::int64_t e) const {
    const size_t i = static_cast<size_t>(e);
    return {c.column(IntColumn::h)[i], c.column(IntColumn::k)[i], c.column(IntColumn::l)[i]};
  }
};

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const torqa::ProgramError& e) {
    return e.what();
  }
  return "";
}

TEST(TorqaeReflections, NativeIntensitiesBecomeAmplitudes) {
  Input in;
  EXPECT_EQ(in.native(record(1, 2, 3, 100, 4) + record(1, 2, 4, 50, 0) + record(1, 2, 5, -3, 0.04) +
                      record(0, 0, 0, 0, 0) + record(1, 1, 1, 9, 1)),
            3);
  EXPECT_FLOAT_EQ(in.at(RealColumn::f_native, 1), 10.0f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::sig_f, 1), 0.2f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::sig_f, 2), 0.5f * 0.01f / std::sqrt(50.0f));  // sigma 0 read as 0.01
  EXPECT_FLOAT_EQ(in.at(RealColumn::f_native, 3), 0.0f);  // a negative intensity
  EXPECT_FLOAT_EQ(in.at(RealColumn::sig_f, 3), 0.2f);     // 0.5 x 0.04 / 0.1
  EXPECT_EQ(in.at(RealColumn::fa, 1), -99.0f);
  EXPECT_EQ(in.at(RealColumn::sig_fa, 1), -99.0f);
  EXPECT_EQ(in.at(RealColumn::phase, 1), -99.0f);
  EXPECT_EQ(in.at(RealColumn::alpha, 1), -999.0f);

  Input amplitudes;
  amplitudes.native(record(1, 2, 3, 100, -2) + "  -1   3   0  -21.00    0.00\n", true);
  EXPECT_FLOAT_EQ(amplitudes.at(RealColumn::f_native, 1), 100.0f);
  EXPECT_FLOAT_EQ(amplitudes.at(RealColumn::sig_f, 1), 0.01f);
  // A negative amplitude counts as 0, as a negative intensity does; its sigma stays.
  EXPECT_FLOAT_EQ(amplitudes.at(RealColumn::f_native, 2), 0.0f);
  EXPECT_FLOAT_EQ(amplitudes.at(RealColumn::sig_f, 2), 0.01f);
}

TEST(TorqaeReflections, UnreadableRecordEndsTheFileWithAWarning) {
  Input in;
  EXPECT_EQ(in.native(record(1, 2, 3, 100, 4) + "   1   2   x   100.0     4.0\n" + record(1, 2, 5, 100, 4)), 1);
  EXPECT_EQ(in.console.str(), " ** Warning: unreadable record at line 2 of xx.hkl ends the reflection data **\n");
  Input truncated;  // a record cut short reads its missing fields as blank
  EXPECT_EQ(truncated.native(record(1, 2, 3, 100, 4) + "   1   2"), 2);
  EXPECT_EQ(truncated.console.str(), "");
}

// A record that no measurement can have written - a value of 1e8 or more in a field of two
// decimals (an exponent, also Fortran's "1+30"), or a reflection finer than half the wavelength -
// is skipped with a warning naming its line, and the reading goes on; the finer one's warning
// names the wavelength and its count follows the file. Each reader reads a good record, the bad
// one and another good one.
TEST(TorqaeReflections, RecordsNoMeasurementCanHaveWrittenAreSkippedWithAWarning) {
  struct Case {
    Reader reader;
    std::string bad;
    bool finer = false;
  };
  const Case cases[] = {
      {Reader::native, "   1   2   4 1.0e+30    4.00\n"},
      {Reader::native, "   1   2   4    1+30    4.00\n"},
      {Reader::native, "   1   2   4 1.0e+08    4.00\n"},
      {Reader::native, "   1   2   4-1.0e+08    4.00\n"},
      {Reader::native, "   1   2   4 1.0e999    4.00\n"},
      {Reader::native, "   1   2   4  100.00 1.0e+09\n"},
      {Reader::native, record(21, 0, 0, 100, 4), true},  // d = 10/21 A, below half of 1 A
      // A stray index with a value no field can hold is a record no measurement wrote.
      {Reader::native, "  21   0   0 1.0e+30    4.00\n"},
      {Reader::fa, "   1   2   4 1.0e+30    2.00  90\n"},
      {Reader::fa, "   1   2   4    1+30    2.00  90\n"},
      {Reader::fa, "   1   2   4   50.00   1+30  90\n"},
      {Reader::fa, fa_record(0, 0, 61, 50, 2, 90), true},  // d = 30/61 A
      {Reader::phase, "1 2 4 1e30 0.5 45\n"},
      {Reader::phase, "1 2 4 100 1e9 45\n"},
      {Reader::phase, "1 2 4 100 0.5 -1e8\n"},
      {Reader::phase, "0 41 0 100 0.5 45\n", true},  // d = 20/41 A
      {Reader::cif, "0 41 0 400 8 18 45\n", true},
      {Reader::cif, "0 41 0 400 8 1e20 45\n"},
      // Free-format values as large as no reflection file holds: Fc, Fo^2, its sigma, the phase.
      {Reader::cif, "1 2 4 400 8 1e20 45\n"},
      {Reader::cif, "1 2 4 400 8 9.9e29 45\n"},
      {Reader::cif, "1 2 4 400 8 -1e8 45\n"},
      {Reader::cif, "1 2 4 1e8 8 18 45\n"},
      {Reader::cif, "1 2 4 400 1e25 18 45\n"},
      {Reader::cif, "1 2 4 400 8 1e30 45\n"},
      {Reader::cif, "1 2 4 400 8 1e999 45\n"},
      {Reader::cif, "1 2 4 400 8 18 1e9\n"},
      {Reader::phase, "1 2 4 1e20 0.5 45\n"},
  };
  const std::string good[] = {record(1, 2, 3, 100, 4) + "@" + record(1, 2, 5, 100, 4),
                              fa_record(1, 2, 3, 50, 2, 90) + "@" + fa_record(1, 2, 5, 50, 2, 90),
                              "1 2 3 100 0.5 45\n@1 2 5 100 0.5 45\n", "1 2 3 400 8 18 45\n@1 2 5 400 8 18 45\n"};
  for (const auto& c : cases) {
    Input in;
    in.cell = table_of("", "-1", "1.0 10 20 30 90 90 90");
    const int r = static_cast<int>(c.reader);
    std::string text = good[r];
    text.replace(text.find('@'), 1, c.bad);
    EXPECT_EQ(in.read(c.reader, text), 2) << c.bad;
    const std::string file = kReaderFiles[r];
    EXPECT_EQ(in.console.str(),
              c.finer ? finer_reflection_line(2, file, "1.0000") + finer_count_line(1, file, "1.0000") : unreadable_record_line(2, file))
        << c.bad;
    EXPECT_EQ(in.hkl(2), (std::array<std::int32_t, 3>{1, 2, 5})) << c.bad;
  }
  // The largest values such a field can carry, and a reflection just coarser than half the
  // wavelength, are read.
  Input largest;
  largest.cell = table_of("", "-1", "1.0 10 20 30 90 90 90");
  EXPECT_EQ(largest.native("  19   0   0 9.9e+07 9.9e+07\n" + record(0, 0, 59, 1, 1), true), 2);
  EXPECT_EQ(largest.console.str(), "");
  EXPECT_FLOAT_EQ(largest.at(RealColumn::f_native, 1), 9.9e7f);
  Input largest_cif;
  largest_cif.cell = table_of("", "-1", "1.0 10 20 30 90 90 90");
  EXPECT_EQ(largest_cif.cif("1 2 3 9.9e7 9.9e7 9.9e7 45\n1 2 4 400 8 -9.9e7 45\n"), 2);
  EXPECT_EQ(largest_cif.console.str(), "");
  EXPECT_FLOAT_EQ(largest_cif.at(RealColumn::fa, 1), 9.9e7f);
}

// In a 10 A cubic cell at 2 A the nine index triples of d = 1 A lie exactly at half the
// wavelength: every reader keeps each of them, whatever order the metric sums them in; 10 0 1
// (d = 0.995 A) is finer and skipped with the warning.
TEST(TorqaeReflections, RecordsAtExactlyHalfTheWavelengthAreKept) {
  struct Case {
    int h, k, l;
    bool kept;
  };
  const Case cases[] = {{10, 0, 0, true}, {0, 10, 0, true}, {0, 0, 10, true}, {6, 8, 0, true}, {8, 6, 0, true},
                        {0, 6, 8, true},  {0, 8, 6, true},  {6, 0, 8, true},  {8, 0, 6, true}, {10, 0, 1, false},
                        {-6, -8, 0, true}};
  for (const Reader reader : {Reader::native, Reader::fa, Reader::phase, Reader::cif}) {
    for (const Case& c : cases) {
      const int r = static_cast<int>(reader);
      const std::string hkl = std::to_string(c.h) + " " + std::to_string(c.k) + " " + std::to_string(c.l);
      SCOPED_TRACE(hkl + " in " + kReaderFiles[r]);
      Input in;
      in.cell = table_of("", "-1", "2.0 10 10 10 90 90 90");
      const std::string texts[] = {record(1, 2, 3, 100, 4) + record(c.h, c.k, c.l, 100, 4),
                                   fa_record(1, 2, 3, 50, 2, 90) + fa_record(c.h, c.k, c.l, 50, 2, 90),
                                   "1 2 3 100 0.5 45\n" + hkl + " 100 0.5 45\n",
                                   "1 2 3 400 8 18 45\n" + hkl + " 400 8 18 45\n"};
      const std::int64_t count = in.read(reader, texts[r]);
      EXPECT_EQ(count, c.kept ? 2 : 1);
      const std::string file = kReaderFiles[r];
      EXPECT_EQ(in.console.str(), c.kept ? "" : finer_reflection_line(2, file, "2.0000") + finer_count_line(1, file, "2.0000"));
      if (c.kept && count == 2) {
        EXPECT_EQ(in.hkl(2), (std::array<std::int32_t, 3>{c.h, c.k, c.l}));
      }
    }
  }
}

// A wavelength typed wrong in the header (9.792 for 0.9792, an energy in keV) makes most
// reflections finer than half of it. In a 10 A cubic cell the records 21 0 0 to 32 0 0 (d = 0.48
// to 0.31 A) are finer than half of each wavelength here, 1 0 0 and 0 1 0 are not. Every reader
// warns the first ten finer records one by one and counts the eleventh and twelfth, and the line
// after the records names the count and the wavelength with four decimals. Line 3, a stray index
// whose value no field can hold, keeps the warning of a record no measurement wrote and is not
// counted.
TEST(TorqaeReflections, FinerThanHalfTheWavelengthWarnedTenTimesThenCounted) {
  // The record of h k 0 in the reader's layout, with a value no field can hold when `huge`.
  const auto line_of = [](Reader reader, int h, int k, bool huge) {
    char buffer[64];
    switch (reader) {
      case Reader::native:
        std::snprintf(buffer, sizeof buffer, "%4d%4d   0%s    4.00\n", h, k, huge ? " 1.0e+30" : "  100.00");
        break;
      case Reader::fa:
        std::snprintf(buffer, sizeof buffer, "%4d%4d   0%s    2.00  90\n", h, k, huge ? " 1.0e+30" : "   50.00");
        break;
      case Reader::phase:
        std::snprintf(buffer, sizeof buffer, "%d %d 0 %s 0.5 45\n", h, k, huge ? "1e30" : "100");
        break;
      case Reader::cif:
        std::snprintf(buffer, sizeof buffer, "%d %d 0 400 8 %s 45\n", h, k, huge ? "1e20" : "18");
        break;
    }
    return std::string(buffer);
  };
  // 1 0 0; 21 0 0; 40 0 0 with a huge value; 22 0 0 to 32 0 0; 0 1 0.
  const auto file_text = [&](Reader reader) {
    std::string text = line_of(reader, 1, 0, false) + line_of(reader, 21, 0, false) + line_of(reader, 40, 0, true);
    for (int h = 22; h <= 32; ++h) text += line_of(reader, h, 0, false);
    return text + line_of(reader, 0, 1, false);
  };
  struct Case {
    const char* wavelength;
    const char* shown;
  };
  const Case cases[] = {{"9.792", "9.7920"}, {"1.5418", "1.5418"}, {"12.3984", "12.3984"}};
  for (const Reader reader : {Reader::native, Reader::fa, Reader::phase, Reader::cif}) {
    const std::string text = file_text(reader);
    for (const Case& c : cases) {
      const std::string file = kReaderFiles[static_cast<int>(reader)];
      SCOPED_TRACE(file + " at " + c.wavelength);
      Input in;
      in.cell = table_of("", "-1", std::string(c.wavelength) + " 10 10 10 90 90 90");
      EXPECT_EQ(in.read(reader, text), 2);
      std::string expected = finer_reflection_line(2, file, c.shown) + unreadable_record_line(3, file);
      for (int line = 4; line <= 12; ++line) expected += finer_reflection_line(line, file, c.shown);
      expected += finer_count_line(12, file, c.shown);
      EXPECT_EQ(in.console.str(), expected);
      EXPECT_EQ(in.hkl(2), (std::array<std::int32_t, 3>{0, 1, 0}));
    }
  }
  // The native file at 9.792 A exactly as the user sees it.
  Input in;
  in.cell = table_of("", "-1", "9.792 10 10 10 90 90 90");
  EXPECT_EQ(in.native(file_text(Reader::native)), 2);
  EXPECT_EQ(in.console.str(),
            " ** Warning: reflection at line 2 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: unreadable record at line 3 of xx.hkl skipped **\n"
            " ** Warning: reflection at line 4 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 5 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 6 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 7 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 8 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 9 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 10 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 11 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** Warning: reflection at line 12 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
            " ** 12 reflections of xx.hkl finer than half the wavelength 9.7920 A were skipped: is 9.7920 the "
            "wavelength in A? **\n");
}

TEST(TorqaeReflections, FaRecordsAndTheKindOfAlpha) {
  struct Case {
    std::vector<int> alphas;
    std::int32_t kind;
  };
  const Case cases[] = {
      {{90, 270, 90}, -1}, {{0, 90}, 0}, {{90, 180}, 0}, {{45}, 1}, {{180, 45, 0}, 1}, {{359}, 1},
  };
  for (const auto& c : cases) {
    Input in;
    std::string text;
    for (size_t i = 0; i < c.alphas.size(); ++i) text += fa_record(1, 2, static_cast<int>(i) + 1, 50, 2, c.alphas[i]);
    EXPECT_EQ(in.fa(text), static_cast<std::int64_t>(c.alphas.size()));
    EXPECT_EQ(in.alpha_kind, c.kind) << c.alphas.front();
  }
  Input in;
  in.fa(fa_record(1, 2, 3, 50, 0, 90));
  EXPECT_FLOAT_EQ(in.at(RealColumn::fa, 1), 50.0f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::sig_fa, 1), 0.01f);  // stays an FA record
  EXPECT_FLOAT_EQ(in.at(RealColumn::alpha, 1), 90.0f);
  EXPECT_EQ(in.at(RealColumn::f_native, 1), -99.0f);
}

TEST(TorqaeReflections, PhaseFileRecordsMaySpanLines) {
  Input in;
  EXPECT_EQ(in.phases("   1   2   3  100.00  0.5000   45.0   1.00\n1 2\n 4 33.3 0.25\n 90.0 7 8 9\n"
                      "1,2,5,10,0.1,10\n0 0 0 0 0 0\n1 1 1 1 1 1\n"),
            3);
  EXPECT_EQ(in.hkl(2), (std::array<std::int32_t, 3>{1, 2, 4}));
  EXPECT_FLOAT_EQ(in.at(RealColumn::fa, 2), 0.25f);  // the figure of merit
  EXPECT_FLOAT_EQ(in.at(RealColumn::phase, 2), 90.0f);
  EXPECT_EQ(in.hkl(3), (std::array<std::int32_t, 3>{1, 2, 5}));  // "7 8 9" after the sixth number are ignored
  EXPECT_EQ(in.at(RealColumn::f_native, 1), -99.0f);
  Input bad;
  EXPECT_EQ(bad.phases("1 2 3 4 5 6\n1 2 x 4 5 6\n"), 1);
  EXPECT_NE(bad.console.str().find("line 2 of xx.phi"), std::string::npos);
}

// A file of records no measurement can have written (a value of 1e8 or more), or of CIF rows
// that never complete: every reader that skips such a record and reads on warns the first ten
// by their lines, and one line after the file counts them all. Ten or fewer give the warnings
// alone. The good record on the last line is read either way.
TEST(TorqaeReflections, UnreadableRecordsWarnedTenTimesThenCounted) {
  const auto bad_line = [](Reader reader, int i) {
    char field[8];
    std::snprintf(field, sizeof field, "%4d", i % 1000);
    switch (reader) {
      case Reader::native: return field + std::string("   1   1 1.0e+30    4.00\n");
      case Reader::fa: return field + std::string("   1   1 1.0e+30    2.00  90\n");
      case Reader::phase: return std::to_string(i % 1000) + " 1 1 1e30 0.5 45\n";
      case Reader::cif: return std::to_string(i % 1000) + " 1 1 400 8\n1 2 3 4\n";  // five, then nine values
    }
    return std::string();
  };
  const std::string good[] = {record(1, 2, 3, 100, 4), fa_record(1, 2, 3, 50, 2, 90), "1 2 3 100 0.5 45\n",
                              "1 2 3 400 8 18 45\n"};
  for (const Reader reader : {Reader::native, Reader::fa, Reader::phase, Reader::cif}) {
    for (const int bad : {1, 10, 11, 2997}) {
      const int r = static_cast<int>(reader);
      const std::string file = kReaderFiles[r];
      SCOPED_TRACE(file + " with " + std::to_string(bad));
      std::string text;
      for (int i = 1; i <= bad; ++i) text += bad_line(reader, i);
      Input in;
      EXPECT_EQ(in.read(reader, text + good[r]), 1);
      const int lines_per_record = reader == Reader::cif ? 2 : 1;
      std::string expected;
      for (int i = 1; i <= std::min(bad, 10); ++i) expected += unreadable_record_line(1 + (i - 1) * lines_per_record, file);
      if (bad > 10) expected += unreadable_count_line(bad, file);
      EXPECT_EQ(in.console.str(), expected);
    }
  }
}

TEST(TorqaeReflections, CifLoopSkipsWhatItCannotRead) {
  Input in;
  EXPECT_EQ(in.cif("1 2 3 400 8 18 45\n1 2 4 -4 0 5 0\n1 2 x -4 0 5 0\n#\n1 2 5 100 10 12 -30 extra\n"), 3);
  EXPECT_EQ(in.console.str(), unreadable_record_line(3, "xx.fcf"));
  EXPECT_FLOAT_EQ(in.at(RealColumn::f_native, 1), 20.0f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::sig_f, 1), 0.2f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::fa, 1), 18.0f);  // Fc
  EXPECT_FLOAT_EQ(in.at(RealColumn::phase, 1), 45.0f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::f_native, 2), 0.0f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::sig_f, 2), 0.1f);  // 0.5 x 0.01 / (0.5 x 0.1)
  EXPECT_EQ(in.at(RealColumn::phase, 3), static_cast<float>(330.0));  // -30 is the angle 330
}

// A CIF row with a value that is no number where torqae reads one - a word, "n/a", "?" or "."
// in any of the seven columns - is skipped with the warning of an unreadable record, as a row
// with a value no field can hold is, and counted with them: the first ten of the file are warned
// one by one, and one line after the file counts them all. The good rows around them are read.
TEST(TorqaeReflections, CifRowsWithWordsAreWarnedAndCountedAsUnreadable) {
  const std::string rows_with_words[] = {
      "1 2 4 abc 8 18 45\n", "1 2 4 400 8 18 n/a\n", "1 2 4 400 8 18 ?\n",  "1 2 4 400 8 18 .\n",
      "? 2 4 400 8 18 45\n", "1 . 4 400 8 18 45\n",  "1 2 4 400 ? 18 45\n", "1 2 4 400 8 unknown 45\n",
      "1 2 4.5 400 8 18 45\n", "1 2 4 400 8 18 'n/a'\n",
  };
  for (const std::string& bad : rows_with_words) {
    SCOPED_TRACE(bad);
    Input in;
    EXPECT_EQ(in.cif("1 2 3 400 8 18 45\n" + bad + "1 2 5 400 8 18 45\n"), 2);
    EXPECT_EQ(in.console.str(), unreadable_record_line(2, "xx.fcf"));
    EXPECT_EQ(in.hkl(2), (std::array<std::int32_t, 3>{1, 2, 5}));
  }
  // Words, marks and values no field can hold, one after another in one file: 1, 10, 11 and 13
  // such rows after a good one.
  const std::string kinds[] = {"1 2 4 abc 8 18 45\n", "1 2 4 400 8 18 n/a\n", "1 2 4 400 8 18 ?\n",
                               "1 2 4 400 8 18 .\n", "1 2 4 1e8 8 18 45\n"};
  for (const int bad : {1, 10, 11, 13}) {
    SCOPED_TRACE(bad);
    std::string text = "1 2 3 400 8 18 45\n";
    for (int i = 0; i < bad; ++i) text += kinds[i % 5];
    Input in;
    EXPECT_EQ(in.cif(text + "1 2 5 400 8 18 45\n"), 2);
    std::string expected;
    for (int line = 2; line <= 1 + std::min(bad, 10); ++line) expected += unreadable_record_line(line, "xx.fcf");
    if (bad > 10) expected += unreadable_count_line(bad, "xx.fcf");
    EXPECT_EQ(in.console.str(), expected);
  }
}

// A phase is an angle whatever range its writer uses. Every phase of 0 to 359.9 with one decimal
// and of 0 to 359.99 with two, written as that angle less 360 (as writers of -180 to 180 give the
// upper half) and less 720, reads in the phase file and in the CIF loop as the very float the
// angle itself gives.
TEST(TorqaeReflections, PhasesBelowZeroReadAsTheSameAngleExactly) {
  // The angle of `units` (tenths or hundredths), less `turns` whole turns, as text.
  const auto angle_text = [](long units, int decimals, int turns) {
    const long scale = decimals == 1 ? 10 : 100;
    const long value = units - 360 * scale * turns;
    const long size = value < 0 ? -value : value;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%ld.%0*ld", value < 0 ? "-" : "", size / scale, decimals, size % scale);
    return std::string(buffer);
  };
  for (const Reader reader : {Reader::phase, Reader::cif}) {
    for (const int decimals : {1, 2}) {
      const long angles = decimals == 1 ? 3600 : 36000;
      std::string texts[3];
      for (long u = 0; u < angles; ++u) {
        for (int turns = 0; turns < 3; ++turns) {
          const std::string phase = angle_text(u, decimals, turns);
          texts[turns] += reader == Reader::phase ? "1 2 3 100 0.5 " + phase + "\n" : "1 2 3 400 8 18 " + phase + "\n";
        }
      }
      ASSERT_EQ(std::count(texts[1].begin(), texts[1].end(), '\n'), angles);
      Input as_written(angles), less_a_turn(angles), less_two_turns(angles);
      ASSERT_EQ(as_written.read(reader, texts[0]), angles);
      ASSERT_EQ(less_a_turn.read(reader, texts[1]), angles);
      ASSERT_EQ(less_two_turns.read(reader, texts[2]), angles);
      long differ = 0;
      std::string first;
      for (long e = 1; e <= angles; ++e) {
        const float want = as_written.at(RealColumn::phase, e);
        const float got[] = {less_a_turn.at(RealColumn::phase, e), less_two_turns.at(RealColumn::phase, e)};
        for (int t = 0; t < 2; ++t) {
          if (std::memcmp(&got[t], &want, sizeof want) == 0) continue;
          if (differ++ == 0) first = angle_text(e - 1, decimals, t + 1) + " read as " + std::to_string(got[t]);
        }
      }
      EXPECT_EQ(differ, 0) << kReaderFiles[static_cast<int>(reader)] << ", " << decimals << " decimals: " << first;
      // The twin reads its last angle as written.
      EXPECT_EQ(as_written.at(RealColumn::phase, angles), static_cast<float>(decimals == 1 ? 359.9 : 359.99));
    }
  }
}

// The phases at the edges: the program's marks (-98, -99, -999) written in a file are angles like
// any other, a whole number of turns below 0 is 0 (never 360), and phases of 0 and above are read
// as they stand, 360 and beyond included.
TEST(TorqaeReflections, NegativePhasesAtTheEdges) {
  struct Case {
    const char* written;
    float read;
  };
  const Case cases[] = {
      {"-98", 262.0f},   {"-99", 261.0f},           {"-999", 81.0f},
      {"-180", 180.0f},  {"-125.7", static_cast<float>(234.3)},
      {"-360", 0.0f},    {"-720.0", 0.0f},          {"-0.01", static_cast<float>(359.99)},
      {"-1e-12", 0.0f},  {"-359.99", static_cast<float>(0.01)},
      {"0", 0.0f},       {"360", 360.0f},           {"400.5", 400.5f},
  };
  for (const Reader reader : {Reader::phase, Reader::cif}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.written) + " in " + kReaderFiles[static_cast<int>(reader)]);
      Input in;
      const std::string phase = c.written;
      const std::string text = reader == Reader::phase ? "1 2 3 100 0.5 " + phase + "\n" : "1 2 3 400 8 18 " + phase + "\n";
      ASSERT_EQ(in.read(reader, text), 1);
      const float got = in.at(RealColumn::phase, 1);
      EXPECT_EQ(std::memcmp(&got, &c.read, sizeof got), 0) << got;  // +0, never -0
      EXPECT_EQ(in.console.str(), "");
    }
  }
  // After the unique setting and the merge the reflection has its phase: -99 is no missing phase.
  Input merged;
  merged.cif("3 0 0 100 1 8 -99\n");
  ASSERT_EQ(merged.merge(table_of(""), InputMode::cif), 1);
  EXPECT_NEAR(merged.at(RealColumn::phase, 1), 261.0f, 1e-3f);
}

TEST(TorqaeReflections, IndexLimitsAndCapacity) {
  Input in;
  EXPECT_EQ(error_of([&] { in.native(record(2000, 0, 1, 10, 1)); }),
            " ** Reflection index outside the range -1999 to 1999 in xx.hkl **\n\n");
  EXPECT_EQ(error_of([&] { in.phases("1 2 -5000 1 1 1\n"); }),
            " ** Reflection index outside the range -1999 to 1999 in xx.phi **\n\n");
  Input full(200);
  std::string text;
  for (int i = 1; i <= 201; ++i) text += record(i % 50, i / 50, 1, 10, 1);
  EXPECT_EQ(error_of([&] { full.native(text); }),
            " ** Too many reflections - use -l flag to increase array space **\n\n");
  EXPECT_EQ(full.n, 200);
}

TEST(TorqaeReflections, P21AbsencesEpsilonAndCentricPhases) {
  const CellSymmetryTable p21 = table_of("SYMM -X, 1/2+Y, -Z\n");
  Input in;
  in.native(record(0, 1, 0, 100, 1) + record(0, 2, 0, 100, 1) + record(1, 0, 2, 100, 1) + record(1, 2, 3, 100, 1) +
            record(0, -3, 0, 100, 1));
  ASSERT_EQ(in.merge(p21), 3);
  // l major, then k, then h: 0 2 0, 1 0 2, 1 2 3 (0 1 0 and 0 3 0 are absent).
  EXPECT_EQ(in.hkl(1), (std::array<std::int32_t, 3>{0, 2, 0}));
  EXPECT_FLOAT_EQ(in.at(RealColumn::sqrt_eps, 1), std::sqrt(2.0f));
  EXPECT_EQ(in.at(RealColumn::centric_phase, 1), -99.0f);  // on the axis, not centric
  EXPECT_EQ(in.hkl(2), (std::array<std::int32_t, 3>{1, 0, 2}));
  EXPECT_EQ(in.at(RealColumn::centric_phase, 2), 0.0f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::sqrt_eps, 2), 1.0f);
  EXPECT_EQ(in.at(RealColumn::centric_phase, 3), -99.0f);
  EXPECT_NEAR(in.at(RealColumn::s2, 3), 1 / 100.0f + 4 / 400.0f + 9 / 900.0f, 1e-6f);
  EXPECT_EQ(in.at(RealColumn::f_heavy, 3), -99.0f);
  EXPECT_EQ(in.at(RealColumn::phi_heavy, 3), -999.0f);
  EXPECT_EQ(in.at(RealColumn::e_calc, 3), -99.0f);
}

TEST(TorqaeReflections, UniqueSettingCarriesPhaseAndAlpha) {
  const CellSymmetryTable p1 = table_of("");
  Input in;
  in.phases("-1 -2 -3 0 0.9 30\n1 2 4 0 0.8 0\n");
  in.fa(fa_record(-1, -2, -3, 40, 2, 90));
  in.native(record(1, 2, 3, 100, 1) + record(1, 2, 4, 100, 1));
  ASSERT_EQ(in.merge(p1, InputMode::phase_file_with_fa), 2);
  EXPECT_NEAR(in.at(RealColumn::phase, 1), 330.0f, 1e-3f);  // the Friedel mate's phase
  EXPECT_NEAR(in.at(RealColumn::alpha, 1), 270.0f, 1e-3f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::fom, 1), 0.9f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::fa, 1), 40.0f);
  EXPECT_NEAR(in.at(RealColumn::phase, 2), 360.0f, 1e-3f);  // 0 becomes 360

  // In P21 the equivalent -1 1 -1 of 1 -1 1 shifts the phase by 180 degrees before the sign.
  const CellSymmetryTable p21 = table_of("SYMM -X, 1/2+Y, -Z\n");
  Input shifted;
  shifted.phases("1 -1 1 0 1 30\n");
  shifted.native(record(1, 1, 1, 100, 1));
  ASSERT_EQ(shifted.merge(p21, InputMode::phase_file), 1);
  EXPECT_EQ(shifted.hkl(1), (std::array<std::int32_t, 3>{1, 1, 1}));
  EXPECT_NEAR(shifted.at(RealColumn::phase, 1), 150.0f, 1e-3f);
}

TEST(TorqaeReflections, MergeWeightsAndDrops) {
  const CellSymmetryTable p1 = table_of("");
  Input in;
  in.fa(fa_record(1, 0, 0, 30, 1, 90) + fa_record(-1, 0, 0, 60, 2, 270) + fa_record(2, 0, 0, 10, 1, 90));
  in.native(record(1, 0, 0, 10, 1) + record(-1, 0, 0, 20, 2) + record(0, 1, 0, 5, 1), true);
  ASSERT_EQ(in.merge(p1), 2);  // 2 0 0 has no native amplitude
  EXPECT_EQ(in.hkl(1), (std::array<std::int32_t, 3>{1, 0, 0}));
  EXPECT_FLOAT_EQ(in.at(RealColumn::f_native, 1), 12.0f);  // (10 + 20/4) / 1.25
  EXPECT_FLOAT_EQ(in.at(RealColumn::sig_f, 1), std::sqrt(1.0f / 1.25f));
  EXPECT_FLOAT_EQ(in.at(RealColumn::fa, 1), 36.0f);  // (30 + 60/4) / 1.25
  EXPECT_NEAR(in.at(RealColumn::alpha, 1), 90.0f, 1e-3f);  // the last FA record's, Friedel-folded
  EXPECT_EQ(in.at(RealColumn::phase, 1), -99.0f);         // the first record (FA) has none
  EXPECT_EQ(in.at(RealColumn::fom, 1), -99.0f);
  EXPECT_EQ(in.at(RealColumn::fc_mean, 1), -99.0f);
  EXPECT_EQ(in.hkl(2), (std::array<std::int32_t, 3>{0, 1, 0}));
  EXPECT_EQ(in.at(RealColumn::fa, 2), -99.0f);
  EXPECT_EQ(in.at(RealColumn::sig_fa, 2), -99.0f);
  EXPECT_EQ(in.at(RealColumn::alpha, 2), -999.0f);
}

TEST(TorqaeReflections, CifRecordsGiveMeanFcAndResolutionCut) {
  const CellSymmetryTable p1 = table_of("");
  Input in;
  in.cif("3 0 0 100 1 8 10\n-3 0 0 100 1 12 20\n4 0 0 100 1 5 30\n");
  // d(3 0 0) = 3.33 A stays; d(4 0 0) = 2.5 A goes with -d3.0.
  ASSERT_EQ(in.merge(p1, InputMode::cif, 3.0f), 1);
  EXPECT_FLOAT_EQ(in.at(RealColumn::fc_mean, 1), 10.0f);
  EXPECT_FLOAT_EQ(in.at(RealColumn::fom, 1), 12.0f);  // the last CIF record's Fc
  EXPECT_NEAR(in.at(RealColumn::phase, 1), 10.0f, 1e-3f);
  Input all;
  all.cif("3 0 0 100 1 8 10\n4 0 0 100 1 5 30\n");
  EXPECT_EQ(all.merge(p1, InputMode::cif, 0.0f), 2);
}

TEST(TorqaeReflections, SortIsStableOnEachKey) {
  ReflectionColumns c;
  c.allocate(kSortCounters + 10);
  const std::int32_t idx[6][3] = {{2, 1, 1}, {-1, 0, 1}, {2, 1, 1}, {5, -3, 0}, {-1, 0, 1}, {0, 0, -2}};
  for (int i = 0; i < 6; ++i) {
    c.h()[static_cast<size_t>(i + 1)] = idx[i][0];
    c.k()[static_cast<size_t>(i + 1)] = idx[i][1];
    c.l()[static_cast<size_t>(i + 1)] = idx[i][2];
    c[RealColumn::f_native][static_cast<size_t>(i + 1)] = static_cast<float>(i + 1);
  }
  sort_by_indices(c, 6);
  const std::int32_t expected[6][3] = {{0, 0, -2}, {5, -3, 0}, {-1, 0, 1}, {-1, 0, 1}, {2, 1, 1}, {2, 1, 1}};
  const float order[6] = {6, 4, 2, 5, 1, 3};
  for (int i = 0; i < 6; ++i) {
    const size_t e = static_cast<size_t>(i + 1);
    EXPECT_EQ(c.h()[e], expected[i][0]);
    EXPECT_EQ(c.k()[e], expected[i][1]);
    EXPECT_EQ(c.l()[e], expected[i][2]);
    EXPECT_EQ(c[RealColumn::f_native][e], order[i]);
  }
}

}  // namespace
}  // namespace torqae
