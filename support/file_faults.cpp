// File-system faults for the files a run writes - the calls that write them and take result files to their place failing for a chosen file while a fault lives.
#include "support/file_faults.hpp"

#include <unistd.h>

#include <filesystem>

namespace torqa_test {

namespace {

struct ActiveFault {
  FileFault fault;
  int seen = 0;
};

std::vector<ActiveFault> active;
torqa::FileSystemCalls real{};
int refused_count = 0;

// Whether a fault's file name stands for the name: the name itself, or "*" and what every
// name it stands for ends with.
bool matches(const std::string& pattern, const std::string& name) {
  if (pattern.empty() || pattern.front() != '*') return pattern == name;
  const std::size_t tail = pattern.size() - 1;
  return name.size() >= tail && name.compare(name.size() - tail, tail, pattern, 1) == 0;
}

// True (errno set) when a fault refuses this call on this file.
bool refuses(FileCall call, const char* path) {
  const std::string name = std::filesystem::path(path).filename().string();
  for (ActiveFault& a : active) {
    if (a.fault.call != call || !matches(a.fault.file_name, name)) continue;
    ++a.seen;
    const int into = a.seen - a.fault.after;
    if (into > 0 && (a.fault.times == kForGood || into <= a.fault.times)) {
      ++refused_count;
      errno = a.fault.error;
      return true;
    }
  }
  return false;
}

// A refused write takes nothing: it fails with the fault's error, or answers 0 bytes.
ssize_t write_call(int descriptor, const void* data, std::size_t size, const char* path) {
  if (!refuses(FileCall::write, path)) return real.write(descriptor, data, size, path);
  return errno == kWritesNothing ? 0 : -1;
}

int flush_call(int descriptor, const char* path) { return refuses(FileCall::flush, path) ? -1 : real.flush(descriptor, path); }

// A refused close still gives the descriptor up, as close does whatever it reports.
int close_call(int descriptor, const char* path) {
  const int closed = real.close(descriptor, path);
  return refuses(FileCall::close, path) ? -1 : closed;
}

int link_call(const char* from, const char* to) { return refuses(FileCall::link, to) ? -1 : real.link(from, to); }

int rename_call(const char* from, const char* to, bool no_replace) {
  return refuses(FileCall::rename, to) ? -1 : real.rename(from, to, no_replace);
}

int remove_call(const char* path) { return refuses(FileCall::remove, path) ? -1 : real.remove(path); }

}  // namespace

FailingFileCalls::FailingFileCalls(std::vector<FileFault> faults) {
  active.clear();
  for (FileFault& fault : faults) {
    if (!fault.file_name.empty()) active.push_back({std::move(fault)});
  }
  refused_count = 0;
  previous_ =
      torqa::exchange_file_system_calls({&write_call, &flush_call, &close_call, &link_call, &rename_call, &remove_call});
  real = previous_;
}

FailingFileCalls::~FailingFileCalls() {
  torqa::exchange_file_system_calls(previous_);
  active.clear();
}

int FailingFileCalls::refused() const { return refused_count; }

std::string temporary_name(const std::string& file_name) {
  return file_name + ".tmp" + std::to_string(static_cast<long>(::getpid()));
}

}  // namespace torqa_test
