// Skipped records - the count a reader keeps of the records of one file it skips with a warning.
#pragma once
#include <cstdint>

namespace torqa {

// How many skipped records of one kind a file warns one by one; the rest are counted only.
inline constexpr std::int64_t kSkippedRecordsWarned = 10;

// The records of one file skipped for one reason. A few are stray lines; thousands mean a
// file or a setting given wrong, which one line after the file says instead of a warning for
// every record. The reason keeps the counts of different kinds apart.
template <class Reason>
struct SkippedRecordCount {
  std::int64_t skipped = 0;

  // Counts one more skipped record; true while it is among the first that are warned.
  bool add() { return ++skipped <= kSkippedRecordsWarned; }
};

}  // namespace torqa
