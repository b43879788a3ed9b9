// Runs under a file-size limit - a program called in a forked child whose files may not grow beyond a given size, as on a full disk.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace torqa_test {

// What a limited run left: its exit status (-1 when it did not exit normally, e.g. killed by
// a signal) and its console text.
struct LimitedRun {
  int status = -1;
  std::string console;
};

// Calls the program in a forked child whose file-size limit is `bytes`, with the signal of a
// write beyond it ignored as the programs' entry points ignore it: such a write fails as on a
// full disk. The console is a string stream handed back through a pipe, so that no file of
// the test holds it. The test process itself keeps its limits.
LimitedRun run_with_file_size_limit(std::uint64_t bytes, const std::function<int(std::ostream& console)>& program);

// Runs a program file in `folder` under the file-size limit, as `ulimit -f` would, with the
// signal of a write beyond it at its default (which ends the process): only a program that
// ignores it itself lives to report the failed write. Its standard output is the console.
LimitedRun run_binary_with_file_size_limit(std::uint64_t bytes, const std::string& folder, const std::string& binary,
                                           const std::vector<std::string>& args);

}  // namespace torqa_test
