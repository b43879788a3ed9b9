// Test helpers for torqac - a scratch folder to run in, file writing and an in-process run.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqac/torqac_run.hpp"

namespace torqac::testing {

// A fresh folder that is the working folder while the object lives.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torqac_test_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, previous_;
};

inline void write_text(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

inline std::string read_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline torqa::Clock test_clock() {
  const torqa::LocalTime t{.year = 2026, .month = 3, .day = 7, .hour = 8, .minute = 5, .second = 9};
  return torqa::fixed_clock(t, 1.0);
}

struct RunResult {
  int status;
  std::string output;
};

// One whole torqac run in the current folder with the given stem and instruction lines.
inline RunResult run_torqac(const std::vector<std::string>& arguments, const std::string& instructions) {
  std::istringstream in(instructions);
  std::ostringstream out;
  torqa::Clock clock = test_clock();
  int status = torqac_main(arguments, in, out, clock);
  return {status, out.str()};
}

// The output after the line of "=" that follows the help text.
inline std::string after_help(const std::string& output) {
  const std::string rule = " " + std::string(78, '=') + "\n";
  size_t p = output.find(rule);
  return p == std::string::npos ? std::string() : output.substr(p + rule.size());
}

// A merged SCALEPACK file with the given data lines.
inline std::string merged_scalepack(const std::vector<std::string>& lines) {
  std::string text = "    1\n -987\n    50.000    60.000    70.000    90.000    90.000    90.000 p212121\n";
  for (const auto& line : lines) text += line + "\n";
  return text;
}

}  // namespace torqac::testing
