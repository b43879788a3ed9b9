// Patterson grid - the run's Patterson map as 16-bit values, kept for the whole run.
#pragma once
#include <cstdint>
#include <vector>

namespace torqad {

// The Patterson map of z from 0 to 1/2 (a Patterson map is centrosymmetric), each point as
// 32000 sign(P) sqrt(|P| / P(0)) rounded: the origin holds 32000. Point (iu, iv, iw), from 0,
// lies at iu + nu (iv + nv iw). Written once per run, layer by layer, by the Patterson map.
struct PattersonGrid {
  std::int32_t nu = 0, nv = 0, nw = 0;
  float z_multiplier = 0;  // layers per unit of z
  std::int64_t fill = 0;   // values stored so far
  std::vector<std::int16_t> values;

  bool complete() const {
    return nu > 0 && nv > 0 && nw > 0 &&
           fill == static_cast<std::int64_t>(nu) * nv * nw;
  }
};

}  // namespace torqad
