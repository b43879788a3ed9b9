// Tests of torqae's phase files: the record layout, the scale, missing phases and the .pha coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/program_error.hpp"
#include "support/temp_folder.hpp"
#include "torqae/phasing/phase_files.hpp"

namespace torqae {
namespace {

// One phase file written and replaced on its own.
void write_phs(const std::string& path, const ReflectionColumns& c, std::int64_t m) {
  torqa::AtomicFileSet results;
  write_phase_file(results, path, c, m);
  ASSERT_TRUE(results.commit());
}

void write_pha(const std::string& path, ReflectionColumns& c, std::int64_t n, float b) {
  torqa::AtomicFileSet results;
  write_heavy_atom_phase_file(results, path, c, n, b);
  ASSERT_TRUE(results.commit());
}

void put(ReflectionColumns& c, std::int64_t e, std::array<std::int32_t, 3> hkl, float f, float fom, float phase,
         float sig_f) {
  const size_t i = static_cast<size_t>(e);
  c.h()[i] = hkl[0];
  c.k()[i] = hkl[1];
  c.l()[i] = hkl[2];
  c[RealColumn::f_native][i] = f;
  c[RealColumn::fom][i] = fom;
  c[RealColumn::phase][i] = phase;
  c[RealColumn::sig_f][i] = sig_f;
}

TEST(TorqaePhaseFiles, RecordLayout) {
  EXPECT_EQ(format_phase_record({1, -2, 30, 9999.0f, 0.5f, 123.26f, 12.3456f}),
            "   1  -2  30  9999.00  0.5000   123.3   12.35");
  EXPECT_EQ(format_phase_record({-120, 0, 1, 0.0f, 0.0f, 0.0f, 0.0f}).size(), 45u);
}

TEST(TorqaePhaseFiles, LargestAmplitudeOrSigmaIs9999) {
  torqa_test::TempFolder folder;
  ReflectionColumns c;
  c.allocate(10);
  put(c, 1, {1, 0, 0}, 500.0f, 0.9f, 45.0f, 5.0f);
  put(c, 2, {2, 0, 0}, 100.0f, -99.0f, -999.0f, 1.0f);  // never phased
  write_phs(folder.file("xx.phs"), c, 2);
  EXPECT_EQ(folder.read("xx.phs"),
            "   1   0   0  9999.00  0.9000    45.0   99.99\n"
            "   2   0   0  1999.80  0.0000     0.0   20.00\n");
  // A sigma larger than every amplitude sets the scale.
  put(c, 3, {3, 0, 0}, 50.0f, 0.5f, 359.99f, 1000.0f);
  write_phs(folder.file("xx.phs"), c, 3);
  EXPECT_EQ(folder.read("xx.phs"),
            "   1   0   0  4999.50  0.9000    45.0   49.99\n"
            "   2   0   0   999.90  0.0000     0.0   10.00\n"
            "   3   0   0   499.95  0.5000     0.0 9999.00\n");  // 359.99 shows as 0.0
  // Nothing to scale: the values are written as they stand.
  ReflectionColumns zero;
  zero.allocate(2);
  put(zero, 1, {1, 1, 1}, 0.0f, 0.0f, 10.0f, 0.0f);
  write_phs(folder.file("zero.phs"), zero, 1);
  EXPECT_EQ(folder.read("zero.phs"), "   1   1   1     0.00  0.0000    10.0    0.00\n");
}

TEST(TorqaePhaseFiles, HeavyAtomPhasesHoldOnlyReflectionsWithFaData) {
  torqa_test::TempFolder folder;
  ReflectionColumns c;
  c.allocate(10);
  put(c, 1, {1, 0, 0}, 1.0f, 0.8f, 30.0f, 1.0f);
  put(c, 2, {0, 1, 0}, 1.0f, 0.6f, 10.0f, 1.0f);
  put(c, 3, {0, 0, 1}, 1.0f, 0.7f, 10.0f, 1.0f);
  const float e_fa[3] = {2.0f, 1.0f, 5.0f}, sig[3] = {0.5f, 0.25f, -99.0f}, alpha[3] = {90.0f, 270.0f, 90.0f};
  for (size_t i = 1; i <= 3; ++i) {
    c[RealColumn::e_fa][i] = e_fa[i - 1];
    c[RealColumn::sig_fa][i] = sig[i - 1];
    c[RealColumn::alpha][i] = alpha[i - 1];
    c[RealColumn::sqrt_eps][i] = i == 2 ? std::sqrt(2.0f) : 1.0f;
    c[RealColumn::s2][i] = 0.0f;
  }
  write_pha(folder.file("xx.pha"), c, 3, 5.0f);
  // Largest coefficient 2 (entry 1) becomes 9999; entry 2: E sqrt(2) = 1.414, phase 10 - 270 + 720.
  EXPECT_EQ(folder.read("xx.pha"),
            "   1   0   0  9999.00  0.8000   300.0 2499.75\n"
            "   0   1   0  7070.36  0.6000   100.0 1767.59\n");
  EXPECT_FLOAT_EQ(c[RealColumn::fa][1], 2.0f);  // the coefficients stay for the site search
  EXPECT_FLOAT_EQ(c[RealColumn::phase][1], 300.0f);
  EXPECT_FLOAT_EQ(c[RealColumn::phase][3], 10.0f);  // no FA data: untouched
}

TEST(TorqaePhaseFiles, EveryWrittenPhaseLiesFromZeroToBelow360) {
  // Native phase, alpha and the phase written to .pha; a native phase that is a mark (-999
  // never phased, -99 no phase record) has nothing to shift and is written as 0, as the
  // phase file writes it, also with a weight of 0.
  struct Case {
    float phase, alpha, written;
  };
  const std::vector<Case> cases{{-999.0f, 90.0f, 0.0f}, {-999.0f, 270.0f, 0.0f}, {-99.0f, 90.0f, 0.0f},
                                {10.0f, 350.0f, 20.0f}, {350.0f, 10.0f, 340.0f}, {0.0f, 0.0f, 0.0f},
                                {360.0f, 0.0f, 0.0f}, {359.97f, 0.0f, 0.0f}, {10.0f, 10.04f, 0.0f},
                                {0.02f, 0.05f, 0.0f}, {359.9f, 0.0f, 359.9f}};
  torqa_test::TempFolder folder;
  ReflectionColumns c;
  c.allocate(static_cast<std::int64_t>(cases.size()) + 2);
  for (size_t i = 1; i <= cases.size(); ++i) {
    put(c, static_cast<std::int64_t>(i), {static_cast<std::int32_t>(i), 0, 0}, 1.0f, 0.0f, cases[i - 1].phase, 1.0f);
    c[RealColumn::e_fa][i] = 1.0f;
    c[RealColumn::sig_fa][i] = 0.5f;
    c[RealColumn::alpha][i] = cases[i - 1].alpha;
    c[RealColumn::sqrt_eps][i] = 1.0f;
    c[RealColumn::s2][i] = 0.0f;
  }
  write_pha(folder.file("xx.pha"), c, static_cast<std::int64_t>(cases.size()), 0.0f);
  std::string expected;
  for (size_t i = 1; i <= cases.size(); ++i) {
    expected += format_phase_record({static_cast<std::int32_t>(i), 0, 0, 9999.0f, 0.0f, cases[i - 1].written, 4999.5f}) +
                "\n";
  }
  EXPECT_EQ(folder.read("xx.pha"), expected);
  // The phase file: a mark as 0, a phase of 360 (a phase of 0 after the unique setting) and
  // a phase that rounds to 360.0 as 0.
  put(c, 1, {1, 0, 0}, 1.0f, 0.5f, 360.0f, 1.0f);
  put(c, 2, {2, 0, 0}, 1.0f, -99.0f, -99.0f, 1.0f);
  put(c, 3, {3, 0, 0}, 1.0f, 0.0009f, 359.97f, 1.0f);
  write_phs(folder.file("xx.phs"), c, 3);
  EXPECT_EQ(folder.read("xx.phs"),
            "   1   0   0  9999.00  0.5000     0.0 9999.00\n"
            "   2   0   0  9999.00  0.0000     0.0 9999.00\n"
            "   3   0   0  9999.00  0.0009     0.0 9999.00\n");
}

// A phase is brought into 0 <= phase < 360 after the rounding to the tenth of a degree it is
// printed with: what would show as 360.0 shows as 0.0, and no phase shows a minus sign.
TEST(TorqaePhaseFiles, PrintedPhaseLiesFromZeroToBelow360AsPrinted) {
  const struct {
    float phase;
    const char* shown;
  } cases[] = {
      {359.97f, "     0.0"},  {359.95f, "     0.0"},  // 359.95 is 359.950012 as a float
      {359.9499f, "   359.9"}, {359.94f, "   359.9"}, {360.0f, "     0.0"},    {-0.03f, "     0.0"},
      {-0.0f, "     0.0"},   {-0.06f, "   359.9"},  {720.5f, "     0.5"},    {0.04f, "     0.0"},
      {0.05f, "     0.1"},   {180.0f, "   180.0"},  {-180.0f, "   180.0"}, {1079.96f, "     0.0"},
  };
  for (const auto& c : cases) {
    const float printed = printed_phase(c.phase);
    EXPECT_GE(printed, 0.0f) << c.phase;
    EXPECT_LT(printed, 360.0f) << c.phase;
    EXPECT_FALSE(std::signbit(printed)) << c.phase;
    EXPECT_EQ(format_phase_record({0, 0, 1, 0.0f, 0.0f, printed, 0.0f}).substr(29, 8), c.shown) << c.phase;
  }
}

TEST(TorqaePhaseFiles, UnwritableFileEndsTheRun) {
  ReflectionColumns c;
  c.allocate(2);
  try {
    torqa::AtomicFileSet results;
    write_phase_file(results, "/nonexistent-folder/xx.phs", c, 1);
    ADD_FAILURE() << "no stop";
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "\n ** Unable to open file /nonexistent-folder/xx.phs **\n\n");
  }
}

}  // namespace
}  // namespace torqae
