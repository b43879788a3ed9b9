// Reflection files written by torqac - the native intensities (xx.hkl) on a relative scale.
#pragma once
#include <cstdint>
#include <string>

#include "torqac/run_state.hpp"

namespace torqac {

// Ends the run (torqa::ProgramError) when no reflection is left for xx.hkl: every native
// record was skipped or systematically absent. Nothing is written and no old file replaced.
void check_native_reflections_left(const TorqacRun& run, std::int64_t count);

// Writes the merged reflections at positions first..last as xx.hkl (h, k, l, I, sig(I)),
// scaled so that the largest of the values, their sigmas and -10 times each is 9999, and
// prints the count line. The file replaces the old one at the end of the run. Without a
// reflection at those positions the run ends instead (check_native_reflections_left).
void write_native_file(TorqacRun& run, std::int64_t first, std::int64_t last);

// Prints the count line of the native file once more, for the native data read a second time
// in a RIPAS run (the file itself is written once).
void repeat_native_count_line(TorqacRun& run, std::int64_t count);

// Opens a result file of the run; throws torqa::ProgramError when it cannot be created.
torqa::AtomicFileWriter& open_result_file(TorqacRun& run, const std::string& name);

// Replaces the old result files by the new ones as one set; throws, naming the file, when one
// cannot be replaced (every old file then stays as it was).
void commit_result_files(TorqacRun& run);

}  // namespace torqac
