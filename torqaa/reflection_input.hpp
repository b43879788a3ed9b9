// CIF reflection list and raw reflections - the calculated intensities keyed by a
// symmetry-invariant index key, and the raw measurements that find a partner among them.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torqaa {

// Capacities of the fixed tables.
inline constexpr int kReflectionCapacity = 100000;  // entries of the CIF and raw tables
inline constexpr int kMaxOperators = 190;           // kept rotations of the CIF file

// The rotation parts of the CIF file's symmetry operators, equal and opposite ones kept once.
struct FcfOperators {
  std::vector<std::array<float, 9>> rotations;  // row by row, entries -1, 0 or +1
  std::vector<std::array<float, 3>> row_codes;  // m_i1 + 1000 m_i2 + 1000000 m_i3 per row
};

// Calculated intensities ascending by key; entry 0 is the sentinel (key -1, value 0).
struct FcfReflections {
  std::vector<std::int32_t> keys;
  std::vector<float> fc_squared;
  int count() const { return static_cast<int>(keys.size()); }
};

// One beam direction: cosines with the three crystal-fixed axes, later Cartesian components.
struct BeamDirection {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The raw reflections that determine the parameters: measured I, both beams and the partner's
// Fc^2. Indices, sigmas and batch numbers are not kept; the output pass reads the file again.
struct RawReflections {
  std::vector<float> intensity;
  std::vector<float> fc_squared;
  std::vector<BeamDirection> incident;   // reversed incident beam (crystal towards source)
  std::vector<BeamDirection> diffracted;
  int count() const { return static_cast<int>(intensity.size()); }
};

// One line of the raw reflection file.
struct RawReflectionRecord {
  std::int32_t h = 0, k = 0, l = 0;
  float intensity = 0.0f, sigma = 0.0f;
  std::int32_t batch = 0;
  std::array<float, 6> cosines{};  // c1..c6: incident and diffracted beam alternate
  BeamDirection incident() const { return {cosines[0], cosines[2], cosines[4]}; }
  BeamDirection diffracted() const { return {cosines[1], cosines[3], cosines[5]}; }
};

// Reads a raw record in its fixed columns; nothing when a field is unreadable or a value is
// not a finite single-precision number.
std::optional<RawReflectionRecord> read_raw_record(std::string_view line);

// The operator of one line of the symmetry loop, as the line's values give it without its
// blanks ("-x,y,-z"), turned into its rotation; none when the text does not give three rows or
// the rotation is singular (no symmetry operator).
std::optional<std::array<float, 9>> parse_operator_rotation(std::string_view operator_text);

// Adds a rotation unless it equals a kept one or its negative; false when the table is full.
bool add_operator(FcfOperators& operators, const std::array<float, 9>& rotation);

// Row codes of every kept operator, formed once the symmetry loop is complete.
void form_row_codes(FcfOperators& operators);

// The key of a reflection: the largest over all operators of |h R| packed as
// h'1 + 1000 h'2 + 1000000 h'3; equal for symmetry equivalents and Friedel opposites.
std::int32_t reflection_key(std::int32_t h, std::int32_t k, std::int32_t l, const FcfOperators& operators);

// Reads the CIF file to the end of its reflection list and leaves the operators and the
// sorted, merged calculated intensities, each value taken from the column its data name gives.
// A reflection loop that lacks a column the list code needs makes the file unsuitable.
// file_name is used in messages.
void read_fcf_reflections(std::istream& in, const std::string& file_name, float threshold,
                          FcfOperators& operators, FcfReflections& reflections);

// Comb sort of the entries ascending by key, values moving with their keys.
void comb_sort(std::vector<std::int32_t>& keys, std::vector<float>& values);

// Each run of equal keys becomes one entry holding the mean value.
void merge_equal_keys(std::vector<std::int32_t>& keys, std::vector<float>& values);

// Position of key among the merged entries, or -1.
int find_key(const FcfReflections& reflections, std::int32_t key);

// Reads the raw reflection file once and keeps the records that determine the parameters.
void read_raw_reflections(std::istream& in, const std::string& file_name, float threshold,
                          const FcfOperators& operators, const FcfReflections& fcf, RawReflections& raw);

}  // namespace torqaa
