// Unreadable records - the count of a reader that warns for each such record and reads on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace torqa {

// How many unreadable records a file has warned one by one; the rest are counted only.
inline constexpr std::int64_t kUnreadableRecordsWarned = 10;

// The unreadable records of one file that were skipped. A few are typing slips or a stray
// line; thousands mean a file of another format given by mistake, which one line after the
// file says instead of a warning for every record.
struct UnreadableRecordCount {
  std::int64_t skipped = 0;

  // Counts one more skipped record; true while it is among the first that are warned.
  bool add() { return ++skipped <= kUnreadableRecordsWarned; }
};

// The line after the file: " ** M unreadable records of NAME were skipped **"; "" when ten or
// fewer were skipped, since each of them has had its warning.
std::string unreadable_records_summary(const UnreadableRecordCount& count, std::string_view file);

}  // namespace torqa
