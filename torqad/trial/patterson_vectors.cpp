// First-try Patterson map - the map kept for the run, its peak table and the search vectors.
#include "common/program_error.hpp"
#include "torqad/trial/patterson_vectors.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "torqad/core/cell_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>

namespace torqad {

void select_search_vectors(RunState& run, AtomList& at, const ParameterBlock& par, const CellSymmetry& cell,
                           const float* factor, const torqa::Printer& out,
                           const std::function<void()>& patterson_peak_search) {
  std::int32_t k = torqa::nint(par.word(kWordPatsDistance));
  // A single atom to find (FIND 1 or -1) needs no search vectors: the origin atom is its seed.
  if (k <= 0 || torqa::nint(par.word(kWordPatsCount)) == 0 ||
      std::abs(torqa::nint(par.word(kWordFindAtoms))) == 1) {
    k = 0;
  }
  run.n_peaks_wanted = 5 * k + 100;
  const std::int32_t stop = run.top_free_index - k;
  patterson_peak_search();

  const float pres = par.word(kWordPres);
  if (pres != 0) {
    out.to_listing("");
    out.to_listing(std::string(pres > 0 ? " " : " Super-sharp ") +
                     "Patterson (* indicates vector selected for search)");
    out.to_listing("");
    out.to_listing("    X       Y       Z    Height   Mult   Length");
    out.to_listing("");
  }
  const float min_length = std::fabs(par.word(kWordMindDistance));
  const float first_height = std::max(std::fabs(at.w[1]), 1.0e-6f);
  for (std::int32_t i = 1; i <= run.n_atoms; ++i) {
    // The shortest of the vector, its inverse and their centring equivalents, each reduced
    // to the nearest lattice image; the stored translations carry 99.5, so the sums are
    // positive and their fractional part less 0.5 is the reduced component.
    float shortest = 9.0e9f;
    for (float sign : {1.0f, -1.0f}) {
      for (int rec = 1; rec <= cell.n_centrings; ++rec) {
        const CentringRecord& record = cell.record(rec);
        const float f = sign * record[0];
        float d[3];
        const float xyz[3] = {at.x[i], at.y[i], at.z[i]};
        for (int c = 0; c < 3; ++c) {
          const float v = f * xyz[c] + record[static_cast<size_t>(1 + c)];
          d[c] = v - static_cast<float>(torqa::int_trunc(v)) - 0.5f;
        }
        const float q = torqa::distance_squared(cell.cell, d[0], d[1], d[2]);
        shortest = std::min(shortest, q);
      }
    }
    const float length = std::sqrt(std::max(shortest, 0.0f));
    char mark = ' ';
    if (run.top_free_index > stop && length >= min_length && factor[i] >= 0.9f) {
      mark = '*';
      run.top_free_index -= 1;
      at.x[run.top_free_index] = at.x[i];
      at.y[run.top_free_index] = at.y[i];
      at.z[run.top_free_index] = at.z[i];
    }
    out.to_listing(torqa::format_fixed(at.x[i], 8, 4) + torqa::format_fixed(at.y[i], 8, 4) +
                     torqa::format_fixed(at.z[i], 8, 4) +
                     torqa::format_fixed(at.w[i] * 999.9f / first_height, 7, 1) +
                     torqa::format_fixed(factor[i], 8, 4) + torqa::format_fixed(length, 8, 2) +
                     " " + mark);
    if (i >= 50 && run.top_free_index == stop) break;
  }
  if (run.top_free_index > kLM && k > 0) torqa::fail("NO SUITABLE PATTERSON VECTORS FOUND");
}

}  // namespace torqad
