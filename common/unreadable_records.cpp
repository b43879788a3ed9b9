// Unreadable records - the count of a reader that warns for each such record and reads on.
#include "common/unreadable_records.hpp"

namespace torqa {

std::string unreadable_records_summary(const UnreadableRecordCount& count, std::string_view file) {
  if (count.skipped <= kUnreadableRecordsWarned) return {};
  return " ** " + std::to_string(count.skipped) + " unreadable records of " + std::string(file) + " were skipped **";
}

}  // namespace torqa
