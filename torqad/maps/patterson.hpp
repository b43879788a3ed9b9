// Patterson grid - the run's Patterson map as 16-bit values and its minimum-function look-up.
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

// Modes of patterson_store.
constexpr int kPattersonRelease = -1;
constexpr int kPattersonAllocate = 0;
constexpr int kPattersonAppendLayer = 1;
constexpr int kPattersonLookUp = 2;

// The compact Patterson grid in one routine, by mode:
//  -1 release the values;
//   0 allocate for dims[0] x dims[1] x dims[2] values with the z multiplier r (fatal when the
//     memory cannot be had);
//   1 append one layer, the nu nv values of dims (x fastest);
//   2 (any other value) minimum function of the n vectors (u[i], v[i], w[i]), i = 0..n-1,
//     fractional of any sign: r := the sum of the INT(n fraction) + 1 lowest looked-up values
//     (all n when that exceeds n; 0 for n = 0); out[0..n-1] receives the values and is reordered.
void patterson_store(PattersonGrid& grid, std::int32_t n, int mode, float& r, float fraction,
                     const float* u, const float* v, const float* w, float* out,
                     const std::int32_t* dims);

// Mode 2 as a function: the minimum-function value of the n vectors.
float patterson_minimum_function(const PattersonGrid& grid, std::int32_t n, float fraction,
                                 const float* u, const float* v, const float* w, float* out);

}  // namespace torqad
