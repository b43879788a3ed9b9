// Heavy-atom sites - fractional coordinates and weights (occupancy x Z) of the substructure.
#pragma once
#include <cstdint>
#include <new>

#include "torqae/core/column_buffer.hpp"

namespace torqae {

// Entries of each site column.
inline constexpr std::int64_t kSiteDim = 1000000;

// Four real columns of kSiteDim entries, numbered from 1 (element 0 unused). Entries 1..n
// are the input sites; the entries after them are free for the inverted and expanded copies
// and the revised sites of later stages.
struct HeavyAtomSites {
  ColumnBuffer<float> x, y, z, weight;
  std::int64_t n = 0;

  HeavyAtomSites() {
    for (ColumnBuffer<float>* c : {&x, &y, &z, &weight}) {
      if (!c->allocate(kSiteDim + 1)) throw std::bad_alloc();
    }
  }
};

}  // namespace torqae
