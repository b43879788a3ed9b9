// A listing that cannot be written whole: the bundled example under file-size limits, in-process and as the program.
#include "support/failing_listing_close.hpp"
#include "support/file_faults.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_folder.hpp"
#include "torqad/run/start_up.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torqad {
namespace {

using torqa_test::LimitedRun;
using torqa_test::TempFolder;

const std::string kOldResult = "old result, left by an earlier run\n";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream t;
  t << in.rdbuf();
  return t.str();
}

// The bundled SeMet example with the given NTRY line (and, for the in-process runs, the data
// to 2.8 A, which keeps each try short), and old result files beside it.
void prepare_example(const TempFolder& dir, const std::string& ntry, bool to_2_8 = true) {
  const std::string example = std::string(TORQA_SOURCE_DIR) + "/examples/torqad/";
  std::string ins = file_text(example + "semet_fa.ins");
  const size_t at = ins.find("NTRY 100\n");
  ASSERT_NE(at, std::string::npos);
  ins.replace(at, 9, ntry + "\n");
  const size_t shel = ins.find("SHEL 999 2.0\n");
  ASSERT_NE(shel, std::string::npos);
  if (to_2_8) ins.replace(shel, 13, "SHEL 999 2.8\n");
  dir.write("semet_fa.ins", ins);
  dir.write("semet_fa.hkl", file_text(example + "semet_fa.hkl"));
  dir.write("semet_fa.res", kOldResult);
  dir.write("semet_fa.pdb", kOldResult);
}

// torqad in-process in a child whose files may grow to `bytes`.
LimitedRun run_limited(const TempFolder& dir, std::uint64_t bytes) {
  return torqa_test::run_with_file_size_limit(bytes, [&dir](std::ostream& console) {
    std::filesystem::current_path(dir.path());
    return torqad_main({"semet_fa"}, console, torqa::fixed_clock(torqa::LocalTime{2026, 3, 5, 7, 8, 9, 123}, 1.0));
  });
}

constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 40;

const std::string kMessage = "\n ** CANNOT WRITE FILE semet_fa.lst **\n\n ====";

TEST(TorqadListingLimit, NoResultFileIsReplacedAfterTheListingFailed) {
  // Two tries, each better than the one before, so each is saved: the whole run first.
  TempFolder whole;
  prepare_example(whole, "NTRY 2");
  const LimitedRun reference = run_limited(whole, kNoLimit);
  ASSERT_EQ(reference.status, 0) << reference.console;
  const std::string listing = whole.read("semet_fa.lst");
  const size_t second_try = listing.find(" Try     2, CC All/Weak");
  ASSERT_NE(second_try, std::string::npos);
  ASSERT_EQ(whole.read("semet_fa.res").rfind("REM TRY      2 ", 0), 0u) << "the second try is no longer saved";
  TempFolder first_only;
  prepare_example(first_only, "NTRY 1");
  ASSERT_EQ(run_limited(first_only, kNoLimit).status, 0);

  std::string cut_in_report = reference.console;
  cut_in_report.insert(cut_in_report.find("\n " + std::string(78, '=')) + 1, kMessage.substr(0, kMessage.size() - 5));

  struct Case {
    const char* name;
    std::uint64_t limit;
    int status;
    std::string res, pdb;  // what the result files hold after the run
  };
  const Case cases[] = {
      // The listing is cut before the first try (its first 8 KB are the data and the Patterson
      // vectors).
      {"6 KB", 6144, 1, kOldResult, kOldResult},
      // The second try's line does not fit: its save is refused, the first try's stands.
      {"cut in the second try", second_try + 10, 1, first_only.read("semet_fa.res"), first_only.read("semet_fa.pdb")},
      // Only the final report does not fit: both saves came before.
      {"one byte short", listing.size() - 1, 1, whole.read("semet_fa.res"), whole.read("semet_fa.pdb")},
      {"room for exactly the listing", listing.size(), 0, whole.read("semet_fa.res"), whole.read("semet_fa.pdb")},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    prepare_example(dir, "NTRY 2");
    const LimitedRun r = run_limited(dir, c.limit);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.console;
    EXPECT_EQ(dir.read("semet_fa.res"), c.res) << c.name;
    EXPECT_EQ(dir.read("semet_fa.pdb"), c.pdb) << c.name;
    const std::string cut = dir.read("semet_fa.lst");
    if (c.status == 0) {
      EXPECT_EQ(cut, listing) << c.name;
      EXPECT_EQ(r.console, reference.console) << c.name;
      continue;
    }
    // Everything that fitted is there, as far as the limit.
    EXPECT_EQ(cut, listing.substr(0, c.limit)) << c.name;
    // The message as torqad's fatal errors give theirs, then the CPU-time report and the box.
    const size_t message = r.console.find(kMessage);
    ASSERT_NE(message, std::string::npos) << c.name << "\n" << r.console;
    EXPECT_NE(r.console.find("TORQAD finished at 07:08:09", message), std::string::npos) << c.name;
    EXPECT_EQ(r.console.find("semet_fa.lst **", message + kMessage.size()), std::string::npos) << c.name;
    // A run cut only in its report prints what the whole run printed, with the message
    // between the run's last line and the report.
    if (c.limit + 1 == listing.size()) {
      EXPECT_EQ(r.console, cut_in_report) << c.name;
    }
  }
}

// Every line reached the listing, but its close failed: the run ends as one whose listing was
// cut in its final report, and both saves, made while the listing was whole, stand.
TEST(TorqadListingLimit, AListingWhoseCloseFailsEndsTheRunWithTheListingMessage) {
  TempFolder whole;
  prepare_example(whole, "NTRY 2");
  const LimitedRun reference = run_limited(whole, kNoLimit);
  ASSERT_EQ(reference.status, 0) << reference.console;
  std::string message_before_report = reference.console;
  message_before_report.insert(message_before_report.find("\n " + std::string(78, '=')) + 1,
                               kMessage.substr(0, kMessage.size() - 5));

  TempFolder dir;
  prepare_example(dir, "NTRY 2");
  const torqa_test::FailingListingClose failing_close;
  const LimitedRun r = run_limited(dir, kNoLimit);
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_EQ(r.console, message_before_report);
  EXPECT_EQ(dir.read("semet_fa.lst"), whole.read("semet_fa.lst"));
  EXPECT_EQ(dir.read("semet_fa.res"), whole.read("semet_fa.res"));
  EXPECT_EQ(dir.read("semet_fa.pdb"), whole.read("semet_fa.pdb"));
  EXPECT_EQ(dir.read("semet_fa.res").rfind("REM TRY      2 ", 0), 0u);
}

// Every write to the listing takes nothing, as on a device with no room that reports no
// error: the listing cannot be written whole, so the run ends with its message before it
// saves a try, and leaves the old result files and no temporary.
TEST(TorqadListingLimit, AListingWhoseWritesTakeNothingEndsTheRunWithTheListingMessage) {
  TempFolder dir;
  prepare_example(dir, "NTRY 2");
  const torqa_test::WritesTakingNothing no_room("semet_fa.lst");
  const LimitedRun r = run_limited(dir, kNoLimit);
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find(kMessage), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("TORQAD finished at 07:08:09"), std::string::npos);
  EXPECT_EQ(dir.read("semet_fa.res"), kOldResult);
  EXPECT_EQ(dir.read("semet_fa.pdb"), kOldResult);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 5)
      << "a temporary result file was left behind";
}

// The program as a user runs it, under `ulimit -f 6` on the bundled example (100 tries): a
// write beyond the limit must not kill it. The listing is cut in the Patterson vectors.
TEST(TorqadListingLimit, TheProgramUnderUlimitEndsWithTheMessageAndKeepsTheOldResults) {
  TempFolder dir;
  prepare_example(dir, "NTRY 100", false);
  const LimitedRun r = torqa_test::run_binary_with_file_size_limit(6144, dir.path(), TORQA_BINARY_DIR "/torqad/torqad",
                                                                  {"semet_fa"});
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find(kMessage), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("TORQAD finished at"), std::string::npos);
  EXPECT_EQ(dir.read("semet_fa.res"), kOldResult);
  EXPECT_EQ(dir.read("semet_fa.pdb"), kOldResult);
  EXPECT_EQ(std::filesystem::file_size(dir.file("semet_fa.lst")), 6144u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 5)
      << "a temporary result file was left behind";
}

}  // namespace
}  // namespace torqad
