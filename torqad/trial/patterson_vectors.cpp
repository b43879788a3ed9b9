// First-try Patterson map - the map kept for the run, its peak table and the search vectors.
#include "common/program_error.hpp"
#include "torqad/trial/patterson_vectors.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/site_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <span>
#include <string>

namespace torqad {

void select_search_vectors(RunState& run, AtomList& at, const ParameterBlock& par, const torqa::UnitCell& cell,
                           const torqa::OperatorList& symmetry,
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
  // A vector and its inverse are the same vector of the map, whatever the group: its length is
  // the shortest under the lattice's centrings with the inversion, each difference carried with
  // the 99.5 of the centring translation and reduced to the nearest lattice image.
  const torqa::SymmetryOperator identity;
  const torqa::SiteImages lattice(cell, std::span<const torqa::SymmetryOperator>(&identity, 1), symmetry.centrings,
                                  true);
  const float min_length = std::fabs(par.word(kWordMindDistance));
  const float first_height = std::max(std::fabs(at.w[1]), 1.0e-6f);
  for (std::int32_t i = 1; i <= run.n_atoms; ++i) {
    const float shortest =
        lattice.shortest_distance_squared({at.x[i], at.y[i], at.z[i]}, {0.0f, 0.0f, 0.0f}, torqa::kOffsetImageFirst);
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
