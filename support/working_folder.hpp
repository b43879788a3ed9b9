// Working folders for in-process program runs - a temporary folder that is the current folder while it lives.
#pragma once
#include <filesystem>
#include <string>

#include "support/temp_folder.hpp"

namespace torqa_test {

// Programs name their files relative to the current folder; a test that runs one in-process
// works inside a fresh folder and returns to the previous one afterwards.
class WorkingFolder : public TempFolder {
 public:
  WorkingFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
  ~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

}  // namespace torqa_test
