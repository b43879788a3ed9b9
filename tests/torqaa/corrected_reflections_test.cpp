// Tests of the corrected reflection file: record layouts, the restart and the closing lines.
#include "torqaa/corrected_reflections.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/program_error.hpp"

namespace torqaa {
namespace {

// Each case formats reflection 1 -2 3 of batch 7. The expected texts show three outcomes. When
// both values fit eight characters with two decimals, both use that layout. When either does not,
// both are rounded to whole numbers with a trailing point: 123456.7 gives "123457." and the sigma
// 1000.0 beside it gives "1000.". When neither layout fits, no text comes back.
TEST(FormatCorrectedRecord, NarrowWideAndNeither) {
  struct Case {
    double intensity, sigma;
    const char* expected;  // nullptr: fits neither layout
  };
  // The pairs sit on the edges of each layout. 99999.99 and -9999.99 still fill eight characters
  // with decimals. -0.001 rounds to "-0.00". -999998.9 rounds to "-999999." and fits the wide
  // layout, while 10000000.0 needs nine characters.
  const Case cases[] = {
      {2000.0, 40.0, "   1  -2   3 2000.00   40.00   7"},
      {99999.99, -9999.99, "   1  -2   399999.99-9999.99   7"},
      {-0.001, 0.0, "   1  -2   3   -0.00    0.00   7"},
      {123456.7, 1000.0, "   1  -2   3 123457.   1000.   7"},
      {100000.0, 5.0, "   1  -2   3 100000.      5.   7"},
      {5.0, -10000.0, "   1  -2   3      5. -10000.   7"},
      {9999999.0, -999998.9, "   1  -2   39999999.-999999.   7"},
      {-999999.0, 1.0, "   1  -2   3-999999.      1.   7"},
      {10000000.0, 1.0, nullptr},
      {-1000000.0, 1.0, nullptr},
      {1.0, -999999.0, nullptr},  // the sigma must lie above -999999
      {1.0, 9999999.5, nullptr},
  };
  for (const auto& c : cases) {
    // The arguments are h, k, l, intensity, sigma, batch. The result is tested for presence before
    // it is dereferenced.
    auto text = format_corrected_record(1, -2, 3, c.intensity, c.sigma, 7);
    if (c.expected) {
      ASSERT_TRUE(text) << c.intensity << " " << c.sigma;
      EXPECT_EQ(*text, c.expected);
    } else {
      EXPECT_FALSE(text) << c.intensity << " " << c.sigma;
    }
  }
  // The closing line is all zeros and uses the two-decimal layout.
  EXPECT_EQ(terminating_record(), "   0   0   0    0.00    0.00   0");
}

// The ratio of the first argument to the second sets both values. For (1, 8) the ratio is 0.125,
// so t_max = 0.125^0.3333 and t_min = t_max * 0.125. Equal arguments give ratio 1, so both values
// are 1. The exponent is 0.3333, not 1/3, so the expected values must use the same constant to
// pass EXPECT_DOUBLE_EQ.
TEST(VirtualTransmission, UsesTheExponentOfTheCubeRoot) {
  const VirtualTransmission same = virtual_transmission(2.0, 2.0);
  EXPECT_DOUBLE_EQ(same.t_max, 1.0);
  EXPECT_DOUBLE_EQ(same.t_min, 1.0);
  const VirtualTransmission t = virtual_transmission(1.0, 8.0);
  EXPECT_DOUBLE_EQ(t.t_max, std::pow(0.125, 0.3333));
  EXPECT_DOUBLE_EQ(t.t_min, std::pow(0.125, 0.3333) * 0.125);
}

// A fit with no harmonic terms: exponent = a s + b + c/s + d/s^2.
TransmissionFit angle_fit(double a, double b, double e_min, double e_max) {
  TransmissionFit fit;
  // With the last two coefficients zero, the exponent is a s + b. It is constant when a is 0.
  fit.p = {a, b, 0.0, 0.0};
  fit.e_min = e_min;
  fit.e_max = e_max;
  return fit;
}

// A raw record whose beams give sin^2(theta) = s (both in the x-z plane).
std::string record(int h, int k, int l, const char* intensity, const char* sigma, int batch, double s = 0.25) {
  // Since sin^2(theta) = s, s = 0.25 gives theta = 30 degrees and 2theta = 60 degrees.
  const double two_theta = 2.0 * std::asin(std::sqrt(s));
  // Incident direction -u along -z, diffracted beam at 2theta from it.
  const double u[3] = {0.0, 0.0, 1.0};
  // The dot product of v with the incident direction (0, 0, -1) is cos(2theta), so v lies at
  // 2theta from it.
  const double v[3] = {std::sin(two_theta), 0.0, -std::cos(two_theta)};
  char buffer[128];
  // The six cosines are interleaved by component: ux vx uy vy uz vz. Each takes eight characters
  // with five decimals, after the 4+4+4+8+8+4 record fields.
  std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8s%8s%4d%8.5f%8.5f%8.5f%8.5f%8.5f%8.5f\n", h, k, l, intensity, sigma,
                batch, u[0], v[0], u[1], v[1], u[2], v[2]);
  return buffer;
}

struct Output {
  std::string hkl, messages;
};

// The helper runs the writer on an in-memory raw file with a default-built CosineTransform. It
// returns the written hkl text and the messages. u defaults to 0, which leaves the displacement
// term out.
Output write(const std::string& raw_text, const TransmissionFit& fit, float u = 0.0f) {
  std::istringstream raw(raw_text);
  std::stringstream hkl;
  std::ostringstream out;
  write_corrected_reflections(raw, hkl, "name.raw", "name.hkl", u, CosineTransform{}, fit, out);
  return {hkl.str(), out.str()};
}

// The exponent is ln 2 with both limits at ln 2, so every intensity and sigma is doubled. 1000
// becomes 2000, 20 becomes 40, and -3 becomes -6. 123456.7 doubles to 246913.4, which needs the
// wide layout, so its sigma prints as "2000.". The 0 0 0 record and the text line are not written.
// With equal limits, both transmissions print as 1.
TEST(WriteCorrectedReflections, CorrectsEveryRecordAndCloses) {
  const double ln2 = std::log(2.0);
  const std::string raw = record(1, 2, 3, "1000.00", "20.00", 7) + record(0, 0, 0, "5.00", "1.00", 1) +
                          "this line is not a record at all, so it is skipped\n" +
                          record(-4, 0, 5, "-3.00", "0.00", 12) + record(2, 2, 2, "123456.7", "1000.00", 3);
  const Output o = write(raw, angle_fit(0.0, ln2, ln2, ln2));
  EXPECT_EQ(o.hkl,
            "   1   2   3 2000.00   40.00   7\n"
            "  -4   0   5   -6.00    0.00  12\n"
            "   2   2   2 246913.   2000.   3\n"
            "   0   0   0    0.00    0.00   0\n");
  EXPECT_EQ(o.messages,
            "       3 Corrected reflections written to file name.hkl\n\n"
            " Minimum and maximum virtual transmission =    1.000000    1.000000\n\n");
}

// The 8-character field "99999999" has no decimal point and is read with two implied decimals as
// 999999.99. Times 20 that is 19999999.8, too wide even for the whole-number layout. The file is
// therefore written again with every value divided by ten, a factor of 2. This gives 2000000. and
// 200., and the records before and after it change too.
TEST(WriteCorrectedReflections, TooWideValuesRestartTheFileDividedByTen) {
  const double ln20 = std::log(20.0);
  const std::string raw = record(1, 0, 0, "1000.00", "10.00", 1) + record(2, 0, 0, "99999999", "100.00", 2) +
                          record(3, 0, 0, "1.00", "0.10", 3);
  const Output o = write(raw, angle_fit(0.0, ln20, 0.0, ln20));
  EXPECT_EQ(o.hkl,
            "   1   0   0 2000.00   20.00   1\n"
            "   2   0   02000000.    200.   2\n"
            "   3   0   0    2.00    0.20   3\n"
            "   0   0   0    0.00    0.00   0\n");
  EXPECT_NE(o.messages.find("       3 Corrected reflections"), std::string::npos);
}

TEST(WriteCorrectedReflections, ExponentIsLimitedToTheFittedRange) {
  // Exponent s: 0.25 and 0.64 limited to [0.3, 0.5].
  const std::string raw = record(1, 0, 0, "1000.00", "10.00", 1, 0.25) + record(2, 0, 0, "1000.00", "10.00", 1, 0.64);
  const Output o = write(raw, angle_fit(1.0, 0.0, 0.3, 0.5));
  EXPECT_NE(o.hkl.find("   1   0   0 1349.86"), std::string::npos) << o.hkl;
  EXPECT_NE(o.hkl.find("   2   0   0 1648.72"), std::string::npos) << o.hkl;
  // T_max = (f_min/f_max)^0.3333, T_min = T_max f_min/f_max.
  const double ratio = std::exp(0.3f) / static_cast<double>(std::exp(0.5f));
  const double t_max = std::pow(ratio, 0.3333);
  char expected[128];
  // The minimum is printed first, then the maximum, each in twelve columns with six decimals.
  std::snprintf(expected, sizeof expected, " Minimum and maximum virtual transmission =%12.6f%12.6f\n", t_max * ratio, t_max);
  EXPECT_NE(o.messages.find(expected), std::string::npos) << o.messages;
}

// The fit adds nothing, so the factor comes only from u = 0.001. Each record's sigma is scaled by
// the same factor as its intensity.
TEST(WriteCorrectedReflections, DisplacementTermLowersHighAnglesMore) {
  const std::string raw = record(1, 0, 0, "1000.00", "10.00", 1, 0.04) + record(2, 0, 0, "1000.00", "10.00", 1, 0.36);
  // The limits of -100 and 100 leave the zero exponent unclipped.
  const Output o = write(raw, angle_fit(0.0, 0.0, -100.0, 100.0), 0.001f);
  // exp(-157.9137 u s): 0.993703 at s = 0.04, 0.944737 at s = 0.36.
  EXPECT_EQ(o.hkl.substr(0, 66),
            "   1   0   0  993.70    9.94   1\n"
            "   2   0   0  944.74    9.45   1\n");
}

TEST(WriteCorrectedReflections, ValuesThatNeverFitEndTheRunInsteadOfLooping) {
  // A factor beyond single precision never fits, however often the values are divided by 10.
  std::istringstream in(record(1, 0, 0, "1000.00", "10.00", 1));
  std::stringstream hkl;
  std::ostringstream out;
  try {
    // An exponent of 100 gives a factor near 2.7e43, above the largest float.
    write_corrected_reflections(in, hkl, "name.raw", "name.hkl", 0.0f, CosineTransform{}, angle_fit(0.0, 100.0, 100.0, 100.0),
                                out);
    // Reaching this line means the call returned. The written text is shown to explain the
    // failure.
    FAIL() << hkl.str();
  } catch (const torqa::ProgramError& e) {
    EXPECT_STREQ(e.what(), " ** Corrected intensities too large for the fields of name.hkl **");
  }
}

// A raw file that can be read only once, like a pipe.
class OneWayBuffer : public std::stringbuf {
 public:
  explicit OneWayBuffer(const std::string& text) : std::stringbuf(text) {}

 protected:
  // Both seeks report failure with position -1, so a stream over this buffer cannot go back to its
  // start.
  pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
  pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
};

// The single record fits with factor 1 and needs no restart. Even so, the run ends and nothing
// reaches the hkl stream. So the rewind is tried before any record is written.
TEST(WriteCorrectedReflections, ARawFileThatCannotBeReadAgainEndsTheRun) {
  OneWayBuffer buffer(record(1, 0, 0, "1000.00", "10.00", 1));
  std::istream in(&buffer);
  std::stringstream hkl;
  std::ostringstream out;
  try {
    write_corrected_reflections(in, hkl, "name.raw", "name.hkl", 0.0f, CosineTransform{}, angle_fit(0.0, 0.0, 0.0, 0.0), out);
    FAIL() << hkl.str();
  } catch (const torqa::ProgramError& e) {
    EXPECT_STREQ(e.what(), " ** Cannot read file name.raw again from its start **");
  }
  EXPECT_EQ(hkl.str(), "");
}

TEST(WriteCorrectedReflections, CoincidentBeamsEndTheRunInsteadOfLooping) {
  // Incident direction equal to the diffracted beam: s = 0 and 1/s has no value.
  std::string raw = record(1, 0, 0, "1000.00", "10.00", 1);
  // The incident direction -u is (0, 0, -1), the same as the diffracted cosines (0, 0, -1).
  raw += "   2   0   0 1000.00   10.00   1 0.00000 0.00000 0.00000 0.00000 1.00000-1.00000\n";
  // The limits -1 to 1 would accept any exponent. The error comes from the undefined 1/s, not from
  // clipping.
  TransmissionFit fit = angle_fit(0.0, 0.0, -1.0, 1.0);
  std::istringstream in(raw);
  std::stringstream hkl;
  std::ostringstream out;
  try {
    write_corrected_reflections(in, hkl, "name.raw", "name.hkl", 0.0f, CosineTransform{}, fit, out);
    FAIL() << hkl.str();
  } catch (const torqa::ProgramError& e) {
    EXPECT_STREQ(e.what(), " ** No correction defined for reflection   2   0   0 of name.raw - beam directions inconsistent **");
  }
}

}  // namespace
}  // namespace torqaa
