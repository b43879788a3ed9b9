// Fixed-field output and input: widths, rounding, asterisks, blanks and implied decimals.
#include "common/fixed_field_input.hpp"
#include "common/fixed_format.hpp"
#include "common/free_format.hpp"
#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace torqa {
namespace {

struct FixedCase {
  double value;
  int width, decimals;
  const char* text;
};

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

TEST(FixedFormat, IntegerFieldsOverflowToAsterisks) {
  EXPECT_EQ(format_int(42, 4), "  42");
  EXPECT_EQ(format_int(-999, 4), "-999");
  EXPECT_EQ(format_int(-1000, 4), "****");
  EXPECT_EQ(format_int(0, 1), "0");
}

TEST(FixedFieldInput, BlanksSignsAndImpliedDecimals) {
  EXPECT_EQ(read_int_field(" 1 2"), 12);
  EXPECT_EQ(read_int_field("    "), 0);
  EXPECT_EQ(read_int_field("  -7"), -7);
  EXPECT_FALSE(read_int_field(" 1x2").has_value());
  EXPECT_FLOAT_EQ(*read_real_field("    1234", 2), 12.34f);
  EXPECT_FLOAT_EQ(*read_real_field("  12.5  ", 2), 12.5f);
  EXPECT_FLOAT_EQ(*read_real_field("        ", 2), 0.0f);
  EXPECT_FLOAT_EQ(*read_real_field(" -1.5E2 ", 2), -150.0f);
  EXPECT_FLOAT_EQ(*read_real_field("  15E1  ", 2), 1.5f);  // 0.15 times ten
  EXPECT_FALSE(read_real_field("  1.2.3 ", 2).has_value());
  EXPECT_FALSE(read_real_field("   abc  ", 2).has_value());
  EXPECT_EQ(field_of("   1   2", 5, 4), "   2");
  EXPECT_EQ(field_of("   1", 5, 4), "");
}

TEST(FreeFormat, WholeNumbersAndReals) {
  EXPECT_EQ(read_free_int("3"), 3);
  EXPECT_EQ(read_free_int(" -2 "), -2);
  EXPECT_FALSE(read_free_int("").has_value());
  EXPECT_FALSE(read_free_int("q").has_value());
  EXPECT_FALSE(read_free_int("2.5").has_value());
  EXPECT_DOUBLE_EQ(*read_free_real(" 1.5e1 "), 15.0);
  EXPECT_FALSE(read_free_real("1.5x").has_value());
  auto items = split_items(" CELL 1.0,2  3 ");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2], "2");
}

TEST(Numeric, TruncationRoundingAndSaturation) {
  EXPECT_EQ(nint(2.5), 3);
  EXPECT_EQ(nint(-2.5), -3);
  EXPECT_EQ(nint(0.4), 0);
  EXPECT_EQ(int_trunc(-2.7), -2);
  EXPECT_EQ(nint(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(int_trunc(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(nint(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace torqa
