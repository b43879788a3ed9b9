// Reflections finer than half the wavelength - the warnings of a reader that skips them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/skipped_records.hpp"

namespace torqa {

// The reflections of one file that were skipped because they are finer than half the
// wavelength. A few such records are stray indices; thousands of them mean a wavelength given
// wrong (an energy in keV, a slipped decimal point), which the line after the file asks about.
using FinerReflectionCount = SkippedRecordCount<struct FinerThanHalfTheWavelength>;
inline constexpr std::int64_t kFinerReflectionsWarned = kSkippedRecordsWarned;

// " ** Warning: reflection at line N of NAME is finer than half the wavelength W A: skipped **"
std::string finer_reflection_warning(long long line_number, std::string_view file, float wavelength);

// The line after the file: " ** M reflections of NAME finer than half the wavelength W A were
// skipped: is W the wavelength in A? **"; "" when none was skipped.
std::string finer_reflections_summary(const FinerReflectionCount& count, std::string_view file, float wavelength);

}  // namespace torqa
