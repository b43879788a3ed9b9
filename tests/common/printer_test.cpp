// Console and listing output - a listing whose writes fail (a full disk) is found when it is flushed.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "common/listing_file.hpp"
#include "common/printer.hpp"
#include "support/failing_listing_close.hpp"
#include "support/temp_folder.hpp"

namespace torqa {
namespace {

// A file on a disk with room for `room` characters, buffered like a file stream: a character
// beyond the room fails when the buffer is written out (when it is full, or at a flush), and
// everything before it stays on the disk.
class DiskWithRoom : public std::streambuf {
 public:
  explicit DiskWithRoom(std::size_t room) : room_(room) { setp(buffer_, buffer_ + sizeof buffer_); }
  const std::string& disk() const { return disk_; }

 protected:
  int_type overflow(int_type c) override {
    if (!write_out()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return write_out() ? 0 : -1; }

 private:
  bool write_out() {
    const std::string pending(pbase(), pptr());
    setp(buffer_, buffer_ + sizeof buffer_);
    const std::size_t fits = disk_.size() < room_ ? room_ - disk_.size() : 0;
    disk_ += pending.substr(0, fits);
    return pending.size() <= fits;
  }
  char buffer_[16];
  std::size_t room_;
  std::string disk_;
};

TEST(PrinterListing, AFailedWriteIsFoundAtTheNextFlushAndStays) {
  struct Case {
    const char* name;
    std::size_t room;
    bool whole;
    std::string on_disk;
  };
  // Three lines of 6, 3 and 11 characters with their line ends: 20 in all.
  const Case cases[] = {
      {"room to spare", 100, true, "first\nab\nthird line\n"},
      {"room for exactly the listing", 20, true, "first\nab\nthird line\n"},
      {"one character short", 19, false, "first\nab\nthird line"},
      {"room for the first line only", 6, false, "first\n"},
      {"no room at all", 0, false, ""},
  };
  for (const Case& c : cases) {
    DiskWithRoom disk(c.room);
    std::ostream listing(&disk);
    std::ostringstream console;
    const Printer out{&console, &listing};
    out.both("first");
    out.to_listing("ab");
    out.to_listing("third line");
    EXPECT_EQ(out.listing_written_whole(), c.whole) << c.name;
    EXPECT_EQ(disk.disk(), c.on_disk) << c.name;
    // The console is not the listing: it took its line whatever became of the listing.
    EXPECT_EQ(console.str(), "first\n") << c.name;
    if (c.whole) continue;
    // A failed listing takes no further line and stays failed.
    out.to_listing("more");
    EXPECT_FALSE(out.listing_written_whole()) << c.name;
    EXPECT_EQ(disk.disk(), c.on_disk) << c.name;
  }
}

TEST(PrinterListing, ShortLinesStillBufferedAreWrittenOutBeforeTheAnswer) {
  // The line fits the buffer, so the stream has seen no failure yet; only the flush finds it.
  DiskWithRoom disk(3);
  std::ostream listing(&disk);
  const Printer out{nullptr, &listing};
  out.to_listing("abcd");
  EXPECT_TRUE(listing.good());
  EXPECT_FALSE(out.listing_written_whole());
  EXPECT_EQ(disk.disk(), "abc");
}

// Closing a listing file tests the close too: a listing whose every write went through but
// whose close failed is not written whole (its failed writes: the listing file's tests). A
// listing that is no file has nothing to close.
TEST(PrinterListing, ClosingTheListingFileTestsTheClose) {
  torqa_test::TempFolder dir;
  {
    ListingFile listing;
    ASSERT_TRUE(listing.open(dir.file("whole.lst")));
    const Printer out{nullptr, &listing};
    out.to_listing("last line");
    EXPECT_TRUE(out.close_listing());
    EXPECT_FALSE(listing.is_open());
    EXPECT_EQ(dir.read("whole.lst"), "last line\n");
  }
  {
    ListingFile listing;
    ASSERT_TRUE(listing.open(dir.file("close-fails.lst")));
    const Printer out{nullptr, &listing};
    out.to_listing("last line");
    torqa_test::FailingListingClose failing_close;
    EXPECT_FALSE(out.close_listing());
    EXPECT_EQ(failing_close.failed(), 1);
    EXPECT_FALSE(listing.is_open());
    EXPECT_EQ(dir.read("close-fails.lst"), "last line\n");  // every line reached the file
  }
  std::ostringstream in_memory;
  const Printer out{nullptr, &in_memory};
  out.to_listing("line");
  torqa_test::FailingListingClose failing_close;
  EXPECT_TRUE(out.close_listing());
  EXPECT_EQ(failing_close.failed(), 0);
  EXPECT_EQ(in_memory.str(), "line\n");
}

TEST(PrinterListing, WithoutAListingNothingCanFail) {
  std::ostringstream console;
  const Printer out{&console, nullptr};
  out.both("line");
  EXPECT_TRUE(out.listing_written_whole());
  EXPECT_TRUE(out.close_listing());
  EXPECT_EQ(console.str(), "line\n");
}

}  // namespace
}  // namespace torqa
