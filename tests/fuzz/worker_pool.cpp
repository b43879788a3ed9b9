// Worker pool - fuzz runs spread over long-lived worker processes, each calling the programs
// in-process one input after another, supervised by the parent for crashes, sanitizer reports
// and runs over their time bound.
#include "fuzz/worker_pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace torqa_fuzz {

namespace {

constexpr std::uint64_t kQuit = ~std::uint64_t{0};
constexpr std::size_t kReportExcerpt = 3000;
// A run may take this many times its CPU bound on the clock.
constexpr double kWallBoundFactor = 20;

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU seconds (user and system) a process has used so far; -1 when it cannot be read.
double process_cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return -1;
  // Field 3 (the state) follows the name; user and system time are fields 14 and 15, in ticks.
  std::istringstream fields(text.substr(name_end + 1));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::atoll(field.c_str());
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What an open file holds from the offset on.
std::string read_from(int fd, off_t offset) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

bool write_all(int fd, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// A fault text on one message line.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = '|';
  }
  return text;
}

// A field of /proc/<pid>/status in kB (VmRSS, VmHWM); -1 when it cannot be read.
double status_kb(const std::string& process, const std::string& field) {
  std::ifstream in("/proc/" + process + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Sets the process's peak resident size (VmHWM) back to its present size, so that the peak of
// the next run can be read after it; false where the system does not allow it.
bool reset_peak_memory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

constexpr double kKb = 1024.0;
// The supervisor stops a run whose worker grows beyond this many times the run's memory bound
// (the bound itself is judged in the worker when the run ends).
constexpr double kMemoryStopFactor = 4;

// A sanitizer's report on any line, except the warning that comes with an allocation the
// sanitized build refuses on purpose (one above its size limit): the program sees the refusal
// as on a machine without the memory, and how it ends the run is judged like any other end.
bool has_sanitizer_report(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const bool refused_allocation = line.find("WARNING: AddressSanitizer failed to allocate 0x") != std::string_view::npos;
    if (!refused_allocation &&
        (line.find("Sanitizer") != std::string_view::npos || line.find("runtime error") != std::string_view::npos)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The worker: reads job numbers from `commands`, runs each in-process and reports to
// `messages`: "B n" before a run, "F n text" per fault, "E n seconds" after it. Its standard
// error (where the sanitizers report) goes to `report_file`.
[[noreturn]] void worker_main(const std::vector<FuzzJob>& jobs, int commands, int messages,
                              const std::string& report_file, const std::string& scratch, bool keep_folders) {
  const int err = ::open(report_file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) ::dup2(err, 2);
  // Without a report file of its own (its folder removed by another process), standard error
  // stays the parent's, which the worker neither empties nor reads as its report.
  const bool own_report = err >= 0;
  for (;;) {
    std::uint64_t index = kQuit;
    if (::read(commands, &index, sizeof index) != static_cast<ssize_t>(sizeof index) || index == kQuit) break;
    const FuzzJob& job = jobs[index];
    const std::string folder = job_folder(scratch, job);
    write_all(messages, "B " + std::to_string(index) + "\n");
    const RunInput input = job.input();
    // A run under a file-size limit finds the sanitizers' report file empty, so that a report
    // has room below the limit (what the file held was judged with the runs before).
    if (own_report && input.file_size_limit > 0 && ::ftruncate(2, 0) == 0) ::lseek(2, 0, SEEK_SET);
    struct stat before {};
    ::fstat(2, &before);
    // The run's peak memory: the worker's peak resident size during the run above what it held
    // at its start (the sanitizers' quarantine and the programs' freed arrays stay with the
    // worker between runs).
    const bool peak_known = reset_peak_memory();
    const double resident_before = status_kb("self", "VmRSS");
    const double started = now_seconds();
    std::vector<std::string> faults;
    // A check that cannot go on (the run's folder removed under it by another process) is
    // reported with its reason; the worker goes on with the next run.
    try {
      faults = run_and_check(*job.spec, input, folder);
    } catch (const std::exception& e) {
      faults.push_back(std::string("check stopped: ") + e.what());
    }
    const double seconds = now_seconds() - started;
    const double peak_mb = (status_kb("self", "VmHWM") - resident_before) / kKb;
    if (peak_known && resident_before >= 0 && peak_mb > job.spec->memory_limit_mb) {
      faults.push_back("peak memory " + std::to_string(static_cast<long long>(peak_mb)) + " MB, over the bound of " +
                       std::to_string(static_cast<long long>(job.spec->memory_limit_mb)) + " MB");
    }
    // A report that did not stop the run (the sanitizers set to go on) is a fault too.
    struct stat after {};
    ::fstat(2, &after);
    if (own_report && after.st_size > before.st_size) {
      // Read through the descriptor the sanitizers write to, which outlives the file's name.
      const std::string report = read_from(2, before.st_size);
      if (has_sanitizer_report(report)) faults.push_back("sanitizer report: " + report.substr(0, kReportExcerpt));
    }
    for (const std::string& fault : faults) write_all(messages, "F " + std::to_string(index) + " " + one_line(fault) + "\n");
    if (faults.empty() && !keep_folders) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    write_all(messages, "E " + std::to_string(index) + " " + std::to_string(seconds) + " " +
                            std::to_string(peak_known ? peak_mb : 0.0) + "\n");
  }
  ::close(messages);
  // A normal exit, so that the leak check of the sanitizer build runs over all of the
  // worker's runs.
  std::exit(0);
}

struct Worker {
  int pid = -1;
  int commands = -1;  // parent writes job numbers
  int messages = -1;  // parent reads the worker's messages
  std::string pending;  // part of a message line
  std::string report_file;
  long long current = -1;  // the job being run
  double started = 0;      // its start, wall clock
  double cpu_started = 0;  // the worker's CPU time at its start
  double resident_started = 0;  // the worker's resident size at its start, kB
};

Worker start_worker(const std::vector<FuzzJob>& jobs, const std::string& scratch, bool keep_folders, int number) {
  int to_worker[2];
  int from_worker[2];
  if (::pipe(to_worker) != 0 || ::pipe(from_worker) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  Worker w;
  w.report_file = scratch + "/worker-" + std::to_string(number) + ".stderr";
  std::fflush(nullptr);
  w.pid = ::fork();
  if (w.pid == 0) {
    ::close(to_worker[1]);
    ::close(from_worker[0]);
    worker_main(jobs, to_worker[0], from_worker[1], w.report_file, scratch, keep_folders);
  }
  ::close(to_worker[0]);
  ::close(from_worker[1]);
  w.commands = to_worker[1];
  w.messages = from_worker[0];
  return w;
}

void close_worker(Worker& w) {
  if (w.commands >= 0) ::close(w.commands);
  if (w.messages >= 0) ::close(w.messages);
  w.commands = w.messages = -1;
  w.pid = -1;
}

std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

void write_file_if_missing(const std::string& name) {
  if (!std::filesystem::exists(name)) std::ofstream(name) << "";
}

}  // namespace

std::string job_folder(const std::string& scratch, const FuzzJob& job) {
  return scratch + "/" + job.target + "-" + std::to_string(job.seed);
}

PoolReport run_pool(const std::vector<FuzzJob>& jobs, int workers, const std::string& scratch, bool keep_folders,
                    const JobEnded& ended) {
  PoolReport report;
  report.jobs.resize(jobs.size());
  std::size_t next_job = 0;
  int started_workers = 0;
  std::vector<Worker> pool;
  // Gives the worker its next job, or tells it to end.
  auto dispatch = [&](Worker& w) {
    const std::uint64_t index = next_job < jobs.size() ? next_job++ : kQuit;
    if (!write_all(w.commands, std::string(reinterpret_cast<const char*>(&index), sizeof index))) {
      if (index != kQuit) --next_job;
    }
  };
  for (int i = 0; i < workers && static_cast<std::size_t>(i) < jobs.size(); ++i) {
    pool.push_back(start_worker(jobs, scratch, keep_folders, started_workers++));
    dispatch(pool.back());
  }
  // Blames the worker's current run for its end, reads its report and starts a replacement.
  auto replace = [&](Worker& w, int status, const std::string& what) {
    if (w.current >= 0) {
      JobOutcome& outcome = report.jobs[static_cast<std::size_t>(w.current)];
      outcome.faults.push_back(what.empty() ? how_it_ended(status) : what);
      const std::string text = read_file(w.report_file);
      if (!text.empty()) outcome.faults.push_back("standard error: " + text.substr(0, kReportExcerpt));
      outcome.done = true;
      if (ended) ended(static_cast<std::size_t>(w.current), outcome);
    } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      report.pool_faults.push_back("a worker " + how_it_ended(status) + " after its last run: " +
                                   read_file(w.report_file).substr(0, kReportExcerpt));
    }
    const bool was_running = w.current >= 0;
    close_worker(w);
    w.current = -1;
    if (was_running && next_job < jobs.size()) {
      w = start_worker(jobs, scratch, keep_folders, started_workers++);
      dispatch(w);
    }
  };
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Worker*> owners;
    for (Worker& w : pool) {
      if (w.pid > 0) {
        fds.push_back({w.messages, POLLIN, 0});
        owners.push_back(&w);
      }
    }
    if (fds.empty()) break;
    ::poll(fds.data(), fds.size(), 20);
    const double now = now_seconds();
    for (std::size_t i = 0; i < fds.size(); ++i) {
      Worker& w = *owners[i];
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const ssize_t n = ::read(w.messages, buffer, sizeof buffer);
        if (n <= 0) {
          int status = 0;
          ::waitpid(w.pid, &status, 0);
          replace(w, status, "");
          continue;
        }
        w.pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = w.pending.find('\n')) != std::string::npos;) {
          const std::string line = w.pending.substr(0, end);
          w.pending.erase(0, end + 1);
          std::istringstream in(line);
          char kind = 0;
          long long index = -1;
          in >> kind >> index;
          if (index < 0 || static_cast<std::size_t>(index) >= jobs.size()) continue;
          JobOutcome& outcome = report.jobs[static_cast<std::size_t>(index)];
          if (kind == 'B') {
            w.current = index;
            w.started = now;
            w.cpu_started = process_cpu_seconds(w.pid);
            w.resident_started = status_kb(std::to_string(w.pid), "VmRSS");
          } else if (kind == 'F') {
            outcome.faults.push_back(line.size() > 2 ? line.substr(line.find(' ', 2) + 1) : line);
          } else if (kind == 'E') {
            in >> outcome.seconds >> outcome.peak_mb;
            outcome.done = true;
            if (ended) ended(static_cast<std::size_t>(index), outcome);
            w.current = -1;
            dispatch(w);
          }
        }
      }
      if (w.pid > 0 && w.current >= 0) {
        const FuzzJob& job = jobs[static_cast<std::size_t>(w.current)];
        // The bound is on CPU time, so that a loaded machine does not make a sound run fail; a
        // run that waits without using the CPU is stopped at a generous wall-clock bound.
        const double limit = job.spec->time_limit_seconds;
        const double wall = now - w.started;
        const bool over = wall > kWallBoundFactor * limit ||
                          (wall > limit && process_cpu_seconds(w.pid) - w.cpu_started > limit);
        // The memory the worker has taken since the run began: a run far over its bound is
        // stopped before it can starve the machine.
        const double memory_stop = kMemoryStopFactor * job.spec->memory_limit_mb;
        const double grown_mb = (status_kb(std::to_string(w.pid), "VmRSS") - w.resident_started) / kKb;
        std::ostringstream stopped;
        if (over) {
          stopped << "run over the time bound of " << limit << " s of CPU time (" << wall << " s on the clock)";
        } else if (w.resident_started > 0 && grown_mb > memory_stop) {
          stopped << "run stopped at " << static_cast<long long>(grown_mb) << " MB, over " << memory_stop
                  << " MB of memory";
        }
        if (!stopped.str().empty()) {
          ::kill(w.pid, SIGKILL);
          int status = 0;
          ::waitpid(w.pid, &status, 0);
          replace(w, status, stopped.str());
        } else if (!job.spec->stop_file.empty()) {
          write_file_if_missing(job_folder(scratch, job) + "/" + job.spec->stop_file);
        }
      }
    }
  }
  return report;
}

}  // namespace torqa_fuzz
