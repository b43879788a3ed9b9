// The listing of a run - a new file of the run's own under its name, never written through a link, its failed writes found.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/file_system_calls.hpp"
#include "common/listing_file.hpp"
#include "common/printer.hpp"
#include "support/file_faults.hpp"
#include "support/temp_folder.hpp"

namespace torqa {
namespace {

namespace fs = std::filesystem;
using torqa_test::TempFolder;

const std::string kTargetText = "someone else's file\n";

// What stands under the listing's name before the run: nothing, an old listing, a symbolic
// link (dangling, to a file, to a folder) or a folder.
struct EntryCase {
  const char* name;
  enum { nothing, old_listing, dangling_link, link_to_a_file, link_to_a_folder, empty_folder, folder_with_a_file } entry;
  bool opens;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ListingFileEntry : public ::testing::TestWithParam<EntryCase> {};

// The listing is a new regular file whatever stood there; a link is removed and the file it
// points at neither written nor created. A folder stays, and the listing cannot be opened.
TEST_P(ListingFileEntry, IsANewFileAndNeverWrittenThroughALink) {
  const EntryCase& c = GetParam();
  TempFolder dir;
  const std::string listing = dir.file("xx.lst");
  switch (c.entry) {
    case EntryCase::nothing: break;
    case EntryCase::old_listing: dir.write("xx.lst", "listing of an earlier run, longer than the new one\n"); break;
    case EntryCase::dangling_link: fs::create_symlink("target.txt", listing); break;
    case EntryCase::link_to_a_file:
      dir.write("target.txt", kTargetText);
      fs::create_symlink("target.txt", listing);
      break;
    case EntryCase::link_to_a_folder:
      fs::create_directory(dir.file("target"));
      fs::create_symlink("target", listing);
      break;
    case EntryCase::empty_folder: fs::create_directory(listing); break;
    case EntryCase::folder_with_a_file:
      fs::create_directory(listing);
      dir.write("xx.lst/kept", "inside\n");
      break;
  }
  {
    ListingFile file;
    EXPECT_EQ(file.open(listing), c.opens);
    EXPECT_EQ(file.is_open(), c.opens);
    file << "new listing\n";
    EXPECT_EQ(file.close(), c.opens);
  }
  if (c.opens) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(listing)));
    EXPECT_EQ(dir.read("xx.lst"), "new listing\n");
  } else {
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(listing)));
  }
  if (c.entry == EntryCase::folder_with_a_file) {
    EXPECT_EQ(dir.read("xx.lst/kept"), "inside\n");
  }
  if (c.entry == EntryCase::link_to_a_file) {
    EXPECT_EQ(dir.read("target.txt"), kTargetText);
  }
  if (c.entry == EntryCase::dangling_link) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("target.txt"))));
  }
  if (c.entry == EntryCase::link_to_a_folder) {
    EXPECT_TRUE(fs::is_empty(dir.file("target")));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListingFileEntry,
                         ::testing::Values(EntryCase{"Nothing", EntryCase::nothing, true},
                                           EntryCase{"OldListing", EntryCase::old_listing, true},
                                           EntryCase{"DanglingLink", EntryCase::dangling_link, true},
                                           EntryCase{"LinkToAFile", EntryCase::link_to_a_file, true},
                                           EntryCase{"LinkToAFolder", EntryCase::link_to_a_folder, true},
                                           EntryCase{"EmptyFolder", EntryCase::empty_folder, false},
                                           EntryCase{"FolderWithAFile", EntryCase::folder_with_a_file, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListingFile, IsCreatedWithTheModeOfANewFileOfTheUser) {
  TempFolder dir;
  const mode_t previous = ::umask(027);
  ListingFile file;
  const bool opened = file.open(dir.file("xx.lst"));
  ::umask(previous);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(file.close());
  EXPECT_EQ(fs::status(dir.file("xx.lst")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A link planted under the listing's name after its old entry was removed, and before the
// listing is created there, as another process may: the calls' removal puts one back.
int plants_left = 0;
FileSystemCalls real_calls{};

int remove_then_plant(const char* path) {
  const int removed = real_calls.remove(path);
  const int error = errno;
  if (plants_left > 0 && fs::path(path).extension() == ".lst") {
    --plants_left;
    fs::create_symlink("target.txt", path);
  }
  errno = error;
  return removed;
}

class PlantedCalls {
 public:
  explicit PlantedCalls(int plants) {
    plants_left = plants;
    real_calls = file_system_calls();
    FileSystemCalls calls = real_calls;
    calls.remove = &remove_then_plant;
    previous_ = exchange_file_system_calls(calls);
  }
  ~PlantedCalls() { exchange_file_system_calls(previous_); }

 private:
  FileSystemCalls previous_;
};

TEST(ListingFile, ALinkPlantedBetweenTheRemovalAndTheCreationIsNeverFollowed) {
  // Planted once or twice: removed in turn, and the listing created. Planted at every removal:
  // the listing cannot be opened, and still nothing is written through the link.
  for (const int plants : {1, 2, 100}) {
    SCOPED_TRACE(plants);
    TempFolder dir;
    bool opened = false;
    {
      const PlantedCalls planted(plants);
      ListingFile file;
      opened = file.open(dir.file("xx.lst"));
      file << "new listing\n";
      file.close();
    }
    EXPECT_EQ(opened, plants < 100);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("target.txt"))));
    if (opened) {
      EXPECT_EQ(dir.read("xx.lst"), "new listing\n");
    } else {
      EXPECT_TRUE(fs::is_symlink(dir.file("xx.lst")));
    }
  }
}

// A listing whose writes fail (a full device) or take nothing again and again (a device with no
// room that reports no error) is not written whole; a write that takes nothing once and then
// goes on is no failure.
TEST(ListingFile, AWriteThatFailsOrTakesNothingLeavesTheListingNotWrittenWhole) {
  using torqa_test::FileCall;
  using torqa_test::FileFault;
  struct Case {
    const char* name;
    FileFault fault;
    bool whole;
  };
  const Case cases[] = {
      {"full device", {FileCall::write, "xx.lst", 0, torqa_test::kForGood, ENOSPC}, false},
      {"takes nothing", {FileCall::write, "xx.lst", 0, torqa_test::kForGood, torqa_test::kWritesNothing}, false},
      {"takes nothing after the first write", {FileCall::write, "xx.lst", 1, torqa_test::kForGood, torqa_test::kWritesNothing},
       false},
      {"takes nothing once", {FileCall::write, "xx.lst", 0, 1, torqa_test::kWritesNothing}, true},
      {"another file's writes take nothing", {FileCall::write, "yy.lst", 0, torqa_test::kForGood, torqa_test::kWritesNothing},
       true},
  };
  const std::string line(100, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const torqa_test::FailingFileCalls fault({c.fault});
    ListingFile file;
    ASSERT_TRUE(file.open(dir.file("xx.lst")));
    const Printer out{nullptr, &file};
    // More than the listing's buffer holds, so that a write comes before the close.
    for (int i = 0; i < 200; ++i) out.to_listing(line);
    EXPECT_EQ(out.close_listing(), c.whole);
    EXPECT_FALSE(file.is_open());
    if (c.whole) {
      EXPECT_EQ(dir.read("xx.lst").size(), 200 * (line.size() + 1));
    }
  }
}

}  // namespace
}  // namespace torqa
