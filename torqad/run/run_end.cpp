// End of a solver run - the framed fatal message and the final CPU-time report.
#include "torqad/run/run_end.hpp"

#include "common/banner_box.hpp"
#include "common/fixed_format.hpp"
#include "torqad/core/cpu_timers.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace torqad {

namespace {

constexpr float kSecondsPerDay = 86400;
// The closing box, 68 "+" wide.
constexpr int kClosingBoxWidth = 68;

constexpr std::array<std::string_view, kTimerComponents + 1> kComponentNames = {
    "",     "Data input and E-values", "Generate TPR", "PATS", "Full symmetry PSMF", "FIND",
    "PLOP", "GROP",                    "All FFTs",     "All peak-searches",         "Rest"};

void print_block(const Solver& s, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) s.out.to_listing(line);
  for (const std::string& line : lines) s.out.to_console(line);
}

}  // namespace

void print_fatal_message(Solver& s, const std::string& message) {
  print_block(s, {"", " ** " + message + " **", ""});
}

void final_report(Solver& s) {
  switch_timer(s.timers, s.clock, TimerComponent::rest);
  float total = static_cast<float>(s.clock.cpu_seconds()) - s.run.start_cpu_time;
  // The CPU clock of a long run can wrap at a day.
  while (total < 0) total += kSecondsPerDay;

  std::vector<std::string> table = {" " + std::string(78, '='), "", " CPU times required in seconds",
                                    " " + std::string(29, '-'), ""};
  for (int k = 1; k <= kTimerComponents; ++k) {
    table.push_back(torqa::format_fixed(s.timers.seconds[static_cast<size_t>(k)], 12, 1) + " - " +
                    std::string(kComponentNames[static_cast<size_t>(k)]));
  }
  print_block(s, table);

  const torqa::LocalTime t = s.clock.local_time();
  const std::string rule = torqa::box_rule(kClosingBoxWidth);
  const std::string finished = torqa::box_line("  +  TORQAD finished at " + torqa::hh_mm_ss(t) + "      Total time:" +
                                                   torqa::format_fixed(total, 13, 2) + " secs",
                                               kClosingBoxWidth);
  print_block(s, {"", rule, finished, rule});
  s.out.flush();
}

}  // namespace torqad
