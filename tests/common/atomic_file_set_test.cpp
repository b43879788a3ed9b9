// Result files replaced as one set - no old file is replaced before every file of the set is complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/atomic_file.hpp"
#include "support/failing_rename.hpp"

namespace torqa {
namespace {

namespace fs = std::filesystem;

class AtomicFileSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torqa_atomic_set_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) std::ofstream(path(name)) << "old " << name << '\n';
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string text(const std::string& name) const {
    std::stringstream s;
    s << std::ifstream(path(name)).rdbuf();
    return s.str();
  }
  long files_in_folder() const {
    return std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  }

  fs::path dir_;
};

TEST_F(AtomicFileSetTest, EveryFileIsReplacedOnlyWhenTheWholeSetIsCommitted) {
  {
    AtomicFileSet set;
    set.add(path("xx.phs")).stream() << "new phs\n";
    set.add(path("xx.pha")).stream() << "new pha\n";
    // Two complete members and a third still being written: nothing is replaced yet.
    AtomicFileWriter& hat = set.add(path("xx.hat"));
    hat.stream() << "new hat\n";
    EXPECT_EQ(text("xx.phs"), "old xx.phs\n");
    EXPECT_EQ(text("xx.pha"), "old xx.pha\n");
    ASSERT_TRUE(set.commit());
  }
  EXPECT_EQ(text("xx.phs"), "new phs\n");
  EXPECT_EQ(text("xx.pha"), "new pha\n");
  EXPECT_EQ(text("xx.hat"), "new hat\n");
  EXPECT_EQ(files_in_folder(), 3);  // no temporary left behind
}

TEST_F(AtomicFileSetTest, ASetThatIsNeverCommittedLeavesEveryOldFileAndNoTemporary) {
  {
    AtomicFileSet set;
    set.add(path("xx.phs")).stream() << "new phs\n";
    set.add(path("xx.pha")).stream() << "new pha\n";
    // The run ends here (an error or a stop) before its last file is written.
  }
  EXPECT_EQ(text("xx.phs"), "old xx.phs\n");
  EXPECT_EQ(text("xx.pha"), "old xx.pha\n");
  EXPECT_EQ(text("xx.hat"), "old xx.hat\n");
  EXPECT_EQ(files_in_folder(), 3);
}

TEST_F(AtomicFileSetTest, AMemberThatCannotBeWrittenKeepsEveryOldFileAndIsNamed) {
  AtomicFileSet set;
  set.add(path("xx.phs")).stream() << "new phs\n";
  set.add(path("xx.pha")).stream() << "new pha\n";
  AtomicFileWriter& hat = set.add(path("missing/xx.hat"));
  EXPECT_FALSE(hat.is_open());
  EXPECT_FALSE(set.commit());
  EXPECT_EQ(set.failed_path(), path("missing/xx.hat"));
  EXPECT_EQ(text("xx.phs"), "old xx.phs\n");
  EXPECT_EQ(text("xx.pha"), "old xx.pha\n");
}

TEST_F(AtomicFileSetTest, ATargetThatIsAFolderKeepsEveryOldFile) {
  fs::remove(path("xx.hat"));
  fs::create_directory(path("xx.hat"));
  AtomicFileSet set;
  set.add(path("xx.phs")).stream() << "new phs\n";
  set.add(path("xx.pha")).stream() << "new pha\n";
  set.add(path("xx.hat")).stream() << "new hat\n";
  EXPECT_FALSE(set.commit());
  EXPECT_EQ(set.failed_path(), path("xx.hat"));
  EXPECT_EQ(text("xx.phs"), "old xx.phs\n");
  EXPECT_EQ(text("xx.pha"), "old xx.pha\n");
}

TEST_F(AtomicFileSetTest, ANonEmptyFolderAsTargetKeepsEveryOldFile) {
  fs::remove(path("xx.pha"));
  fs::create_directories(path("xx.pha/inside"));
  {
    AtomicFileSet set;
    set.add(path("xx.phs")).stream() << "new phs\n";
    set.add(path("xx.pha")).stream() << "new pha\n";
    EXPECT_FALSE(set.commit());
    EXPECT_EQ(set.failed_path(), path("xx.pha"));
  }
  EXPECT_EQ(text("xx.phs"), "old xx.phs\n");
  EXPECT_TRUE(fs::is_directory(path("xx.pha/inside")));
  EXPECT_EQ(files_in_folder(), 3);
}

// A member that cannot take the place of its old file after earlier members have (a full
// disk, a file that may not be changed): the members already replaced get their old contents
// back, one that had no old file goes again, and nothing else is left in the folder.
struct WayBackCase {
  const char* name;
  const char* refused;      // the member whose replacement fails
  const char* without_old;  // a member that had no old file, or ""
};

void PrintTo(const WayBackCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileSetWayBack : public AtomicFileSetTest, public ::testing::WithParamInterface<WayBackCase> {};

TEST_P(AtomicFileSetWayBack, PutsBackTheMembersAlreadyReplaced) {
  const WayBackCase& c = GetParam();
  if (*c.without_old) fs::remove(path(c.without_old));
  const long files_before = files_in_folder();
  {
    torqa_test::FailingRename full_disk(c.refused);
    AtomicFileSet set;
    for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) set.add(path(name)).stream() << "new " << name << '\n';
    EXPECT_FALSE(set.commit());
    EXPECT_EQ(set.failed_path(), path(c.refused));
    EXPECT_EQ(full_disk.refused(), 1);
  }
  for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) {
    if (std::string(name) == c.without_old) {
      EXPECT_FALSE(fs::exists(path(name))) << name;
    } else {
      EXPECT_EQ(text(name), std::string("old ") + name + "\n") << name;
    }
  }
  EXPECT_EQ(files_in_folder(), files_before);  // no temporary and no kept file left behind
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileSetWayBack,
    ::testing::Values(WayBackCase{"SecondRefused", "xx.pha", ""}, WayBackCase{"LastRefused", "xx.hat", ""},
                      WayBackCase{"LastRefusedFirstWasNew", "xx.hat", "xx.phs"},
                      WayBackCase{"SecondRefusedAndWasNew", "xx.pha", "xx.pha"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileSetTest, ASuccessfulCommitLeavesNoKeptOldFile) {
  fs::remove(path("xx.hat"));
  {
    AtomicFileSet set;
    for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) set.add(path(name)).stream() << "new " << name << '\n';
    ASSERT_TRUE(set.commit());
  }
  for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) EXPECT_EQ(text(name), std::string("new ") + name + "\n");
  EXPECT_EQ(files_in_folder(), 3);
}

// Sets or clears the immutable flag of a file; false where the file system or the user's
// rights do not allow it.
bool set_immutable(const std::string& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(AtomicFileSetTest, AnImmutableMemberSendsTheSetBack) {
  if (!set_immutable(path("xx.pha"), true)) GTEST_SKIP() << "no immutable files here";
  bool committed = true;
  {
    AtomicFileSet set;
    for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) set.add(path(name)).stream() << "new " << name << '\n';
    committed = set.commit();
    EXPECT_EQ(set.failed_path(), path("xx.pha"));
  }
  set_immutable(path("xx.pha"), false);
  EXPECT_FALSE(committed);
  for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) EXPECT_EQ(text(name), std::string("old ") + name + "\n");
  EXPECT_EQ(files_in_folder(), 3);
}

TEST_F(AtomicFileSetTest, ASingleWriterCanBeFinishedBeforeItIsRenamed) {
  AtomicFileWriter writer(path("xx.phs"));
  writer.stream() << "new phs\n";
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(text("xx.phs"), "old xx.phs\n");
  ASSERT_TRUE(writer.commit());
  EXPECT_EQ(text("xx.phs"), "new phs\n");
  EXPECT_FALSE(writer.commit());  // once only
}

}  // namespace
}  // namespace torqa
