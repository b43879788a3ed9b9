// A listing that cannot be written whole: whole torqae runs on a synthetic SAD crystal under file-size limits, in-process and as the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/failing_listing_close.hpp"
#include "support/file_faults.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_folder.hpp"
#include "torqae/phasing/synthetic_crystal.hpp"
#include "torqae/torqae_run_helpers.hpp"

namespace {

namespace fs = std::filesystem;
using torqa_test::LimitedRun;
using torqa_test::TempFolder;

const std::vector<std::string> kResultFiles = {"xx.phs", "xx.pha", "xx.hat"};
const std::string kOldResult = "old result, left by an earlier run\n";
// The data cut at 7 A, so that every result file is smaller than the listing: a limit that
// the listing fits, the whole run fits.
const std::vector<std::string> kArguments = {"xx", "yy", "-m1", "-b", "-d7"};

// The synthetic crystal's data and sites, and an old set of result files.
void prepare(const TempFolder& dir) {
  torqae_test::write_synthetic_sad_files(torqae_test::make_synthetic_crystal(), dir.path());
  for (const std::string& name : kResultFiles) dir.write(name, kOldResult);
}

LimitedRun run_limited(const TempFolder& dir, std::uint64_t bytes) {
  return torqa_test::run_with_file_size_limit(bytes, [&dir](std::ostream& console) {
    fs::current_path(dir.path());
    return torqae::torqae_main(kArguments, console, torqae_test::test_clock());
  });
}

int files_in(const TempFolder& dir) {
  return static_cast<int>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

const std::string kMessage = "\n ** Unable to write file xx.lst **\n\n";

TEST(TorqaeListingLimit, NoResultFileIsReplacedUnlessTheListingWasWrittenWhole) {
  TempFolder whole;
  prepare(whole);
  const LimitedRun reference = run_limited(whole, std::uint64_t{1} << 40);
  ASSERT_EQ(reference.status, 0) << reference.console;
  const std::string listing = whole.read("xx.lst");
  const size_t cycle = listing.find("for dens.mod. cycle 1\n");
  const size_t box = listing.find("TORQAE finished at");
  ASSERT_NE(cycle, std::string::npos);
  ASSERT_NE(box, std::string::npos);
  for (const std::string& name : kResultFiles) ASSERT_NE(whole.read(name), kOldResult) << name;

  struct Case {
    const char* name;
    std::uint64_t limit;
  };
  // Cut in the usage text, in a stage line, in the closing box (the result files are complete
  // by then), one byte short, and room for exactly the listing.
  const Case cases[] = {{"usage text", 2048},
                        {"stage line", cycle},
                        {"closing box", box},
                        {"one byte short", listing.size() - 1},
                        {"room for exactly the listing", listing.size()}};
  for (const Case& c : cases) {
    TempFolder dir;
    prepare(dir);
    const LimitedRun r = run_limited(dir, c.limit);
    const int files = files_in(dir);
    if (c.limit == listing.size()) {
      EXPECT_EQ(r.status, 0) << c.name;
      EXPECT_EQ(r.console, reference.console) << c.name;
      EXPECT_EQ(dir.read("xx.lst"), listing) << c.name;
      for (const std::string& name : kResultFiles) EXPECT_EQ(dir.read(name), whole.read(name)) << c.name << " " << name;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.name;
    // The console as far as the run went, and the message last, as torqae ends its runs.
    ASSERT_GE(r.console.size(), kMessage.size()) << c.name;
    EXPECT_EQ(r.console.substr(r.console.size() - kMessage.size()), kMessage) << c.name << "\n" << r.console;
    EXPECT_EQ(r.console.substr(0, r.console.size() - kMessage.size()),
              reference.console.substr(0, r.console.size() - kMessage.size()))
        << c.name;
    EXPECT_EQ(r.console.find("TORQAE finished at"), std::string::npos) << c.name;
    EXPECT_EQ(dir.read("xx.lst"), listing.substr(0, c.limit)) << c.name;
    for (const std::string& name : kResultFiles) EXPECT_EQ(dir.read(name), kOldResult) << c.name << " " << name;
    EXPECT_EQ(files, files_in(whole)) << c.name << ": a temporary result file was left behind";
  }
}

// Every line reached the listing, closing box included, but its close failed: the listing was
// not written whole, so the run ends with its message and no result file is replaced.
TEST(TorqaeListingLimit, AListingWhoseCloseFailsReplacesNoResultFile) {
  TempFolder whole;
  prepare(whole);
  const LimitedRun reference = run_limited(whole, std::uint64_t{1} << 40);
  ASSERT_EQ(reference.status, 0) << reference.console;
  const size_t box = reference.console.rfind("\n  " + std::string(68, '+') + "\n  +  TORQAE finished at");
  ASSERT_NE(box, std::string::npos);

  TempFolder dir;
  prepare(dir);
  const torqa_test::FailingListingClose failing_close;
  const LimitedRun r = run_limited(dir, std::uint64_t{1} << 40);
  EXPECT_EQ(r.status, 1) << r.console;
  // The console as far as the closing box, then the message.
  EXPECT_EQ(r.console, reference.console.substr(0, box) + kMessage);
  EXPECT_EQ(dir.read("xx.lst"), whole.read("xx.lst"));
  for (const std::string& name : kResultFiles) EXPECT_EQ(dir.read(name), kOldResult) << name;
  EXPECT_EQ(files_in(dir), files_in(whole)) << "a temporary result file was left behind";
}

// Every write to the listing takes nothing, as on a device with no room that reports no
// error: the listing is not written whole, so the run ends with its message, the listing
// empty, and no result file is replaced.
TEST(TorqaeListingLimit, AListingWhoseWritesTakeNothingReplacesNoResultFile) {
  TempFolder whole;
  prepare(whole);
  ASSERT_EQ(run_limited(whole, std::uint64_t{1} << 40).status, 0);
  TempFolder dir;
  prepare(dir);
  const torqa_test::WritesTakingNothing no_room("xx.lst");
  const LimitedRun r = run_limited(dir, std::uint64_t{1} << 40);
  EXPECT_EQ(r.status, 1) << r.console;
  ASSERT_GE(r.console.size(), kMessage.size());
  EXPECT_EQ(r.console.substr(r.console.size() - kMessage.size()), kMessage) << r.console;
  EXPECT_EQ(r.console.find("TORQAE finished at"), std::string::npos);
  EXPECT_EQ(dir.read("xx.lst"), "");
  for (const std::string& name : kResultFiles) EXPECT_EQ(dir.read(name), kOldResult) << name;
  EXPECT_EQ(files_in(dir), files_in(whole)) << "a temporary result file was left behind";
}

// The program as a user runs it under `ulimit -f 2`: a write beyond the limit must not kill it.
TEST(TorqaeListingLimit, TheProgramUnderUlimitEndsWithTheMessageAndKeepsTheOldResults) {
  TempFolder dir;
  prepare(dir);
  const LimitedRun r =
      torqa_test::run_binary_with_file_size_limit(2048, dir.path(), TORQA_BINARY_DIR "/torqae/torqae", kArguments);
  EXPECT_EQ(r.status, 1) << r.console;
  ASSERT_GE(r.console.size(), kMessage.size());
  EXPECT_EQ(r.console.substr(r.console.size() - kMessage.size()), kMessage) << r.console;
  for (const std::string& name : kResultFiles) EXPECT_EQ(dir.read(name), kOldResult) << name;
  EXPECT_EQ(fs::file_size(dir.file("xx.lst")), 2048u);
}

}  // namespace
