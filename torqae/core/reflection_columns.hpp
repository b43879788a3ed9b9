// Reflection columns - torqae's 25 parallel per-reflection columns (4 integer, 21 real).
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "torqae/core/column_buffer.hpp"

namespace torqae {

// The integer columns 0 to 3.
enum class IntColumn : int {
  h = 0,
  k = 1,
  l = 2,
  flags = 3,  // sort counters while reading; the flags argument of the map passes
};

// The real columns 4 to 24. A value below -98 marks a missing entry (-99 for amplitudes,
// sigmas and normalised values, -999 for phases).
enum class RealColumn : int {
  fa = 4,
  sig_fa = 5,
  alpha = 6,
  f_native = 7,
  sig_f = 8,
  f_heavy = 9,
  phi_heavy = 10,
  phase = 11,
  fom = 12,
  s2 = 13,  // 1/d^2
  sqrt_eps = 14,
  e_calc = 15,
  e_fa = 16,
  e_native = 17,
  fc_mean = 18,  // while the input is read; the same column is work_phase in the run
  work_phase = 18,
  map_a = 19,
  map_b = 20,
  centric_phase = 21,
  retained_fom = 22,
  retained_phase = 23,
  reference_phase = 24,
};

inline constexpr int kIntColumns = 4;
inline constexpr int kRealColumns = 21;
inline constexpr int kFirstRealColumn = 4;

inline constexpr float kMissingValue = -99.0f;
inline constexpr float kMissingPhase = -999.0f;
// One test tells present from missing in every column.
inline constexpr float kPresentFloor = -98.0f;
inline bool is_present(float value) { return value >= kPresentFloor; }
// A phase column's own test: -999 marks no phase, anything from -998 up is an angle.
inline constexpr float kPhaseFloor = -998.0f;
inline bool has_phase(float phase) { return phase >= kPhaseFloor; }

// Storage per column: the -l value in units of 1,000,000, never below 500,000 entries.
inline constexpr std::int64_t kStorageUnit = 1000000;
inline constexpr std::int64_t kMinimumCapacity = 500000;
// Entries are counted in 32 bits: -l above 2147 cannot be held.
inline constexpr std::int32_t kMaxStorageMillions = 2147;
// Room the map passes need past the reflections (their ordering counters and histogram).
inline constexpr std::int64_t kMapScratchEntries = 4029;

// max(l x 1,000,000, 500,000), computed in 64 bits.
std::int64_t column_capacity(std::int32_t l_switch);

// The columns hold entries 1..capacity; element 0 of every column is unused, so that entry i
// of the reflection list is element i. Measured reflections come first (1..N), those added
// by extrapolation after them (N+1..M).
struct ReflectionColumns {
  std::int64_t capacity = 0;
  std::array<ColumnBuffer<std::int32_t>, kIntColumns> ints;
  std::array<ColumnBuffer<float>, kRealColumns> reals;

  // Allocates all 25 columns at once, zero-filled; false when the memory is not there.
  bool allocate(std::int64_t entries);

  std::span<std::int32_t> column(IntColumn c) { return ints[static_cast<size_t>(c)]; }
  std::span<const std::int32_t> column(IntColumn c) const { return ints[static_cast<size_t>(c)]; }
  std::span<float> column(RealColumn c) {
    return reals[static_cast<size_t>(static_cast<int>(c) - kFirstRealColumn)];
  }
  std::span<const float> column(RealColumn c) const {
    return reals[static_cast<size_t>(static_cast<int>(c) - kFirstRealColumn)];
  }

  // Entries 1..count as a span whose element 0 is entry 1, for the routines that take plain
  // lists of the reflections.
  std::span<float> entries(RealColumn c, std::int64_t count) { return column(c).subspan(1, static_cast<size_t>(count)); }
  std::span<const float> entries(RealColumn c, std::int64_t count) const {
    return column(c).subspan(1, static_cast<size_t>(count));
  }
  std::span<std::int32_t> entries(IntColumn c, std::int64_t count) { return column(c).subspan(1, static_cast<size_t>(count)); }
  std::span<const std::int32_t> entries(IntColumn c, std::int64_t count) const {
    return column(c).subspan(1, static_cast<size_t>(count));
  }

  std::span<std::int32_t> h() { return column(IntColumn::h); }
  std::span<std::int32_t> k() { return column(IntColumn::k); }
  std::span<std::int32_t> l() { return column(IntColumn::l); }
  std::span<std::int32_t> flags() { return column(IntColumn::flags); }
  std::span<std::int32_t> operator[](IntColumn c) { return column(c); }
  std::span<const std::int32_t> operator[](IntColumn c) const { return column(c); }
  std::span<float> operator[](RealColumn c) { return column(c); }
  std::span<const float> operator[](RealColumn c) const { return column(c); }
};

}  // namespace torqae
