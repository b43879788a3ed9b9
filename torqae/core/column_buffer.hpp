// Column buffers - zero-filled arrays of numbers whose memory is only touched as entries are used.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace torqae {

// A large zero-filled column from calloc: the pages of entries never written cost nothing.
template <class T>
struct ColumnBuffer {
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> data;
  std::int64_t size = 0;  // elements

  // Zero-filled elements; false (and empty) when the memory is not there.
  bool allocate(std::int64_t elements) {
    data.reset(elements > 0 ? static_cast<T*>(std::calloc(static_cast<size_t>(elements), sizeof(T))) : nullptr);
    size = data ? elements : 0;
    return data != nullptr;
  }

  T& operator[](std::int64_t i) { return data.get()[i]; }
  const T& operator[](std::int64_t i) const { return data.get()[i]; }
  operator std::span<T>() { return {data.get(), static_cast<size_t>(size)}; }
  operator std::span<const T>() const { return {data.get(), static_cast<size_t>(size)}; }
};

}  // namespace torqae
