// Banner box - the ruled box of "+" that opens and closes a program's output.
#pragma once
#include <string>
#include <string_view>

#include "common/clock.hpp"

namespace torqa {

// The rule above and below the box: two blanks and `width` "+".
std::string box_rule(int width);

// A line inside the box: the text, then blanks so that the closing "  +" ends under the last
// "+" of the rule (column width + 2). A longer text is kept whole and closed right after it.
std::string box_line(std::string_view text, int width);

// The start or end time as the boxes print it: "hh:mm:ss on dd Mon yyyy".
std::string box_date(const LocalTime& t);

}  // namespace torqa
