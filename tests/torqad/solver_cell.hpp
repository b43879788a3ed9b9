// Solver cell for the torqad test fixtures - the cell value set beside the metric the fixture wrote into the words.
#pragma once
#include "common/unit_cell.hpp"
#include "torqad/core/solver.hpp"

#include <cstddef>

namespace torqad::testing {

// Sets the run's cell value from edges and angles and completes it, then gives it the metric
// the fixture's words hold (and the reciprocal metric too when asked), so that kernels reading
// the value see the same floats as the words the fixture filled by hand.
inline void set_cell_value(Solver& s, float a, float b, float c, float alpha, float beta, float gamma,
                           bool reciprocal_from_words = false) {
  s.cell.a = a;
  s.cell.b = b;
  s.cell.c = c;
  s.cell.alpha = alpha;
  s.cell.beta = beta;
  s.cell.gamma = gamma;
  torqa::complete_unit_cell(s.cell);
  for (int i = 0; i < 6; ++i) {
    s.cell.metric[static_cast<std::size_t>(i)] = s.par.word(kWordMetric + i);
    if (reciprocal_from_words) {
      s.cell.reciprocal_metric[static_cast<std::size_t>(i)] = s.par.word(kWordReciprocalMetric + i);
    }
  }
  s.site_images = torqa::SiteImages(s.cell, s.symmetry);
}

}  // namespace torqad::testing
