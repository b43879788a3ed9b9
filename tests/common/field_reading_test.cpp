// Reading numbers from record fields and free-format text: the value of every odd field
// (blanks, signs, exponents, long digit strings, non-finite values, fields cut by the end of
// the line) and agreement with the correctly rounded value of the decimal text.
#include "common/fixed_field_input.hpp"
#include "common/free_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace torqa {
namespace {

// Same double, bit for bit (so -0 and +0 differ), or both unreadable.
::testing::AssertionResult same_value(std::optional<double> got, std::optional<double> want) {
  if (got.has_value() != want.has_value()) {
    return ::testing::AssertionFailure() << (got ? "read " + std::to_string(*got) : "unreadable") << ", expected "
                                         << (want ? std::to_string(*want) : "unreadable");
  }
  if (got && std::memcmp(&*got, &*want, sizeof(double)) != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "read %.17g, expected %.17g", *got, *want);
    return ::testing::AssertionFailure() << text;
  }
  return ::testing::AssertionSuccess();
}

struct RealFieldCase {
  const char* field;
  int implied_decimals;
  std::optional<double> value;
};

TEST(RealField, OddFieldsReadAsWrittenOrNotAtAll) {
  const RealFieldCase cases[] = {
      {"    1234", 2, 12.34},                  // digits alone take the implied decimals
      {"12345678", 2, 123456.78},              // the whole field, no blank
      {"  12.5  ", 2, 12.5},                   // a decimal point overrides them
      {"1 2 . 5 ", 2, 12.5},                   // blanks inside are ignored
      {"\t12.5\t", 2, 12.5},                   // tabs are blanks
      {"        ", 2, 0.0},                    // blank field
      {"       -", 2, 0.0},                    // a lone sign reads as a blank field: +0
      {"   +    ", 2, 0.0},
      {"   -0.00", 2, -0.0},                   // a signed zero keeps its sign
      {"      0.", 2, 0.0},
      {"   .    ", 2, std::nullopt},           // a point without digits
      {"    .5  ", 2, 0.5},
      {" -1.5E2 ", 2, -150.0},
      {"  15E1  ", 2, 1.5},                    // 0.15 times ten
      {" 1.5+3  ", 2, 1500.0},                 // exponent written as a bare sign
      {" 1.5D-1 ", 2, 0.15},
      {"  1.5q2 ", 2, 150.0},
      {"     1E ", 2, std::nullopt},           // exponent without digits
      {"    E5  ", 2, std::nullopt},
      {"     1- ", 2, std::nullopt},
      {"   --1  ", 2, std::nullopt},
      {"  1.2.3 ", 2, std::nullopt},
      {"   abc  ", 2, std::nullopt},
      {"  1e999 ", 2, HUGE_VAL},               // beyond a double: infinite, for the caller to refuse
      {" -1e999 ", 2, -HUGE_VAL},
      {"  1e-999", 2, 0.0},
      {"9007199254740993", 0, 9007199254740992.0},        // beyond 2^53: rounds to even
      {"123456789012345678901234", 0, 1.2345678901234568e23},  // more digits than 64 bits hold
      {"000000000000000000000000001.5", 0, 1.5},          // leading zeros are no digits of value
      {"0.1000000000000000055511151231257827", 0, 0.1},   // a long decimal rounds once
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_value(read_real_field(c.field, c.implied_decimals), c.value)) << "[" << c.field << "]";
  }
}

TEST(RealField, FieldsCutByTheEndOfTheLineReadWhatIsThere) {
  const std::string line = "   1   2   3   10.00    1.5";  // ends inside the sigma columns
  EXPECT_TRUE(same_value(read_real_field(field_of(line, 13, 8), 2), 10.0));
  EXPECT_TRUE(same_value(read_real_field(field_of(line, 21, 8), 2), 1.5));
  EXPECT_TRUE(same_value(read_real_field(field_of(line.substr(0, 20), 21, 8), 2), 0.0));
  EXPECT_TRUE(same_value(read_real_field(field_of("   1   2   3 1234567", 13, 8), 2), 12345.67));
}

// The value of a field must be the double nearest to the decimal it spells, whatever its form.
TEST(RealField, AgreesWithTheCorrectlyRoundedDecimal) {
  std::mt19937_64 random(2026);
  // Every form keeps its decimal point, so no implied decimals apply.
  const char* const formats[] = {"%8.2f", "%8.1f", "%#8.0f", "%.3e", "%#.9g", "%#.17g", "%20.12f", "%.2E"};
  char text[64];
  for (int n = 0; n < 200000; ++n) {
    const double v = std::ldexp(static_cast<double>(random() % 2000000001) - 1e9, static_cast<int>(random() % 50) - 30);
    std::snprintf(text, sizeof text, formats[n % 8], v);
    ASSERT_TRUE(same_value(read_real_field(text, 2), std::strtod(text, nullptr))) << "[" << text << "]";
    // Digits alone, with their implied decimals.
    std::snprintf(text, sizeof text, "%8llu", static_cast<unsigned long long>(random() % 100000000));
    const std::string decimal = std::string(text) + "e-2";
    ASSERT_TRUE(same_value(read_real_field(text, 2), std::strtod(decimal.c_str(), nullptr))) << "[" << text << "]";
  }
}

struct IntFieldCase {
  const char* field;
  std::optional<long long> value;
};

TEST(IntField, OddFieldsReadAsWrittenOrNotAtAll) {
  const IntFieldCase cases[] = {
      {" 1 2", 12},      {"    ", 0},         {"  -7", -7},     {"+  7", 7},
      {"   -", 0},       {"   +", 0},         {"\t-3\t", -3},   {" 1x2", std::nullopt},
      {"--1 ", std::nullopt}, {" 1- ", std::nullopt}, {" 1.0", std::nullopt}, {" 1E2", std::nullopt},
      {"999999999999999999", 999999999999999999LL},   // the longest digit string that is read
      {"9999999999999999999", std::nullopt},          // one digit more is unreadable
  };
  for (const auto& c : cases) {
    const auto got = read_int_field(c.field);
    EXPECT_EQ(got.has_value(), c.value.has_value()) << "[" << c.field << "]";
    if (got && c.value) {
      EXPECT_EQ(*got, *c.value) << "[" << c.field << "]";
    }
  }
}

struct FreeCase {
  const char* text;
  std::optional<double> value;
  size_t length;
};

TEST(FreeReal, LeadingNumbersAndTheCharactersTheyUse) {
  const FreeCase cases[] = {
      {"  -1.5e3xyz", -1500.0, 8}, {"1.5e", 1.5, 3},     {"5d2 7", 500.0, 3},  {".5", 0.5, 2},
      {"+.5e-1", 0.05, 6},         {"7.", 7.0, 2},       {"-0", -0.0, 2},      {"1e400", HUGE_VAL, 5},
      {"1.5E+", 1.5, 3},           {"x1", std::nullopt, 0}, {" .", std::nullopt, 0}, {"-", std::nullopt, 0},
      {"123456789012345678901234", 1.2345678901234568e23, 24},
  };
  for (const auto& c : cases) {
    const auto got = scan_free_real(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << "[" << c.text << "]";
    if (!got) continue;
    EXPECT_TRUE(same_value(got->value, *c.value)) << "[" << c.text << "]";
    EXPECT_EQ(got->length, c.length) << "[" << c.text << "]";
  }
}

TEST(FreeReal, AgreesWithTheCorrectlyRoundedDecimal) {
  std::mt19937_64 random(14);
  const char* const formats[] = {"%.2f", "%.6e", "%.17g", "%.4E", "%g", "%.0f"};
  char text[64];
  for (int n = 0; n < 200000; ++n) {
    const double v = std::ldexp(static_cast<double>(random() % 2000000001) - 1e9, static_cast<int>(random() % 120) - 60);
    std::snprintf(text, sizeof text, formats[n % 6], v);
    const auto got = read_free_real(text);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_TRUE(same_value(*got, std::strtod(text, nullptr))) << "[" << text << "]";
  }
}

}  // namespace
}  // namespace torqa
