// Whole runs: a SYMM line that gives the identity or an operator already listed changes no result.
#include "support/temp_folder.hpp"
#include "torqad/run/start_up.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using torqa_test::file_text;
using torqa_test::TempFolder;

// The bundled SAD example in P61 made short: one try on the data to 3 A.
std::string short_example_instructions() {
  std::istringstream lines(file_text(TORQA_SOURCE_DIR "/examples/torqad/semet_fa.ins"));
  std::string out, line;
  while (std::getline(lines, line)) {
    if (line.starts_with("NTRY")) line = "NTRY 1";
    if (line.starts_with("SHEL")) line = "SHEL 999 3.0";
    out += line + "\n";
  }
  return out;
}

// The text with the line added after the first line that starts with anchor.
std::string with_line_after(const std::string& text, const std::string& anchor, const std::string& added) {
  const size_t at = text.find("\n" + anchor);
  if (at == std::string::npos) return "";
  const size_t next = text.find('\n', at + 1) + 1;
  return text.substr(0, next) + added + "\n" + text.substr(next);
}

// The text without its first occurrence of line (a whole line).
std::string without_line(const std::string& text, const std::string& line) {
  const size_t at = text.find("\n" + line + "\n");
  if (at == std::string::npos) return text;
  return text.substr(0, at + 1) + text.substr(at + line.size() + 2);
}

// The console and every file the run wrote, by name; the folder's own path is
// masked so that runs in different folders compare.
struct WholeRun {
  int status = -1;
  std::string console;
  std::map<std::string, std::string> files;
};

std::string masked(std::string text, const std::string& folder) {
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
    text.replace(at, folder.size(), "<folder>");
  return text;
}

WholeRun run_on(const std::string& instructions) {
  TempFolder dir;
  dir.write("xx.ins", instructions);
  dir.write("xx.hkl", file_text(TORQA_SOURCE_DIR "/examples/torqad/semet_fa.hkl"));
  std::ostringstream console;
  WholeRun run;
  run.status = torqad_main({dir.file("xx")}, console,
                           torqa::fixed_clock(torqa::LocalTime{2026, 3, 5, 7, 8, 9, 123}, 1.0));
  run.console = masked(console.str(), dir.path());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "xx.ins" && name != "xx.hkl") run.files[name] = masked(file_text(entry.path().string()), dir.path());
  }
  return run;
}

// The identity written out, an operator given twice, and an operator again moved by a whole
// cell: each run gives the console and files of the run without that line, except that the
// line, copied as written, shows in the .res file and in the listing's echo.
TEST(RepeatedSymmLines, RunGivesTheResultsOfTheFileWithoutTheLine) {
  const std::string plain_text = short_example_instructions();
  const WholeRun plain = run_on(plain_text);
  ASSERT_EQ(plain.status, 0) << plain.console;
  ASSERT_NE(plain.console.find(" Try     1, CC All/Weak"), std::string::npos) << plain.console;
  ASSERT_TRUE(plain.files.contains("xx.res") && plain.files.contains("xx.lst")) << plain.console;

  const struct {
    const char* anchor;
    const char* line;
  } cases[] = {
      {"LATT", "SYMM X, Y, Z"},
      {"SYMM -X, -Y, 1/2+Z", "SYMM -X, -Y, 1/2+Z"},
      {"SYMM X-Y, X, 1/6+Z", "SYMM -X, -Y, -1/2+Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = c.line;
    const std::string text = with_line_after(plain_text, c.anchor, line);
    ASSERT_NE(text, "");
    const WholeRun run = run_on(text);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, plain.console);
    std::vector<std::string> names, plain_names;
    for (const auto& file : run.files) names.push_back(file.first);
    for (const auto& file : plain.files) plain_names.push_back(file.first);
    EXPECT_EQ(names, plain_names);
    for (const auto& [name, content] : plain.files) {
      if (!run.files.contains(name)) continue;
      std::string got = run.files.at(name);
      if (name == "xx.res") {
        EXPECT_NE(got.find("\n" + line + "\n"), std::string::npos);
        got = without_line(got, line);
      } else if (name == "xx.lst") {
        EXPECT_NE(got.find("\n " + line + "\n"), std::string::npos);
        got = without_line(got, " " + line);
      }
      EXPECT_EQ(got, content) << name;
    }
  }
}

}  // namespace
}  // namespace torqad
