// Phase files - the PhaseRecord layout and the writers of the .phs and .pha files.
#pragma once
#include <cstdint>
#include <string>

#include "common/atomic_file.hpp"
#include "torqae/core/reflection_columns.hpp"

namespace torqae {

// One line of a phase file: 3I4, F9.2, F8.4, F8.1, F8.2 (45 characters).
struct PhaseRecord {
  std::int32_t h = 0, k = 0, l = 0;
  float f = 0.0f;
  float fom = 0.0f;
  float phase = 0.0f;  // degrees
  float sig_f = 0.0f;
};

inline constexpr int kPhaseRecordLength = 45;

// A phase as a phase record shows it with one decimal: brought into 0 <= phase < 360 after
// that rounding, so a phase of 359.95 or more is written 0.0, never 360.0.
float printed_phase(float degrees);

// The record as its 45-character line (without the end of line) into out[0..45); returns
// out + 45. The phase is written as printed_phase shows it, whatever its turn.
char* put_phase_record(char* out, const PhaseRecord& record);
std::string format_phase_record(const PhaseRecord& record);

// Writes entries 1..m as the phase file (f_native, fom, phase, sig_f), amplitudes scaled so
// that the largest F or sig(F) is 9999.00; a missing phase or weight is written as 0. The
// file joins the run's set of result files, which replaces the old files when every one of
// them is complete; a temporary that cannot be created ends the run with the unable-to-open
// message.
void write_phase_file(torqa::AtomicFileSet& results, const std::string& path, const ReflectionColumns& columns,
                      std::int64_t m);

// Turns the reflections 1..n that have FA data into the heavy-atom coefficients (fa and
// sig_fa on the E scale with the extra B, phase = native phase - alpha from 0 to below 360;
// phase 0 where the reflection has no native phase) and writes them as the heavy-atom phase
// file of the set; fa and phase keep those coefficients for the site search.
void write_heavy_atom_phase_file(torqa::AtomicFileSet& results, const std::string& path, ReflectionColumns& columns,
                                 std::int64_t n, float b);

}  // namespace torqae
