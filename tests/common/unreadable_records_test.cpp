// The count of unreadable records: ten warned one by one, then only counted, and the line after
// the file only where some went unwarned.
#include "common/unreadable_records.hpp"

#include <gtest/gtest.h>

namespace torqa {
namespace {

TEST(UnreadableRecords, TenWarnedThenCounted) {
  UnreadableRecordCount count;
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(count.add()) << i;
  EXPECT_FALSE(count.add());
  EXPECT_FALSE(count.add());
  EXPECT_EQ(count.skipped, 12);
}

// The line after the file names the whole count, warned records included; none while every
// skipped record has had its own warning.
TEST(UnreadableRecords, SummaryOnlyBeyondTheWarned) {
  struct Case {
    std::int64_t skipped;
    const char* summary;
  };
  const Case cases[] = {{0, ""},
                        {1, ""},
                        {10, ""},
                        {11, " ** 11 unreadable records of infl.sca were skipped **"},
                        {2997, " ** 2997 unreadable records of infl.sca were skipped **"},
                        {5000000000LL, " ** 5000000000 unreadable records of infl.sca were skipped **"}};
  for (const Case& c : cases) {
    UnreadableRecordCount count;
    count.skipped = c.skipped;
    EXPECT_EQ(unreadable_records_summary(count, "infl.sca"), c.summary) << c.skipped;
  }
}

// The file is named whole, folders and blanks included.
TEST(UnreadableRecords, FileNamedWhole) {
  UnreadableRecordCount count;
  for (int i = 0; i < 11; ++i) count.add();
  EXPECT_EQ(unreadable_records_summary(count, "data sets/a very long name of a peak data set.hkl"),
            " ** 11 unreadable records of data sets/a very long name of a peak data set.hkl were skipped **");
}

}  // namespace
}  // namespace torqa
