// Stop requests - the stop-request file, the NTRY limit and the largest try number, asked after a try.
#include "torqad/core/stop_request.hpp"

#include "common/numeric.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

namespace torqad {

void check_stop_file(Solver& s) {
  const std::string name = s.run.file_name(".fin");
  {
    std::ifstream probe(name);
    if (!probe.is_open()) return;
  }
  if (std::remove(name.c_str()) != 0) return;
  s.run.stop_requested = 1;
}

RunProgress progress_on_stop_request(Solver& s) {
  check_stop_file(s);
  return s.run.stop_requested != 0 ? RunProgress::ends : RunProgress::go_on;
}

RunProgress progress_after_try(Solver& s) {
  RunState& run = s.run;
  check_stop_file(s);
  const std::int32_t ntry = torqa::nint(s.par.word(kWordNtry));
  if (ntry != 0 && run.try_number >= ntry) run.stop_requested = 1;
  if (run.stop_requested != 0) return RunProgress::ends;
  if (run.try_number >= std::numeric_limits<std::int32_t>::max()) {
    s.out.both(" ** Largest try number reached - run ends **");
    run.stop_requested = 1;
    return RunProgress::ends;
  }
  return RunProgress::go_on;
}

}  // namespace torqad
