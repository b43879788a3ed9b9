// Result files replaced as one set - no old file is replaced before every file of the set is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/atomic_file.hpp"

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
