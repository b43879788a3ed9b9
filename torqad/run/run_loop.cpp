// Run loop of the solver - search passes, the improvement test, PLOP, stop request and NTRY.
#include "torqad/run/run_loop.hpp"

#include "common/numeric.hpp"
#include "torqad/core/stop_request.hpp"
#include "torqad/search/search.hpp"
#include "torqad/plop/peak_list_optimisation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace torqad {

RunLoopRoutines program_routines() {
  return {[](Solver& s) { return run_search(s); }, [](Solver& s) { optimise_peak_list(s); }};
}

void run_loop(Solver& s, const RunLoopRoutines& routines) {
  RunState& run = s.run;
  const ParameterBlock& p = s.par;
  for (;;) {
    if (routines.search(s) == RunProgress::ends) return;

    // With a negative first MIND number only a solution that beats the best CC or the best
    // PATFOM so far is optimised; otherwise every accepted solution is.
    bool improved = true;
    if (!(p.word(kWordMindDistance) > -0.01f)) {
      improved = run.patfom > run.best_patfom || run.cc_all > run.best_cc;
      run.best_patfom = std::max(run.best_patfom, run.patfom);
    }
    const bool no_try = run.try_number == 0;  // a run without a search
    if (no_try) improved = true;
    run.best_cc = std::max(run.best_cc, run.cc_all);

    if (improved && torqa::nint(std::fabs(p.word(kWordPlopCount))) != 0) routines.optimise(s);

    if (progress_after_try(s.run, s.par, s.out) == RunProgress::ends) return;
    // Every pass must advance the try count, or the next pass would repeat this one.
    if (run.try_number == 0) {
      s.out.both(" ** No try made and no atoms optimised - run ends **");
      return;
    }
  }
}

namespace {

// Lines of a file before a position, for naming the line of an inline reflection.
std::int32_t lines_before(const std::string& name, std::streamoff position) {
  std::ifstream in(name, std::ios::binary);
  std::int32_t lines = 0;
  char buffer[65536];
  std::streamoff left = position;
  while (left > 0 && in) {
    in.read(buffer, static_cast<std::streamsize>(std::min<std::streamoff>(left, sizeof buffer)));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    lines += static_cast<std::int32_t>(std::count(buffer, buffer + got, '\n'));
    left -= got;
  }
  return lines;
}

}  // namespace

void open_reflection_source(Solver& s, std::ifstream& reflection_file, std::ifstream& instruction_file) {
  if (s.run.hklf_code >= 0) {
    const std::string name = s.run.file_name(".hkl");
    reflection_file.open(name);
    if (!reflection_file.is_open()) throw CannotOpenFile{name};
    s.reflections = &reflection_file;
    s.reflection_source_name = name;
    s.reflection_source_line = 0;
    return;
  }
  s.reflections = s.instructions;
  s.reflection_source_name = s.run.file_name(".ins");
  const std::streamoff position = instruction_file.is_open() ? std::streamoff(instruction_file.tellg()) : -1;
  s.reflection_source_line = position > 0 ? lines_before(s.reflection_source_name, position) : 0;
}

}  // namespace torqad
