// Banner box - the ruled box of "+" that opens and closes a program's output.
#include "common/banner_box.hpp"

#include <cstdio>

namespace torqa {

std::string box_rule(int width) { return "  " + std::string(static_cast<size_t>(width > 0 ? width : 0), '+'); }

std::string box_line(std::string_view text, int width) {
  std::string line(text);
  const size_t body = width > 1 ? static_cast<size_t>(width - 1) : 0;
  if (line.size() < body) line.resize(body, ' ');
  return line + "  +";
}

std::string box_date(const LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, " on %02d %s %04d", t.day % 100, month_abbreviation(t.month).c_str(),
                t.year % 10000);
  return hh_mm_ss(t) + buffer;
}

}  // namespace torqa
