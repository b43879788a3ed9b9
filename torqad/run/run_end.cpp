// End of a solver run - the framed fatal message and the final CPU-time report.
#include "torqad/run/run_end.hpp"

#include "common/banner_box.hpp"
#include "common/fixed_format.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/core/listing_check.hpp"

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

// The CPU-time table and the finishing box, the running component charged first.
std::vector<std::string> final_report_lines(Solver& s) {
  switch_timer(s.timers, s.clock, TimerComponent::rest);
  float total = static_cast<float>(s.clock.cpu_seconds()) - s.run.start_cpu_time;
  // The CPU clock of a long run can wrap at a day.
  while (total < 0) total += kSecondsPerDay;

  std::vector<std::string> lines = {" " + std::string(78, '='), "", " CPU times required in seconds",
                                    " " + std::string(29, '-'), ""};
  for (int k = 1; k <= kTimerComponents; ++k) {
    lines.push_back(torqa::format_fixed(s.timers.seconds[static_cast<size_t>(k)], 12, 1) + " - " +
                    std::string(kComponentNames[static_cast<size_t>(k)]));
  }
  const torqa::LocalTime t = s.clock.local_time();
  const std::string rule = torqa::box_rule(kClosingBoxWidth);
  lines.push_back("");
  lines.push_back(rule);
  lines.push_back(torqa::box_line("  +  TORQAD finished at " + torqa::hh_mm_ss(t) + "      Total time:" +
                                      torqa::format_fixed(total, 13, 2) + " secs",
                                  kClosingBoxWidth));
  lines.push_back(rule);
  return lines;
}

}  // namespace

void print_fatal_message(Solver& s, const std::string& message, const std::vector<std::string>& lines_after) {
  std::vector<std::string> block = {"", " ** " + message + " **"};
  block.insert(block.end(), lines_after.begin(), lines_after.end());
  block.push_back("");
  print_block(s, block);
}

void final_report(Solver& s) {
  print_block(s, final_report_lines(s));
  s.out.flush();
}

int regular_end(Solver& s) {
  const std::vector<std::string> report = final_report_lines(s);
  for (const std::string& line : report) s.out.to_listing(line);
  // The report is the listing's last text: only a listing that took it whole, and whose close
  // succeeded, makes a regular end. The saves made while the listing was whole stand.
  const bool whole = s.out.close_listing();
  s.out.listing = nullptr;
  if (!whole) print_fatal_message(s, listing_failure_message(s.run));
  for (const std::string& line : report) s.out.to_console(line);
  s.out.flush();
  return whole ? 0 : 1;
}

}  // namespace torqad
