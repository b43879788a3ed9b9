// Reflection data input - the suite's reflection files (intensities or amplitudes) and
// SCALEPACK files, merged or unmerged, read into the reflection store for one pass.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "torqac/run_state.hpp"

namespace torqac {

enum class DataFileKind { kReflectionFile, kScalepack };

// What a data-set line names: the file and how to read it.
struct DataFileName {
  std::string name;
  DataFileKind kind = DataFileKind::kReflectionFile;
  bool amplitudes = false;
};

// The file name and type of a data-set slot; throws torqa::ProgramError with the
// "Cannot open file" message when the name is empty or its extension is not accepted.
DataFileName data_file_name(std::string slot);

// Reads the file of data set `pass` behind the reflections in use, stores h, k, l, I and
// sig(I), and prints the count line (not for the second reading of the native file in a
// RIPAS run). Returns the number of reflections stored. Throws torqa::ProgramError.
std::int64_t read_reflection_file(TorqacRun& run, int pass);

// One SCALEPACK value field of 8 characters; none when it cannot be read. A field without
// a decimal point is a whole number and a blank field is 0.
std::optional<float> read_scalepack_value(std::string_view field);

}  // namespace torqac
