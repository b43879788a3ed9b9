// Temporary folders for tests that run a program on files - created empty, removed afterwards.
#include "support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace torqa_test {

// mkdtemp turns the six X's into a unique name in place and creates the folder, which is why it is
// given the writable buffer of a non-const string; on failure the constructor throws, so no test
// runs without its folder.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torqa-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

// The error_code overload of remove_all reports failure instead of throwing, so a folder that
// cannot be removed never throws out of the destructor.
TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Binary mode writes the content byte for byte, so line ends such as "\r\n" reach the file
// unchanged.
void TempFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary);
  out << content;
}

// A file that cannot be opened gives a stream with no characters to copy, so the result is the
// empty string.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TempFolder::read(const std::string& name) const { return file_text(file(name)); }

bool TempFolder::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

}  // namespace torqa_test
