// Reflection data of the solver - input, sorting and merging, E values, parameter echo and tables.
#pragma once
#include "torqad/solver.hpp"

#include <cstdint>
#include <cstring>

namespace torqad {

// The whole reflection stage of a run, one call: reads the reflections from the open source
// (the reflection file, or the lines after a negative HKLF in the instruction file), reduces
// each to its unique representative, merges equivalents, turns amplitudes into E values with
// their statistics, expands to the triclinic hemisphere after TRIC or TRIK, prints the
// parameter echo, writes the centring records and fills the sine and cosine-weight tables,
// seeds the random generators and resets the run scores. Ends the run through fatal_error on
// the overflow and condensed-data conditions.
void read_reflections(Solver& s);

// ---------------------------------------------------------------------------------------------
// Stable counting sort on one index.

// A four-byte array whose elements are moved bit for bit, whatever they hold (integers or
// reals). Indexed from 1 like the reflection arrays it points into.
class WordArray {
 public:
  WordArray(std::int32_t* p) : base_(reinterpret_cast<unsigned char*>(p)) {}
  WordArray(float* p) : base_(reinterpret_cast<unsigned char*>(p)) {}
  std::uint32_t get(std::int64_t i) const {
    std::uint32_t v;
    std::memcpy(&v, base_ + 4 * i, 4);
    return v;
  }
  void set(std::int64_t i, std::uint32_t v) const { std::memcpy(base_ + 4 * i, &v, 4); }

 private:
  unsigned char* base_;
};

// Number of counting bins of the sort: one per key value -999..999.
constexpr int kSortBins = 1999;

// Sorts n entries ascending by key, keeping the order of equal keys, and moves the two integer
// companions and the four word companions with the key. Every pointer addresses the element
// before the first entry (entries are p[1]..p[n]), so callers may sort any slice of the
// reflection arrays. The key and the integer companions pass through their real scratch
// arrays (exact up to 2^24); the word companions through their word scratch arrays. On
// return bin b of bin_counts (1..1999) holds the number of entries whose key is at most
// b - 1000, and the scratch arrays hold the entries in their former order. A key outside
// -999..999 ends the run with "REFLECTION INDEX OUTSIDE RANGE -999 TO +999".
void sort_reflections(std::int32_t n, std::int32_t* bin_counts, std::int32_t* key,
                      std::int32_t* int_companion_1, std::int32_t* int_companion_2,
                      WordArray word_companion_1, WordArray word_companion_2,
                      WordArray word_companion_3, WordArray word_scratch_2, float* key_scratch,
                      float* int_scratch_1, float* int_scratch_2, WordArray word_scratch_1,
                      WordArray word_companion_4, WordArray word_scratch_4,
                      WordArray word_scratch_3);

// ---------------------------------------------------------------------------------------------
// The steps of read_reflections, in their order; each may be called on its own in tests.

// Counts of the input, for the listing.
struct ReflectionInputCounts {
  std::int64_t read = 0;      // kept plus rejected
  std::int64_t rejected = 0;  // non-integral, absent or outside SHEL
  std::int64_t bad_absences = 0;
};

// Reads the reflections of the source into arrays 3, 4, 5 (representative h, k, l), 11 (F),
// 12 (sigma of F), 15 (d) and 19 (0), sets n_reflections and word 61, prints the counts to
// the listing and lets go of the input streams.
ReflectionInputCounts input_reflections(Solver& s);

// Agreement indices of the merging.
struct MergeStatistics {
  float r_int = 0;
  float r_sigma = 0;
};

// Sorts the kept reflections (l major, then k, then h) and merges each run of equal indices
// into one unique reflection with its weighted mean amplitude and sigma.
MergeStatistics merge_equivalents(Solver& s);

// Shell boundaries, epsilon and the centric sign of d, E values and the sigma of E, the
// "unique data" lines and the E statistics table, and the expansion to the triclinic
// hemisphere after TRIC or TRIK.
void normalise_reflections(Solver& s, const MergeStatistics& merge);

// The sine-part switch, the parameter echo, the centring records, the sine and
// cosine-weight tables, the generator seeds and the reset of the run scores.
void set_up_search(Solver& s);

// E of a normalised amplitude E0, limited softly below 4: (E0^-4 + 1/256)^(-1/4).
float soft_limited_e(float e0);

// The parts of set_up_search that later stages or tests use alone.
void print_parameter_echo(Solver& s);
void make_centring_records(Solver& s);
void fill_sine_table(SineTable& table);
void fill_cosine_weight_table(CosineWeightTable& table);

}  // namespace torqad
