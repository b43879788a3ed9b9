// Reflection input - the native, FA, phase-file and CIF readers, the unique setting, the sort and the merge.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <span>
#include <string>

#include "common/cif_reader.hpp"
#include "common/finer_reflections.hpp"
#include "common/printer.hpp"
#include "common/unreadable_records.hpp"
#include "torqae/core/cell_symmetry_table.hpp"
#include "common/index_images.hpp"
#include "torqae/core/reflection_columns.hpp"
#include "torqae/core/switch_settings.hpp"

namespace torqae {

// Indices the sort can count: -1999..1999.
inline constexpr std::int32_t kMaxIndex = 1999;
inline constexpr std::int32_t kSortCounters = 2 * kMaxIndex + 1;

// A reflection file being read: the stream, its name for the messages, the cell whose
// wavelength and metric tell which reflections can have been measured, the number of the line
// last read and the reflections skipped as finer than half the wavelength.
struct ReflectionSource {
  std::istream& in;
  std::string name;
  const torqa::Printer& out;  // where the warning at an unreadable record goes
  const CellSymmetryTable& cell;
  // Lines are numbered from the file's first line: where the records follow a header in the
  // same file, the number of the header's last line.
  std::int64_t line_number = 0;
  torqa::FinerReflectionCount finer{};
  torqa::UnreadableRecordCount unreadable{};
};

// Each reader appends its records to the columns after entry n (n grows) and returns the
// number of records it stored. A record beyond the capacity ends the run with the
// too-many-reflections message; an index outside -1999..1999 ends it with a message naming
// the limit. A record that cannot be read ends the native, FA and phase files (with a warning
// naming the line); the CIF loop skips it with the warning below. A record that no
// measurement can have written - a value of 1e8 or more in a field of two decimals - is skipped
// in every reader with a warning naming the line; a reflection finer than half the wavelength is skipped with a warning that
// names the wavelength, for the first ten of a file, and counted in the source for the line
// after the file. With amplitudes a negative F counts as 0, as a negative intensity does. A
// phase below 0 in the phase file or the CIF loop is the same angle in 0 to below 360.
std::int64_t read_native_file(ReflectionSource& src, ReflectionColumns& c, std::int64_t& n, bool amplitudes);
std::int64_t read_fa_file(ReflectionSource& src, ReflectionColumns& c, std::int64_t& n, std::int32_t& alpha_kind);
std::int64_t read_phase_file(ReflectionSource& src, ReflectionColumns& c, std::int64_t& n);
// The CIF reader reads the reflection loop's rows, from the first values the header pass left
// it at to the loop's end; a loop that lacks a column torqae needs ends the run with the
// bad-file message at the line where the reflections begin. A row with a value that is no
// number (a word, "?" or ".") where a number is read, and lines gathered for a row that never
// completes, are an unreadable record, skipped with the warning.
std::int64_t read_cif_reflections(ReflectionSource& src, torqa::CifReader& cif, ReflectionColumns& c,
                                  std::int64_t& n);

// After a file's records: the count of its unreadable records skipped beyond those warned one by
// one, then the count of its reflections finer than half the wavelength, when there were any,
// on the console and in the listing.
void report_skipped_records(const ReflectionSource& src);

// "nnnnnnnnn reflections read from file NAME".
std::string reflections_read_line(std::int64_t count, const std::string& name);

// Brings the indices of entries 1..n to the unique setting over all operators, with the
// phase (column 11) and alpha (column 6) moved along: angles end in 0.01..360.01.
void set_unique_setting(ReflectionColumns& c, std::int64_t n, const CellSymmetryTable& table);

// Stable counting sort of entries 1..n on the key, moving the two other index columns and
// six data columns; nine scratch columns and the counters column are overwritten.
void sort_reflection_arrays(std::int64_t n, std::span<std::int32_t> counters, std::span<std::int32_t> key,
                            std::span<std::int32_t> other_1, std::span<std::int32_t> other_2,
                            const std::array<std::span<float>, 6>& data,
                            const std::array<std::span<float>, 9>& scratch);

// The three sorts that order the list by l, then k, then h.
void sort_by_indices(ReflectionColumns& c, std::int64_t n);

struct MergeResult {
  std::int64_t n_merged = 0;
  float largest_s2 = 0.0f;
};

// Merges the records of each reflection (consecutive equal indices) into one entry from
// entry 1 on: 1/sigma^2-weighted F and FA, the group's phase, weight, mean Fc and alpha, 1/d^2,
// sqrt(epsilon) and the centric phase. Drops groups without native data, beyond the d_cut
// resolution (0: no cut) and the systematic absences.
MergeResult merge_reflections(ReflectionColumns& c, std::int64_t n, const CellSymmetryTable& table, InputMode mode,
                              float d_cut);

// The symmetry of one reflection: systematically absent, or its epsilon and, when centric,
// its restricted phase in degrees (else -99).
struct ReflectionSymmetry {
  bool absent = false;
  std::int32_t epsilon = 1;
  float centric_phase = kMissingValue;
};
ReflectionSymmetry reflection_symmetry(const torqa::MillerIndex& h, const torqa::IndexImages& images);

}  // namespace torqae
