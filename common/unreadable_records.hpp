// Unreadable records - the count of a reader that warns for each such record and reads on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/skipped_records.hpp"

namespace torqa {

// The unreadable records of one file that were skipped. A few are typing slips or a stray
// line; thousands mean a file of another format given by mistake.
using UnreadableRecordCount = SkippedRecordCount<struct UnreadableRecord>;
inline constexpr std::int64_t kUnreadableRecordsWarned = kSkippedRecordsWarned;

// The line after the file: " ** M unreadable records of NAME were skipped **"; "" when ten or
// fewer were skipped, since each of them has had its warning.
std::string unreadable_records_summary(const UnreadableRecordCount& count, std::string_view file);

}  // namespace torqa
