// Fixed-field output and input: widths, rounding, asterisks, blanks and implied decimals.
#include "common/fixed_field_input.hpp"
#include "common/fixed_format.hpp"
#include "common/free_format.hpp"
#include "common/numeric.hpp"
#include "support/library_fixed_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

namespace torqa {
namespace {

struct FixedCase {
  double value;
  int width, decimals;
  const char* text;
};

// 99.995 in F6.2 gains a digit when it rounds and still fits as 100.00, but -100.0 would need
// seven characters, so the whole field turns to asterisks. 0.5 in F3.2 has no room for its leading
// zero and gives .50. Exact ties such as 2.5 at no decimals and -0.125 at two go away from zero,
// and -0.004 keeps its minus sign after rounding to zero.
TEST(FixedFormat, RealFieldsRoundAlignAndOverflow) {
  const FixedCase cases[] = {
      {12.345, 8, 2, "   12.35"},  {-0.004, 6, 2, " -0.00"},   {0.0, 5, 1, "  0.0"},
      {-100.0, 6, 2, "******"},     {0.5, 3, 2, ".50"},          {-0.5, 4, 2, "-.50"},
      {99.995, 6, 2, "100.00"},     {1e30, 8, 2, "********"},    {std::numeric_limits<double>::quiet_NaN(), 4, 1, "****"},
      {3.0, 3, 0, " 3."},        {123456.5, 8, 0, " 123457."}, {2.5, 3, 0, " 3."},
      {-0.125, 6, 2, " -0.13"},   {0.375, 5, 2, " 0.38"},     {0.1251, 5, 2, " 0.13"},           {0.3, 12, 1, "         0.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.text) << c.value << " F" << c.width << "." << c.decimals;
  }
}

// -999 fills all four places exactly, while -1000 needs five and so becomes asterisks.
TEST(FixedFormat, IntegerFieldsOverflowToAsterisks) {
  EXPECT_EQ(format_int(42, 4), "  42");
  EXPECT_EQ(format_int(-999, 4), "-999");
  EXPECT_EQ(format_int(-1000, 4), "****");
  EXPECT_EQ(format_int(0, 1), "0");
}

// put_fixed writes exactly width characters and returns one past them. -0.0 keeps its sign, and in
// a width of 4 it drops the leading zero. The smallest subnormal rounds to 0, and an infinity of
// either sign fills any width with asterisks.
TEST(FixedFormat, BufferFieldsWriteExactlyTheirWidth) {
  struct BufferCase {
    double value;
    int width, decimals;
    const char* text;
  };
  const BufferCase cases[] = {
      {12.345, 8, 2, "   12.35"}, {-0.0, 5, 2, "-0.00"}, {-0.0, 4, 2, "-.00"}, {0.999, 4, 2, "1.00"},
      {-1e300, 6, 1, "******"},    {5e-324, 3, 0, " 0."}, {1e20, 24, 0, "  100000000000000000000."},
      {-std::numeric_limits<double>::infinity(), 3, 0, "***"},
      {std::numeric_limits<double>::infinity(), 30, 2, "******************************"},
  };
  for (const auto& c : cases) {
    char buffer[40];
    // The field is written from buffer + 1, so the '#' left in buffer[0] and at *end shows that
    // nothing was written before or after it.
    std::memset(buffer, '#', sizeof buffer);
    char* end = put_fixed(buffer + 1, c.value, c.width, c.decimals);
    EXPECT_EQ(end, buffer + 1 + c.width);
    EXPECT_EQ(std::string(buffer + 1, end), c.text) << c.value << " F" << c.width << "." << c.decimals;
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(*end, '#');
  }
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // The most negative long long, in five places, gives five asterisks. The string of seven also
  // covers both sentinels.
  EXPECT_EQ(put_int(buffer + 1, std::numeric_limits<long long>::min(), 5), buffer + 6);
  EXPECT_EQ(std::string(buffer, 7), "#*****#");
  EXPECT_EQ(buffer[6], '#');
}

// The exact formatter against the C library's printing, class by class of values: each value
// goes through one of the fields below in turn, and the text must be the same to the character.
struct Field {
  int width, decimals;
};
// The test cycles through these fields by index modulo their count, so every value class meets
// each field about equally often.
constexpr Field kFields[] = {
    // The fields the programs write.
    {4, 1}, {5, 1}, {5, 2}, {6, 1}, {6, 2}, {6, 3}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {8, 1}, {8, 2}, {8, 3},
    {8, 4}, {8, 5}, {9, 1}, {9, 2}, {9, 3}, {9, 4}, {9, 5}, {10, 2}, {10, 3}, {10, 5}, {10, 6}, {12, 1},
    {12, 6}, {13, 2},
    // Fw.0, narrow fields, many decimals, and fields wide enough for sixteen and more digits.
    {1, 0}, {3, 0}, {8, 0}, {2, 1}, {3, 2}, {15, 10}, {16, 13}, {17, 3}, {20, 0}, {24, 6}, {30, 13},
    {12, 14}, {40, 17}};

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds run 50000 values per class instead of a million. The fixed seed keeps either
// run repeatable.
constexpr int kValuesPerClass = 50000;
#else
constexpr int kValuesPerClass = 1000000;
#endif

using Random = std::mt19937_64;
using ValueSource = std::function<double(Random&, const Field&)>;

// The sign is taken from the lowest bit of a fresh draw.
double with_random_sign(Random& random, double magnitude) { return (random() & 1) ? -magnitude : magnitude; }

double uniform(Random& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}

int uniform_int(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

struct ValueClass {
  const char* name;
  ValueSource next;
  friend void PrintTo(const ValueClass& c, std::ostream* os) { *os << c.name; }
};

// Each class draws a double for the field in hand. Some classes use its decimals to aim at ties or
// boundaries of that very field.
const ValueClass kValueClasses[] = {
    {"DoublesOverWideExponents",
     [](Random& random, const Field&) {
       // A random 52-bit mantissa under a biased exponent of 1023 plus or minus 70 gives
       // magnitudes from 2^-70 to just under 2^71, built straight from the bits.
       const std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
       const std::uint64_t exponent = static_cast<std::uint64_t>(1023 + uniform_int(random, -70, 70));
       return with_random_sign(random, std::bit_cast<double>(exponent << 52 | mantissa));
     }},
    {"EveryFiniteFloat",
     [](Random& random, const Field&) {
       // Bit patterns with an all-ones exponent (infinities and NaNs) are drawn again. Any finite
       // float can come, subnormals and both zeros included, and it widens to double exactly.
       std::uint32_t bits;
       do {
         bits = static_cast<std::uint32_t>(random());
       } while ((bits & 0x7f800000u) == 0x7f800000u);
       return static_cast<double>(std::bit_cast<float>(bits));
     }},
    {"ExactHalves",
     [](Random& random, const Field& f) {
       // An odd multiple of 2^-(j+1) ends in a 5 at the (j+1)-th decimal: a tie at j decimals.
       const int j = uniform_int(random, 0, f.decimals + 2);
       // An odd number of up to 52 bits, scaled by a power of two, is exact in a double. For
       // example, odd 5 with j = 1 gives 1.25, a tie at one decimal. Because j reaches two past
       // the field's decimals, ties also fall beyond the printed places.
       const int bits = uniform_int(random, 1, 52);
       const std::uint64_t odd = (random() & ((std::uint64_t{1} << bits) - 1)) | 1;
       return with_random_sign(random, std::ldexp(static_cast<double>(odd), -(j + 1)));
     }},
    {"DecimalHalvesNearestDouble",
     [](Random& random, const Field& f) {
       // 2.675 and the like: the nearest double lies just below or just above the tie.
       const double odd = static_cast<double>(2 * (random() % 20000000) + 1);
       // With two decimals, odd 535 gives 535/200 = 2.675, which has no exact double, so the
       // printed digit depends on which side the nearest double lies.
       return with_random_sign(random, odd / (2.0 * std::pow(10.0, f.decimals)));
     }},
    {"FieldBoundaries",
     [](Random& random, const Field& f) {
       // Around each value where one more digit is needed: overflow, a dropped leading zero,
       // rounding up to the next power of ten.
       const int power = uniform_int(random, -1, std::max(f.width - f.decimals, 0));
       // For F6.2 with power 2 this is 99.995, where the text would become 100.00. Adding up to 40
       // to the magnitude's bit pattern steps that many doubles to either side.
       const double boundary = std::pow(10.0, power) - 0.5 * std::pow(10.0, -f.decimals);
       const auto bits = std::bit_cast<std::int64_t>(std::fabs(boundary));
       return with_random_sign(random, std::bit_cast<double>(bits + uniform_int(random, -40, 40)));
     }},
    {"ZeroTinyAndSubnormal",
     [](Random& random, const Field& f) {
       // The four cases are a signed zero, a random subnormal (exponent bits zero), 10^-u for u
       // from 8 to 320 (down past the normal range), and a value below one unit of the last
       // decimal.
       switch (random() % 4) {
         case 0:
           return with_random_sign(random, 0.0);
         case 1:
           return with_random_sign(random, std::bit_cast<double>(random() & ((std::uint64_t{1} << 52) - 1)));
         case 2:
           return with_random_sign(random, std::pow(10.0, -uniform(random, 8.0, 320.0)));
         default:  // around the half of the last decimal, which decides between 0 and 1 in it
           return with_random_sign(random, uniform(random, 0.0, 1.0) * std::pow(10.0, -f.decimals));
       }
     }},
    {"IntegersUpTo2To31",
     [](Random& random, const Field&) {
       // Magnitudes below 2^31 are exact in a double.
       return with_random_sign(random, static_cast<double>(random() % (std::uint64_t{1} << 31)));
     }},
};

class FixedFormatAgreement : public ::testing::TestWithParam<ValueClass> {};

TEST_P(FixedFormatAgreement, SameTextAsTheLibrary) {
  Random random(20261214);
  int mismatches = 0;
  std::ostringstream first;
  constexpr int kFieldCount = static_cast<int>(std::size(kFields));
  for (int i = 0; i < kValuesPerClass; ++i) {
    const Field& f = kFields[i % kFieldCount];
    const double value = GetParam().next(random, f);
    char buffer[48];
    std::memset(buffer, '#', sizeof buffer);
    // The buffer holds 48 bytes and the widest field is 40. A mismatch is a wrong end, an
    // overwritten byte after the field, or text that differs from the library's.
    char* end = put_fixed(buffer, value, f.width, f.decimals);
    const std::string expected = testing::library_fixed(value, f.width, f.decimals);
    if (end != buffer + f.width || *end != '#' || expected.compare(0, expected.size(), buffer, f.width) != 0) {
      // Only the first five mismatches are kept, with 17 significant digits so that each value can
      // be reproduced exactly.
      if (++mismatches <= 5) {
        first.precision(17);
        first << "\n  " << value << " F" << f.width << "." << f.decimals << ": \"" << std::string(buffer, end)
              << "\" instead of \"" << expected << "\"";
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << first.str();
}

INSTANTIATE_TEST_SUITE_P(ValueClasses, FixedFormatAgreement, ::testing::ValuesIn(kValueClasses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixedFormat, IntegersAgreeWithTheLibrary) {
  Random random(7);
  // The extremes come first. After them, a shift keeps 1 to 63 random bits, so the magnitude
  // always fits a long long before it is given a random sign.
  const long long extremes[] = {0, -1, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                                2147483647LL, -2147483648LL, 999999999LL, -99999999LL};
  for (int i = 0; i < kValuesPerClass; ++i) {
    long long value;
    if (i < static_cast<int>(std::size(extremes))) {
      value = extremes[i];
    } else {
      const int bits = uniform_int(random, 1, 63);
      value = static_cast<long long>(random() >> (64 - bits));
      if (random() & 1) value = -value;
    }
    const int width = uniform_int(random, 0, 21);
    // ASSERT stops at the first disagreement, since random integers past it would add nothing.
    ASSERT_EQ(format_int(value, width), testing::library_int(value, width)) << value << " I" << width;
  }
}

TEST(FixedFieldInput, BlanksSignsAndImpliedDecimals) {
  // Blanks inside an integer field are dropped, and an all-blank field reads as 0.
  EXPECT_EQ(read_int_field(" 1 2"), 12);
  EXPECT_EQ(read_int_field("    "), 0);
  EXPECT_EQ(read_int_field("  -7"), -7);
  EXPECT_FALSE(read_int_field(" 1x2").has_value());
  // With no point, the last two digits are the decimals, so 1234 reads as 12.34. A written point
  // overrides that.
  EXPECT_FLOAT_EQ(*read_real_field("    1234", 2), 12.34f);
  EXPECT_FLOAT_EQ(*read_real_field("  12.5  ", 2), 12.5f);
  EXPECT_FLOAT_EQ(*read_real_field("        ", 2), 0.0f);
  EXPECT_FLOAT_EQ(*read_real_field(" -1.5E2 ", 2), -150.0f);
  EXPECT_FLOAT_EQ(*read_real_field("  15E1  ", 2), 1.5f);  // 0.15 times ten
  EXPECT_FALSE(read_real_field("  1.2.3 ", 2).has_value());
  EXPECT_FALSE(read_real_field("   abc  ", 2).has_value());
  // Width 4 from column 5 takes characters 5 to 8. A line too short to reach the field gives an
  // empty string.
  EXPECT_EQ(field_of("   1   2", 5, 4), "   2");
  EXPECT_EQ(field_of("   1", 5, 4), "");
}

TEST(FreeFormat, WholeNumbersAndReals) {
  EXPECT_EQ(read_free_int("3"), 3);
  EXPECT_EQ(read_free_int(" -2 "), -2);
  EXPECT_FALSE(read_free_int("").has_value());
  EXPECT_FALSE(read_free_int("q").has_value());
  // A decimal is refused where a whole number is asked for.
  EXPECT_FALSE(read_free_int("2.5").has_value());
  EXPECT_DOUBLE_EQ(*read_free_real(" 1.5e1 "), 15.0);
  EXPECT_FALSE(read_free_real("1.5x").has_value());
  // Items split at blanks and commas, giving CELL, 1.0, 2 and 3.
  auto items = split_items(" CELL 1.0,2  3 ");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2], "2");
}

TEST(Numeric, TruncationRoundingAndSaturation) {
  // Halves go away from zero, results saturate at the 32-bit limits, and a NaN gives 0.
  EXPECT_EQ(nint(2.5), 3);
  EXPECT_EQ(nint(-2.5), -3);
  EXPECT_EQ(nint(0.4), 0);
  EXPECT_EQ(int_trunc(-2.7), -2);
  EXPECT_EQ(nint(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(int_trunc(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(nint(std::numeric_limits<double>::quiet_NaN()), 0);
  // Truncation at the ends of the 32-bit range and beyond them.
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  // The values at and past the ends of the int32 range: truncation toward zero lands on the limit
  // itself, and anything beyond saturates there.
  const struct {
    double x;
    std::int32_t want;
  } cases[] = {{2147483646.9, 2147483646}, {2147483647.0, hi}, {2147483647.9, hi}, {2147483648.0, hi},
               {-2147483647.9, -2147483647}, {-2147483648.0, lo}, {-2147483648.9, lo}, {-2147483649.0, lo},
               {-0.99, 0}, {0.99, 0}, {std::numeric_limits<double>::infinity(), hi},
               {-std::numeric_limits<double>::infinity(), lo}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(int_trunc(c.x), c.want) << c.x;
  // 2^24 + 1 has no float, so the literal is already 16777216 before it is truncated.
  EXPECT_EQ(int_trunc(16777217.0f), 16777216);
}

}  // namespace
}  // namespace torqa
