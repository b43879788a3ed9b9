// A stream buffer over a file descriptor - what a run writes goes to its file through the file-system calls, and a write that fails is remembered.
#include "common/descriptor_buffer.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/file_system_calls.hpp"

namespace torqa {

namespace {

// A write that takes nothing this many times in a row will not take the rest either: the
// file cannot be written whole.
constexpr int kWritesTakingNothing = 3;

}  // namespace

DescriptorBuffer::DescriptorBuffer(std::size_t buffer_bytes) : buffer_(buffer_bytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

void DescriptorBuffer::attach(int descriptor, std::string path) {
  descriptor_ = descriptor;
  path_ = std::move(path);
}

bool DescriptorBuffer::write_out() {
  const char* next = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  int taking_nothing = 0;
  while (left > 0 && !failed_) {
    const ssize_t written = descriptor_ >= 0 ? file_system_calls().write(descriptor_, next, left, path_.c_str()) : -1;
    if (written < 0) {
      if (descriptor_ >= 0 && errno == EINTR) continue;
      failed_ = true;
    } else if (written == 0) {
      failed_ = ++taking_nothing >= kWritesTakingNothing;
    } else {
      taking_nothing = 0;
      next += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return !failed_;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!write_out()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return write_out() ? 0 : -1; }

DescriptorBuffer::pos_type DescriptorBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                     std::ios_base::openmode) {
  const int whence = from == std::ios_base::beg ? SEEK_SET : from == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  if (!write_out()) return pos_type(off_type(-1));
  const off_t reached = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
  return pos_type(off_type(reached));
}

DescriptorBuffer::pos_type DescriptorBuffer::seekpos(pos_type position, std::ios_base::openmode mode) {
  return seekoff(off_type(position), std::ios_base::beg, mode);
}

}  // namespace torqa
