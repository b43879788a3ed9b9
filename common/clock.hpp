// Clock readings - the local date and time and the process CPU time, replaceable in tests.
#pragma once
#include <functional>
#include <string>

namespace torqa {

struct LocalTime {
  int year = 2000, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The two readings a program takes. The default reads the system; tests install fixed ones.
struct Clock {
  std::function<LocalTime()> local_time;
  std::function<double()> cpu_seconds;  // user plus system CPU time of the process
};

Clock system_clock();

// A clock that always gives the same time and CPU seconds.
Clock fixed_clock(LocalTime time, double cpu_seconds);

// "Jan" .. "Dec" for month 1..12.
std::string month_abbreviation(int month);

// hh:mm:ss with leading zeros.
std::string hh_mm_ss(const LocalTime& t);

}  // namespace torqa
