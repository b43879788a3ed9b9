// Runs under a file-size limit - a program called in a forked child whose files may not grow beyond a given size, as on a full disk.
#include "support/file_size_limit.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sstream>

namespace torqa_test {

namespace {

// Lowers the soft file-size limit of this process; the hard limit stays.
void limit_file_size(std::uint64_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Forks; the child runs `child_work` with the write end of a pipe and never returns. The
// parent reads the pipe to its end and waits for the child.
LimitedRun run_child(const std::function<void(int console_fd)>& child_work) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return {};
  }
  if (child == 0) {
    ::close(pipe_ends[0]);
    child_work(pipe_ends[1]);
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  LimitedRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) run.console.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int raw = 0;
  if (::waitpid(child, &raw, 0) == child && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  return run;
}

}  // namespace

LimitedRun run_with_file_size_limit(std::uint64_t bytes, const std::function<int(std::ostream& console)>& program) {
  return run_child([&](int console_fd) {
    std::signal(SIGXFSZ, SIG_IGN);
    limit_file_size(bytes);
    std::ostringstream console;
    const int status = program(console);
    const std::string text = console.str();
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(console_fd, text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(console_fd);
    // No exit handlers, and the parent's buffered streams are not written a second time.
    ::_exit(status);
  });
}

LimitedRun run_binary_with_file_size_limit(std::uint64_t bytes, const std::string& folder, const std::string& binary,
                                           const std::vector<std::string>& args) {
  return run_child([&](int console_fd) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    std::signal(SIGXFSZ, SIG_DFL);
    limit_file_size(bytes);
    ::dup2(console_fd, STDOUT_FILENO);
    ::close(console_fd);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  });
}

}  // namespace torqa_test
