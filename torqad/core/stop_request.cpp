// Stop requests - the stop-request file, the NTRY limit and the largest try number, asked after a try.
#include "torqad/core/stop_request.hpp"

#include "common/numeric.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

namespace torqad {

void check_stop_file(RunState& run) {
  const std::string name = run.file_name(".fin");
  {
    // The probe lives in its own block so that the stream is closed again before the file is
    // removed.
    std::ifstream probe(name);
    if (!probe.is_open()) return;
  }
  // Removal comes before the flag, so the flag is set only once the file is gone.
  if (std::remove(name.c_str()) != 0) return;
  run.stop_requested = 1;
}

RunProgress progress_on_stop_request(RunState& run) {
  check_stop_file(run);
  // stop_requested may already be 1 from an earlier call, and that also ends the run.
  return run.stop_requested != 0 ? RunProgress::ends : RunProgress::go_on;
}

RunProgress progress_after_try(RunState& run, const ParameterBlock& par, const torqa::Printer& out) {
  check_stop_file(run);
  // An NTRY of 0 sets no limit. With NTRY 50, the run ends once try_number reaches 50.
  const std::int32_t ntry = torqa::nint(par.word(kWordNtry));
  if (ntry != 0 && run.try_number >= ntry) run.stop_requested = 1;
  if (run.stop_requested != 0) return RunProgress::ends;
  // Any nonzero NTRY is at most this maximum, so the test above has already ended the run. The
  // message can therefore appear only when NTRY is 0.
  if (run.try_number >= std::numeric_limits<std::int32_t>::max()) {
    out.both(" ** Largest try number reached - run ends **");
    run.stop_requested = 1;
    return RunProgress::ends;
  }
  return RunProgress::go_on;
}

}  // namespace torqad
