// A replacement that fails for one chosen file - the rename step of result sets refusing a named target while it lives.
#include "support/failing_rename.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace torqa_test {

namespace {

std::string refused_name;
int refused_count = 0;

int rename_refusing_one(const char* from, const char* to) {
  if (std::filesystem::path(to).filename() == refused_name) {
    ++refused_count;
    errno = ENOSPC;
    return -1;
  }
  return std::rename(from, to);
}

}  // namespace

FailingRename::FailingRename(std::string file_name) {
  refused_name = std::move(file_name);
  refused_count = 0;
  previous_ = torqa::exchange_rename_step(&rename_refusing_one);
}

FailingRename::~FailingRename() {
  torqa::exchange_rename_step(previous_);
  refused_name.clear();
}

int FailingRename::refused() const { return refused_count; }

}  // namespace torqa_test
