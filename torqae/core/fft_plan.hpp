// FFT plan - the tables and scratch of the layer transforms, made once for the map grid.
#pragma once
#include <vector>

#include "common/layer_fft.hpp"

namespace torqae {

// Everything the fast form needs for layers of one size, both directions; made once before
// the passes so that no layer allocates or evaluates a sine.
struct FftPlan {
  int n1 = 0, n2 = 0;
  torqa::FftAxisTables first[2], second[2];  // index 0: direction -1, index 1: direction +1
  std::vector<float> scratch;  // a block of rows transposed for the first dimension
  torqa::FftKernels kernels;
};

}  // namespace torqae
