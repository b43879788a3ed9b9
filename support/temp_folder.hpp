// Temporary folders for tests that run a program on files - created empty, removed afterwards.
#pragma once
#include <string>

namespace torqa_test {

// The whole content of a file, as bytes; empty when it cannot be read.
std::string file_text(const std::string& path);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path/name
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace torqa_test
