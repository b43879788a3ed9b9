// Command-line switches and the banner box that the programs share.
#include "common/banner_box.hpp"
#include "common/command_switch.hpp"
#include "common/program_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace torqa {
namespace {

// Any argument that starts with "-" is a switch, whose letter is lowercased and whose value is the
// rest glued to it; a bare "-" gives letter '\0' and an empty value, and a "-" later in the
// argument makes no switch.
TEST(CommandSwitch, LetterIsFoldedAndValueGlued) {
  struct Case {
    const char* argument;
    bool is_switch;
    char letter;
    const char* value;
  };
  const Case cases[] = {
      {"-M20", true, 'm', "20"}, {"-l", true, 'l', ""},  {"-", true, '\0', ""},
      {"-s0.45", true, 's', "0.45"}, {"xx", false, '\0', ""}, {"", false, '\0', ""},
      {"xx-m2", false, '\0', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const auto sw = read_switch(c.argument);
    // A wrong verdict on switch or not stops the test, since the fields below would be read from
    // an empty optional.
    ASSERT_EQ(sw.has_value(), c.is_switch);
    if (!sw) continue;
    EXPECT_EQ(sw->letter, c.letter);
    EXPECT_EQ(sw->value, c.value);
  }
}

// Only the value's first item is read, so a comma or slash ends it ("-e4,7" gives 4). The integer
// read refuses a decimal point, and trailing letters ("-l2x") spoil both reads.
TEST(CommandSwitch, ValuesReadFromTheFirstItemOrNotAtAll) {
  struct Case {
    const char* argument;
    std::optional<long long> integer;
    std::optional<double> real;
  };
  const Case cases[] = {
      {"-m20", 20, 20.0},        {"-h", std::nullopt, std::nullopt},  {"-mX", std::nullopt, std::nullopt},
      {"-e4,7", 4, 4.0},         {"-s0.37", std::nullopt, 0.37},      {"-b-1", -1, -1.0},
      {"-t5/", 5, 5.0},          {"-l2x", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const auto sw = read_switch(c.argument);
    ASSERT_TRUE(sw);
    EXPECT_EQ(switch_int(*sw), c.integer);
    EXPECT_EQ(switch_real(*sw), c.real);
  }
}

TEST(CommandSwitch, StemLosesItsBlanks) { EXPECT_EQ(without_blanks(" se met _fa "), "semet_fa"); }

TEST(BannerBox, LinesCloseUnderTheRule) {
  const LocalTime t{.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 4};
  // Fields are zero-padded to two digits and the month is written as three letters.
  EXPECT_EQ(box_date(t), "09:05:04 on 07 Mar 2026");
  // A box 68 wide: the closing "  +" ends in column 70, under the last "+" of the rule.
  const std::string rule = box_rule(68);
  const std::string start = box_line("  +  Started at " + box_date(t), 68);
  EXPECT_EQ(rule, "  " + std::string(68, '+'));
  // The text is 39 characters, so 28 blanks and the closing "  +" bring it to 70, the rule's
  // width.
  EXPECT_EQ(start, "  +  Started at 09:05:04 on 07 Mar 2026" + std::string(28, ' ') + "  +");
  EXPECT_EQ(start.size(), rule.size());
  // A text too long for the box is kept whole.
  const std::string long_text(80, 'x');
  EXPECT_EQ(box_line(long_text, 68), long_text + "  +");
}

TEST(ProgramError, FailCarriesTheMessage) {
  try {
    fail(" ** Bad command line **");
    // Reached only if fail returns instead of throwing ProgramError.
    FAIL() << "fail returned";
  } catch (const ProgramError& e) {
    EXPECT_STREQ(e.what(), " ** Bad command line **");
  }
}

}  // namespace
}  // namespace torqa
