// Heavy-atom sites - fractional coordinates and weights (occupancy x Z) of the substructure.
#pragma once
#include <cstdint>
#include <vector>

namespace torqae {

// Entries of each site column.
inline constexpr std::int64_t kSiteDim = 1000000;

// Four real columns of kSiteDim entries, numbered from 1 (element 0 unused). Entries 1..n
// are the input sites; the entries after them are free for the inverted and expanded copies
// and the revised sites of later stages.
struct HeavyAtomSites {
  std::vector<float> x = std::vector<float>(kSiteDim + 1, 0.0f);
  std::vector<float> y = std::vector<float>(kSiteDim + 1, 0.0f);
  std::vector<float> z = std::vector<float>(kSiteDim + 1, 0.0f);
  std::vector<float> weight = std::vector<float>(kSiteDim + 1, 0.0f);
  std::int64_t n = 0;
};

}  // namespace torqae
