// A stream buffer over a file descriptor - what a run writes goes to its file through the file-system calls, and a write that fails is remembered.
#pragma once
#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

namespace torqa {

// A stream buffer that writes to a file descriptor through the file-system calls in force and
// remembers a write that failed: one that reports an error, or one that takes nothing again
// and again (a device that has no room but reports no error).
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(std::size_t buffer_bytes = kResultFileBytes);
  // The descriptor to write to, and the name of the file it was opened on.
  void attach(int descriptor, std::string path);
  int descriptor() const { return descriptor_; }
  // Writes out what is buffered; false when a write failed, now or before.
  bool write_out();

  // A result file is written in large pieces; a listing in the pieces of a file stream, so
  // that one who follows it sees each stage soon.
  static constexpr std::size_t kResultFileBytes = std::size_t{1} << 16;
  static constexpr std::size_t kListingBytes = 8192;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  // A writer may go back and write a part again (a file rewritten from its start).
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

 private:
  std::vector<char> buffer_;
  int descriptor_ = -1;
  std::string path_;
  bool failed_ = false;
};

}  // namespace torqa
