// Clock readings - the local date and time and the process CPU time, replaceable in tests.
#include "common/clock.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace torqa {

namespace {
// Splits the system clock's reading into local calendar parts. The milliseconds come from the
// epoch count modulo 1000, because time_t keeps whole seconds only. tm_year counts from 1900 and
// tm_mon from 0, hence the added offsets.
LocalTime read_local_time() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                   static_cast<int>(ms)};
}

double read_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Adds user and system time, first the whole seconds and then the microseconds scaled by 1e-6.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}
}  // namespace

Clock system_clock() { return Clock{read_local_time, read_cpu_seconds}; }

Clock fixed_clock(LocalTime time, double cpu_seconds) {
  // The lambdas capture by value, so each call returns the values given here.
  return Clock{[time] { return time; }, [cpu_seconds] { return cpu_seconds; }};
}

std::string month_abbreviation(int month) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return "???";
  return kMonths[month - 1];
}

std::string hh_mm_ss(const LocalTime& t) {
  char buffer[16];
  // Taking each field modulo 100 keeps it to two digits, or three with a minus sign, so the text
  // fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buffer;
}

}  // namespace torqa
