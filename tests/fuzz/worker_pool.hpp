// Worker pool - fuzz runs spread over long-lived worker processes, each calling the programs
// in-process one input after another, supervised by the parent for crashes, sanitizer reports
// and runs over their time bound.
#pragma once
#include "fuzz/run_check.hpp"

#include <functional>
#include <string>
#include <vector>

namespace torqa_fuzz {

// One mutated input of one target.
struct FuzzJob {
  std::string target;
  long long seed = 0;
  const RunSpec* spec = nullptr;
  // Builds the mutated input (in the worker, so the parent stays small).
  std::function<RunInput()> input;
};

// What became of one job.
struct JobOutcome {
  std::vector<std::string> faults;
  double seconds = 0;
  double peak_mb = 0;  // the run's peak memory above the worker's at its start
  bool done = false;
};

struct PoolReport {
  std::vector<JobOutcome> jobs;
  // Faults no single run can be blamed for (a leak report when a worker ends).
  std::vector<std::string> pool_faults;
};

// The folder of a job's files below the scratch folder.
std::string job_folder(const std::string& scratch, const FuzzJob& job);

// Told of each job as it ends (its index and outcome), so that faults show while a long run
// goes on.
using JobEnded = std::function<void(std::size_t, const JobOutcome&)>;

// Runs every job in `workers` processes. A worker that dies in a run (a sanitizer report
// aborts it) or overruns the run's time bound is blamed for that run and replaced. A run's
// folder is removed when it passed, unless keep_folders is set.
PoolReport run_pool(const std::vector<FuzzJob>& jobs, int workers, const std::string& scratch, bool keep_folders,
                    const JobEnded& ended = nullptr);

}  // namespace torqa_fuzz
