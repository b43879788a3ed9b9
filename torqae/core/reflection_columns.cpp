// Reflection columns - allocation of torqae's 25 parallel per-reflection columns.
#include "torqae/core/reflection_columns.hpp"

#include <algorithm>

namespace torqae {

std::int64_t column_capacity(std::int32_t l_switch) {
  // The product is formed in 64 bits, so -l 2147 gives 2,147,000,000 without overflow, and -l 0
  // falls back to 500,000.
  return std::max(static_cast<std::int64_t>(l_switch) * kStorageUnit, kMinimumCapacity);
}

bool ReflectionColumns::allocate(std::int64_t entries) {
  bool ok = entries >= 0;
  // Each column gets one extra element for the unused element 0. The && stops allocating after the
  // first failure.
  for (auto& c : ints) ok = ok && c.allocate(entries + 1);
  for (auto& c : reals) ok = ok && c.allocate(entries + 1);
  if (!ok) {
    // After any failure every column is emptied, so no part-allocated set stays behind.
    for (auto& c : ints) c = {};
    for (auto& c : reals) c = {};
    capacity = 0;
    return false;
  }
  capacity = entries;
  return true;
}

}  // namespace torqae
