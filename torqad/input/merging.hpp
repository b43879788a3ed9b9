// Sorting and merging - the stable counting sort on one index and the merging of equivalents.
#pragma once
#include "torqad/core/solver_data.hpp"

#include <array>

#include <cstdint>
#include <cstring>

namespace torqad {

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

// A slice of the reflection arrays as the sort on the indices sees it, every pointer at the
// element before the slice's first entry: the indices, the four columns that travel with them,
// the counting bins, and the scratch columns whose contents the sort overwrites (the key and
// the other two indices pass through index_scratch, the companions through word_scratch).
struct IndexSortColumns {
  std::int32_t* bin_counts;
  std::int32_t* h;
  std::int32_t* k;
  std::int32_t* l;
  std::array<WordArray, 4> companions;
  std::array<float*, 3> index_scratch;
  std::array<WordArray, 4> word_scratch;
};

// Sorts n entries on h, then k, then l with the stable sort above, so that l becomes the
// major key, then k, then h.
void sort_on_indices(std::int32_t n, const IndexSortColumns& c);

// The measured reflections as the merging reads and rewrites them: indices, F, sigma(F), d.
struct MeasuredReflections {
  std::int32_t* h;
  std::int32_t* k;
  std::int32_t* l;
  float* f;
  float* sigma;
  float* d;
};

// Agreement indices of the merging.
struct MergeStatistics {
  float r_int = 0;
  float r_sigma = 0;
};

// Merges each run of equal indices among the sorted reflections 1..n into one unique
// reflection with its weighted mean amplitude and sigma, written from entry 1 on; sets
// n_unique to their number.
MergeStatistics merge_sorted_reflections(const MeasuredReflections& r, std::int32_t n,
                                         std::int32_t& n_unique);

// Sorts the kept reflections 1..n_reflections (l major, then k, then h; array 2 holds the
// counting bins, the arrays of later stages serve as scratch) and merges each run of equal
// indices into one unique reflection with its weighted mean amplitude and sigma; n_reflections
// becomes the number of unique reflections.
MergeStatistics merge_equivalents(ReflectionArrays& r, std::int32_t& n_reflections);

}  // namespace torqad
