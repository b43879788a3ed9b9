// Data input sequence of the solver - the instruction file, a stale stop request, the readers.
#include "torqad/run/data_input.hpp"

#include "torqad/input/instructions.hpp"
#include "torqad/input/reflections.hpp"
#include "torqad/core/stop_request.hpp"
#include "torqad/run/run_loop.hpp"

namespace torqad {

void read_input_data(Solver& s, InputFiles& files) {
  const std::string instruction_name = s.run.file_name(".ins");
  files.instructions.open(instruction_name);
  if (!files.instructions.is_open()) throw CannotOpenFile{instruction_name};
  s.instructions = &files.instructions;

  // A stop request left over from an earlier run is removed without effect.
  check_stop_file(s.run);
  s.run.stop_requested = 0;

  read_instructions(s);

  open_reflection_source(s, files.reflections, files.instructions);
  read_reflections(s);
}

}  // namespace torqad
