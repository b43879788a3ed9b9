// Result files replaced as one set - no old file is replaced before every file of the set is complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/atomic_file.hpp"
#include "support/file_faults.hpp"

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

// An entry already standing under the name of a temporary or of a kept old file (a stale
// file of an earlier run that had this process id, a symbolic link planted there) is never
// written through or reused: the set takes other names, the file a link points at stays as
// it was, every result is a regular file, and the entry stays where it stood.
struct StaleEntryCase {
  const char* name;
  const char* suffix;  // ".tmp" for the temporary, ".old" for the kept old file
  bool link;           // a symbolic link to a file outside the set, or a stale regular file
  bool hard_links;     // false: the old file itself goes aside
};

void PrintTo(const StaleEntryCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileSetStaleEntry : public AtomicFileSetTest, public ::testing::WithParamInterface<StaleEntryCase> {};

TEST_P(AtomicFileSetStaleEntry, IsLeftAloneAndNeverWrittenThrough) {
  const StaleEntryCase& c = GetParam();
  std::ofstream(path("victim")) << "someone else's file\n";
  const std::string stale = path("xx.pha") + c.suffix + std::to_string(::getpid());
  if (c.link) {
    fs::create_symlink(path("victim"), stale);
  } else {
    std::ofstream(stale) << "stale\n";
  }
  {
    torqa_test::FailingFileCalls no_links(
        {torqa_test::FileFault{torqa_test::FileCall::link, c.hard_links ? "" : torqa_test::kAnyFile, 0,
                               torqa_test::kForGood, EPERM}});
    AtomicFileSet set;
    for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) set.add(path(name)).stream() << "new " << name << '\n';
    ASSERT_TRUE(set.commit());
  }
  for (const char* name : {"xx.phs", "xx.pha", "xx.hat"}) {
    EXPECT_EQ(text(name), std::string("new ") + name + "\n") << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(name)))) << name;
  }
  EXPECT_EQ(text("victim"), "someone else's file\n");
  if (c.link) {
    EXPECT_EQ(fs::read_symlink(stale), path("victim"));
  } else {
    EXPECT_EQ(text(fs::path(stale).filename().string()), "stale\n");
  }
  EXPECT_EQ(files_in_folder(), 5);  // the set, the victim and the stale entry
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileSetStaleEntry,
    ::testing::Values(StaleEntryCase{"LinkAsTemporary", ".tmp", true, true},
                      StaleEntryCase{"StaleTemporary", ".tmp", false, true},
                      StaleEntryCase{"LinkAsKeptFile", ".old", true, true},
                      StaleEntryCase{"StaleKeptFile", ".old", false, true},
                      StaleEntryCase{"LinkAsKeptFileWithoutHardLinks", ".old", true, false},
                      StaleEntryCase{"StaleKeptFileWithoutHardLinks", ".old", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A commit that meets a passing or lasting fault (a write, a rename, a flush to the disk or a
// close that fails, a write that takes nothing again and again, no hard links to be had) ends
// with every old file in its place, or with the members the way back could not put back named,
// and where their old contents are.
struct CommitFaultCase {
  const char* name;
  std::vector<torqa_test::FileFault> faults;  // "<pid>" in a file name stands for the process id
  const char* failed;                         // the member named, or "" for a commit that succeeds
  const char* without_old;                    // a member that had no old file, or ""
  // xx.phs, xx.pha and xx.hat afterwards: 'o' old contents, 'n' new, '-' no file.
  const char* after;
  // The members the way back could not put back, as the lines name them: "NAME" (no old
  // contents kept) or "NAME>KEPT" (the old contents under KEPT).
  std::vector<std::string> not_put_back;
};

void PrintTo(const CommitFaultCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileSetCommitFault : public AtomicFileSetTest, public ::testing::WithParamInterface<CommitFaultCase> {
 protected:
  static std::string with_pid(std::string name) {
    const auto at = name.find("<pid>");
    if (at != std::string::npos) name.replace(at, 5, std::to_string(::getpid()));
    return name;
  }
};

TEST_P(AtomicFileSetCommitFault, EndsWithEveryOldFileInPlaceOrNamed) {
  const CommitFaultCase& c = GetParam();
  const char* const members[] = {"xx.phs", "xx.pha", "xx.hat"};
  if (*c.without_old) fs::remove(path(c.without_old));
  std::vector<torqa_test::FileFault> faults = c.faults;
  for (auto& fault : faults) {
    fault.file_name = fault.file_name == "<folder>" ? dir_.filename().string() : with_pid(fault.file_name);
  }
  bool committed = false;
  std::vector<std::string> lines;
  {
    torqa_test::FailingFileCalls fault(faults);
    AtomicFileSet set;
    for (const char* name : members) set.add(path(name)).stream() << "new " << name << '\n';
    committed = set.commit();
    EXPECT_EQ(set.failed_path(), *c.failed ? path(c.failed) : std::string());
    lines = set.not_put_back();
  }
  EXPECT_EQ(committed, !*c.failed);

  std::vector<std::string> expected_lines;
  long files = 0;
  for (const std::string& named : c.not_put_back) {
    const auto split = named.find('>');
    const std::string member = named.substr(0, split);
    if (split == std::string::npos) {
      expected_lines.push_back(" ** Old " + path(member) + " could not be put back **");
    } else {
      const std::string kept = with_pid(named.substr(split + 1));
      expected_lines.push_back(" ** Old " + path(member) + " could not be put back: its old contents are in " +
                               path(kept) + " **");
      EXPECT_EQ(text(kept), "old " + member + "\n") << kept;
      ++files;
    }
  }
  EXPECT_EQ(lines, expected_lines);
  for (int i = 0; i < 3; ++i) {
    const std::string name = members[i];
    switch (c.after[i]) {
      case 'o': EXPECT_EQ(text(name), "old " + name + "\n") << name; break;
      case 'n': EXPECT_EQ(text(name), "new " + name + "\n") << name; break;
      default: EXPECT_FALSE(fs::exists(fs::symlink_status(path(name)))) << name;
    }
    if (c.after[i] != '-') ++files;
  }
  EXPECT_EQ(files_in_folder(), files);  // no temporary, and a kept old file only where a line names it
}

using torqa_test::FileCall;
using torqa_test::FileFault;
using torqa_test::kAnyFile;
using torqa_test::kForGood;
using torqa_test::kWritesNothing;

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileSetCommitFault,
    ::testing::Values(
        CommitFaultCase{"WriteOfATemporaryFails", {FileFault{FileCall::write, "xx.pha.tmp<pid>", 0, kForGood, ENOSPC}},
                        "xx.pha", "", "ooo", {}},
        // A device with no room that reports no error: each write takes nothing.
        CommitFaultCase{"WriteOfATemporaryTakesNothing",
                        {FileFault{FileCall::write, "xx.hat.tmp<pid>", 0, kForGood, kWritesNothing}}, "xx.hat", "", "ooo", {}},
        CommitFaultCase{"WriteOfATemporaryTakesNothingOnce",
                        {FileFault{FileCall::write, "xx.phs.tmp<pid>", 0, 1, kWritesNothing}}, "", "", "nnn", {}},
        CommitFaultCase{"FlushOfATemporaryFails", {FileFault{FileCall::flush, "xx.pha.tmp<pid>"}}, "xx.pha", "", "ooo", {}},
        CommitFaultCase{"CloseOfATemporaryFails", {FileFault{FileCall::close, "xx.hat.tmp<pid>"}}, "xx.hat", "", "ooo", {}},
        CommitFaultCase{"FlushOfTheFolderFails", {FileFault{FileCall::flush, "<folder>"}}, "xx.hat", "", "ooo", {}},
        CommitFaultCase{"FlushOfTheFolderFailsFirstWasNew",
                        {FileFault{FileCall::flush, "<folder>"}}, "xx.hat", "xx.phs", "-oo", {}},
        CommitFaultCase{"RenameFailsOnce", {FileFault{FileCall::rename, "xx.hat", 0, 1}}, "xx.hat", "", "ooo", {}},
        // Without hard links the old file itself goes aside and comes back by a rename.
        CommitFaultCase{"NoHardLinks",
                        {FileFault{FileCall::link, kAnyFile, 0, kForGood, EPERM},
                         FileFault{FileCall::rename, "xx.hat", 0, 1, ENOSPC}},
                        "xx.hat", "", "ooo", {}},
        CommitFaultCase{"NoHardLinksCommitsWhole",
                        {FileFault{FileCall::link, kAnyFile, 0, kForGood, EMLINK}}, "", "", "nnn", {}},
        // A link refused as if its name were taken, where nothing stands: the old file is kept
        // under the next name and goes back.
        CommitFaultCase{"LinkNameTakenOnce",
                        {FileFault{FileCall::link, "xx.pha.old<pid>", 0, 1, EEXIST},
                         FileFault{FileCall::rename, "xx.hat", 0, kForGood, ENOSPC}},
                        "xx.hat", "", "ooo", {}},
        CommitFaultCase{"TheWayBackFailsForAnEarlierMember",
                        {FileFault{FileCall::rename, "xx.hat"}, FileFault{FileCall::rename, "xx.pha", 1}},
                        "xx.hat", "", "ono", {"xx.pha>xx.pha.old<pid>"}},
        CommitFaultCase{"TheWayBackFailsForEveryEarlierMember",
                        {FileFault{FileCall::flush, "<folder>"}, FileFault{FileCall::rename, "xx.phs", 1},
                         FileFault{FileCall::rename, "xx.hat", 1}},
                        "xx.hat", "", "non", {"xx.phs>xx.phs.old<pid>", "xx.hat>xx.hat.old<pid>"}},
        CommitFaultCase{"TheWayBackFailsForAMemberMovedAside",
                        {FileFault{FileCall::link, kAnyFile, 0, kForGood, EPERM},
                         FileFault{FileCall::rename, "xx.hat"}},
                        "xx.hat", "", "oo-", {"xx.hat>xx.hat.old<pid>"}},
        CommitFaultCase{"TheWayBackCannotRemoveANewMember",
                        {FileFault{FileCall::remove, "xx.phs"}, FileFault{FileCall::rename, "xx.hat"}},
                        "xx.hat", "xx.phs", "noo", {"xx.phs"}}),
    [](const auto& info) { return std::string(info.param.name); });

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
